#!/usr/bin/env python3
"""The rig's desktop: a Windows program whose output a test reads through pipes ends
with its pipes closed, while other Wine processes keep running beside it.

Wine starts the desktop process (explorer.exe) from the first program that needs it, and
the desktop process keeps that program's standard error for as long as any process uses
the desktop; a registration that happened to start it waited for the end of its pipes
until its time-out. The rig keeps a desktop of its own running, started without pipes.
The test first gives a desktop left behind by the rig's own start the time to end
(about two seconds when nothing holds it), then registers a system DLL with regsvr32 (a
program with windows, which needs the desktop), its output in pipes, and right beside it
starts a command interpreter that waits for input for the rest of the test.

    desktop_test.py      (in a prefix of its own: it registers a DLL there)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "devices"))
from wine_prefix import wine_prefix, wine_run_path  # noqa: E402

BOUND = 30  # seconds from the registration's start to the end of its pipes (about 1 s alone)


def desktop_processes(prefix):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if b"explorer.exe" in command.lower() and b"WINEPREFIX=" + prefix.encode() in environment:
            found.append(int(pid))
    return found


def main():
    wine_run = wine_run_path()
    prefix = wine_prefix()
    deadline = time.monotonic() + 10
    while desktop_processes(prefix) and time.monotonic() < deadline:
        time.sleep(0.2)
    started = time.monotonic()
    run = subprocess.Popen([wine_run, "regsvr32", "/s", "jscript.dll"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(0.3)
    beside = subprocess.Popen([wine_run, "cmd"], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        run.communicate(timeout=BOUND)
        took = time.monotonic() - started
        ok = run.returncode == 0
        print(f"regsvr32 ended with {run.returncode}, its pipes closed after {took:.1f} s")
    except subprocess.TimeoutExpired:
        run.kill()
        ok = False
        print(f"regsvr32's pipes were still open after {BOUND} s")
    finally:
        beside.stdin.close()
        try:
            beside.wait(timeout=30)
        except subprocess.TimeoutExpired:
            beside.kill()
    print("desktop:", "passed" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
