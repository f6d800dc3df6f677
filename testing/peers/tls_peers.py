"""TLS servers on 127.0.0.1 for the web client's TLS tests.

Each server runs in its own thread (or, for protocols Python's OpenSSL refuses, as an
`openssl s_server` process) on a free port. For every connection that completes a
handshake a line "<server> reused=<0|1> version=<TLS version> request=<bytes>" is
appended to the events file once the request has been read (or the client has left),
so tests can check session resumption, and that nothing was written, on the server side.

Servers:
  good, good12   certificate for localhost from the test CA (good12: TLS 1.2 at most)
  abrupt         good certificate; answers, then closes TCP without a close_notify, as
                 many HTTP/1.0 servers end a reply
  otherhost      certificate for another host name
  expired        certificate that expired in 2020
  selfsigned     self-signed certificate
  closing        good certificate; reads the request, then closes the TLS session
                 without answering
  tls10          TLS 1.0 only (openssl s_server)
  nocert         anonymous cipher suites only, no certificate (openssl s_server)
"""
import os
import socket
import ssl
import subprocess
import threading
import time

from listener import ThreadedListener

REPLY = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello from %s"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class _TlsServer(ThreadedListener):
    def __init__(self, name, context, events, answer=True, close_notify=True):
        super().__init__()
        self.name, self.context, self.events = name, context, events
        self.answer, self.close_notify = answer, close_notify

    def serve(self, raw):
        raw.settimeout(10)
        try:
            conn = self.context.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError):
            raw.close()
            return
        event = f"{self.name} reused={int(conn.session_reused)} version={conn.version()}"
        request = b""
        try:
            while b"\r\n\r\n" not in request:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                request += chunk
            self.events.record(f"{event} request={len(request)}")
            event = None
            if self.answer and request:
                conn.sendall(REPLY % self.name.encode())
            if self.close_notify:
                conn = conn.unwrap()  # close_notify, then the plain socket closes
        except (ssl.SSLError, OSError):
            pass
        finally:
            if event:
                self.events.record(f"{event} request={len(request)}")
            conn.close()  # without unwrap: no close_notify


class _Events:
    def __init__(self, path):
        self.path, self.lock = path, threading.Lock()
        open(path, "w").close()

    def record(self, line):
        with self.lock, open(self.path, "a") as f:
            f.write(line + "\n")


def _context(pki, name, maximum=None):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, f"{name}.pem"), os.path.join(pki, f"{name}.key"))
    if maximum:
        context.maximum_version = maximum
    return context


def _s_server(pki, port, *options):
    process = subprocess.Popen(
        ["openssl", "s_server", "-accept", f"127.0.0.1:{port}", "-quiet", "-naccept", "1000", *options],
        cwd=pki, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return process
        except OSError:
            time.sleep(0.05)
    process.kill()
    raise RuntimeError("openssl s_server did not start")


class TlsPeers:
    """Starts every server; ports() maps server names to ports."""

    def __init__(self, pki, events_path):
        self.events = _Events(events_path)
        self.threads = [
            _TlsServer("good", _context(pki, "good"), self.events),
            _TlsServer("good12", _context(pki, "good", ssl.TLSVersion.TLSv1_2), self.events),
            _TlsServer("otherhost", _context(pki, "otherhost"), self.events),
            _TlsServer("expired", _context(pki, "expired"), self.events),
            _TlsServer("selfsigned", _context(pki, "selfsigned"), self.events),
            _TlsServer("closing", _context(pki, "good"), self.events, answer=False),
            _TlsServer("abrupt", _context(pki, "good"), self.events, close_notify=False),
        ]
        for t in self.threads:
            t.start()
        self.processes = {}
        tls10 = free_port()
        self.processes["tls10"] = (tls10, _s_server(pki, tls10, "-cert", "good.pem", "-key", "good.key",
                                                    "-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"))
        nocert = free_port()
        self.processes["nocert"] = (nocert, _s_server(pki, nocert, "-nocert", "-tls1_2",
                                                      "-cipher", "aNULL:@SECLEVEL=0"))

    def ports(self):
        ports = {t.name: t.port for t in self.threads}
        ports.update({name: port for name, (port, _) in self.processes.items()})
        return ports

    def stop(self):
        for t in self.threads:
            t.stop()
        for _, process in self.processes.values():
            process.kill()
            process.wait()
