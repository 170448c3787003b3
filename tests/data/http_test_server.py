#!/usr/bin/env python3
"""HTTP server for the download tests, on 127.0.0.1 with a free port.

Prints the port on its first line of output, logs "METHOD target agent" of
every request to --log, and ends when its standard input closes (so it never
outlives the test that started it).

Paths (NAME is a file below --root):
  /files/NAME                  the file, with Content-Length (GET and HEAD)
  /status/CODE                 that status with a short body
  /short/NAME/SENT             Content-Length of the file, only SENT bytes, then close
  /nolength/NAME               the file without Content-Length, ended by closing
  /chunked/NAME                the file in chunks of 1000 bytes
  /slowheaders/MS/NAME         waits MS milliseconds before answering with the file
  /stall/NAME/SENT/MS          Content-Length of the file, SENT bytes, a pause of MS, the rest
  /trickle/NAME/MS             Content-Length of the file, then one byte of it every MS milliseconds
  /slow/NAME/PIECE/MS          the file without Content-Length, PIECE bytes every MS milliseconds, ended by closing
  /endless                     no Content-Length, and a body of 64 KiB pieces that never ends
  /badstatus                   a status line whose code has four digits
  /failonce/NAME               503 for the first request of that path, then the file

With --proxy it is a forwarding proxy instead: it takes requests in absolute
form, logs them, and answers with what the origin server answered.
"""
import argparse
import http.client
import http.server
import os
import sys
import threading
import time
import urllib.parse

args = None
log_lock = threading.Lock()
failed_once = set()  # paths of /failonce/ asked for once already
failed_once_lock = threading.Lock()


def log_request(method, target, agent):
    if not args.log:
        return
    with log_lock:
        with open(args.log, "a") as out:
            out.write(f"{method} {target} {agent}\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *unused):
        pass

    def do_HEAD(self):
        self.handle_request(head=True)

    def do_GET(self):
        self.handle_request(head=False)

    def handle_request(self, head):
        log_request(self.command, self.path, self.headers.get("User-Agent", ""))
        try:
            if args.proxy:
                self.forward()
            else:
                self.answer(head)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def read_file(self, name):
        with open(os.path.join(args.root, urllib.parse.unquote(name)), "rb") as f:
            return f.read()

    def send_status(self, code, length=None, extra=()):
        self.send_response(code)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()

    def answer(self, head):
        parts = self.path.split("?")[0].split("/")[1:]
        kind = parts[0]
        if kind == "failonce":
            with failed_once_lock:
                first = self.path not in failed_once
                failed_once.add(self.path)
            if first:
                self.send_status(503, 0)
                return
            kind = "files"
        if kind == "files":
            try:
                body = self.read_file("/".join(parts[1:]))
            except OSError:
                body = b"missing\n"
                self.send_status(404, len(body))
                if not head:
                    self.wfile.write(body)
                return
            self.send_status(200, len(body))
            if not head:
                self.wfile.write(body)
        elif kind == "status":
            body = b"status " + parts[1].encode() + b"\n"
            self.send_status(int(parts[1]), len(body))
            if not head:
                self.wfile.write(body)
        elif kind == "short":
            body = self.read_file(parts[1])
            self.send_status(200, len(body), [("Connection", "close")])
            self.wfile.write(body[: int(parts[2])])
            self.close_connection = True
        elif kind == "nolength":
            body = self.read_file(parts[1])
            self.send_status(200, None, [("Connection", "close")])
            self.wfile.write(body)
            self.close_connection = True
        elif kind == "chunked":
            body = self.read_file(parts[1])
            self.send_status(200, None, [("Transfer-Encoding", "chunked")])
            for at in range(0, len(body), 1000):
                piece = body[at : at + 1000]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        elif kind == "slowheaders":
            time.sleep(int(parts[1]) / 1000)
            body = self.read_file(parts[2])
            self.send_status(200, len(body))
            self.wfile.write(body)
        elif kind == "stall":
            body = self.read_file(parts[1])
            sent = int(parts[2])
            self.send_status(200, len(body))
            self.wfile.write(body[:sent])
            self.wfile.flush()
            time.sleep(int(parts[3]) / 1000)
            self.wfile.write(body[sent:])
        elif kind == "trickle":
            body = self.read_file(parts[1])
            self.send_status(200, len(body))
            for at in range(0 if head else len(body)):
                self.wfile.write(body[at : at + 1])
                self.wfile.flush()
                time.sleep(int(parts[2]) / 1000)
        elif kind == "slow":
            body = self.read_file(parts[1])
            piece = int(parts[2])
            self.send_status(200, None, [("Connection", "close")])
            for at in range(0, len(body), piece):
                if at:
                    time.sleep(int(parts[3]) / 1000)
                self.wfile.write(body[at : at + piece])
                self.wfile.flush()
            self.close_connection = True
        elif kind == "endless":
            self.send_status(200, None, [("Connection", "close")])
            piece = b"<Bulletin>" * 6554
            while True:  # until the client hangs up
                self.wfile.write(piece)
        elif kind == "badstatus":
            self.wfile.write(b"HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok")
            self.close_connection = True
        else:
            self.send_status(400, 0)

    def forward(self):
        target = urllib.parse.urlsplit(self.path)
        if target.scheme != "http":
            self.send_status(400, 0)
            return
        origin = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=30)
        path = target.path + ("?" + target.query if target.query else "")
        origin.request(self.command, path, headers={"User-Agent": self.headers.get("User-Agent", "")})
        response = origin.getresponse()
        body = response.read()
        self.send_response(response.status)
        length = response.getheader("Content-Length")
        self.send_header("Content-Length", length if length is not None else str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        origin.close()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


def end_with_parent():
    sys.stdin.read()
    os._exit(0)


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--log")
    parser.add_argument("--proxy", action="store_true")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=end_with_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
