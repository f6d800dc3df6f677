#!/usr/bin/env python3
"""Runs a test command with stand-in peers started around it.

    run_with_peers.py [--tls] [--ztr ...] [--smtp] [--http] -- COMMAND...

Makes a throwaway CA in a scratch folder, starts the requested peers, and passes the
test a "name=value" file through the environment variable VLN_PEERS (as a Windows path):
the server ports, the CA file ("ca") and the certificate it issued for localhost
("good_cert"), the TLS events file ("events"), for each
stand-in ZTR server ("ztr_http", "ztr_https") its script and requests files, and for the
SMTP sinks their addresses ("smtp_<mode>") and transcripts folder, for the web servers
their ports ("http", "https") and requests file; VLN_PEERS_FILE
holds the same file's Linux path for Linux-side commands. Each value is also in the
environment variable VLN_PEER_<name>, which the script helpers (testing/scripts/peers.*)
read: scripts that run side by side then open no shared file (Wine's text stream opens
files with no sharing, so one script's open fails while another holds the file). The
peers are stopped and the folder removed whatever the command's result; its exit code is
ours.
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
    parser.add_argument("--ztr", action="store_true", help="start the stand-in ZTR server (http and https)")
    parser.add_argument("--ztr-default-take", default="ok", help="reply mode of take with an empty script")
    parser.add_argument("--ztr-client-id", help="X-client id of register with an empty script")
    parser.add_argument("--smtp", action="store_true",
                        help="start the stand-in SMTP servers (port 25 of several loopback addresses)")
    parser.add_argument("--http", action="store_true",
                        help="start the stand-in web servers (http and https) of the component library")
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
                  "selfsigned_ca": certs.windows_path(os.path.join(pki, "selfsigned.pem")),
                  "good_cert": certs.windows_path(os.path.join(pki, "good.pem"))}
        if args.tls:
            from tls_peers import TlsPeers
            events = os.path.join(scratch, "events.log")
            tls = TlsPeers(pki, events)
            peers.append(tls)
            values["events"] = certs.windows_path(events)
            values.update({name: str(port) for name, port in tls.ports().items()})
        if args.ztr:
            from ztr_server import ZtrServer, tls_context
            for name, context in (("ztr_http", None), ("ztr_https", tls_context(pki))):
                script = os.path.join(scratch, name + "_script.txt")
                requests = os.path.join(scratch, name + "_requests.txt")
                server = ZtrServer(script, requests, context, args.ztr_default_take, args.ztr_client_id)
                peers.append(server)
                values[name] = str(server.port)
                values[name + "_script"] = certs.windows_path(script)
                values[name + "_requests"] = certs.windows_path(requests)
        if args.smtp:
            from smtp_sink import start_sinks
            transcripts = os.path.join(scratch, "smtp")
            os.mkdir(transcripts)
            sinks, addresses = start_sinks(transcripts)
            peers.extend(sinks)
            values.update(addresses)
            values["smtp_transcripts"] = certs.windows_path(transcripts)
        if args.http:
            from http_peer import start_http_peers
            requests = os.path.join(scratch, "http_requests.txt")
            open(requests, "w").close()
            servers, ports = start_http_peers(pki, requests)
            peers.extend(servers)
            values.update(ports)
            values["http_requests"] = certs.windows_path(requests)
        peers_file = os.path.join(scratch, "peers.txt")
        with open(peers_file, "w") as f:
            f.writelines(f"{k}={v}\n" for k, v in values.items())
        env = dict(os.environ, VLN_PEERS=certs.windows_path(peers_file), VLN_PEERS_FILE=peers_file)
        env.update({f"VLN_PEER_{name}": value for name, value in values.items()})
        return subprocess.run(command, env=env).returncode
    finally:
        for p in peers:
            p.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
