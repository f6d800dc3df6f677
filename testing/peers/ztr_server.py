"""A stand-in ZTR server for tests and the demo: the poll protocol's server side on
127.0.0.1, over plain HTTP and over TLS, scriptable per request.

Every request is recorded as one line in the requests file: the form body, a tab, the
request head with its line ends written as the two characters "\\r\\n", a tab, and
"reused=1" or "reused=0" (whether a TLS connection resumed a session; 0 for plain).

Replies come from the script file, one mode per line, each line used by one request in
arrival order (the line is removed when used); with the script empty a command gets its
default (take: --default-take, register: an X-client id when --client-id is given,
otherwise a plain 200). Modes:

  ok                 200, "PrintJobsFound=false"
  jobs               200, "PrintJobsFound=true"
  abrupt             as jobs, then TCP closed without a TLS close_notify
  notregistered      500, "Client not registered"
  xclient:<id>       200 with the header "X-client: <id>"
  status:<code>      that status with a reason phrase, empty body
  noreason           "HTTP/1.0 404" without a reason phrase
  crlf               a reply that begins with CR LF
  longline           a first line of 300 characters without a line end
  split              headers, a pause, then a body with "PrintJobsFound=true"
  big                a 2000-byte reply whose "PrintJobsFound=true" lies past byte 1023
  silent             reads the request and never answers (until the client leaves)
  close              reads the request and closes without a byte
  hold:<mode>        keeps the exchange open until another request has arrived at this
                     server (at most 20 s), then answers with <mode>
  wait:<ms>:<mode>   keeps the exchange open for <ms> milliseconds, then answers with
                     <mode>
  gate:<mode>        keeps the exchange open until the test opens the gate (at most
                     20 s), then answers with <mode>

A file named like the script file with ".stall" appended stalls the next connection
before its handshake (before its request is read, for plain HTTP): the server removes
it, waits for the connection's first bytes (the TLS hello, or the plain request) without
reading them, creates the ".stalled" file and goes on once another request has arrived
(at most 20 s), or, when the file holds a number, after that many milliseconds, or, when
it holds "gate", once the test opens the gate (at most 20 s). So a test can hold a client
between its connect and its write, or leave a request that a client wrote unread for a
while.

The gate is a file named like the script file with ".gate" appended: the test creates
it once what it waits for has happened (a clock would race a loaded machine), and the
server removes it when it goes on.
"""
import os
import socket
import ssl
import threading
import time
import urllib.parse

from listener import ThreadedListener


def _reply(status, body=b"", headers=()):
    head = [f"HTTP/1.0 {status} {'OK' if status < 300 else 'Error'}", "Content-Type: text/plain"]
    head += list(headers)
    head.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(head) + "\r\n\r\n").encode() + body


class ZtrServer(ThreadedListener):
    def __init__(self, script_path, requests_path, tls_context=None, default_take="ok", client_id=None):
        super().__init__()
        self.script_path, self.requests_path = script_path, requests_path
        self.tls_context, self.default_take, self.client_id = tls_context, default_take, client_id
        self.lock = threading.Lock()
        self.arrived = threading.Condition(self.lock)  # notified at each recorded request
        self.recorded = 0
        self.stall_path, self.stalled_path = script_path + ".stall", script_path + ".stalled"
        self.gate_path = script_path + ".gate"
        for path in (script_path, requests_path):
            if not os.path.exists(path):
                open(path, "w").close()
        self.start()

    def _next_mode(self, command):
        with self.lock:
            with open(self.script_path) as f:
                lines = [line.strip() for line in f if line.strip()]
            if lines:
                with open(self.script_path, "w") as f:
                    f.writelines(line + "\n" for line in lines[1:])
                return lines[0]
        if command == "take":
            return self.default_take
        if command == "register" and self.client_id:
            return "xclient:" + self.client_id
        return "ok"

    def _record(self, head, body, reused):
        with self.lock:
            with open(self.requests_path, "a", newline="") as f:
                f.write(body.decode("latin-1") + "\t" + head.decode("latin-1").replace("\r\n", "\\r\\n")
                        + f"\treused={int(reused)}\n")
            self.recorded += 1
            self.arrived.notify_all()
            return self.recorded

    def _wait_for_request_after(self, count):
        with self.arrived:
            self.arrived.wait_for(lambda: self.recorded > count, timeout=20)

    def _wait_for_gate(self):
        deadline = time.monotonic() + 20
        while not os.path.exists(self.gate_path) and time.monotonic() < deadline and not self.stopping:
            time.sleep(0.02)
        try:
            os.remove(self.gate_path)
        except FileNotFoundError:
            pass

    def _stall_if_asked(self, raw):
        with self.lock:
            if not os.path.exists(self.stall_path):
                return
            with open(self.stall_path) as f:
                until = f.read().strip()  # "", milliseconds or "gate"
            os.remove(self.stall_path)
            count = self.recorded
        raw.recv(1, socket.MSG_PEEK)  # the client's first bytes are here, unread
        open(self.stalled_path, "w").close()
        if until == "gate":
            self._wait_for_gate()
        elif until:
            time.sleep(int(until) / 1000)
        else:
            self._wait_for_request_after(count)

    @staticmethod
    def _read_request(conn):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return None, None
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(body) < length:
            chunk = conn.recv(4096)
            if not chunk:
                break
            body += chunk
        return head, body

    def serve(self, raw):
        raw.settimeout(30)
        conn, mode = raw, None
        try:
            self._stall_if_asked(raw)
            if self.tls_context:
                conn = self.tls_context.wrap_socket(raw, server_side=True)
            head, body = self._read_request(conn)
            if head is None:
                return
            number = self._record(head, body, isinstance(conn, ssl.SSLSocket) and conn.session_reused)
            fields = urllib.parse.parse_qs(body.decode("latin-1"), keep_blank_values=True)
            command = fields.get("command", [""])[0]
            mode = self._next_mode(command)
            if mode.startswith("hold:"):
                self._wait_for_request_after(number)
                mode = mode[len("hold:"):]
            elif mode.startswith("wait:"):
                _, wait_ms, mode = mode.split(":", 2)
                time.sleep(int(wait_ms) / 1000)
            elif mode.startswith("gate:"):
                self._wait_for_gate()
                mode = mode[len("gate:"):]
            self._answer(conn, mode)
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            try:
                if isinstance(conn, ssl.SSLSocket) and mode != "abrupt":
                    conn = conn.unwrap()
            except (OSError, ssl.SSLError, ValueError):
                pass
            conn.close()

    def _answer(self, conn, mode):
        name, _, argument = mode.partition(":")
        if name == "ok":
            conn.sendall(_reply(200, b"PrintJobsFound=false"))
        elif name in ("jobs", "abrupt"):
            conn.sendall(_reply(200, b"PrintJobsFound=true"))
        elif name == "notregistered":
            conn.sendall(_reply(500, b"Client not registered"))
        elif name == "xclient":
            conn.sendall(_reply(200, b"registered", [f"X-client: {argument}"]))
        elif name == "status":
            conn.sendall(_reply(int(argument)))
        elif name == "noreason":
            conn.sendall(b"HTTP/1.0 404\r\n\r\n")
        elif name == "crlf":
            conn.sendall(b"\r\nHTTP/1.0 200 OK\r\n\r\nPrintJobsFound=true")
        elif name == "longline":
            conn.sendall(b"H" * 300)
        elif name == "split":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
            time.sleep(0.3)
            conn.sendall(b"PrintJobsFound=true")
        elif name == "big":
            head = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
            filler = b"x" * (2000 - len(head) - len(b"PrintJobsFound=true"))
            conn.sendall(head + filler + b"PrintJobsFound=true")
        elif name == "silent":
            while conn.recv(4096):
                pass
        elif name == "close":
            pass
        else:
            raise ValueError(f"unknown mode {mode}")


def tls_context(pki):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, "good.pem"), os.path.join(pki, "good.key"))
    return context
