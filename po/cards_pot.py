#!/usr/bin/env python3
"""The texts of the level cards (content/cards.json) as a gettext template: cards_pot.py ROOT OUT.

The cards are content, not code, so xgettext does not see them; the game translates each card's text when it
shows it (Tutorial::onEnable), and make_pot.sh adds these entries to po/wumbleton.pot."""
import json
import os
import sys


def card_texts(root):
    with open(os.path.join(root, "content", "cards.json"), encoding="utf-8") as f:
        cards = json.load(f)["cards"]
    return [c["text"] for c in cards if c.get("text")]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


if __name__ == "__main__":
    root, out = sys.argv[1], sys.argv[2]
    with open(out, "w", encoding="utf-8") as f:
        f.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n')
        for text in card_texts(root):
            f.write(f"#: content/cards.json\nmsgid {quoted(text)}\nmsgstr \"\"\n\n")
