"""A loopback TCP listener that serves each connection on a thread of its own."""
import socket
import threading


class ThreadedListener:
    """Listens on 127.0.0.1 at a free port (or at the given loopback address and port);
    subclasses implement serve(raw_socket)."""

    def __init__(self, address=("127.0.0.1", 0)):
        self.listener = socket.create_server(address)
        self.port = self.listener.getsockname()[1]
        self.stopping = False

    def start(self):
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.stopping:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(raw,), daemon=True).start()

    def serve(self, raw):
        raise NotImplementedError

    def stop(self):
        self.stopping = True
        self.listener.close()
