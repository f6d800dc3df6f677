#!/usr/bin/env python3
"""Runs a command with the stand-in peers' test CA trusted by the Wine prefix: the CA goes
into the current user's "Root" store first (and the good server certificate must then
verify for localhost, or the command does not run), and is taken out again afterwards.

    with_trusted_ca.py --tool trust-test-ca.exe -- COMMAND...

Run inside run_with_peers.py: the CA and server certificate come from its peers file
($VLN_PEERS_FILE, "ca" and "good_cert"), the Wine runner from $VLN_WINE_RUN.
"""
import argparse
import os
import subprocess
import sys


def peers_values():
    with open(os.environ["VLN_PEERS_FILE"], encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    values = peers_values()
    tool = [os.environ["VLN_WINE_RUN"], args.tool]
    added = subprocess.run(tool + ["add", values["ca"]])
    try:
        if added.returncode != 0 or subprocess.run(tool + ["verify", values["good_cert"], "localhost"]).returncode:
            print("with_trusted_ca: the test CA could not be trusted; the command did not run")
            return 1
        return subprocess.run(command).returncode
    finally:
        removed = subprocess.run(tool + ["remove", values["ca"]])
        if removed.returncode != 0:
            print("with_trusted_ca: the test CA could not be removed from the prefix")


if __name__ == "__main__":
    sys.exit(main())
