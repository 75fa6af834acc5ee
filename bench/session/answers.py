"""The assistant's answers in the session bench: markdown made up from a
seed, the same for every program and every run. Each answer has paragraphs
with inline markup, and by turns a list, a code block, a table and an
image, so the page's renderer and the engine get the mix a chat shows."""

import random
import re

_WORDS = """time year people way day thing world life hand part child eye place work week case point
number group problem fact water room money story month lot right study book job word business issue side
kind head house service friend power hour game line end member law car city community name team minute
idea body information back parent face level office door health person art war history party result
change morning reason research moment air teacher force education foot boy age policy process music market
sense nation plan college interest death experience effect class control care field development role effort
rate heart drug show leader light voice wife police mind price report decision son view relationship town
road arm difference value building action model season society tax director position player record paper
space ground form event official matter center couple site project activity star table need court oil
situation cost industry figure street image phone data picture practice piece land product doctor wall
patient worker news test movie north love support technology step baby computer type attention film tree
source organization hair window evidence population site bread garden river coast letter""".split()
_VERBS = """makes keeps shows gives takes finds brings holds turns leaves moves builds sets needs uses
changes follows opens runs reads writes""".split()
_LANGUAGES = {
    "python": ["def {f}({a}, {b}):", "    \"\"\"Returns the {w} of {a}.\"\"\"", "    if {a} is None:",
               "        return {n}", "    total = {a} * {n} + {b}", "    for item in range({n}):",
               "        total += item  # {w}", "    return total"],
    "js": ["function {f}({a}, {b}) {{", "  // the {w} first", "  const total = {a} * {n};",
           "  if (!{b}) return \"{w}\";", "  for (let i = 0; i < {n}; i++) {{", "    console.log(i, total);",
           "  }}", "  return total + {b};", "}}"],
    "sh": ["#!/bin/sh", "set -eu", "{f}=\"${{1:-{w}}}\"", "for i in $(seq {n}); do",
           "  echo \"$i ${f}\"", "done", "grep -c {w} /var/log/{b}.log || true"],
}
QUESTIONS = [
    "What should I pack for three days on the coast?",
    "Explain this contract clause in plain words.",
    "Can you write a function that sums a list?",
    "Compare the three options in a table, please.",
    "How long should bread dough rest?",
    "Draft a short letter to my landlord about the heating.",
    "What is the difference between a process and a thread?",
    "Summarise the main points of the report.",
    "Give me a plan for learning to swim as an adult.",
    "Why does my script fail when the folder has spaces?",
    "What are good questions to ask in an interview?",
    "Show me a chart of the monthly figures.",
]
IMAGE_PATH = "/session/image"


def _sentence(rng, links=True):
    words = [rng.choice(_WORDS) for _ in range(rng.randint(6, 16))]
    words.insert(rng.randint(1, 3), rng.choice(_VERBS))
    mark = rng.random()
    at = rng.randrange(len(words))
    if mark < 0.25:
        words[at] = f"**{words[at]}**"
    elif mark < 0.45:
        words[at] = f"*{words[at]}*"
    elif mark < 0.6:
        words[at] = f"`{words[at]}()`"
    elif mark < 0.7 and links:
        words[at] = f"[{words[at]}](https://example.org/{words[at]})"
    text = " ".join(words)
    return text[0].upper() + text[1:] + rng.choice([".", ".", ".", "?", "!"])


def _paragraph(rng, sentences):
    return " ".join(_sentence(rng) for _ in range(sentences))


def _code(rng):
    language = rng.choice(sorted(_LANGUAGES))
    names = {"f": rng.choice(_WORDS) + "_" + rng.choice(_WORDS), "a": rng.choice(_WORDS),
             "b": rng.choice(_WORDS) + "s", "w": rng.choice(_WORDS), "n": rng.randint(2, 99)}
    lines = [line.format(**names) for line in _LANGUAGES[language]]
    return "```" + language + "\n" + "\n".join(lines * rng.randint(1, 3)) + "\n```"


def _table(rng):
    columns = rng.randint(3, 5)
    header = ["Option"] + [rng.choice(_WORDS).title() for _ in range(columns - 1)]
    rows = ["| " + " | ".join(header) + " |", "|" + "---|" * columns]
    for _ in range(rng.randint(3, 7)):
        cells = [rng.choice(_WORDS)] + [str(rng.randint(1, 999)) for _ in range(columns - 1)]
        rows.append("| " + " | ".join(cells) + " |")
    return "\n".join(rows)


def _list(rng):
    ordered = rng.random() < 0.5
    items = [f"{i + 1}." if ordered else "-" for i in range(rng.randint(3, 6))]
    return "\n".join(f"{marker} {_sentence(rng, links=False)}" for marker in items)


def answer(conversation, number):
    """The markdown of one answer, from its place in its conversation."""
    rng = random.Random(conversation * 100_003 + number)
    parts = [_paragraph(rng, rng.randint(2, 4))]
    if number % 3 == 0:
        parts.append("### " + _sentence(rng, links=False).rstrip(".?!"))
    parts.append(_list(rng) if number % 2 else _paragraph(rng, rng.randint(1, 3)))
    if number % 2 == 0:
        parts.append(_code(rng))
    if number % 3 == 1:
        parts.append(_table(rng))
    if number % 5 == 2:
        parts.append(f"![Figure {number + 1}]({IMAGE_PATH}?c={conversation}&n={number})")
    if number % 4 == 3:
        parts.append("> " + _sentence(rng))
    parts.append(_paragraph(rng, rng.randint(1, 3)))
    return "\n\n".join(parts)


def question(number):
    return QUESTIONS[number % len(QUESTIONS)]


def words(text):
    """The answer cut word by word, each piece with the spaces after it, as
    a streaming service sends it."""
    return re.findall(r"\S+\s*|\s+", text)
