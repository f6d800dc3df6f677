#!/usr/bin/env python3
"""Runs a test command with stand-in peers started around it.

    run_with_peers.py --tls -- COMMAND...

Makes a throwaway CA in a scratch folder, starts the requested peers, and passes the
test a "name=value" file through the environment variable VLN_PEERS (as a Windows path):
the server ports, the CA file ("ca") and the events file ("events"); VLN_PEERS_FILE
holds the same file's Linux path for Linux-side commands. The peers are
stopped and the folder removed whatever the command's result; its exit code is ours.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certs  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", action="store_true", help="start the TLS test servers")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    scratch = tempfile.mkdtemp(prefix="vln-peers-")
    peers = []
    try:
        pki = certs.make_test_pki(os.path.join(scratch, "pki"))
        values = {"ca": certs.windows_path(os.path.join(pki, "ca.pem")),
                  "selfsigned_ca": certs.windows_path(os.path.join(pki, "selfsigned.pem"))}
        if args.tls:
            from tls_peers import TlsPeers
            events = os.path.join(scratch, "events.log")
            tls = TlsPeers(pki, events)
            peers.append(tls)
            values["events"] = certs.windows_path(events)
            values.update({name: str(port) for name, port in tls.ports().items()})
        peers_file = os.path.join(scratch, "peers.txt")
        with open(peers_file, "w") as f:
            f.writelines(f"{k}={v}\n" for k, v in values.items())
        env = dict(os.environ, VLN_PEERS=certs.windows_path(peers_file), VLN_PEERS_FILE=peers_file)
        return subprocess.run(command, env=env).returncode
    finally:
        for p in peers:
            p.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
