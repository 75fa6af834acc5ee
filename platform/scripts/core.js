// invoke(command, args): a promise that resolves with the command's JSON
// result or rejects with its error value (a plain string, not an Error).
//
// This world holds no key and no message handler: each call goes to the
// command bridge's own world as an event on the document carrying the call as
// JSON text, and comes back the same way (see bootstrap.js). Whoever can
// dispatch events on this document can call the shell, which is this page
// and frames of its own origin, and no one else.
(function (CALL, ANSWER, READY) {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;
  // Kept from the start, so that a page library replacing them later does
  // not derail the calls.
  var apply = Reflect.apply, stringify = JSON.stringify, parse = JSON.parse;
  var dispatch = EventTarget.prototype.dispatchEvent, listen = EventTarget.prototype.addEventListener;
  var OwnCustomEvent = CustomEvent, OwnPromise = Promise, OwnMap = Map;
  var mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapDelete = Map.prototype.delete;
  var pending = new OwnMap();
  var unsent = [];
  var nextId = 1;

  // Whether the bridge's world took the call.
  function handOver(text) {
    return !apply(dispatch, document, [new OwnCustomEvent(CALL, { detail: text, cancelable: true })]);
  }

  apply(listen, document, [READY, function () {
    var waiting = unsent;
    unsent = [];
    for (var i = 0; i < waiting.length; i++) if (!handOver(waiting[i])) unsent[unsent.length] = waiting[i];
  }]);

  apply(listen, document, [ANSWER, function (event) {
    var message;
    try {
      message = parse(event.detail);
    } catch (error) {
      return;
    }
    if (!message || typeof message !== "object") return;
    var settle = apply(mapGet, pending, [message.id]);
    if (!settle) return;
    apply(mapDelete, pending, [message.id]);
    settle(message.answer);
  }]);

  function invoke(cmd, args) {
    return new OwnPromise(function (resolve, reject) {
      var text;
      try {
        text = stringify({ id: nextId, cmd: cmd, args: args === undefined ? {} : args });
      } catch (error) {
        reject(error && typeof error.message === "string" ? error.message : error);
        return;
      }
      apply(mapSet, pending, [nextId++, function (answer) {
        if (answer && answer.ok === true) resolve(answer.value);
        else reject(answer ? answer.error : undefined);
      }]);
      if (!handOver(text)) unsent[unsent.length] = text;
    });
  }
  Object.defineProperty(internals, "invoke", { value: invoke, enumerable: true });
})
