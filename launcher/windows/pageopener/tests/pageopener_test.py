#!/usr/bin/env python3
"""pageopener.exe as a user runs it: Wine hands the https address to the browser named
by HKCU\\Software\\Wine\\WineBrowser "Browsers"; a recording script stands there. A copy
beside a stand-in shell32.dll shows what the shell was asked, from which COM apartment."""
import argparse
import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testing", "win"))
from winedriver import Wine, windows_path  # noqa: E402

ARGS = None
WINE = None
KEY = r"HKCU\Software\Wine\WineBrowser"


class PageOpener(unittest.TestCase):
    def setUp(self):
        os.makedirs(ARGS.work, exist_ok=True)
        self.received = os.path.join(ARGS.work, "received.txt")
        if os.path.exists(self.received):
            os.remove(self.received)
        self.browser = os.path.join(ARGS.work, "record-browser.sh")
        with open(self.browser, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "{}"\n'.format(self.received))
        os.chmod(self.browser, os.stat(self.browser).st_mode | stat.S_IXUSR)
        self.saved = WINE.reg_value(KEY, "Browsers")

    def tearDown(self):
        if self.saved is None:
            WINE.reg_delete(KEY, "Browsers")
        else:
            WINE.reg_set(KEY, "Browsers", self.saved)

    def received_lines(self, seconds=30):
        def read():
            if os.path.exists(self.received):
                with open(self.received) as f:
                    return f.read().splitlines()
            return None
        return WINE.wait_until(read, seconds)

    def test_the_browser_receives_the_node_page(self):
        WINE.reg_set(KEY, "Browsers", self.browser)
        code, _ = WINE.run(ARGS.program)
        self.assertEqual(0, code)
        # Wine's browser launcher writes the address in its canonical form (with the root path).
        self.assertIn(self.received_lines(), (["https://127.0.0.1:7767"], ["https://127.0.0.1:7767/"]))

    def test_without_a_browser_it_still_ends_with_0(self):
        WINE.reg_set(KEY, "Browsers", os.path.join(ARGS.work, "no-such-browser"))
        code, _ = WINE.run(ARGS.program)
        self.assertEqual(0, code, "the shell's answer is not examined")

    def test_the_shell_is_asked_from_a_single_threaded_apartment(self):
        log = os.path.join(ARGS.work, "shell-calls.txt")
        if os.path.exists(log):
            os.remove(log)
        code, _ = WINE.run(ARGS.with_shell, env={"VLN_DLL_OVERRIDES": "shell32=n", "VLN_SHELL_LOG": windows_path(log)})
        self.assertEqual(0, code)
        with open(log, "rb") as f:
            calls = f.read().decode("utf-16-le").splitlines()
        self.assertEqual(["apartment=sta verb=open file=https://127.0.0.1:7767 parameters=null folder=null show=1 "
                          "owner=null"], calls)


def main():
    global ARGS, WINE
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "program", "work", "with-shell"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    WINE = Wine(ARGS.wine_run, None)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
