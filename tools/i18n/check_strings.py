#!/usr/bin/env python3
"""Checks the game's translations.

  check_strings.py --check ROOT [--xgettext PATH]
      1. no text call in game/ or app/ (ui::label, ui::button, ui::panel, ui::checkBox, ui::textField,
         setText, say, showAlert, showToast, showMessageLine, ribbonBanner, a UiText made with its text) is
         given a literal with letters that is not wrapped in tr(), trn(), N_() or NN_();
      2. po/wumbleton.pot holds exactly the texts xgettext finds in the sources now (else: po/update.sh);
      3. every po/*.po has every text of the template and no other, none empty or fuzzy, as many plural
         forms as its Plural-Forms header says, and the same places ({} and {N}) as the English text.
  check_strings.py --self-test
      the text-call scan against a table of good and bad lines.
Exits 1 and names each fault when there is one.
"""
import os
import re
import subprocess
import sys
import tempfile

# Text calls and the positions (from 0) of their arguments that a player reads.
TEXT_CALLS = {
    "label": [2],
    "button": [3],
    "panel": [2],
    "checkBox": [2],
    "textField": [2],
    "setText": [0],
    "say": [0],
    "showAlert": [1, 2, 3],
    "showToast": [1],
    "showMessageLine": [1],
    "ribbonBanner": [3],
    "addComponent<UiText>": [0],
}
MARKS = ("tr", "trn", "N_", "NN_")
# Names that stay as they are in every language.
KEPT = {"Wumbleton"}
# Files whose texts no player sees: the level editor (--edit) is a tool for level designers, in English.
NOT_SCANNED = {os.path.join("game", "scenes", "editor_scene.cpp")}
CALL_RE = re.compile(r"(?<![\w:])(?:ui::|wb::|online::)?(" + "|".join(re.escape(c) for c in TEXT_CALLS) + r")\s*\(")
MARK_RE = re.compile(r"(?<![\w])(?:" + "|".join(MARKS) + r")\s*\(")
LETTER_RE = re.compile(r"[^\W\d_]", re.UNICODE)


def skip_literal(src, i):
    """Index just past the string or character literal starting at src[i]."""
    quote = src[i]
    i += 1
    while i < len(src) and src[i] != quote:
        i += 2 if src[i] == "\\" else 1
    return i + 1


def call_arguments(src, open_paren):
    """The top-level arguments of the call whose '(' is at open_paren, as (start, end) spans."""
    depth, i, start, spans = 0, open_paren + 1, open_paren + 1, []
    while i < len(src):
        c = src[i]
        if c in "\"'":
            if c == "'" and i > 0 and (src[i - 1].isalnum()):  # a digit separator (1'000)
                i += 1
                continue
            i = skip_literal(src, i)
            continue
        if src.startswith("//", i):
            i = src.find("\n", i)
            i = len(src) if i < 0 else i
            continue
        if src.startswith("/*", i):
            i = src.find("*/", i)
            i = len(src) if i < 0 else i + 2
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                spans.append((start, i))
                return spans
            depth -= 1
        elif c == "," and depth == 0:
            spans.append((start, i))
            start = i + 1
        i += 1
    return spans


def marked_spans(src, start, end):
    """Spans inside [start, end) that are the arguments of a tr/trn/N_/NN_ call."""
    spans = []
    for m in MARK_RE.finditer(src, start, end):
        args = call_arguments(src, m.end() - 1)
        if args:
            spans.append((m.start(), args[-1][1]))
    return spans


def bare_literals(src, start, end):
    """String literals with letters in [start, end) outside any marking call."""
    marked = marked_spans(src, start, end)
    out = []
    i = start
    while i < end:
        c = src[i]
        if c == '"' and not (i > 0 and src[i - 1] == "'"):
            j = skip_literal(src, i)
            text = src[i + 1:j - 1]
            inside = any(a <= i < b for a, b in marked)
            if not inside and LETTER_RE.search(text) and text not in KEPT:
                out.append((i, text))
            i = j
            continue
        if c == "'":
            i = skip_literal(src, i)
            continue
        i += 1
    return out


def scan(src):
    """(line, literal) of every untranslated literal given to a text call in the C++ source `src`."""
    faults = []
    for m in CALL_RE.finditer(src):
        name = m.group(1)
        line_start = src.rfind("\n", 0, m.start()) + 1
        if src[line_start:m.start()].lstrip().startswith("//"):
            continue
        # A definition or declaration ("UiText& label(Object& parent, ...)") is no call.
        before = src[line_start:m.start()].strip()
        if re.search(r"(^|[\s&*])(void|UiText&|UiButton&|UiToggle&|UiTextField&|Object&)$", before):
            continue
        args = call_arguments(src, m.end() - 1)
        for k in TEXT_CALLS[name]:
            if k < len(args):
                a, b = args[k]
                for pos, text in bare_literals(src, a, b):
                    faults.append((src.count("\n", 0, pos) + 1, text))
    return faults


def source_files(root):
    for top in ("game", "app"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    yield os.path.join(dirpath, f)


def unquote(s):
    return bytes(s[1:-1], "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def read_po(path):
    """Entries of a .po or .pot file: dicts with msgid, msgid_plural, msgstr (list), fuzzy."""
    entries, cur, field = [], None, None

    def finish():
        if cur is not None and cur.get("msgid") is not None:
            entries.append(cur)

    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("#~"):
                continue
            if line.startswith("#,"):
                finish()
                cur, field = {"fuzzy": "fuzzy" in line, "msgstr": {}}, None
                continue
            if line.startswith("#") or not line.strip():
                continue
            m = re.match(r'(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")$', line)
            if m:
                key, index, value = m.group(1), m.group(2), unquote(m.group(3))
                if key == "msgid" or key == "msgctxt":
                    if cur is None or cur.get("msgid") is not None:
                        finish()
                        cur = {"fuzzy": False, "msgstr": {}}
                if key.startswith("msgstr"):
                    field = ("msgstr", int(index) if index else 0)
                    cur["msgstr"][field[1]] = value
                else:
                    field = (key, None)
                    cur[key] = value
                continue
            if line.startswith('"') and cur is not None and field is not None:
                value = unquote(line)
                if field[0] == "msgstr":
                    cur["msgstr"][field[1]] += value
                else:
                    cur[field[0]] += value
        finish()
    return entries


def places(text):
    """The places of a text, as a sorted list ("{}" counted, "{N}" by number)."""
    text = text.replace("{{", "").replace("}}", "")
    return sorted(re.findall(r"\{\d*\}", text))


def check_catalogues(root, template, faults):
    wanted = {e["msgid"]: e for e in template if e["msgid"]}
    po_dir = os.path.join(root, "po")
    for name in sorted(os.listdir(po_dir)):
        if not name.endswith(".po"):
            continue
        path = os.path.join(po_dir, name)
        entries = read_po(path)
        header = next((e for e in entries if e["msgid"] == ""), None)
        m = re.search(r"nplurals\s*=\s*(\d+)", header["msgstr"].get(0, "")) if header else None
        if not m:
            faults.append(f"{name}: no Plural-Forms header")
            continue
        nplurals = int(m.group(1))
        have = {e["msgid"]: e for e in entries if e["msgid"]}
        for msgid in sorted(set(wanted) - set(have)):
            faults.append(f"{name}: missing {msgid!r}")
        for msgid in sorted(set(have) - set(wanted)):
            faults.append(f"{name}: not in the template {msgid!r}")
        for msgid, e in have.items():
            if msgid not in wanted:
                continue
            if e["fuzzy"]:
                faults.append(f"{name}: fuzzy {msgid!r}")
            plural = wanted[msgid].get("msgid_plural")
            forms = [e["msgstr"].get(i, "") for i in range(max(len(e["msgstr"]), 1))]
            if plural is not None and len(forms) != nplurals:
                faults.append(f"{name}: {len(forms)} plural forms, not {nplurals}, for {msgid!r}")
            for i, form in enumerate(forms):
                if not form:
                    faults.append(f"{name}: untranslated {msgid!r}")
                    continue
                english = msgid if plural is None or (i == 0 and nplurals > 1) else plural
                if places(form) != places(english):
                    faults.append(f"{name}: places {places(form)} instead of {places(english)} in {form!r}")


def check(root, xgettext):
    faults = []
    for path in source_files(root):
        if os.path.relpath(path, root) in NOT_SCANNED:
            continue
        with open(path, encoding="utf-8") as f:
            src = f.read()
        for line, text in scan(src):
            faults.append(f"{os.path.relpath(path, root)}:{line}: untranslated text {text!r} (wrap it in tr())")
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "fresh.pot")
        files = [os.path.relpath(p, root) for p in source_files(root)]
        subprocess.run([xgettext, "--language=C++", "--from-code=UTF-8", "--keyword=", "--keyword=tr:1",
                        "--keyword=trn:1,2", "--keyword=N_", "--keyword=NN_:1,2", "-o", fresh] + files,
                       cwd=root, check=True, stderr=subprocess.DEVNULL)
        now = {(e["msgid"], e.get("msgid_plural")) for e in read_po(fresh) if e["msgid"]}
    # The level cards' texts are content, translated when shown (po/cards_pot.py adds them to the template).
    sys.path.insert(0, os.path.join(root, "po"))
    from cards_pot import card_texts
    now |= {(text, None) for text in card_texts(root)}
    template = read_po(os.path.join(root, "po", "wumbleton.pot"))
    kept = {(e["msgid"], e.get("msgid_plural")) for e in template if e["msgid"]}
    for msgid, plural in sorted(now - kept, key=str):
        faults.append(f"po/wumbleton.pot: lacks {msgid!r} (run po/update.sh)")
    for msgid, plural in sorted(kept - now, key=str):
        faults.append(f"po/wumbleton.pot: {msgid!r} is no longer in the sources (run po/update.sh)")
    check_catalogues(root, template, faults)
    return faults


SELF_TEST = [
    # (source, literals the scan must report)
    ('ui::label(p, "Hint", "Tap to start", {0.f, 0.f}, {1.f, 1.f}, 30.f);', ["Tap to start"]),
    ('ui::label(p, "Hint", tr("Tap to start"), {0.f, 0.f}, {1.f, 1.f}, 30.f);', []),
    ('ui::label(p, "Count", "", {0.f, 0.f}, {1.f, 1.f}, 30.f);', []),
    ('ui::label(p, "Price", "12", {0.f, 0.f}, {1.f, 1.f}, 30.f);', []),
    ('ui::button(p, "Retry", "button_blue", "Retry", {0.f, 55.f}, {560.f, 140.f}, go);', ["Retry"]),
    ('ui::button(p, "Retry", "button_blue", tr("Retry"), {0.f, 55.f}, {560.f, 140.f}, go);', []),
    ('ui::panel(popup, size, "Settings");', ["Settings"]),
    ('ui::panel(popup, size, cond ? "Wumbleton" : tr("Video"));', []),
    ('ui::panel(popup, size, cond ? "Wumbleton" : "Video");', ["Video"]),
    ('t->setText(str("Level ", n));', ["Level "]),
    ('t->setText(tr("Level {}", n));', []),
    ('t->setText(trn("{} life", "{} lives", n));', []),
    ('t->setText(std::to_string(n));', []),
    ('t->setText(n > 0 ? "" : "No lives left");', ["No lives left"]),
    ('label->setText(tr(labels[i]));', []),
    ('say("Not enough gems");', ["Not enough gems"]),
    ('showAlert(e, tr("Oops"), "Network down", {tr("OK")});', ["Network down"]),
    ('showAlert(e, tr("Oops"), tr("Network down"), {"OK"});', ["OK"]),
    ('showToast(engine, copied ? tr("Copied") : "Not copied");', ["Not copied"]),
    ('auto& t = o.addComponent<UiText>("Bonus " + std::to_string(s));', ["Bonus "]),
    ('auto& t = o.addComponent<UiText>(tr("Bonus {}", s));', []),
    ('ui::checkBox(p, "RememberMe", "Remember me", {0.f, 0.f}, {1.f, 1.f});', ["Remember me"]),
    ('ui::textField(p, "Email", "E-mail address", {0.f, 0.f}, kField);', ["E-mail address"]),
    ('ribbonBanner(canvas, "OutOfMoves", "button_red", "Out of moves!");', ["Out of moves!"]),
    ('ui::label(p, "T", "Grüße", a, b, 1.f);', ["Grüße"]),
    ('ui::label(p, "T", "設定", a, b, 1.f);', ["設定"]),
    ('// ui::label(p, "T", "commented out", a, b, 1.f);', []),
    ('UiText& label(Object& parent, std::string name, std::string text, Vec2 p, Vec2 s, float f);', []),
    ('ui::label(p, "T", f(")", "x"), a, b, 1.f);', ["x"]),
    ('ui::label(p, "T", tr("a (b)"), a, b, 1.f); x.setText("Loose");', ["Loose"]),
    ('ui::label(p, "T",\n          "Two lines",\n          a, b, 1.f);', ["Two lines"]),
]


def self_test():
    failed = 0
    for src, expected in SELF_TEST:
        got = [text for _, text in scan(src)]
        if got != expected:
            print(f"scan({src!r}) gave {got}, expected {expected}")
            failed += 1
    lines = scan('x;\n\nui::panel(p, s, "Title");\n')
    if lines != [(3, "Title")]:
        print(f"the line of a fault: {lines}")
        failed += 1
    if places("{} of {1} {{literal}}") != ["{1}", "{}"]:
        print("places() miscounts")
        failed += 1
    print(f"{len(SELF_TEST) + 2 - failed} passed, {failed} failed")
    return 1 if failed else 0


def main(argv):
    if argv[1:2] == ["--self-test"]:
        return self_test()
    if len(argv) >= 3 and argv[1] == "--check":
        xgettext = argv[argv.index("--xgettext") + 1] if "--xgettext" in argv else "xgettext"
        faults = check(argv[2], xgettext)
        for f in faults:
            print(f)
        print(f"{len(faults)} faults" if faults else "every text is marked, in the template and translated")
        return 1 if faults else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
