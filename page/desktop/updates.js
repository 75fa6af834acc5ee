
  // ---- Updates ----

  const FIRST_UPDATE_CHECK_MS = 8000;
  const UPDATE_CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;
  const UPDATE_TOAST_ID = "tamblin-update-toast";
  let updateRunPending = false;

  function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(className, text) {
    const node = make("button", className, text);
    node.type = "button";
    return node;
  }

  // The prompt appears only once the update is installed, so "Restart now"
  // restarts at once. "Later" just puts it away.
  function showRestartPrompt(version) {
    const body = document.body;
    if (!body || document.getElementById(UPDATE_TOAST_ID)) return;
    const toast = make("div");
    toast.id = UPDATE_TOAST_ID;
    toast.setAttribute("role", "status");

    const copy = make("div", "sud-copy");
    copy.appendChild(make("strong", "", "Tamblin " + version + " is ready"));
    copy.appendChild(make("span", "", "Restart to finish updating."));
    const restart = button("sud-go", "Restart now");
    const later = button("sud-later", "Later");
    later.setAttribute("aria-label", "Later");

    restart.addEventListener("click", function () {
      restart.textContent = "Restarting\u2026";
      invoke("tamblin_restart").catch(ignore);
    });
    later.addEventListener("click", function () {
      toast.remove();
    });

    toast.appendChild(copy);
    toast.appendChild(restart);
    toast.appendChild(later);
    body.appendChild(toast);
  }

  // Check, then install quietly, then offer the restart. A run that starts
  // while an earlier one is still downloading is skipped, so that two
  // installations never replace the application at the same time.
  function runUpdateCheck() {
    if (updateRunPending) return;
    updateRunPending = true;
    const ownDocument = document;
    invoke("tamblin_check_update")
      .then(function (version) {
        if (typeof version !== "string" || version === "") return undefined;
        // An answer can reach this document after the window has moved on;
        // "window" then leads to the next document, which runs its own checks.
        if (window.document !== ownDocument) return undefined;
        return invoke("tamblin_install_update").then(function (installed) {
          if (installed === true) showRestartPrompt(version);
        });
      })
      .catch(ignore)
      .then(function () {
        updateRunPending = false;
      });
  }

  function installUpdates() {
    setTimeout(runUpdateCheck, FIRST_UPDATE_CHECK_MS);
    setInterval(runUpdateCheck, UPDATE_CHECK_INTERVAL_MS);
  }
