#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the cloud client's tests. Never binds another address.

Prints "port N" on its first output line once it listens, then serves until killed.

  loopback_https_server.py --cert PEM --key PEM [--log FILE] [--root DIR] [--script JSON]
                           [--verify-pubkey PEM --key-pair-id ID --resource BASE_URL]
                           [--silent-tls]

Every request is appended to the log as one JSON line: method, path, query items, headers, the
SHA-256 of the body, and what the signature check found.

Answers, first match wins:
  --script: a JSON object mapping a path (without query) to a list of answers, used in turn (the
            last one repeats): {"status": 403, "headers": {...}, "body": "..."}. "{port}" in a
            header value or body becomes the server's port.
  /t/len/N        N bytes with Content-Length        /t/chunked/N   N bytes, chunked
  /t/nolength/N   N bytes, no length, then close     /t/short/N     Content-Length N, half sent
  /t/empty        200 with an empty body             /t/status/CODE that status, a short body
  /t/redirect/K/REST  302 to /t/redirect/K-1/REST, and /t/redirect/0/REST to /REST
  /t/to-http      302 to http://127.0.0.1:PORT/t/len/10
  /t/redirect-reset/K/REST  as /t/redirect/K/REST, but the connection is reset (RST) when the
                  client sends it the next request: a kept-alive connection that died, which
                  the client retries on a fresh one
  /t/chunked-overstated/N  N bytes, chunked, with a Content-Length of 2 N
  /t/gzip/N       N bytes gzip-compressed, Content-Length of the compressed form
  /t/gzip-cut/HOW/N    N bytes gzip-compressed, sent without the last 8 bytes (HOW "trailer")
                  or only the first half ("half"), Content-Length of what is sent; HOW "close":
                  the first half, no length, then close
  /t/gzip-zeros/N N zero bytes the same way (about a thousand unpacked bytes per packed byte)
  /t/gzip-members/N/K  N bytes packed as K gzip members one after another (as pigz and bgzip
                  write them), Content-Length of the whole
  /t/gzip-trailing/N/HOW  N bytes gzip-compressed, then bytes that are no member: HOW "junk"
                  (text), "zeros" (eight zero bytes) or "zlib" (a zlib stream of 10 bytes)
  /t/gzip-empty   Content-Encoding gzip with an empty body, Content-Length 0
  /t/deflate/HOW/N     N bytes with Content-Encoding deflate: HOW "zlib" (zlib-wrapped, as
                  RFC 9110 says), "raw" (raw deflate, as older servers send), "raw-trailing"
                  (raw, then a junk byte)
  /t/slow-head/K/MS    a head whose last header line arrives one byte every MS milliseconds
                  (K bytes of it), then 10 bytes of body
  /t/huge-header/N     a header line of N bytes, then 10 bytes of body
  /t/many-headers/K    K header lines of 1000 bytes each, then 10 bytes of body
  /t/huge-location/N   302 with a Location of N bytes
  /t/status-line/CODE  the status line "HTTP/1.1 CODE Odd", then 10 bytes with their length
  /t/status-text/TEXT  the status line "HTTP/1.1 TEXT", TEXT URL-decoded ("200OK" glues the
                  reason to the code), then 10 bytes with their length
  /t/raw/TEXT     the bytes TEXT URL-decodes to as the whole answer, status line and head
                  included, then the connection ends
  /t/partial/N/TOTAL   206 with the first N bytes of TOTAL (Content-Range), asked for or not
  /t/head-then/HOW/N   N bytes of head in lines of 1000 bytes that never ends, then, once the
                  client has taken them, the connection ends: HOW "reset" (RST) or "close"
  /t/http09       10 bytes without any status line or head (HTTP/0.9), then close
  /t/silent       no answer at all until the client goes
  /t/gzip-bomb/M  M MiB of zeros gzip-compressed (a few hundred bytes per MiB), no length
  /t/bad-chunk/SIZE/N  N good bytes in one chunk, then a chunk of size text SIZE ("zz", "-5")
                  with 10 bytes and the zero chunk
  /t/no-last-chunk/N   N bytes, chunked, then the connection closes without the zero chunk
  /t/two-lengths/A/B   Content-Length A and Content-Length B, A bytes sent, then close
  /t/bad-length/TEXT/N  Content-Length TEXT ("-1", "1e23"), N bytes sent, then close
  /t/trickle/N/MS one byte of N every MS milliseconds, Content-Length N
  /t/headers-only/N    Content-Length N, then nothing until the client goes
  any other PUT: 200, the body only logged
  --root: GET of a file below DIR, else 404.
With --verify-pubkey, a request whose query has Policy, Signature or Key-Pair-Id must carry a
valid signed policy for the resource (RSA-SHA1 checked by `openssl dgst -verify`), else 403;
"{port}" in --resource becomes the server's port.
--silent-tls: accept connections and never answer the TLS handshake.
--proxy: instead of the HTTPS server, an HTTP proxy on 127.0.0.1 that tunnels CONNECT to ports
         of 127.0.0.1 only (anything else is refused with 403). Its own answer to CONNECT carries
         headers of the proxy's that no download may take for the server's. Each CONNECT is
         logged as {"method": "CONNECT", "path": "127.0.0.1:PORT"}. With --proxy-status CODE it
         answers every CONNECT with CODE (407 asks for credentials) and tunnels nothing; with
         --proxy-reply TEXT it answers every CONNECT with TEXT as it is (none when empty) and
         closes.
"""

import argparse
import base64
import fcntl
import gzip
import hashlib
import http.server
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import urllib.parse
import zlib

BODY_BYTE_MODULUS = 251


def body_bytes(n):
    """The bytes the numbered routes serve: 0, 1, ... 250, 0, 1, ..."""
    period = bytes(range(BODY_BYTE_MODULUS))
    return (period * (n // BODY_BYTE_MODULUS + 1))[:n]


def unmap_url_safe(text):
    """Reverses the CDN's URL-safe base64 mapping ('-' '+', '_' '=', '~' '/')."""
    return base64.b64decode(text.replace("-", "+").replace("_", "=").replace("~", "/"))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped connections are part of the tests


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # the JSON log says enough
        pass

    # --- helpers -------------------------------------------------------------------------
    def send(self, status, body=b"", headers=None, length=True):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)
            self.wfile.flush()

    def record(self, method, body, signature, arrived):
        parsed = urllib.parse.urlsplit(self.path)
        entry = {
            "time": arrived,
            "method": method,
            "path": parsed.path,
            "query": urllib.parse.parse_qsl(parsed.query, keep_blank_values=True),
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_sha256": hashlib.sha256(body).hexdigest(),
            "body_size": len(body),
            "signature": signature,
        }
        cfg = self.server.cfg
        with cfg.lock:
            if cfg.log:
                with open(cfg.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry) + "\n")

    def check_signature(self):
        """'none' without signed items, 'ok' for a valid signed policy, else the reason."""
        cfg = self.server.cfg
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
        if not any(k in query for k in ("Policy", "Signature", "Key-Pair-Id")):
            return "none"
        if not cfg.pubkey:
            return "unchecked"
        try:
            policy = unmap_url_safe(query["Policy"])
            signature = unmap_url_safe(query["Signature"])
        except (KeyError, ValueError):
            return "bad-encoding"
        if query.get("Key-Pair-Id") != cfg.key_pair_id:
            return "bad-key-pair-id"
        if b" " in policy or not policy.endswith(b"}\n") or policy.endswith(b"\n\n"):
            return "bad-policy-text"
        try:
            statement = json.loads(policy)["Statement"][0]
            resource = statement["Resource"]
            expiry = statement["Condition"]["DateLessThan"]["AWS:EpochTime"]
        except (ValueError, KeyError, IndexError, TypeError):
            return "bad-policy-json"
        expected = cfg.resource.replace("{port}", str(self.server.server_address[1]))
        if resource != expected + "*":
            return "bad-resource"
        if not isinstance(expiry, int) or expiry <= time.time():
            return "expired"
        with tempfile.TemporaryDirectory() as tmp:
            policy_file = os.path.join(tmp, "policy.txt")
            sig_file = os.path.join(tmp, "sig.bin")
            with open(policy_file, "wb") as f:
                f.write(policy)
            with open(sig_file, "wb") as f:
                f.write(signature)
            result = subprocess.run(
                ["openssl", "dgst", "-sha1", "-verify", cfg.pubkey, "-signature", sig_file,
                 policy_file], capture_output=True, text=True)
        if "Verified OK" not in result.stdout:
            return "bad-signature"
        return "ok"

    def scripted(self, path):
        cfg = self.server.cfg
        with cfg.lock:
            answers = cfg.script.get(path)
            if not answers:
                return None
            used = cfg.script_used.get(path, 0)
            cfg.script_used[path] = used + 1
            answer = answers[min(used, len(answers) - 1)]
        port = str(self.server.server_address[1])
        headers = {k: v.replace("{port}", port) for k, v in answer.get("headers", {}).items()}
        return answer.get("status", 200), answer.get("body", "").replace("{port}", port), headers

    # --- methods -------------------------------------------------------------------------
    def handle_any(self, method):
        if getattr(self, "reset_next", False):
            # SO_LINGER 0: close() sends RST instead of an orderly end.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self.close_connection = True
            self.connection.close()
            return
        arrived = time.time()
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        signature = self.check_signature()
        self.record(method, body, signature, arrived)
        if signature not in ("none", "ok", "unchecked"):
            self.send(403, b"<Error><Code>AccessDenied</Code></Error>",
                      {"Content-Type": "application/xml"})
            return
        path = urllib.parse.urlsplit(self.path).path
        answer = self.scripted(path)
        if answer is not None:
            status, text, headers = answer
            self.send(status, text.encode("utf-8"), headers)
            return
        if path.startswith("/t/"):
            self.builtin(path[3:].split("/"))
            return
        if method == "PUT":
            self.send(200, b"stored")
            return
        self.serve_file(path, method)

    def builtin(self, parts):
        port = self.server.server_address[1]
        kind = parts[0]
        arg = parts[1] if len(parts) > 1 else ""
        if kind == "len":
            self.send(200, body_bytes(int(arg)))
        elif kind == "gzip":
            # Announces the compressed size; the client unpacks more bytes than that.
            self.send(200, gzip.compress(body_bytes(int(arg))), {"Content-Encoding": "gzip"})
        elif kind == "gzip-zeros":
            self.send(200, gzip.compress(bytes(int(arg))), {"Content-Encoding": "gzip"})
        elif kind == "gzip-cut":
            packed = gzip.compress(body_bytes(int(parts[2])))
            cut = packed[:-8] if arg == "trailer" else packed[:len(packed) // 2]
            if arg == "close":
                self.close_connection = True
                self.send(200, cut, {"Content-Encoding": "gzip", "Connection": "close"},
                          length=False)
            else:
                self.send(200, cut, {"Content-Encoding": "gzip"})
        elif kind == "gzip-members":
            n, members = int(arg), int(parts[2])
            data = body_bytes(n)
            step = -(-n // members)
            packed = b"".join(gzip.compress(data[i * step:(i + 1) * step])
                              for i in range(members))
            self.send(200, packed, {"Content-Encoding": "gzip"})
        elif kind == "gzip-trailing":
            tails = {"junk": b"not a member", "zeros": bytes(8),
                     "zlib": zlib.compress(body_bytes(10))}
            self.send(200, gzip.compress(body_bytes(int(arg))) + tails[parts[2]],
                      {"Content-Encoding": "gzip"})
        elif kind == "gzip-empty":
            self.send(200, b"", {"Content-Encoding": "gzip"})
        elif kind == "deflate":
            data = body_bytes(int(parts[2]))
            if arg == "zlib":
                packed = zlib.compress(data)
            else:
                raw = zlib.compressobj(6, zlib.DEFLATED, -15)
                packed = raw.compress(data) + raw.flush()
                if arg == "raw-trailing":
                    packed += b"!"
            self.send(200, packed, {"Content-Encoding": "deflate"})
        elif kind == "slow-head":
            count, pause = int(arg), int(parts[2]) / 1000.0
            self.close_connection = True
            try:
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Slow: ")
                self.wfile.flush()
                for _ in range(count):
                    time.sleep(pause)
                    self.wfile.write(b"s")
                    self.wfile.flush()
                self.wfile.write(b"\r\n\r\n" + body_bytes(10))
                self.wfile.flush()
            except OSError:
                pass  # the client cut it off
        elif kind in ("huge-header", "many-headers"):
            self.close_connection = True
            self.send_response(200)
            if kind == "huge-header":
                self.send_header("X-Huge", "h" * int(arg))
            else:
                for i in range(int(arg)):
                    self.send_header("X-Many-%d" % i, "m" * 1000)
            self.send_header("Content-Length", "10")
            try:
                self.end_headers()
                self.wfile.write(body_bytes(10))
                self.wfile.flush()
            except OSError:
                pass  # the client cut it off
        elif kind == "huge-location":
            self.close_connection = True
            try:
                self.send(302, b"", {"Location": "/t/len/10?" + "l" * int(arg)})
            except OSError:
                pass
        elif kind == "status-line":
            self.close_connection = True
            self.wfile.write(b"HTTP/1.1 " + arg.encode("ascii") +
                             b" Odd\r\nContent-Length: 10\r\nConnection: close\r\n\r\n" +
                             body_bytes(10))
            self.wfile.flush()
        elif kind == "status-text":
            # The whole status line after "HTTP/1.1 " as the URL gives it ("200OK" glues the
            # reason to the code), then 10 bytes with their length.
            self.close_connection = True
            text = urllib.parse.unquote("/".join(parts[1:])).encode("latin-1")
            self.wfile.write(b"HTTP/1.1 " + text +
                             b"\r\nContent-Length: 10\r\nConnection: close\r\n\r\n" +
                             body_bytes(10))
            self.wfile.flush()
        elif kind == "raw":
            self.close_connection = True
            self.wfile.write(urllib.parse.unquote_to_bytes("/".join(parts[1:])))
            self.wfile.flush()
            self.end_after_sent(False)
        elif kind == "partial":
            # A piece of an object of TOTAL bytes, whether or not a range was asked.
            n, total = int(arg), int(parts[2])
            self.send(206, body_bytes(n), {"Content-Range": "bytes 0-%d/%d" % (n - 1, total)})
        elif kind == "head-then":
            # N bytes of head in lines of 1000 bytes, no end of head, then the connection ends:
            # HOW "reset" (RST) or "close" (an orderly end).
            self.close_connection = True
            lines = (b"X-Head-%05d: %s\r\n" % (i, b"h" * 984)
                     for i in range(int(parts[2]) // 1000))
            self.wfile.write(b"HTTP/1.1 200 OK\r\n" + b"".join(lines))
            self.wfile.flush()
            self.end_after_sent(arg == "reset")
        elif kind == "http09":
            self.close_connection = True
            self.wfile.write(body_bytes(10))
            self.wfile.flush()
        elif kind == "empty":
            self.send(200, b"")
        elif kind == "status":
            self.send(int(arg), b"status body")
        elif kind in ("chunked", "chunked-overstated"):
            # "chunked-overstated" also announces twice the length it sends.
            headers = {"Transfer-Encoding": "chunked"}
            if kind == "chunked-overstated":
                headers["Content-Length"] = str(2 * int(arg))
            self.send(200, headers=headers, length=False)
            data = body_bytes(int(arg))
            for start in range(0, len(data), 1000):
                piece = data[start:start + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        elif kind == "gzip-bomb":
            # Made piece by piece: the whole of it never sits in memory here.
            self.close_connection = True
            self.send(200, headers={"Content-Encoding": "gzip", "Connection": "close"},
                      length=False)
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            zeros = bytes(1 << 20)
            try:
                for _ in range(int(arg)):
                    self.wfile.write(packer.compress(zeros))
                self.wfile.write(packer.flush())
                self.wfile.flush()
            except OSError:
                pass  # the client cut it off
        elif kind == "bad-chunk":
            self.close_connection = True
            self.send(200, headers={"Transfer-Encoding": "chunked"}, length=False)
            good = body_bytes(int(parts[2]))
            if good:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(good), good))
            self.wfile.write(arg.encode("ascii") + b"\r\n" + b"x" * 10 + b"\r\n0\r\n\r\n")
            self.wfile.flush()
        elif kind == "no-last-chunk":
            self.close_connection = True
            self.send(200, headers={"Transfer-Encoding": "chunked", "Connection": "close"},
                      length=False)
            data = body_bytes(int(arg))
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
            self.wfile.flush()
        elif kind == "two-lengths":
            self.close_connection = True
            first, second = int(arg), int(parts[2])
            self.send_response(200)
            self.send_header("Content-Length", str(first))
            self.send_header("Content-Length", str(second))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body_bytes(first))
            self.wfile.flush()
        elif kind == "bad-length":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", arg)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body_bytes(int(parts[2])))
            self.wfile.flush()
        elif kind == "headers-only":
            self.close_connection = True
            self.send(200, headers={"Content-Length": arg}, length=False)
            try:
                while self.connection.recv(1024):
                    pass
            except OSError:
                pass
        elif kind == "trickle":
            n, pause = int(arg), int(parts[2]) / 1000.0
            self.close_connection = True
            self.send(200, headers={"Content-Length": str(n)}, length=False)
            try:
                for byte in body_bytes(n):
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(pause)
            except OSError:
                pass
        elif kind == "nolength":
            self.close_connection = True
            self.send(200, headers={"Connection": "close"}, length=False)
            self.wfile.write(body_bytes(int(arg)))
            self.wfile.flush()
        elif kind == "short":
            self.close_connection = True
            n = int(arg)
            self.send(200, headers={"Content-Length": str(n)}, length=False)
            self.wfile.write(body_bytes(n // 2))
            self.wfile.flush()
        elif kind == "redirect":
            hops = int(arg)
            rest = "/".join(parts[2:])
            query = urllib.parse.urlsplit(self.path).query
            target = "/t/redirect/%d/%s" % (hops - 1, rest) if hops > 0 else "/" + rest
            if query:
                target += "?" + query
            self.send(302, b"", {"Location": target})
        elif kind == "redirect-reset":
            self.reset_next = True
            self.send(302, b"", {"Location": "/t/redirect/%d/%s" % (int(arg) - 1,
                                                                  "/".join(parts[2:]))})
        elif kind == "to-http":
            self.send(302, b"", {"Location": "http://127.0.0.1:%d/t/len/10" % port})
        elif kind == "silent":
            self.close_connection = True
            try:
                while self.connection.recv(1024):
                    pass
            except OSError:
                pass
        else:
            self.send(404, b"no such test route")

    def end_after_sent(self, reset):
        """Ends the connection once the client has taken every byte sent so far: with RST
        (SO_LINGER 0 drops what is still unsent, so wait for the send queue to empty first) or
        in order."""
        deadline = time.time() + 30
        while time.time() < deadline:
            queued = fcntl.ioctl(self.connection.fileno(), termios.TIOCOUTQ, struct.pack("i", 0))
            if struct.unpack("i", queued)[0] == 0:
                break
            time.sleep(0.01)
        if reset:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self.connection.close()
        else:
            self.connection.shutdown(socket.SHUT_RDWR)

    def serve_file(self, path, method):
        root = self.server.cfg.root
        if not root:
            self.send(404, b"not found")
            return
        full = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
        if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
            self.send(404, b"not found")
            return
        with open(full, "rb") as f:
            data = f.read()
        self.send(200, data if method == "GET" else b"", {"Content-Type": "application/json"})

    def do_GET(self):
        self.handle_any("GET")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_HEAD(self):
        self.handle_any("HEAD")

    def do_POST(self):
        self.handle_any("POST")


class Config:
    def __init__(self, args):
        self.lock = threading.Lock()
        self.log = args.log
        self.root = args.root
        self.pubkey = args.verify_pubkey
        self.key_pair_id = args.key_pair_id
        self.resource = args.resource
        self.script = {}
        self.script_used = {}
        if args.script:
            with open(args.script, encoding="utf-8") as f:
                self.script = json.load(f)


def serve_silent_tls(port):
    """Accepts connections and never answers: a server that has gone quiet."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    print("port %d" % listener.getsockname()[1], flush=True)
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)


# What the proxy adds to its own answer to CONNECT: headers of the tunnel, not of the server
# behind it. Read as the server's, the length is past any limit and the coding unknown.
PROXY_TUNNEL_HEADERS = (b"Proxy-Agent: vek-loopback-proxy\r\n"
                        b"Content-Length: 1099511627776\r\n"
                        b"Content-Encoding: x-proxy-tunnel\r\n")


def log_line(path, lock, entry):
    if not path:
        return
    with lock:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


def pipe(source, sink):
    """Copies bytes one way until either side ends, then ends both."""
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def proxy_connection(conn, args, lock):
    """One client of the proxy: a CONNECT head, then a tunnel to 127.0.0.1 (or a refusal)."""
    head = b""
    while b"\r\n\r\n" not in head and len(head) < 65536:
        data = conn.recv(4096)
        if not data:
            conn.close()
            return
        head += data
    request = head.split(b"\r\n", 1)[0].decode("latin-1").split()
    method = request[0] if request else ""
    target = request[1] if len(request) > 1 else ""
    log_line(args.log, lock, {"time": time.time(), "method": method, "path": target})
    host, _, port = target.rpartition(":")
    if method != "CONNECT" or host != "127.0.0.1" or not port.isdigit():
        conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        conn.close()
        return
    if args.proxy_reply is not None:
        conn.sendall(args.proxy_reply.encode("latin-1"))
        conn.close()
        return
    if args.proxy_status:
        conn.sendall(b"HTTP/1.1 %d Refused\r\nProxy-Authenticate: Basic realm=\"vek\"\r\n"
                     b"Content-Length: 0\r\n\r\n" % args.proxy_status)
        conn.close()
        return
    try:
        upstream = socket.create_connection(("127.0.0.1", int(port)))
    except OSError:
        conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
        conn.close()
        return
    conn.sendall(b"HTTP/1.1 200 Connection established\r\n" + PROXY_TUNNEL_HEADERS + b"\r\n")
    rest = head.split(b"\r\n\r\n", 1)[1]
    if rest:
        upstream.sendall(rest)
    threading.Thread(target=pipe, args=(upstream, conn), daemon=True).start()
    pipe(conn, upstream)
    conn.close()
    upstream.close()


def serve_proxy(args):
    """An HTTP proxy on 127.0.0.1 that tunnels CONNECT to ports of 127.0.0.1 only."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    print("port %d" % listener.getsockname()[1], flush=True)
    lock = threading.Lock()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=proxy_connection, args=(conn, args, lock), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    parser.add_argument("--root")
    parser.add_argument("--script")
    parser.add_argument("--verify-pubkey")
    parser.add_argument("--key-pair-id", default="")
    parser.add_argument("--resource", default="")
    parser.add_argument("--silent-tls", action="store_true")
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--proxy-status", type=int, default=0)
    parser.add_argument("--proxy-reply")
    args = parser.parse_args()
    if args.proxy:
        serve_proxy(args)
        return
    if args.silent_tls:
        serve_silent_tls(args.port)
        return
    server = Server(("127.0.0.1", args.port), Handler)
    server.cfg = Config(args)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake runs in each connection's own thread, so a silent client holds up no one.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
