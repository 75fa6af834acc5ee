// invoke(command, args): a promise that resolves with the command's JSON
// result or rejects with its error value (a plain string, not an Error).
(function () {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      internals.postMessage(cmd, args === undefined ? {} : args).then(
        function (answer) {
          if (answer && answer.ok === true) resolve(answer.value);
          else reject(answer ? answer.error : undefined);
        },
        function (error) {
          reject(error && typeof error.message === "string" ? error.message : error);
        });
    });
  }
  Object.defineProperty(internals, "invoke", { value: invoke, enumerable: true });
})();
