#!/usr/bin/env python3
"""Runs a command with a test-only stand-in DLL placed in the Wine prefix's system
folder under a platform DLL's name, where the product binds it from, and takes it away
afterwards (putting back what was there before).

    with_system_dll.py --arch x64|x86 --dll STANDIN.dll --as NAME.dll [--later] -- COMMAND...

The prefix comes from the build's Wine runner ($VLN_WINE_RUN). Native loading of the
name is switched on for the command through VLN_DLL_OVERRIDES, so that a name Wine
implements itself (netapi32) resolves to the stand-in too.

With --later the command starts without the DLL in the system folder, and places it
there itself when it wants it: the stand-in's path is in VLN_LATER_DLL (as a Windows
path) and the place to copy it to in VLN_LATER_TARGET (the system folder as the
command's bitness sees it). Whatever the command placed is taken away afterwards.
"""
import argparse
import os
import shutil
import subprocess
import sys

from run_script_tests import windows_path, wine_prefix


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--arch", choices=("x64", "x86"), required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--as", dest="name", required=True)
    parser.add_argument("--later", action="store_true", help="the command places the DLL itself")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    folder = os.path.join(wine_prefix(), "drive_c", "windows",
                          "system32" if args.arch == "x64" else "syswow64")
    target = os.path.join(folder, args.name)
    saved = target + ".vln-saved"
    if os.path.exists(target) and not os.path.exists(saved):
        shutil.move(target, saved)
    env = dict(os.environ)
    if args.later:
        if os.path.exists(target):
            os.remove(target)
        # A 32-bit program's system32 is the prefix's syswow64.
        env.update(VLN_LATER_DLL=windows_path(args.dll), VLN_LATER_TARGET="C:\\windows\\system32\\" + args.name)
    else:
        shutil.copyfile(args.dll, target)
    base = os.path.splitext(args.name)[0]
    env["VLN_DLL_OVERRIDES"] = ";".join(filter(None, [os.environ.get("VLN_DLL_OVERRIDES"), f"{base}=n"]))
    try:
        return subprocess.run(command, env=env).returncode
    finally:
        if os.path.exists(target):
            os.remove(target)
        if os.path.exists(saved):
            shutil.move(saved, target)


if __name__ == "__main__":
    sys.exit(main())
