#!/usr/bin/env python3
"""Runs a command in a fresh copy of the build's Wine prefix with a wineserver of its own
(see wine_prefix.own_prefix), the given COM servers registered there first.

    in_own_prefix.py NAME [--register DLL]... [--machine-string KEY NAME VALUE]... -- COMMAND...

The command finds the copy in $VLN_WINE_PREFIX (wine-run uses it); its exit code is ours.
The copy stays under <prefix>.own/NAME when the command failed, for a look afterwards.
"""
import argparse
import shutil
import subprocess
import sys

from wine_prefix import own_prefix, wine_run_path
from run_script_tests import register


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("name")
    parser.add_argument("--register", action="append", default=[], metavar="DLL")
    # Written into the copy before its wineserver starts (under HKEY_LOCAL_MACHINE).
    parser.add_argument("--machine-string", action="append", default=[], nargs=3, metavar=("KEY", "NAME", "VALUE"))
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
        code = subprocess.run(command).returncode
    if code == 0:
        shutil.rmtree(prefix, ignore_errors=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
