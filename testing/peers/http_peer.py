"""A stand-in web server for the component library's HTTP client: canned pages on
127.0.0.1 over plain HTTP and over TLS (certificate for localhost from the test CA).

Every request is appended to the requests file as one line: method, path, the
Content-Type and Authorization headers ("-" when absent) and the body, tab-separated.

Paths:
  /page/<name>   200 with the canned body <name> (PAGES)
  /missing       404 with a short error page
  /auth          always 401 with a Basic challenge, whatever the credentials
  /echo          200 with the request's method, Content-Type and body, one per line
  /big           200 with 20,000 numbered lines
"""
import http.server
import ssl
import threading

PAGES = {
    "lines": b"a\r\nb",
    "endlf": b"one\ntwo\n",
    "html": b"<p>Hi</p>\n<!-- a > b -- > c -->text\r\nmore<br\nclass=x>\n<a\n  href=y>end",
    "nul": b"x\x00y\nz",
}
BIG = b"".join(b"line %05d\r\n" % i for i in range(20000))


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _record(self, body):
        fields = [self.command, self.path, self.headers.get("Content-Type", "-"),
                  self.headers.get("Authorization", "-"), body.decode("latin-1")]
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
        if self.path.startswith("/page/") and self.path[6:] in PAGES:
            self._reply(200, PAGES[self.path[6:]])
        elif self.path == "/auth":
            self._reply(401, b"denied", [("WWW-Authenticate", 'Basic realm="stand-in"')])
        elif self.path == "/echo":
            self._reply(200, b"%s\n%s\n%s" % (self.command.encode(),
                                              self.headers.get("Content-Type", "-").encode(), body))
        elif self.path == "/big":
            self._reply(200, BIG)
        else:
            self._reply(404, b"<html>not here</html>\n")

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
    """The plain and the TLS server; answers them and their "name=value" entries."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(f"{pki}/good.pem", f"{pki}/good.key")
    plain, secure = HttpPeer(requests), HttpPeer(requests, context)
    return [plain, secure], {"http": str(plain.port), "https": str(secure.port)}
