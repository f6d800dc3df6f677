#!/usr/bin/env python3
"""Runs a test program after giving the prefix's service control manager a control
time-out of 45 seconds, longer than Terminate's 30-second budget, and restarting it.

    with_held_controls.py -- WINE_RUN PROGRAM [ARGUMENT]...

Only in a prefix of the test's own (in_own_prefix.py), where neither the setting nor the
restart reaches other tests. Wine's manager gives a held control up after 10 seconds and
leaves that control's pipe read pending; when a later control makes it end the service's
process (it does so for any control after a STOP that timed out), the read completes
into a reused stack, the manager's thread faults while it holds its service database
lock, and every later call that another of its threads serves waits forever. Held past
Terminate's budget, a control ends cleanly when Terminate ends the service's process.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing", "devices"))
from wine_prefix import rig  # noqa: E402

CONTROL_KEY = r"HKLM\System\CurrentControlSet\Control"
# Wine reads the value as a string of milliseconds, when its manager starts.
CONTROL_TIMEOUT_MS = "45000"


def main():
    argv = sys.argv[1:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if len(argv) < 2:
        sys.exit("usage: with_held_controls.py -- WINE_RUN PROGRAM [ARGUMENT]...")
    if not os.environ.get("VLN_WINE_PREFIX"):
        sys.exit("with_held_controls.py: needs a prefix of its own (in_own_prefix.py)")
    wine_run = argv[0]
    subprocess.run([wine_run, "reg", "add", CONTROL_KEY, "/v", "ServicesPipeTimeout", "/t", "REG_SZ",
                    "/d", CONTROL_TIMEOUT_MS, "/f"],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=120)
    rig("stop")
    rig("serve")
    return subprocess.run(argv, stdin=subprocess.DEVNULL).returncode


if __name__ == "__main__":
    sys.exit(main())
