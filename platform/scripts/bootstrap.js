// Command bridge: the one place that holds this launch's invoke key. Frames
// other than the top one never receive this script, so they cannot forge
// commands. The top document's own scripts can reach the key; they gain
// nothing by it, since the permission table judges the document's address.
(function (key) {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.shell;
  Object.defineProperty(window.__SHELL_INTERNALS__, "postMessage", {
    value: function (cmd, args) {
      if (!channel) return Promise.reject("the command channel is not available");
      return channel.postMessage({ key: key, cmd: cmd, args: args });
    },
  });
})
