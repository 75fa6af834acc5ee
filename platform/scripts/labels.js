// Which window and web view this document lives in.
(function (windowLabel, webviewLabel) {
  "use strict";
  Object.defineProperty(window.__SHELL_INTERNALS__, "metadata", {
    value: Object.freeze({
      currentWindow: Object.freeze({ label: windowLabel }),
      currentWebview: Object.freeze({ windowLabel: windowLabel, label: webviewLabel }),
    }),
  });
})
