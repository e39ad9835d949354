#!/usr/bin/env python3
"""Every text the user sees has an English translation.

  check_translations.py LUPDATE SOURCE_DIR    checks the project: SOURCE_DIR/src against
                                              SOURCE_DIR/translations/kovela_en.ts and
                                              SOURCE_DIR/translations/untranslated.txt
  check_translations.py LUPDATE --fixture DIR checks DIR (same layout) and passes only when the
                                              problems found are exactly DIR/expected.txt

Two checks:
  1. lupdate reads the sources into a fresh .ts; each message it finds must be in the committed .ts
     with a finished, non-empty translation that keeps the placeholders (%1...) and is not the
     Turkish source itself; the committed .ts holds nothing else.
  2. A string literal with Turkish letters in C++ (.cpp, .h) or QML outside tr/qsTr/translate/
     QT_TRANSLATE_NOOP is a text nobody translates: it must be listed in untranslated.txt (log
     lines, texts on the wire or in stored files), and every line there must still match one.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

TURKISH = re.compile(r"[çğıöşüÇĞİÖŞÜ]")
PLACEHOLDER = re.compile(r"%(\d+)")
TRANSLATING = {"tr", "qsTr", "translate", "qsTranslate", "QT_TR_NOOP", "QT_TRANSLATE_NOOP", "QT_TRANSLATE_NOOP3"}


def messages(ts_path):
    """(context, source) -> (translation text, type attribute) of a .ts file."""
    found = {}
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            # A text with a count (%n) has one form per plural: each must be there.
            forms = [form.text or "" for form in translation.findall("numerusform")]
            text = (" | ".join(forms) if all(form.strip() for form in forms) else "") if forms else (translation.text or "")
            found[(name, message.findtext("source"))] = (text, translation.get("type", ""))
    return found


def translation_problems(lupdate, src, ts):
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        fresh = os.path.join(scratch, "fresh.ts")
        run = subprocess.run([lupdate, src, "-extensions", "cpp,h,qml", "-locations", "none", "-no-obsolete",
                              "-source-language", "tr_TR", "-target-language", "en", "-ts", fresh],
                             capture_output=True, text=True)
        if run.returncode != 0:
            return [f"lupdate failed: {run.stderr.strip()}"]
        wanted = messages(fresh)
    committed = messages(ts)
    for (context, source), _ in sorted(wanted.items()):
        where = f"{context}: {source!r}"
        if (context, source) not in committed:
            problems.append(f"missing from the .ts: {where}")
            continue
        text, kind = committed[(context, source)]
        if kind:
            problems.append(f"translation {kind}: {where}")
        elif not text.strip():
            problems.append(f"empty translation: {where}")
        elif text == source and TURKISH.search(source):
            problems.append(f"translation is the Turkish text: {where}")
        elif sorted(PLACEHOLDER.findall(text)) != sorted(PLACEHOLDER.findall(source)):
            problems.append(f"placeholders differ: {where} -> {text!r}")
    for (context, source) in sorted(set(committed) - set(wanted)):
        problems.append(f"in the .ts but not in the sources: {context}: {source!r}")
    return problems


def literals(text, qml):
    """(line, literal body, translated) for each string literal outside comments."""
    out, stack, i, line, word = [], [], 0, 1, ""
    n = len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:]) if not qml and c == "R" and not word[:-1] else None
        if raw:
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end
            body = text[i + raw.end():end]
            out.append((line, body, bool(stack) and stack[-1]))
            line += body.count("\n")
            i = end + len(close)
            word = ""
            continue
        # A quote after a digit is a digit separator (65'536); after u, U, L or u8 it opens a literal.
        if c == '"' or (c in "'`" and (qml or not (i and text[i - 1].isalnum()) or word in ("u", "U", "L", "u8"))):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            body = text[i + 1:j]
            out.append((line, body, bool(stack) and stack[-1]))
            line += body.count("\n")
            i = j + 1
            word = ""
            continue
        if c.isalnum() or c == "_":
            word += c
        else:
            if c == "(":
                stack.append(word in TRANSLATING)
            elif c == ")" and stack:
                stack.pop()
            if not c.isspace():
                word = ""
        i += 1
    return out


def unescaped(body):
    return re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), body)


def literal_problems(root, allow_path):
    allowed = set()
    with open(allow_path, encoding="utf-8") as f:
        for entry in f:
            entry = entry.rstrip("\n")
            if entry and not entry.startswith("#"):
                path, _, body = entry.partition("\t")
                allowed.add((path, body))
    problems, used = [], set()
    src = os.path.join(root, "src")
    for folder, _, files in sorted(os.walk(src)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".qml")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for line, body, translated in literals(text, name.endswith(".qml")):
                if translated or not TURKISH.search(unescaped(body)):
                    continue
                if (relative, body) in allowed:
                    used.add((relative, body))
                else:
                    problems.append(f"untranslated Turkish text: {relative}:{line}: \"{body}\"")
    for path, body in sorted(allowed - used):
        problems.append(f"untranslated.txt lists a text the sources no longer have: {path}: \"{body}\"")
    return problems


def check(lupdate, root):
    translations = os.path.join(root, "translations")
    return (translation_problems(lupdate, os.path.join(root, "src"), os.path.join(translations, "kovela_en.ts")) +
            literal_problems(root, os.path.join(translations, "untranslated.txt")))


def main():
    if len(sys.argv) == 4 and sys.argv[2] == "--fixture":
        lupdate, root = sys.argv[1], sys.argv[3]
        found = check(lupdate, root)
        with open(os.path.join(root, "expected.txt"), encoding="utf-8") as f:
            expected = [entry.rstrip("\n") for entry in f if entry.strip() and not entry.startswith("#")]
        for problem in found:
            print(problem)
        if sorted(found) != sorted(expected):
            print("\nthe fixture's problems were not found exactly:", file=sys.stderr)
            for missed in sorted(set(expected) - set(found)):
                print(f"  not found: {missed}", file=sys.stderr)
            for extra in sorted(set(found) - set(expected)):
                print(f"  not expected: {extra}", file=sys.stderr)
            return 1
        return 0
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    found = check(sys.argv[1], sys.argv[2])
    for problem in found:
        print(problem)
    if found:
        print(f"\n{len(found)} problem(s). Update the translation with: lupdate src -extensions cpp,h,qml -locations none "
              "-no-obsolete -source-language tr_TR -target-language en -ts translations/kovela_en.ts, then translate "
              "in Qt Linguist or by hand.", file=sys.stderr)
        return 1
    print("every user-visible text has an English translation")
    return 0


if __name__ == "__main__":
    sys.exit(main())
