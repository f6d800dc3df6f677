#!/usr/bin/env python3
"""The pay-station script of every other reader family, run the way the README shows
(run_demo.py --reader FAMILY): the script's lines, and the card's balance on the reader
afterwards lowered by exactly what the script says was debited.

    paystations_test.py BUILD_DIR [FAMILY...]
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

CHARGED = ["Card balance: 5.00", "Debited: 0.29", "New balance: 4.71"]
EXPECTED = {  # family -> (the script's lines, the reader's balance afterwards)
    "debitek": (CHARGED, "4.71"),
    "jpc": (CHARGED, "4.71"),
    "danyl": (CHARGED, "4.71"),
    "xcp": (CHARGED, "4.71"),
    "uci": (["Debited: 0.30"], "4.70"),  # three whole units of 0.10
    "qi": (CHARGED, "4.71"),
}


def main():
    build = sys.argv[1]
    families = sys.argv[2:] or list(EXPECTED)
    failed = 0
    for family in families:
        lines_expected, balance = EXPECTED[family]
        result = subprocess.run([sys.executable, os.path.join(HERE, "run_demo.py"), "--reader", family,
                                 "--build", build, "--balance", "5.00", "--amount", "0.29"],
                                capture_output=True, timeout=300)
        output = result.stdout.decode(errors="replace")
        lines = output.splitlines()
        problems = []
        if result.returncode != 0:
            problems.append(f"exit code {result.returncode}")
        if lines[:len(lines_expected)] != lines_expected:
            problems.append(f"script output {lines[:len(lines_expected)]!r}, expected {lines_expected!r}")
        if not lines or lines[-1] != f"Reader's card balance afterwards: {balance}":
            problems.append(f"last line {lines[-1:]!r}, expected the reader's balance {balance}")
        print(f"== {family}: {'FAILED' if problems else 'passed'}")
        if problems:
            failed += 1
            print(output, result.stderr.decode(errors="replace"))
            for problem in problems:
                print("  FAIL:", problem)
    print(f"{len(families) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
