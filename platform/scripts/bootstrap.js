// Command bridge, in the shell's own script world: the one place that holds
// this launch's invoke key, and the only world with the message handler. Only
// top documents of the packaged origin and of the service's pages get it (each
// kind its own key); frames and pages of other origins never do.
//
// The page's world shares this document's DOM but none of these objects. Its
// invoke function hands a call over as a CALL event on the document whose
// detail is the call as JSON text ({id, cmd, args}); this world takes the event,
// posts the command with the key, and gives the answer back the same way
// (an ANSWER event, {id, answer}). Only text crosses over, so nothing a page script patches or
// inspects can lead into this world or to the key.
(function (key, CALL, ANSWER, READY) {
  "use strict";
  var channel = window.webkit.messageHandlers.shell;

  function answer(id, reply) {
    document.dispatchEvent(new CustomEvent(ANSWER, { detail: JSON.stringify({ id: id, answer: reply }) }));
  }

  document.addEventListener(CALL, function (event) {
    var text = event.detail;
    if (typeof text !== "string") return;
    var call;
    try {
      call = JSON.parse(text);
    } catch (error) {
      return;
    }
    if (!call || typeof call !== "object" || typeof call.id !== "number") return;
    // Taken: the page's world learns that this world is listening.
    event.preventDefault();
    var id = call.id;
    channel.postMessage({ key: key, cmd: call.cmd, args: call.args }).then(
      function (reply) { answer(id, reply); },
      function (error) { answer(id, { ok: false, error: String(error && error.message || error) }); });
  });
  // Calls made before this world was listening are handed over again.
  document.dispatchEvent(new CustomEvent(READY));
})
