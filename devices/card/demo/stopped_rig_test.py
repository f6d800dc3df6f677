#!/usr/bin/env python3
"""The README's pay-station demo from the states a user meets, in a copy of the build's
prefix of its own: with the rig stopped (as the test command leaves it: the prefix made,
no wineserver, no display, none in the environment either), twice in a row, and while a
rig serves the prefix. The demo prints its result well within its own time-outs, starts
the rig when none runs and stops it again, and leaves a running rig running.

    stopped_rig_test.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "testing", "devices"))
from wine_prefix import own_prefix, rig, server_running  # noqa: E402

CHARGED = ["Card balance: 5.00", "Debited: 0.29", "New balance: 4.71"]
# Starting the rig, registering three servers and the transaction take about 10 seconds on
# a quiet machine, and over 90 on one loaded four times over. A demo whose script or
# registration waits on a pipe that never ends fails by its own 120-second time-outs; the
# bound only keeps a demo that takes minutes from passing.
BOUND = 180


def main():
    build = sys.argv[1]
    failures = []

    def demo(state, reader):
        started = time.monotonic()
        # As a user on a machine without a display of its own.
        env = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
        try:
            result = subprocess.run([sys.executable, os.path.join(HERE, "run_demo.py"), "--reader", reader,
                                     "--build", build, "--balance", "5.00", "--amount", "0.29"],
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=300, env=env)
        except subprocess.TimeoutExpired:
            failures.append(f"{state}, {reader}: no result after 300 s")
            return
        took = time.monotonic() - started
        lines = result.stdout.decode(errors="replace").splitlines()
        problems = []
        if result.returncode != 0:
            problems.append(f"exit code {result.returncode}")
        if lines[:3] != CHARGED:
            problems.append(f"script output {lines[:3]!r}")
        if lines[-1:] != ["Reader's card balance afterwards: 4.71"]:
            problems.append(f"last line {lines[-1:]!r}")
        if took > BOUND:
            problems.append(f"took {took:.1f} s, more than {BOUND} s")
        print(f"== {state}, {reader}: {'FAILED' if problems else 'passed'} ({took:.1f} s)", flush=True)
        if problems:
            print(result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace"))
            failures.extend(f"{state}, {reader}: {p}" for p in problems)

    with own_prefix("kxcard_demo_states", serve=False) as prefix:
        for state, reader in (("rig stopped", "act350"), ("after another demo", "xcp")):
            if server_running(prefix):
                failures.append(f"{state}: a wineserver runs before the demo")
            demo(state, reader)
            if server_running(prefix):
                failures.append(f"{state}: the demo left the rig it started running")
        rig("serve")
        demo("rig running", "act350")
        if not server_running(prefix):
            failures.append("rig running: the demo stopped a rig that it had not started")
    # The copy stays only when something failed, for a look afterwards.
    if not failures:
        shutil.rmtree(prefix, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    print("demo states:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
