"""A stand-in web server for the component library's HTTP client: canned pages on
127.0.0.1 over plain HTTP and over TLS (certificates from the test CA: one for localhost,
one for another host, one expired, and a self-signed one).

Every request is appended to the requests file as one line: method, path, the
Content-Type, Authorization, Proxy-Authorization and X-Extra headers (every line of a
header, joined by ", "; "-" when absent) and the body, tab-separated.

Paths:
  /page/<name>   200 with the canned body <name> (PAGES)
  /missing       404 with a short error page
  /auth          always 401 with a Basic challenge, whatever the credentials
  /auth/ok       200 "welcome" for the Basic credentials user:secret, else 401
  /echo          200 with the request's method, Content-Type and body, one per line
  /big           200 with 20,000 numbered lines
  /reset         200 announcing 1,000 bytes, sends 3 of them ("abc", no line end) and
                 then resets the connection
  http://...     a request through this server as a proxy: 407 with a Basic challenge
                 unless the proxy credentials are proxyuser:proxysecret; then the path
                 part is served as above
"""
import base64
import http.server
import socket
import ssl
import struct
import threading
import time
import urllib.parse

PAGES = {
    "lines": b"a\r\nb",
    "endlf": b"one\ntwo\n",
    "html": b"<p>Hi</p>\n<!-- a > b -- > c -->text\r\nmore<br\nclass=x>\n<a\n  href=y>end",
    "nul": b"x\x00y\nz",
    "blank": b"x\n\ny<p>\n\n</p>",
}
BIG = b"".join(b"line %05d\r\n" % i for i in range(20000))


def _basic(user, password):
    return "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()


PAGE_CREDENTIALS = _basic("user", "secret")
PROXY_CREDENTIALS = _basic("proxyuser", "proxysecret")


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _record(self, body):
        fields = [self.command, self.path] + [", ".join(self.headers.get_all(name, ["-"])) for name in (
            "Content-Type", "Authorization", "Proxy-Authorization", "X-Extra")] + [body.decode("latin-1")]
        with self.server.lock, open(self.server.requests, "a", encoding="latin-1") as f:
            f.write("\t".join(fields) + "\n")

    def _reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _serve(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        self._record(body)
        path = self.path
        if path.startswith("http://"):
            if self.headers.get("Proxy-Authorization") != PROXY_CREDENTIALS:
                self._reply(407, b"proxy denied", [("Proxy-Authenticate", 'Basic realm="stand-in proxy"')])
                return
            path = urllib.parse.urlsplit(path).path or "/"
        if path.startswith("/page/") and path[6:] in PAGES:
            self._reply(200, PAGES[path[6:]])
        elif path == "/auth" or (path == "/auth/ok" and self.headers.get("Authorization") != PAGE_CREDENTIALS):
            self._reply(401, b"denied", [("WWW-Authenticate", 'Basic realm="stand-in"')])
        elif path == "/auth/ok":
            self._reply(200, b"welcome")
        elif path == "/reset":
            self._reset_midway()
        elif path == "/echo":
            self._reply(200, b"%s\n%s\n%s" % (self.command.encode(),
                                              self.headers.get("Content-Type", "-").encode(), body))
        elif path == "/big":
            self._reply(200, BIG)
        else:
            self._reply(404, b"<html>not here</html>\n")

    def _reset_midway(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(b"abc")
        self.wfile.flush()
        time.sleep(0.5)  # the client has the headers and has started reading the body
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()  # a reset, not an orderly end
        self.close_connection = True

    do_GET = do_POST = do_PUT = _serve


class HttpPeer:
    def __init__(self, requests, context=None):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self.server.daemon_threads = True
        self.server.requests = requests
        self.server.lock = threading.Lock()
        if context:
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def start_http_peers(pki, requests):
    """The plain server and one TLS server per certificate ("https" has the good one);
    answers them and their "name=value" entries."""
    servers, ports = [HttpPeer(requests)], {}
    ports["http"] = str(servers[0].port)
    for name, cert in (("https", "good"), ("https_selfsigned", "selfsigned"),
                       ("https_otherhost", "otherhost"), ("https_expired", "expired")):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(f"{pki}/{cert}.pem", f"{pki}/{cert}.key")
        servers.append(HttpPeer(requests, context))
        ports[name] = str(servers[-1].port)
    return servers, ports
