"""A peer for http_test.cpp that shares no code with qx: HTTP, HTTPS, a WebSocket and a CONNECT proxy.

Usage: http_server.py CERTIFICATE KEY. Prints its HTTP and HTTPS ports, and serves until its input ends.
"""
import base64
import gzip
import hashlib
import http.server
import json
import select
import socket
import ssl
import sys
import threading
import time
from urllib.parse import parse_qsl, urlsplit

dropped = set()
PROXY_CREDENTIALS = "Basic YWRhOnBAc3M="  # ada:p@ss


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def reply(self, body=b"", status=200, **headers):
        self.send_response(status)
        for name, value in {"Content_Length": len(body), **headers}.items():
            self.send_header(name.replace("_", "-"), value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urlsplit(self.path)
        query = dict(parse_qsl(url.query))
        if url.path == "/sink":
            if "window" in query:  # a small receive buffer, so that what is sent waits in the client's queue
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, int(query["window"]))
            return self.sink(int(query.get("piece", 1 << 16)), float(query.get("pause", 0)), float(query.get("for", 1e9)))
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        time.sleep(float(query.get("sleep", 0)))
        if url.path == "/mirror":
            self.reply(body)
        elif url.path == "/redirect":
            self.reply(status=int(query.get("status", 302)), Location=query.get("to", self.path))
        elif url.path == "/gzip":
            content = b"\0" * int(query["size"]) if "size" in query else b"unpacked"
            packed = gzip.compress(content)
            if query.get("damage") == "flip":  # in the checksum
                packed = packed[:-8] + bytes([packed[-8] ^ 1]) + packed[-7:]
            elif query.get("damage") == "cut":
                packed = packed[:-4]
            self.reply(packed, Content_Encoding="gzip")
        elif url.path == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", "10000000000")
            self.end_headers()
            self.endless(lambda chunk: chunk)
        elif url.path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.endless(lambda chunk: b"%x\r\n%s\r\n" % (len(chunk), chunk))
        elif url.path == "/extra":  # a reply, then in the same write a stale one that nobody asked for
            body = b"x" * 20000
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body) +
                             b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale")
        elif url.path == "/cut":
            self.reply(b"short", Content_Length=100)
            self.close_connection = True
        elif url.path == "/drip":
            self.reply(Content_Length=query["length"])
            for _ in range(int(query.get("count", 15))):
                time.sleep(float(query.get("every", 0.1)))
                self.wfile.write(b".")
        elif url.path == "/drop" and self.path not in dropped:
            dropped.add(self.path)
            self.close_connection = True
        elif url.path == "/socket":
            self.websocket(query.get("flood"))
        else:
            seen = {"line": self.requestline, "headers": dict(self.headers), "body": body.decode(),
                    "port": self.client_address[1]}
            self.reply(json.dumps(seen).encode(), int(query.get("status", 200)), x_reply="yes")

    do_POST = do_PUT = do_DELETE = do_GET

    # Takes the body a piece at a time, pausing after each, and for so many seconds at most; replies with its length.
    def sink(self, piece, pause, seconds):
        left, started = int(self.headers.get("Content-Length", 0)), time.monotonic()
        while left > 0:
            if time.monotonic() - started > seconds:  # then it stops reading, until the client gives up
                time.sleep(30)
                self.close_connection = True
                return
            left -= len(self.rfile.read(min(piece, left)))
            time.sleep(pause)
        self.reply(str(int(self.headers.get("Content-Length", 0))).encode())

    def endless(self, frame):
        self.close_connection = True
        try:
            while True:
                self.wfile.write(frame(b"x" * 65536))
        except OSError:
            pass

    def do_CONNECT(self):
        if self.headers.get("Proxy-Authorization", PROXY_CREDENTIALS) != PROXY_CREDENTIALS:
            return self.reply(status=407)
        upstream = socket.create_connection(secure.server_address)
        if self.path.endswith(":8444"):  # a tunnel that is slow to open
            time.sleep(0.7)
        if self.path.endswith(":8443"):
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
        self.reply()
        other = {self.connection: upstream, upstream: self.connection}
        while data := (ready := select.select(list(other), [], [])[0][0]).recv(65536):
            other[ready].sendall(data)
        self.close_connection = True

    # A flood begins a message and never ends it: pings whose pongs are read, empty fragments, or fragments of a byte.
    FLOODS = {"pings": b"\x89\x00", "empty": b"\x00\x00", "bytes": b"\x00\x01x"}

    def websocket(self, flood=None):
        key = self.headers["Sec-WebSocket-Key"] + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
        accept = base64.b64encode(hashlib.sha1(key.encode()).digest()).decode()
        self.reply(status=101, Upgrade="websocket", Connection="Upgrade", Sec_WebSocket_Accept=accept)
        if flood:
            threading.Thread(target=lambda: self.rfile.read(), daemon=True).start()
            self.wfile.write(b"\x01\x03one")
            return self.endless(lambda _: self.FLOODS[flood] * 20000)
        self.wfile.write(b"\x01\x03one" + b"\x89\x00" + b"\x80\x04 two")  # a ping between two fragments
        if self.rfile.read(6)[0] == 0x8A:
            self.wfile.write(b"\x82\x7f" + (70000).to_bytes(8, "big") + b"x" * 70000)
        self.wfile.write(b"\x88\x02\x03\xe8")
        self.rfile.read(8)
        self.close_connection = True

    def log_message(self, *_):
        pass


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = 64

    def handle_error(self, *_):
        pass


plain, secure = Server(("127.0.0.1", 0), Handler), Server(("127.0.0.1", 0), Handler)
tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
tls.load_cert_chain(*sys.argv[1:3])
secure.socket = tls.wrap_socket(secure.socket, server_side=True, do_handshake_on_connect=False)
for server in plain, secure:
    print(server.server_port, flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
