// Command bridge: the one place that holds this launch's invoke key. Only top
// documents of the packaged origin and of the service's pages receive it (each
// kind its own key); frames and pages of other origins never do, so they cannot
// forge commands. The top document's own scripts can reach the key; they gain
// nothing by it, since commands are judged by the committed document's address.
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
