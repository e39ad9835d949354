#!/usr/bin/env python3
"""The programs speak the language the environment asks for: kovela-sync's --help (its own texts
and Qt's), a subcommand with no program running, a mistake on its command line, and kovela-share's
--help and unknown option, run with LANGUAGE / LC_ALL / LC_MESSAGES / LANG as a session sets them.

Usage: language_choice_test.py kovela-sync kovela-share
"""
import os
import subprocess
import sys
import tempfile

SYNC, SHARE = sys.argv[1], sys.argv[2]
LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")

# What each program prints, in each language.
TEXTS = {
    "tr": {"help": ["Kullanım: ", "bilgisayarlarının panosunu yerel ağda eşitler", "Çıkış durumu:", "Sürümü yazar.",
                    "Komut satırı seçenekleriyle ilgili yardımı görüntüler."],
           "status": "Kovela Sync çalışmıyor: bu kullanıcının oturumunda soketi yanıt vermedi.",
           "mistake": "sync on ya da sync off.\nYardım için: kovela-sync --help",
           "share_help": ["Kullanım: kovela-share", "--text METİN       metni gönder", "64 bilinmeyen seçenek"],
           "share_unknown": "Bilinmeyen seçenek: --yok"},
    "en": {"help": ["Usage: ", "keeps your computers' clipboards in sync on the local network", "Exit status:",
                    "Prints the version.", "Displays help on commandline options."],
           "status": "Kovela Sync is not running: its socket in this user's session did not answer.",
           "mistake": "sync on or sync off.\nFor help: kovela-sync --help",
           "share_help": ["Usage: kovela-share", "--text TEXT        send the text", "64 unknown option"],
           "share_unknown": "Unknown option: --yok"},
}

# The environment as a session sets it -> the language the programs must speak.
CASES = [
    ({"LANGUAGE": "en"}, "en"),
    ({"LANGUAGE": "tr"}, "tr"),
    ({"LANG": "de_DE.UTF-8"}, "en"),
    ({"LANG": "tr_TR.UTF-8"}, "tr"),
    ({"LANG": "C"}, "en"),
    ({}, "en"),
    ({"LANG": "tr_TR.UTF-8", "LANGUAGE": "en"}, "en"),      # LANGUAGE comes first
    ({"LANG": "C.UTF-8", "LANGUAGE": "de:tr:en"}, "tr"),    # its first entry we have
    ({"LANG": "en_US.UTF-8", "LC_ALL": "tr_TR.UTF-8"}, "tr"),  # LC_ALL before LANG
    ({"LANG": "tr_TR.UTF-8", "LC_MESSAGES": "en_GB.UTF-8"}, "en"),
]

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(program, args, env):
    r = subprocess.run([program, *args], env=env, capture_output=True, timeout=60)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


with tempfile.TemporaryDirectory() as runtime:
    base = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
    # No program answers in an empty runtime folder; no display, so kovela-share opens no window.
    base.update(XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
    base.pop("DISPLAY", None)
    base.pop("WAYLAND_DISPLAY", None)
    for variables, language in CASES:
        env = dict(base, **variables)
        name = " ".join(f"{k}={v}" for k, v in variables.items()) or "no locale variables"
        texts, other = TEXTS[language], TEXTS["tr" if language == "en" else "en"]
        code, out, err = run(SYNC, ["--help"], env)
        check(code == 0 and all(t in out for t in texts["help"]) and not any(t in out for t in other["help"][1:]),
              f"{name}: kovela-sync --help in {language}")
        code, out, err = run(SYNC, ["status"], env)
        check(code == 3 and err.startswith(texts["status"]), f"{name}: kovela-sync status, nothing running, in {language} ({err.strip()!r})")
        code, out, err = run(SYNC, ["sync", "belki"], env)
        check(code == 2 and err.strip() == texts["mistake"], f"{name}: a command-line mistake in {language} ({err.strip()!r})")
        code, out, err = run(SHARE, ["--help"], env)
        check(code == 0 and all(t in out for t in texts["share_help"]), f"{name}: kovela-share --help in {language}")
        code, out, err = run(SHARE, ["--yok"], env)
        check(code == 64 and err.startswith(texts["share_unknown"] + "\n\n" + texts["share_help"][0]),
              f"{name}: kovela-share's unknown option in {language} ({err.splitlines()[0] if err else ''!r})")

if failures:
    print(f"\n{len(failures)} check(s) failed", file=sys.stderr)
    sys.exit(1)
