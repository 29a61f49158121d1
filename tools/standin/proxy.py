#!/usr/bin/env python3
"""Loopback HTTP proxy for the installer's proxy tests.

Forwards plain http requests and CONNECT tunnels to loopback servers only,
records what it was asked to forward, can demand authentication, refuse or
reset, and serves a configuration script (PAC).  Also holds one loopback port
where nothing listens: a proxy that cannot be reached.  Standard library only;
see README.md for the control interface.
"""

import argparse
import contextlib
import os
import select
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

from standin import remove_quietly, write_atomic

BIND_HOST = "127.0.0.1"
LOOPBACK = {"localhost", "127.0.0.1", "::1"}
IO_TIMEOUT = 60.0
POLL = 0.2
MAX_HEAD = 64 << 10
MAX_BODY = 64 << 20
MAX_LOG = 10000
PIECE = 256 << 10
MODES = ("open", "auth", "refuse", "reset")
AUTH_SCHEMES = ("NTLM", "Negotiate", "Basic")
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "proxy-authorization",
              "proxy-authenticate", "te", "trailer", "upgrade"}

stopping = threading.Event()


class Gone(Exception):
    """The client or the server went away."""


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.log = []
            self.mode = "open"
            self.schemes = ["NTLM"]
            self.script = None

    def record(self, entry):
        with self.lock:
            if len(self.log) < MAX_LOG:
                self.log.append(entry)

    def update(self, entry, **fields):
        with self.lock:
            entry.update(fields)

    def log_text(self):
        def clean(v):
            return str(v).replace("\t", " ").replace("\r", " ").replace("\n", " ")
        with self.lock:
            return "".join("\t".join(clean(e[k]) for k in
                                     ("method", "target", "status", "tls", "auth", "line")) + "\n"
                           for e in self.log)


# ------------------------------------------------------------------ wire

def read_head(sock, buf):
    """The request head up to the blank line, or None at a clean end."""
    while True:
        end = buf.find(b"\r\n\r\n")
        if end >= 0:
            head = bytes(buf[:end])
            del buf[:end + 4]
            return head
        if len(buf) > MAX_HEAD:
            raise Gone()
        data = recv(sock)
        if not data:
            if buf:
                raise Gone()
            return None
        buf += data


def read_exact(sock, buf, n):
    while len(buf) < n:
        data = recv(sock)
        if not data:
            raise Gone()
        buf += data
    out = bytes(buf[:n])
    del buf[:n]
    return out


def recv(sock):
    """Waits in short polls so that a stop is noticed."""
    deadline = time.monotonic() + IO_TIMEOUT
    while not stopping.is_set() and time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], POLL)
        if ready:
            try:
                return sock.recv(PIECE)
            except OSError:
                raise Gone()
    raise Gone()


def send(sock, data):
    try:
        sock.sendall(data)
    except OSError:
        raise Gone()


def reply(sock, status, reason, body=b"", headers=(), close=True):
    lines = ["HTTP/1.1 %d %s" % (status, reason)] + ["%s: %s" % h for h in headers]
    lines.append("Content-Length: %d" % len(body))
    if close:
        lines.append("Connection: close")
    send(sock, ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)


def reset_connection(sock):
    with contextlib.suppress(OSError):
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    with contextlib.suppress(OSError):
        sock.close()


def split_host_port(authority, default_port):
    if authority.startswith("["):
        host, _, rest = authority[1:].partition("]")
        port = rest[1:] if rest.startswith(":") else ""
    else:
        host, _, port = authority.rpartition(":") if ":" in authority else (authority, "", "")
    try:
        return host.lower(), int(port) if port else default_port
    except ValueError:
        return host.lower(), -1


def relay(client, upstream, on_client_byte):
    """Both ways until either side ends, the proxy stops or nothing moves."""
    last = time.monotonic()
    first = True
    while not stopping.is_set() and time.monotonic() - last < IO_TIMEOUT:
        ready, _, _ = select.select([client, upstream], [], [], POLL)
        for sock in ready:
            try:
                data = sock.recv(PIECE)
            except OSError:
                return
            if not data:
                return
            if sock is client and first:
                on_client_byte(data[0])
                first = False
            send(upstream if sock is client else client, data)
            last = time.monotonic()


# --------------------------------------------------------------- handler

class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        buf = bytearray()
        try:
            while not stopping.is_set():
                head = read_head(sock, buf)
                if head is None:
                    return
                lines = head.decode("latin-1").split("\r\n")
                parts = lines[0].split(" ")
                if len(parts) != 3:
                    reply(sock, 400, "Bad Request")
                    return
                headers = []
                for line in lines[1:]:
                    name, _, value = line.partition(":")
                    headers.append((name.strip(), value.strip()))
                length = int(self.header(headers, "content-length") or "0")
                if not 0 <= length <= MAX_BODY:
                    reply(sock, 413, "Payload Too Large")
                    return
                body = read_exact(sock, buf, length)
                method, target, version = parts
                if target.startswith("/"):
                    self.local(sock, method, target, body)
                    return
                if not self.proxied(sock, buf, lines[0], method, target, version, headers, body):
                    return
        except (Gone, ValueError):
            pass

    @staticmethod
    def header(headers, name):
        for k, v in headers:
            if k.lower() == name:
                return v
        return None

    # -- what tests ask of the proxy itself

    def local(self, sock, method, target, body):
        st = self.server.state
        path, _, query = target.partition("?")
        if path == "/proxy.pac" and method == "GET":
            with st.lock:
                script = st.script
            if script is None:
                reply(sock, 404, "Not Found")
            else:
                reply(sock, 200, "OK", script,
                      [("Content-Type", "application/x-ns-proxy-autoconfig")])
            return
        answer, status = self.control(method, path, body)
        reply(sock, status, "OK" if status == 200 else "Error", answer.encode("latin-1"),
              [("Content-Type", "text/plain")])

    def control(self, method, path, body):
        st = self.server.state
        gets = {"/_control/log", "/_control/ports"}
        posts = {"/_control/reset", "/_control/mode", "/_control/script", "/_control/shutdown"}
        if path not in gets | posts:
            return "unknown path %s\n" % path, 404
        if method != ("GET" if path in gets else "POST"):
            return "wrong method\n", 405
        if path == "/_control/log":
            return st.log_text(), 200
        if path == "/_control/ports":
            return "proxy=%d\ndead=%d\n" % (self.server.server_port, self.server.dead_port), 200
        if path == "/_control/reset":
            st.reset()
        elif path == "/_control/script":
            with st.lock:
                st.script = body
        elif path == "/_control/shutdown":
            stopping.set()
        else:
            form = dict(urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True))
            mode = form.pop("mode", "")
            schemes = [s.strip() for s in form.pop("schemes", "NTLM").split(",") if s.strip()]
            if mode not in MODES or form or not schemes or \
                    any(s not in AUTH_SCHEMES for s in schemes):
                return "mode is one of %s; schemes of %s\n" % (MODES, AUTH_SCHEMES), 400
            with st.lock:
                st.mode, st.schemes = mode, schemes
        return "ok", 200

    # -- what clients ask the proxy to forward

    def proxied(self, sock, buf, line, method, target, version, headers, body):
        """Returns True when the connection stays open for another request."""
        st = self.server.state
        connect = method == "CONNECT"
        if connect:
            host, port = split_host_port(target, 443)
        else:
            parts = urllib.parse.urlsplit(target)
            host, port = split_host_port(parts.netloc, 443 if parts.scheme == "https" else 80)
        auth = self.header(headers, "proxy-authorization") or ""
        entry = {"method": method, "target": "%s:%d" % (host, port), "status": 0, "tls": "-",
                 "auth": auth, "line": "" if connect else line}
        st.record(entry)
        with st.lock:
            mode, schemes = st.mode, list(st.schemes)
        if mode == "reset":
            reset_connection(sock)
            raise Gone()
        if mode == "refuse":
            st.update(entry, status=403)
            reply(sock, 403, "Forbidden", b"<html><body>403 Forbidden by proxy</body></html>\n",
                  [("Content-Type", "text/html")])
            return False
        offered = auth.split(" ", 1)[0].lower()
        if mode == "auth" and (offered == "basic" or offered not in [s.lower() for s in schemes]):
            st.update(entry, status=407)
            reply(sock, 407, "Proxy Authentication Required",
                  headers=[("Proxy-Authenticate", s) for s in schemes], close=False)
            return True
        if host not in LOOPBACK or not 0 < port < 65536:
            st.update(entry, status=403)
            reply(sock, 403, "Forbidden", b"loopback only\n")
            return False
        try:
            upstream = socket.create_connection((BIND_HOST, port), timeout=IO_TIMEOUT)
        except OSError:
            st.update(entry, status=502)
            reply(sock, 502, "Bad Gateway")
            return False
        with contextlib.closing(upstream):
            if connect:
                st.update(entry, status=200)
                send(sock, b"HTTP/1.1 200 Connection established\r\n\r\n")
                if buf:
                    send(upstream, bytes(buf))
                    del buf[:]
                relay(sock, upstream,
                      lambda byte: st.update(entry, tls=1 if byte == 0x16 else 0))
            else:
                path = parts.path or "/"
                if parts.query:
                    path += "?" + parts.query
                out = ["%s %s %s" % (method, path, version)]
                out += ["%s: %s" % (k, v) for k, v in headers if k.lower() not in HOP_BY_HOP]
                out.append("Connection: close")
                send(upstream, ("\r\n".join(out) + "\r\n\r\n").encode("latin-1") + body)
                first = True
                while True:
                    data = recv(upstream)
                    if not data:
                        break
                    if first:
                        with contextlib.suppress(ValueError, IndexError):
                            st.update(entry, status=int(data.split(b" ", 2)[1]))
                        first = False
                    send(sock, data)
        return False


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, port, state):
        self.state = state
        # Bound and never listening: connections to it are refused, as to a
        # proxy that is down, and no other program can take the port meanwhile.
        self.dead = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.dead.bind((BIND_HOST, 0))
        self.dead_port = self.dead.getsockname()[1]
        super().__init__((BIND_HOST, port), Handler)
        self.server_port = self.server_address[1]

    def handle_error(self, request, client_address):
        pass

    def server_close(self):
        super().server_close()
        self.dead.close()


def main(argv=None):
    ap = argparse.ArgumentParser(description="Loopback HTTP proxy for the proxy tests.")
    ap.add_argument("--state-dir", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--lifetime", type=float, default=3600.0)
    args = ap.parse_args(argv)
    if not 1 <= args.port <= 65535 or not args.lifetime > 0:
        ap.error("the port must be 1..65535 and the lifetime positive")
    d = os.path.abspath(args.state_dir)
    os.makedirs(d, exist_ok=True)
    ready_path = os.path.join(d, "proxy-ready")
    pid_path = os.path.join(d, "proxy.pid")
    remove_quietly(ready_path)
    try:
        server = Server(args.port, State())
    except OSError as e:
        print("proxy: cannot listen on %s:%d: %s" % (BIND_HOST, args.port, e.strerror or e),
              file=sys.stderr)
        return 2

    got_signal = []
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda signum, frame: got_signal.append(signum))
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.25},
                              daemon=True)
    thread.start()
    pid = os.getpid()
    write_atomic(pid_path, b"%d\n" % pid)
    write_atomic(ready_path, b"proxy=%d\ndead=%d\npid=%d\n" % (args.port, server.dead_port, pid))
    deadline = time.monotonic() + args.lifetime
    try:
        while not stopping.is_set() and not got_signal and time.monotonic() < deadline:
            time.sleep(0.1)
    finally:
        stopping.set()
        remove_quietly(ready_path)
        server.shutdown()
        server.server_close()
        mine = False
        with contextlib.suppress(OSError), open(pid_path) as f:
            mine = f.read().strip() == str(pid)
        if mine:
            remove_quietly(pid_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
