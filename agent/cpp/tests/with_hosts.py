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
import shutil
import socket
import subprocess
import sys
import tempfile

SKIP = 77


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1]) as given:
        table = given.read()
    name = socket.gethostname()
    table += f"127.0.1.1 {name}\n10.77.0.1 {name}\n"
    with tempfile.NamedTemporaryFile("w", prefix="vln-hosts-", delete=False) as hosts_file:
        hosts_file.write(table)
    try:
        return run(hosts_file.name, sys.argv[3:])
    finally:
        os.unlink(hosts_file.name)


def run(hosts, command):
    unshare = shutil.which("unshare")
    if unshare is None:
        print("with_hosts: unshare is missing; skipping", file=sys.stderr)
        return SKIP
    script = 'mount --bind "$0" /etc/hosts && exec "$@"'
    for flags in (["-m"], ["-r", "-m"]):
        probe = subprocess.run([unshare, *flags, "sh", "-c", script, hosts, "true"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return subprocess.run([unshare, *flags, "sh", "-c", script, hosts, *command]).returncode
    print("with_hosts: no private mount namespace on this machine; skipping", file=sys.stderr)
    return SKIP


if __name__ == "__main__":
    sys.exit(main())
