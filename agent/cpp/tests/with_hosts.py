#!/usr/bin/env python3
"""Runs a command with a host table of the test's own in place of /etc/hosts.

    with_hosts.py HOSTS_FILE -- COMMAND...

The table is bind-mounted over /etc/hosts in a private mount namespace, so that only
the command (a Windows program under Wine, whose resolver is the host's) sees it. The
machine's own name is added with a loopback and a private address (10.77.0.1), so that
a lookup of the local computer has a known answer. Where the machine allows no mount
namespace, the test is reported as skipped (exit 77).
"""
import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing", "scripts"))
from private_mount import run_with_text_over  # noqa: E402


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1]) as given:
        table = given.read()
    name = socket.gethostname()
    table += f"127.0.1.1 {name}\n10.77.0.1 {name}\n"
    return run_with_text_over("/etc/hosts", table, sys.argv[3:], "with_hosts")


if __name__ == "__main__":
    sys.exit(main())
