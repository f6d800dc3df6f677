#!/usr/bin/env python3
"""Builds the two macOS tools against the stand-in frameworks (each folder's Makefile,
into build/macos) and runs their tests and those of how they build. Ends with "N passed, N failed"; exit status 0
only when the build succeeded and no test failed."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOLS = ["client/popup/macosx-launch-setup", "station"]
# The tools' tests, and those of how they build.
TEST_FOLDERS = [os.path.join(tool, "tests") for tool in TOOLS] + ["testing/macos/tests"]


def build(out):
    for tool in TOOLS:
        if subprocess.run(["make", "-s", "-f", os.path.join(ROOT, tool, "Makefile"), "OUT=" + out]).returncode:
            return False
    return True


def main():
    out = os.path.join(ROOT, "build", "macos")
    os.environ["VLN_MACOS_BIN"] = out
    if not build(out):
        print("macOS tools: build failed")
        print("0 passed, 1 failed")
        return 1
    suite = unittest.TestSuite()
    for folder in TEST_FOLDERS:
        suite.addTests(unittest.defaultTestLoader.discover(os.path.join(ROOT, folder),
                                                           top_level_dir=os.path.join(ROOT, folder)))
    result = unittest.TextTestRunner(verbosity=1).run(suite)
    sys.stderr.flush()
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    print("%d passed, %d failed" % (result.testsRun - failed, failed), flush=True)
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
