"""Scripts the launcher tests evaluate in the page."""

# Everything a test wants to know about the launcher's visible state.
STATE = """(function () {
  var launcher = document.getElementById("launcher");
  if (!launcher || location.protocol !== "shell:") { return null; }
  function display(selector) { return getComputedStyle(document.querySelector(selector)).display; }
  return {
    status: document.getElementById("status").textContent,
    offline: launcher.classList.contains("is-offline"),
    actions: display(".actions"),
    progress: display(".progress"),
    retry: document.getElementById("retry").textContent,
    statusButton: document.getElementById("statusPage").textContent,
    lang: document.documentElement.lang,
    href: location.href
  };
})()"""

# Notes the moment the launcher turns offline, measured on the page's clock.
WATCH_OFFLINE = """(function () {
  var launcher = document.getElementById("launcher");
  window.__offlineAt = launcher.classList.contains("is-offline") ? performance.now() : null;
  new MutationObserver(function () {
    if (window.__offlineAt === null && launcher.classList.contains("is-offline")) {
      window.__offlineAt = performance.now();
    }
  }).observe(launcher, { attributes: true, attributeFilter: ["class"] });
  return true;
})()"""

CLICK_RETRY = ('window.__clickedAt = performance.now(); window.__clockReads = []; '
               'document.getElementById("retry").click(); true')
CLICK_STATUS = 'document.getElementById("statusPage").click(); true'

# Collects unhandled promise rejections and uncaught errors of the page.
WATCH_PROBLEMS = """(function () {
  window.__pageProblems = [];
  addEventListener("unhandledrejection", function (event) { __pageProblems.push("unhandled rejection: " + String(event.reason)); });
  addEventListener("error", function (event) { __pageProblems.push("error: " + event.message); });
  return true;
})()"""

# Wraps the page's timers so that each one reports, when it fires, every timer
# set so far (delay, and page-clock times set and fired) to the stand-in. The
# launcher moves on from such a timer, which nothing outside the page could
# time: the next document's request waits for a new web process.
RECORD_TIMERS = """(function (reportAddress) {
  var original = window.setTimeout;
  // The page's own clock reads, in order: an attempt starts with one.
  var clock = performance.now.bind(performance);
  window.__clockReads = [];
  performance.now = function () {
    var t = clock();
    __clockReads.push(t);
    return t;
  };
  window.__timers = [];
  window.setTimeout = function (callback, delay) {
    var rest = Array.prototype.slice.call(arguments, 2);
    var timer = { delay: delay, setAt: clock(), firedAt: null };
    __timers.push(timer);
    return original.call(window, function () {
      timer.firedAt = clock();
      var probes = performance.getEntriesByType("resource").filter(function (entry) {
        return entry.name.indexOf("desktop_probe=") >= 0;
      });
      var probe = probes[probes.length - 1] || null;
      navigator.sendBeacon(reportAddress, JSON.stringify({
        label: "launcher-timer",
        page: "launcher",
        fired: timer,
        timers: __timers,
        clickedAt: window.__clickedAt === undefined ? null : window.__clickedAt,
        clockReads: __clockReads,
        probeEnd: probe ? probe.responseEnd : null
      }));
      return callback.apply(this, rest);
    }, delay);
  };
  return true;
})(REPORT_ADDRESS)"""


def record_timers(origin):
    return RECORD_TIMERS.replace("REPORT_ADDRESS", '"' + origin + '/__report"')

LOOK_UNDER_REDUCED_MOTION = """(function () {
  // The designed 102px where the word fits in it (the fonts decide), else
  // the word's own width; anything else is reported as it is.
  function revealFor(element, width) {
    var range = document.createRange();
    range.selectNodeContents(element);
    var needed = Math.max(102, Math.ceil(range.getBoundingClientRect().width));
    return width === needed + "px" ? "the word's reveal" : width;
  }
  var mark = getComputedStyle(document.querySelector(".mark"));
  var word = getComputedStyle(document.querySelector(".word"));
  var bar = getComputedStyle(document.querySelector(".progress"), "::after");
  return { markDuration: mark.animationDuration, markOpacity: mark.opacity,
           markTransform: mark.transform, wordWidth: revealFor(document.querySelector(".word"), word.width),
           barDuration: bar.animationDuration, barCount: bar.animationIterationCount };
})()"""
