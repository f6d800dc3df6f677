#!/usr/bin/env python3
"""Scripts on other ANSI code pages: runs a script (codepages.js, mscrypto_codepages.js) through cscript
once per code page, with the process's locale chosen so that Wine takes that code page
as the ANSI one (Wine derives it from the locale): UTF-8 (65001, from a locale whose
language has no ANSI code page of its own), the double-byte Shift-JIS (932), and the
default 1252. The locales are compiled into a folder of their own (LOCPATH), so the
machine needs no installed locales beyond the `locales` package's sources.

    codepages_test.py SCRIPT.js INCLUDE... [--locales DIR]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "scripts"))
from run_script_tests import report, run_script, wine_run_path  # noqa: E402

# (code page, locale for Wine, locale source, character map)
CODE_PAGES = [
    ("65001", "hi_IN.UTF-8", "hi_IN", "UTF-8"),
    ("932", "ja_JP.UTF-8", "ja_JP", "UTF-8"),
    ("1252", "C.UTF-8", None, None),
]


def compile_locale(folder, name, source, charmap):
    if os.path.isdir(os.path.join(folder, name)):
        return True
    result = subprocess.run(["localedef", "-i", source, "-f", charmap, os.path.join(folder, name)],
                            capture_output=True, text=True)
    # localedef warns (exit code 1) about some locales and still writes them.
    if not os.path.isdir(os.path.join(folder, name)):
        print(f"localedef {source} {charmap} failed ({result.returncode}): {result.stderr.strip()}")
        return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("script")
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--locales", default=os.path.join(os.getcwd(), "locales"))
    args = parser.parse_args()
    wine_run = wine_run_path()
    os.makedirs(args.locales, exist_ok=True)
    failures = 0
    for code_page, locale, source, charmap in CODE_PAGES:
        if source and not compile_locale(args.locales, locale, source, charmap):
            return 1
        env = dict(os.environ, LOCPATH=args.locales, VLN_LOCALE=locale, KESTRINE_CODE_PAGE=code_page)
        passed, output = run_script(wine_run, args.script, env=env, includes=args.include)
        failures += report(f"code page {code_page} ({locale})", passed, output)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
