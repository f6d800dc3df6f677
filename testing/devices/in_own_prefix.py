#!/usr/bin/env python3
"""Runs a command in a fresh copy of the build's Wine prefix with a wineserver of its own
(see wine_prefix.own_prefix), the given COM servers registered there first.

    in_own_prefix.py NAME [--register DLL]... [--machine-string KEY NAME VALUE]... -- COMMAND...

The command finds the copy in $VLN_WINE_PREFIX (wine-run uses it); its exit code is ours.
The copy stays under <prefix>.own/NAME when the command failed, for a look afterwards.
The command has until STOP_MARGIN seconds before the test's time-out ($VLN_TEST_TIMEOUT,
which ctest's properties set; 300 s when absent), counted from this script's start: then
it is ended and the test fails with a message naming it, and the copy's wineserver is
still stopped, which ctest's own time-out would leave running.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

from wine_prefix import own_prefix, wine_run_path
from run_script_tests import register

# Time to stop the copy's rig after the command, within the test's time-out.
STOP_MARGIN = 30
# ctest's code of a test that reports itself skipped (SKIP_RETURN_CODE): nothing failed.
SKIPPED = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("name")
    parser.add_argument("--register", action="append", default=[], metavar="DLL")
    # Written into the copy before its wineserver starts (under HKEY_LOCAL_MACHINE).
    parser.add_argument("--machine-string", action="append", default=[], nargs=3, metavar=("KEY", "NAME", "VALUE"))
    deadline = time.monotonic() + int(os.environ.get("VLN_TEST_TIMEOUT", "300")) - STOP_MARGIN
    argv = sys.argv[1:]
    split = argv.index("--") if "--" in argv else len(argv)
    args = parser.parse_args(argv[:split])
    command = argv[split + 1:]
    if not command:
        parser.error("no command")
    with own_prefix(args.name, machine_strings=args.machine_string) as prefix:
        for dll in args.register:
            if not register(wine_run_path(), dll):
                return 1
        bound = max(deadline - time.monotonic(), 1)
        try:
            code = subprocess.run(command, timeout=bound).returncode
        except subprocess.TimeoutExpired:
            print(f"in_own_prefix: {' '.join(command)} did not end within {bound:.0f} s, before the test's"
                  f" time-out", file=sys.stderr)
            code = 1
    if code in (0, SKIPPED):
        shutil.rmtree(prefix, ignore_errors=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
