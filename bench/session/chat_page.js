// The session bench's chat page: it runs the plan embedded in the page by
// itself (ask, stream the answer word by word, render its markdown, switch
// conversations), and tells the stand-in how far it has come. Once the plan
// is done it does nothing at all: no timer, no animation, no polling, so
// that whatever wakes the program afterwards is the program's own.
(function () {
  "use strict";

  const plan = JSON.parse(document.getElementById("session-plan").textContent);
  const thread = document.getElementById("thread");
  const composer = document.getElementById("composer");
  const sendButton = document.getElementById("send");
  const convoList = document.getElementById("convos");
  const title = document.getElementById("title");
  const answered = new Array(plan.conversations).fill(0); // answers so far, per conversation
  let current = -1;
  let sending = null;

  // ---- Markdown to HTML: what a chat page renders while an answer streams ----

  const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };
  function escapeHtml(text) {
    return text.replace(/[&<>"]/g, function (c) { return ESCAPES[c]; });
  }

  // Code spans first, so that nothing inside them is read as markup.
  function inline(text) {
    return text.split(/(`[^`]*`)/).map(function (part, i) {
      if (i % 2) return "<code>" + escapeHtml(part.slice(1, -1)) + "</code>";
      return escapeHtml(part)
        .replace(/!\[([^\]]*)\]\(([^)\s]+)\)/g, '<img src="$2" alt="$1" width="480" height="270">')
        .replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, '<a href="$2">$1</a>')
        .replace(/\*\*([^*]+)\*\*/g, "<strong>$1</strong>")
        .replace(/\*([^*]+)\*/g, "<em>$1</em>");
    }).join("");
  }

  const KEYWORDS = new Set(["def", "return", "if", "for", "in", "is", "None", "const", "let", "function",
                            "while", "do", "done", "then", "fi", "set", "echo", "true", "range"]);
  const TOKENS = /(#[^\n]*|\/\/[^\n]*)|("[^"\n]*"|'[^'\n]*')|(\b\d+\b)|(\b[A-Za-z_]+\b)/g;

  function highlight(code) {
    let out = "";
    let last = 0;
    let match;
    TOKENS.lastIndex = 0;
    while ((match = TOKENS.exec(code))) {
      out += escapeHtml(code.slice(last, match.index));
      const text = escapeHtml(match[0]);
      if (match[1]) out += '<span class="com">' + text + "</span>";
      else if (match[2]) out += '<span class="str">' + text + "</span>";
      else if (match[3]) out += '<span class="num">' + text + "</span>";
      else out += KEYWORDS.has(match[0]) ? '<span class="kw">' + text + "</span>" : text;
      last = TOKENS.lastIndex;
    }
    return out + escapeHtml(code.slice(last));
  }

  function cells(line) {
    return line.replace(/^\|/, "").replace(/\|\s*$/, "").split("|").map(function (cell) { return cell.trim(); });
  }

  function table(header, rows) {
    const head = "<tr>" + header.map(function (c) { return "<th>" + inline(c) + "</th>"; }).join("") + "</tr>";
    const body = rows.map(function (row) {
      return "<tr>" + row.map(function (c) { return "<td>" + inline(c) + "</td>"; }).join("") + "</tr>";
    }).join("");
    return "<table><thead>" + head + "</thead><tbody>" + body + "</tbody></table>";
  }

  // Block by block; an unfinished answer renders as far as it has come
  // (an open code block runs to the end, a table waits for its rule line).
  function render(markdown) {
    const lines = markdown.split("\n");
    const out = [];
    let paragraph = [];
    let list = null;
    function flushParagraph() {
      if (paragraph.length) out.push("<p>" + inline(paragraph.join(" ")) + "</p>");
      paragraph = [];
    }
    function flushList() {
      if (!list) return;
      out.push("<" + list.tag + ">" + list.items.map(function (item) { return "<li>" + inline(item) + "</li>"; }).join("")
               + "</" + list.tag + ">");
      list = null;
    }
    for (let i = 0; i < lines.length; i++) {
      const line = lines[i];
      let m;
      if (line.startsWith("```")) {
        flushParagraph();
        flushList();
        const language = line.slice(3).trim();
        const code = [];
        for (i++; i < lines.length && !lines[i].startsWith("```"); i++) code.push(lines[i]);
        out.push('<pre data-lang="' + escapeHtml(language) + '"><code>' + highlight(code.join("\n")) + "</code></pre>");
      } else if (line.startsWith("|") && i + 1 < lines.length && /^\|(\s*:?-+:?\s*\|)+\s*$/.test(lines[i + 1])) {
        flushParagraph();
        flushList();
        const header = cells(line);
        const rows = [];
        for (i += 2; i < lines.length && lines[i].startsWith("|"); i++) rows.push(cells(lines[i]));
        i--;
        out.push(table(header, rows));
      } else if ((m = /^(#{1,6}) (.*)$/.exec(line))) {
        flushParagraph();
        flushList();
        out.push("<h" + m[1].length + ">" + inline(m[2]) + "</h" + m[1].length + ">");
      } else if ((m = /^(?:([-*])|\d+\.) (.*)$/.exec(line))) {
        flushParagraph();
        const tag = m[1] ? "ul" : "ol";
        if (list && list.tag !== tag) flushList();
        if (!list) list = { tag: tag, items: [] };
        list.items.push(m[2]);
      } else if ((m = /^> ?(.*)$/.exec(line))) {
        flushParagraph();
        flushList();
        out.push("<blockquote>" + inline(m[1]) + "</blockquote>");
      } else if (line.trim() === "") {
        flushParagraph();
        flushList();
      } else {
        flushList();
        paragraph.push(line);
      }
    }
    flushParagraph();
    flushList();
    return out.join("");
  }

  // ---- The thread ----

  function message(role) {
    const row = document.createElement("div");
    row.className = "msg " + role;
    const avatar = document.createElement("div");
    avatar.className = "ava";
    avatar.textContent = role === "user" ? "R" : "T";
    const body = document.createElement("div");
    body.className = "body";
    row.appendChild(avatar);
    row.appendChild(body);
    thread.appendChild(row);
    return body;
  }

  // What a finished answer gets: a copy button on each code block.
  function finishAnswer(body) {
    body.querySelectorAll("pre").forEach(function (pre) {
      const copy = document.createElement("button");
      copy.type = "button";
      copy.className = "copy";
      copy.textContent = "Copy";
      copy.addEventListener("click", function () {
        if (navigator.clipboard) navigator.clipboard.writeText(pre.textContent).catch(function () {});
      });
      pre.appendChild(copy);
    });
  }

  function toBottom() {
    thread.scrollTop = thread.scrollHeight;
  }

  // The answer arrives word by word; the message is rendered again from
  // its whole text at most once a frame, as chat pages do.
  async function streamAnswer(conversation, number, body) {
    const response = await fetch("/session/answer?c=" + conversation + "&n=" + number, { cache: "no-store" });
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let text = "";
    let frame = 0;
    function paint() {
      frame = 0;
      body.innerHTML = render(text);
      toBottom();
    }
    for (;;) {
      const chunk = await reader.read();
      if (chunk.done) break;
      text += decoder.decode(chunk.value, { stream: true });
      if (!frame) frame = requestAnimationFrame(paint);
    }
    text += decoder.decode();
    if (frame) cancelAnimationFrame(frame);
    paint();
    finishAnswer(body);
  }

  function send() {
    const question = composer.value;
    composer.value = "";
    message("user").textContent = question;
    const body = message("bot");
    toBottom();
    return streamAnswer(current, answered[current], body);
  }

  sendButton.addEventListener("click", function () {
    sending = send();
  });

  async function ask() {
    composer.value = plan.questions[answered[current] % plan.questions.length];
    sendButton.click();
    await sending;
    answered[current]++;
  }

  // ---- Conversations ----

  const convoLinks = [];
  for (let c = 0; c < plan.conversations; c++) {
    const link = document.createElement("a");
    link.className = "convo";
    link.href = "/chat?c=" + (c + 1);
    link.textContent = "Conversation " + (c + 1);
    link.addEventListener("click", function (event) {
      event.preventDefault();
    });
    convoList.appendChild(link);
    convoLinks.push(link);
  }

  // The whole history comes from the service and is rendered anew, as a
  // page does when the user picks another conversation.
  async function openConversation(c) {
    const response = await fetch("/session/history?c=" + c + "&upto=" + answered[c], { cache: "no-store" });
    const turns = await response.json();
    thread.textContent = "";
    turns.forEach(function (turn) {
      message("user").textContent = turn.q;
      const body = message("bot");
      body.innerHTML = render(turn.a);
      finishAnswer(body);
    });
    toBottom();
    convoLinks.forEach(function (link, i) { link.classList.toggle("active", i === c); });
    title.textContent = "Conversation " + (c + 1);
    history.pushState({ c: c }, "", "/chat?c=" + (c + 1));
    current = c;
  }

  // ---- The plan, and the reports to the stand-in ----

  // A held report is answered once the bench has read its figures.
  function progress(report) {
    return fetch("/session/progress?report=" + encodeURIComponent(JSON.stringify(report)),
                 { method: "POST", cache: "no-store" });
  }

  // When the composer gets the keyboard, on the page's own clock (the same
  // wall clock as the bench's): the quick-ask bench reads it.
  function pageClock() {
    return performance.timeOrigin + performance.now();
  }

  // The first key the composer gets after it takes the keyboard or the page
  // comes back into view, on the same clock: it tells a key that reached the
  // page late from one that was painted late. Only the first, so typing is
  // not slowed by a report per key.
  let keyWanted = false;

  composer.addEventListener("focus", function () {
    keyWanted = true;
    fetch("/session/focus?at=" + pageClock(), { method: "POST", cache: "no-store" }).catch(function () {});
  });

  composer.addEventListener("keydown", function () {
    if (!keyWanted) return;
    keyWanted = false;
    fetch("/session/key?at=" + pageClock(), { method: "POST", cache: "no-store" }).catch(function () {});
  });

  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "visible") keyWanted = true;
    fetch("/session/visibility?state=" + document.visibilityState + "&at=" + pageClock(),
          { method: "POST", cache: "no-store" }).catch(function () {});
  });

  // After the answers, the bench may type into the composer: it is focused
  // for that, then emptied and let go, so that nothing is focused (and no
  // caret blinks) while the window idles.
  async function typing() {
    composer.focus();
    await progress({ answers: plan.answers, stage: "typing", held: true });
    composer.value = "";
    composer.blur();
  }

  async function run() {
    // A page opened only to be typed into (a second window of a running
    // app) has no session to hold for.
    if (plan.focusOnLoad) composer.focus();
    await progress({ answers: 0, stage: "ready", held: plan.answers > 0 });
    for (let i = 0; i < plan.answers; i++) {
      const c = Math.floor(i / plan.switchEvery) % plan.conversations;
      if (c !== current) await openConversation(c);
      await ask();
      const done = i + 1;
      const checkpoint = done % plan.checkpointEvery === 0 || done === plan.answers;
      if (checkpoint || done % plan.reportEvery === 0) await progress({ answers: done, held: checkpoint });
    }
    if (plan.typing) await typing();
    await progress({ answers: plan.answers, stage: "done", held: false });
  }

  window.addEventListener("load", function () {
    run().catch(function (error) {
      progress({ stage: "failed", error: String((error && error.stack) || error), held: false });
    });
  });
})();
