#!/usr/bin/env python3
"""Runs a command as a user of another name: Wine names the process's account after the
Unix account, so the name of the account that the command will run under (the caller's,
or root where a user namespace maps the caller to it) is changed in a copy of
/etc/passwd bind-mounted over it in a private mount namespace.

    with_user_name.py NAME -- COMMAND...
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from private_mount import run_with_text_over  # noqa: E402


def renamed(passwd, uids, name):
    lines = []
    for line in passwd.splitlines(keepends=True):
        fields = line.split(":")
        if len(fields) > 2 and fields[2] in uids:
            fields[0] = name
        lines.append(":".join(fields))
    return "".join(lines)


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    with open("/etc/passwd", encoding="utf-8") as given:
        table = renamed(given.read(), {str(os.getuid()), "0"}, sys.argv[1])
    return run_with_text_over("/etc/passwd", table, sys.argv[3:], "with_user_name")


if __name__ == "__main__":
    sys.exit(main())
