#!/usr/bin/env python3
"""Loopback stand-in for the release service, telemetry and download host.

The installer tests point Korvane Setup at this process instead of the real
services, steer its answers through /_control/ and read back what the client
sent.  Standard library plus the openssl command-line tool only.
"""

import argparse
import base64
import contextlib
import fcntl
import hashlib
import io
import json
import os
import random
import re
import secrets
import select
import signal
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import traceback
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BIND_HOST = "127.0.0.1"
PACKAGE_PATH = "/products/korvane.zip"
DEFAULT_VERSION = "9.2.190"

# No wait in a handler may outlive this; the C++ side relies on it to bound
# how long a stuck download can last.
MAX_WAIT = 120.0
POLL = 0.2
# Idle keep-alive connections and stuck sends are dropped after this.
IO_TIMEOUT = 60.0
HANDSHAKE_TIMEOUT = 10.0
MAX_BODY = 64 << 20
MAX_BLOB = 1 << 30
STREAM_PIECE = 64 << 10

CA_DAYS = 3650
LEAF_DAYS = 730
MIN_VALID_SECONDS = 86400

NOT_FOUND_PAGE = (
    b"<!DOCTYPE html>\n"
    b"<html><head><title>404 Not Found</title></head>\n"
    b"<body><h1>404 Not Found</h1>\n"
    b"<p>The requested URL was not found on this server.</p>\n"
    b"</body></html>\n"
)

stopping = threading.Event()


class StartupError(Exception):
    pass


# ---------------------------------------------------------------- files

def write_atomic(path, data, mode=0o644):
    """Readers polling the state dir must never see a half-written file."""
    d = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=d)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, mode)
        os.replace(tmp, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(tmp)
        raise


def remove_quietly(path):
    with contextlib.suppress(FileNotFoundError):
        os.unlink(path)


# ---------------------------------------------------------- certificates

OPENSSL_CONF = """\
[req]
distinguished_name = dn
prompt = no
[dn]
[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf_localhost]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
[leaf_wronghost]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:wronghost.invalid
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
"""

LEAVES = (("localhost", "leaf_localhost"), ("wronghost", "leaf_wronghost"))
LEAF_HOSTNAME = {"localhost": "localhost", "wronghost": "wronghost.invalid"}


def openssl(*args, cwd=None):
    try:
        p = subprocess.run(("openssl",) + args, cwd=cwd, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
    except FileNotFoundError:
        raise StartupError("the openssl command is not installed")
    except subprocess.TimeoutExpired:
        raise StartupError("openssl %s timed out" % args[0])
    return p.returncode, p.stdout.decode(errors="replace") + p.stderr.decode(errors="replace")


def openssl_ok(*args, cwd=None):
    rc, out = openssl(*args, cwd=cwd)
    if rc != 0:
        raise StartupError("openssl %s failed:\n%s" % (" ".join(args), out.strip()))
    return out


def serial_arg():
    raw = bytearray(secrets.token_bytes(16))
    raw[0] = (raw[0] & 0x7F) | 0x01  # positive and full length
    return "0x" + raw.hex()


def key_matches(cert, key):
    try:
        ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER).load_cert_chain(cert, key)
        return True
    except (ssl.SSLError, OSError):
        return False


def cert_still_valid(cert):
    rc, _ = openssl("x509", "-noout", "-checkend", str(MIN_VALID_SECONDS), "-in", cert)
    return rc == 0


def ca_usable(d):
    ca, key = os.path.join(d, "ca.pem"), os.path.join(d, "ca.key")
    return (os.path.isfile(ca) and os.path.isfile(key)
            and key_matches(ca, key) and cert_still_valid(ca))


def leaf_usable(d, name):
    cert, key = os.path.join(d, name + ".pem"), os.path.join(d, name + ".key")
    if not (os.path.isfile(cert) and os.path.isfile(key)):
        return False
    if not (key_matches(cert, key) and cert_still_valid(cert)):
        return False
    rc, _ = openssl("verify", "-CAfile", os.path.join(d, "ca.pem"), "-purpose", "sslserver",
                    "-verify_hostname", LEAF_HOSTNAME[name], cert)
    return rc == 0


def ensure_certificates(d):
    """Keep the CA across runs when possible: the Wine prefix trusts it."""
    with open(os.path.join(d, ".certs.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        new_ca = not ca_usable(d)
        todo = [(n, sec) for n, sec in LEAVES if new_ca or not leaf_usable(d, n)]
        if new_ca or todo:
            work = tempfile.mkdtemp(prefix=".certs.", dir=d)
            try:
                _generate(d, work, new_ca, todo)
            finally:
                for f in os.listdir(work):
                    os.unlink(os.path.join(work, f))
                os.rmdir(work)
        with open(os.path.join(d, "ca.pem")) as f:
            der = ssl.PEM_cert_to_DER_cert(f.read())
        der_path = os.path.join(d, "ca.der")
        if not os.path.isfile(der_path) or open(der_path, "rb").read() != der:
            write_atomic(der_path, der)


def _generate(d, work, new_ca, leaves):
    conf = os.path.join(work, "openssl.cnf")
    with open(conf, "w") as f:
        f.write(OPENSSL_CONF)
    ca_pem = os.path.join(d, "ca.pem")
    ca_key = os.path.join(d, "ca.key")
    if new_ca:
        ca_pem = os.path.join(work, "ca.pem")
        ca_key = os.path.join(work, "ca.key")
        openssl_ok("genrsa", "-out", ca_key, "2048")
        openssl_ok("req", "-x509", "-new", "-config", conf, "-extensions", "v3_ca",
                   "-key", ca_key, "-sha256", "-days", str(CA_DAYS),
                   "-set_serial", serial_arg(),
                   "-subj", "/O=Korvane Test/CN=Korvane Test CA", "-out", ca_pem)
    for name, section in leaves:
        key = os.path.join(work, name + ".key")
        csr = os.path.join(work, name + ".csr")
        openssl_ok("genrsa", "-out", key, "2048")
        openssl_ok("req", "-new", "-config", conf, "-key", key,
                   "-subj", "/O=Korvane Test/CN=" + LEAF_HOSTNAME[name], "-out", csr)
        openssl_ok("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
                   "-set_serial", serial_arg(), "-days", str(LEAF_DAYS), "-sha256",
                   "-extfile", conf, "-extensions", section,
                   "-out", os.path.join(work, name + ".pem"))
    # Keys before certificates, CA before leaves: a reader that sees a new
    # certificate also finds what it needs to check it.
    names = (["ca"] if new_ca else []) + [n for n, _ in leaves]
    for n in names:
        os.chmod(os.path.join(work, n + ".key"), 0o600)
        os.replace(os.path.join(work, n + ".key"), os.path.join(d, n + ".key"))
        os.chmod(os.path.join(work, n + ".pem"), 0o644)
        os.replace(os.path.join(work, n + ".pem"), os.path.join(d, n + ".pem"))


# --------------------------------------------------------------- package

def sample_package_bytes():
    """Same bytes every run, so tests can compare against a fixed copy."""
    rnd = random.Random(0x4B6F7276)
    stamp = (2024, 1, 1, 0, 0, 0)

    def exe(size):
        return b"MZ" + rnd.randbytes(size - 2)

    readme = (b"Korvane\r\n=======\r\n\r\nThis is a sample package served by the "
              b"test stand-in. It is not a working program.\r\n")
    strings = b"".join(b"msg%04d=Sample message number %d\r\n" % (i, i) for i in range(2000))
    entries = [
        ("Korvane.exe", exe(3 << 20), zipfile.ZIP_DEFLATED),
        ("unins000.exe", exe(1 << 20), zipfile.ZIP_DEFLATED),
        ("readme.txt", readme, zipfile.ZIP_DEFLATED),
        ("data/", b"", zipfile.ZIP_STORED),
        ("data/core.pak", rnd.randbytes(3 << 19), zipfile.ZIP_STORED),
        ("data/strings.txt", strings, zipfile.ZIP_DEFLATED),
        ("data/config.ini", b"[main]\r\nlanguage=en\r\nupdates=1\r\n", zipfile.ZIP_DEFLATED),
        ("data/lang/en.lng", rnd.randbytes(200 << 10), zipfile.ZIP_DEFLATED),
    ]
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = method
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
            else:
                info.external_attr = 0o100644 << 16
            z.writestr(info, data, compresslevel=1 if method == zipfile.ZIP_DEFLATED else None)
    return buf.getvalue()


def load_package(args):
    """What /products/ serves, {file name: bytes}: each --package under its
    file name, and the first (or the sample) under "" for any other name."""
    if args.package:
        packages = {}
        for path in args.package:
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError as e:
                raise StartupError("cannot read package %s: %s" % (path, e.strerror))
            packages.setdefault("", data)
            packages[os.path.basename(path)] = data
        return packages
    data = sample_package_bytes()
    path = os.path.join(args.state_dir, "sample-package.zip")
    try:
        with open(path, "rb") as f:
            same = f.read() == data
    except OSError:
        same = False
    if not same:
        write_atomic(path, data)
    return {"": data}


class Content:
    def __init__(self, size, read, ctype, tag):
        self.size, self.read, self.ctype = size, read, ctype
        # The entity tag and the date a resuming client sends back in
        # If-Range: the same bytes, the same tag.
        self.etag = '"%s"' % tag
        self.last_modified = "Wed, 16 Dec 2026 12:00:00 GMT"


_BLOB_PERIOD = bytes(range(251))


def blob_read(offset, n):
    start = offset % 251
    reps = (start + n) // 251 + 1
    return (_BLOB_PERIOD * reps)[start:start + n]


# ------------------------------------------------------------- scenarios

def _int(lo, hi):
    def conv(v):
        x = int(v, 10)
        if not lo <= x <= hi:
            raise ValueError("must be between %d and %d" % (lo, hi))
        return x
    return conv


def _seconds(v):
    x = float(v)
    if not 0 <= x <= MAX_WAIT:
        raise ValueError("must be between 0 and %d" % MAX_WAIT)
    return x


def _pieces(v):
    out = []
    for part in v.split(","):
        part = part.strip()
        size, _, count = part.partition("x")
        size = int(size, 10)
        count = int(count, 10) if count else 1
        if not (1 <= size <= (16 << 20) and 1 <= count <= 10000):
            raise ValueError("bad piece %r" % part)
        out.extend([size] * count)
    if not out or len(out) > 10000 or sum(out) > MAX_BODY:
        raise ValueError("too many pieces")
    return out


def _flag(v):
    if v not in ("0", "1"):
        raise ValueError("must be 0 or 1")
    return v == "1"


def _text(v):
    return v


_A = '"{a}"'
GETVERSION_BODIES = {
    "accepted": '{"code":0,"durl":' + _A + ',"newver":"{v}"}',
    "code_not_first": '{"msg":"ok","code":0,"durl":' + _A + ',"newver":"{v}"}',
    "nested_code": '{"status":"ok","data":{"code":0,"durl":' + _A + ',"newver":"{v}"}}',
    "quoted_code": '{"code":"0","durl":' + _A + ',"newver":"{v}"}',
    "space_after_colon": '{"code": 0,"durl":' + _A + ',"newver":"{v}"}',
    "no_comma": '{"code":0}',
    "escaped_slashes": '{"code":0,"durl":"https:\\/\\/localhost:{p}\\/products\\/korvane.zip",'
                       '"newver":"{v}"}',
    "off_host": '{"code":0,"durl":"https://downloads.example.net/products/korvane.zip",'
                '"newver":"{v}"}',
    "http_address": '{"code":0,"durl":"http://localhost:{p}/products/korvane.zip","newver":"{v}"}',
    "host_suffix": '{"code":0,"durl":"https://localhost:{p}.example.net/products/korvane.zip",'
                   '"newver":"{v}"}',
    "userinfo_trick": '{"code":0,"durl":"https://localhost:{p}@example.net/products/korvane.zip",'
                      '"newver":"{v}"}',
    "upper_case": '{"code":0,"durl":"HTTPS://LOCALHOST:{p}/products/korvane.zip","newver":"{v}"}',
    "empty_address": '{"code":0,"durl":"","newver":"{v}"}',
    "missing_address": '{"code":0,"newver":"{v}"}',
    "missing_version": '{"code":0,"durl":' + _A + '}',
    "repeated_markers": '{"code":0,"durl":' + _A + ',"newver":"{v}","mirror":{"code":1,'
                        '"durl":"https://localhost:{p}/products/other.zip","newver":"1.0.0"}}',
    "backslash_quote": '{"code":0,"durl":' + _A + ',"newver":"9.2\\"190"}',
    # Longer than any registration can hold.
    "long_version": '{"code":0,"durl":' + _A + ',"newver":"' + "9." * 20 + '0"}',
    "never_accepted": '{"code":1,"msg":"busy"}',
    "error_code": '{"code":503,"msg":"maintenance"}',
}

_VERSION = {"version": _text}
SCENARIOS = {
    "getversion": dict(
        {name: (_VERSION if "{v}" in body else {}) for name, body in GETVERSION_BODIES.items()},
        empty_body={},
        not_found={},
        slow={"delay": _seconds, "version": _text},
        big_body={"pieces": _pieces, "gap_ms": _int(0, int(MAX_WAIT * 1000)), "chunked": _flag},
        custom={"body": _text},
    ),
    "telemetry": {
        "accepted": {},
        "never_accepted": {},
        "empty_body": {},
        "slow": {"delay": _seconds},
        "not_found": {},
    },
    "package": {
        "ok": {},
        "empty": {},
        "not_found": {},
        "chunked": {},
        # The first `times` answers stop after `after` bytes of their body:
        # silence, or a TCP reset; later ones are whole.
        "stall": {"after": _int(0, MAX_BLOB), "times": _int(1, 1000)},
        "reset": {"after": _int(0, MAX_BLOB), "times": _int(1, 1000)},
        "slow": {"piece": _int(1, 16 << 20), "delay_ms": _int(0, int(MAX_WAIT * 1000))},
        "redirect_same_host": {},
        "redirect_relative": {},
        "redirect_http": {},
        "redirect_loop": {},
        "redirect_other_host": {},
        "redirect_mirror": {},
        # Resumable downloads: the connection closed after `after` bytes of a
        # response's body, on the first request only (cut_once) or on every
        # one (cut); ranges ignored; the package changed (another entity
        # tag, other bytes) after the first request, which is cut; 503 with
        # Retry-After for the first `times` requests.
        "cut": {"after": _int(1, MAX_BLOB)},
        "cut_once": {"after": _int(0, MAX_BLOB)},
        "no_ranges": {"after": _int(0, MAX_BLOB)},
        "etag_changed": {"after": _int(0, MAX_BLOB)},
        "busy": {"retry_after": _int(0, 600), "times": _int(1, 1000)},
    },
    # Every new connection to the plain http and the https port handed on,
    # byte for byte, to these ports on loopback: a real server (nginx)
    # answers, its own TLS and all. The control API stays ours.
    "relay": {
        "off": {},
        "to": {"http": _int(1, 65535), "https": _int(1, 65535)},
    },
}

DEFAULTS = {
    "getversion": ("accepted", {}),
    "telemetry": ("accepted", {}),
    "package": ("ok", {}),
    "relay": ("off", {}),
}

# Kept as text so they go through the same checks as values set by tests.
PARAM_DEFAULTS = {
    "delay": "12",
    "version": DEFAULT_VERSION,
    "pieces": "16384x7,4096",
    "gap_ms": "150",
    "chunked": "0",
    "after": "65536",
    "piece": "65536",
    "delay_ms": "50",
    "body": "",
    "retry_after": "2",
    "times": "1",
    "http": "1",
    "https": "1",
}


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.records = []
        self.scenarios = dict(DEFAULTS)
        self.open_connections = 0
        self.package_requests = 0  # since the package scenario was set

    def reset(self):
        with self.lock:
            self.records = []
            self.scenarios = dict(DEFAULTS)
            self.package_requests = 0

    def next_package_request(self):
        """How many package requests came before this one."""
        with self.lock:
            self.package_requests += 1
            return self.package_requests - 1

    def set_scenario(self, pairs):
        """Returns an error text, or None when the scenario was taken."""
        if not pairs:
            return "missing scenario kind"
        kind, name = pairs[0]
        if kind not in SCENARIOS:
            return "unknown scenario kind %r" % kind
        if name not in SCENARIOS[kind]:
            return "unknown %s scenario %r" % (kind, name)
        known = SCENARIOS[kind][name]
        params = {}
        for key, value in pairs[1:]:
            if key not in known:
                return "unknown parameter %r for %s scenario %r" % (key, kind, name)
            try:
                params[key] = known[key](value)
            except ValueError as e:
                return "bad value %r for %s: %s" % (value, key, e)
        with self.lock:
            self.scenarios[kind] = (name, params)
            if kind == "package":
                self.package_requests = 0
        return None

    def scenario(self, kind):
        with self.lock:
            name, params = self.scenarios[kind]
        known = SCENARIOS[kind][name]
        full = {k: known[k](PARAM_DEFAULTS[k]) for k in known}
        full.update(params)
        return name, full

    def record(self, rec):
        with self.lock:
            self.records.append(rec)

    def snapshot(self):
        with self.lock:
            return list(self.records)

    def connections(self, delta):
        with self.lock:
            self.open_connections += delta
            return self.open_connections


# --------------------------------------------------------------- handler

class ClientGone(Exception):
    pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin/1"
    sys_version = ""
    timeout = IO_TIMEOUT

    def log_message(self, format, *args):
        pass

    def __getattr__(self, name):
        # Every method goes through the same dispatch, whatever its name.
        if name.startswith("do_"):
            return self._dispatch
        raise AttributeError(name)

    # -- plumbing

    @property
    def st(self):
        return self.server.state

    def _read_body(self):
        te = (self.headers.get("Transfer-Encoding") or "").lower()
        if "chunked" in te:
            return self._read_chunked()
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        n = int(length.strip(), 10)
        if not 0 <= n <= MAX_BODY:
            raise ValueError("bad Content-Length")
        data = self.rfile.read(n)
        if len(data) != n:
            raise ClientGone()
        return data

    def _read_chunked(self):
        parts, total = [], 0
        while True:
            line = self.rfile.readline(1024)
            if not line:
                raise ClientGone()
            size = int(line.split(b";", 1)[0].strip(), 16)
            if size == 0:
                break
            total += size
            if total > MAX_BODY:
                raise ValueError("chunked body too large")
            data = self.rfile.read(size)
            if len(data) != size:
                raise ClientGone()
            parts.append(data)
            if self.rfile.readline(1024).strip():
                raise ValueError("bad chunk terminator")
        while True:  # trailers
            line = self.rfile.readline(8192)
            if not line:
                raise ClientGone()
            if line in (b"\r\n", b"\n"):
                break
        return b"".join(parts)

    def _head_bytes(self, code, headers):
        reason = self.responses.get(code, ("Unknown",))[0]
        lines = ["HTTP/1.1 %d %s" % (code, reason),
                 "Server: " + self.server_version,
                 "Date: " + self.date_time_string()]
        lines += ["%s: %s" % h for h in headers]
        if self.close_connection:
            lines.append("Connection: close")
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")

    def _send_raw(self, data):
        try:
            self.connection.sendall(data)
        except (OSError, ssl.SSLError):
            raise ClientGone()

    def _reply(self, code, body=b"", ctype="text/plain; charset=utf-8", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        hdrs = list(headers)
        if ctype is not None:
            hdrs.insert(0, ("Content-Type", ctype))
        hdrs.append(("Content-Length", str(len(body))))
        head = self._head_bytes(code, hdrs)
        self._send_raw(head if self.command == "HEAD" else head + body)

    def _wait(self, seconds):
        """Sleep up to `seconds`; False if the client left or we are stopping."""
        deadline = time.monotonic() + min(seconds, MAX_WAIT)
        poller = select.poll()
        poller.register(self.connection.fileno(),
                        select.POLLRDHUP | select.POLLHUP | select.POLLERR)
        while not stopping.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                return True
            if poller.poll(int(min(left, POLL) * 1000) + 1):
                return False
        return False

    def _wait_or_gone(self, seconds):
        if not self._wait(seconds):
            self.close_connection = True
            raise ClientGone()

    # -- dispatch

    def _dispatch(self):
        try:
            body = self._read_body()
        except ValueError:
            self.close_connection = True
            self._reply(400, "bad request body\n")
            return
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.startswith("/_control/"):
            self._control(path, url.query, body)
            return
        # "sent": the response body's bytes that went out, known once it
        # has been answered (a resumed download sends less than its file).
        rec = {
            "method": self.command,
            "path": self.path,
            "scheme": self.server.scheme,
            "port": self.server.server_port,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body,
            "sent": 0,
        }
        self.body_sent = 0
        self.st.record(rec)
        try:
            self._answer(path, url)
        finally:
            rec["sent"] = self.body_sent

    def _answer(self, path, url):
        if path == "/getversion":
            self._getversion()
        elif path in ("/install_start", "/install_end"):
            self._telemetry()
        elif path.startswith("/served/"):
            content = self._content(path[len("/served"):])
            if content is None:
                self._reply(404, "not found\n")
            else:
                self._serve_ok(content)
        elif self._content(path) is not None:
            self._package(path, url.query)
        else:
            self._reply(404, "not found\n")

    # -- control

    def _control(self, path, query, body):
        name = path[len("/_control/"):]
        allowed = {"reset": "POST", "scenario": "POST", "shutdown": "POST",
                   "requests": "GET", "count": "GET", "last": "GET", "connections": "GET"}
        if name not in allowed:
            self._reply(404, "unknown control %r\n" % name)
            return
        if self.command != allowed[name]:
            self._reply(405, "use %s\n" % allowed[name], headers=[("Allow", allowed[name])])
            return
        if name == "reset":
            self.st.reset()
            self._reply(200, "ok")
        elif name == "scenario":
            text = body.decode("latin-1") or query
            pairs = urllib.parse.parse_qsl(text, keep_blank_values=True, encoding="latin-1")
            err = self.st.set_scenario(pairs)
            if err:
                self._reply(400, err + "\n")
            else:
                self._reply(200, "ok")
        elif name == "shutdown":
            self.close_connection = True
            self._reply(200, "ok")
            stopping.set()
        elif name == "requests":
            out = [{
                "method": r["method"], "path": r["path"], "scheme": r["scheme"],
                "port": r["port"], "headers": r["headers"],
                "body_b64": base64.b64encode(r["body"]).decode("ascii"),
            } for r in self.st.snapshot()]
            self._reply(200, json.dumps(out), "application/json")
        elif name == "count":
            self._reply(200, str(len(self.st.snapshot())))
        elif name == "connections":
            self._reply(200, str(self.st.connections(0)))
        else:
            self._last(query)

    def _last(self, query):
        q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True, encoding="latin-1"))
        field = q.get("field", "")
        records = self.st.snapshot()
        try:
            rec = records[int(q.get("index", "-1"), 10)]
        except (ValueError, IndexError):
            self._reply(404, "none")
            return
        if field in ("method", "path", "scheme"):
            value = rec[field].encode("latin-1")
        elif field == "sent":
            value = str(rec["sent"]).encode("ascii")
        elif field == "body":
            value = rec["body"]
        elif field.lower().startswith("header:"):
            want = field[len("header:"):].lower()
            found = [v for k, v in rec["headers"] if k.lower() == want]
            if not found:
                self._reply(404, "none")
                return
            value = found[0].encode("latin-1")
        else:
            self._reply(400, "unknown field %r\n" % field)
            return
        self._reply(200, value, "application/octet-stream")

    # -- release service

    def _getversion(self):
        name, p = self.st.scenario("getversion")
        port = self.server.ports["https"]
        address = "https://localhost:%d%s" % (port, PACKAGE_PATH)
        json_type = "application/json"
        if name == "empty_body":
            self._reply(200, b"", json_type)
        elif name == "not_found":
            self._reply(404, NOT_FOUND_PAGE, "text/html")
        elif name == "custom":
            self._reply(200, p["body"].encode("latin-1"), json_type)
        elif name == "big_body":
            self._big_body(p["pieces"], p["gap_ms"] / 1000.0, p["chunked"])
        else:
            if name == "slow":
                self._wait_or_gone(p["delay"])
                name = "accepted"
            body = GETVERSION_BODIES[name]
            body = (body.replace("{a}", address).replace("{p}", str(port))
                    .replace("{v}", p.get("version", DEFAULT_VERSION)))
            self._reply(200, body, json_type)

    def _big_body(self, pieces, gap, chunked):
        with contextlib.suppress(OSError):
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if chunked:
            hdrs = [("Content-Type", "application/json"), ("Transfer-Encoding", "chunked")]
        else:
            hdrs = [("Content-Type", "application/json"), ("Content-Length", str(sum(pieces)))]
        self._send_raw(self._head_bytes(200, hdrs))
        if self.command == "HEAD":
            return
        for k, size in enumerate(pieces):
            self._wait_or_gone(gap)
            data = bytes([ord("A") + k % 26]) * size
            if chunked:
                data = b"%x\r\n" % size + data + b"\r\n"
            self._send_raw(data)
        if chunked:
            self._wait_or_gone(gap)
            self._send_raw(b"0\r\n\r\n")

    # -- telemetry

    def _telemetry(self):
        name, p = self.st.scenario("telemetry")
        if name == "slow":
            self._wait_or_gone(p["delay"])
            name = "accepted"
        if name == "accepted":
            self._reply(200, '{"code":0,"msg":"ok"}', "application/json")
        elif name == "never_accepted":
            self._reply(200, '{"code":1,"msg":"rejected"}', "application/json")
        elif name == "empty_body":
            self._reply(200, b"", "application/json")
        else:
            self._reply(404, NOT_FOUND_PAGE, "text/html")

    # -- download host

    def _content(self, path, name=None):
        if path.startswith("/products/") and len(path) > len("/products/"):
            name = name or path[len("/products/"):]
            pkg = self.server.package.get(name, self.server.package[""])
            zip_name = path.lower().endswith(".zip")
            ctype = "application/zip" if zip_name else "application/octet-stream"
            return Content(len(pkg), lambda off, n: pkg[off:off + n], ctype, self.server.tag_of(pkg))
        if path.startswith("/blob/"):
            digits = path[len("/blob/"):]
            if digits.isdigit() and digits.isascii() and int(digits) <= MAX_BLOB:
                return Content(int(digits), blob_read, "application/octet-stream", "blob-" + digits)
        return None

    def _serve_resumable(self, content, limit=None, ranges=True, then="close"):
        """200, or 206 for a Range (bytes=N-, bytes=N-M or bytes=-N) whose If-Range,
        when sent, is the entity tag or the date: a range of another version
        is the whole new one. `limit` cuts the body after that many bytes,
        as a broken line does: `then` the connection closes, stays silent
        ("stall") or is reset ("reset")."""
        start, end, code = 0, content.size, 200
        asked = self.headers.get("Range")
        condition = self.headers.get("If-Range")
        if ranges and asked and condition in (None, content.etag, content.last_modified):
            m = re.fullmatch(r"bytes=(\d*)-(\d*)", asked.strip())
            if m and (m.group(1) or m.group(2)):
                if m.group(1):
                    first = int(m.group(1))
                    last = int(m.group(2)) if m.group(2) else content.size - 1
                else:
                    # The last N bytes, as many as there are.
                    first = max(0, content.size - int(m.group(2)))
                    last = content.size - 1
                if first >= content.size or last < first:
                    self._reply(416, b"", None, headers=[("Content-Range", "bytes */%d" % content.size)])
                    return
                start, end, code = first, min(last, content.size - 1) + 1, 206
        headers = [("Content-Type", content.ctype), ("Content-Length", str(end - start)),
                   ("ETag", content.etag), ("Last-Modified", content.last_modified),
                   ("Accept-Ranges", "bytes" if ranges else "none")]
        if code == 206:
            headers.append(("Content-Range", "bytes %d-%d/%d" % (start, end - 1, content.size)))
        if limit is not None:
            self.close_connection = True
        self._send_raw(self._head_bytes(code, headers))
        if self.command == "HEAD":
            return
        self._stream(content, start, end if limit is None else min(end, start + limit))
        if limit is not None and then == "stall":
            self._wait(MAX_WAIT)
        elif limit is not None and then == "reset":
            self._reset()

    def _stream(self, content, start, end, piece=STREAM_PIECE, gap=0.0):
        off = start
        while off < end:
            if gap and off > start:
                self._wait_or_gone(gap)
            n = min(piece, end - off)
            self._send_raw(content.read(off, n))
            self.body_sent += n
            off += n

    def _ok_head(self, content):
        return self._head_bytes(200, [("Content-Type", content.ctype),
                                      ("Content-Length", str(content.size))])

    def _serve_ok(self, content):
        self._send_raw(self._ok_head(content))
        if self.command != "HEAD":
            self._stream(content, 0, content.size)

    def _package(self, path, query):
        name, p = self.st.scenario("package")
        content = self._content(path)
        full = path + ("?" + query if query else "")
        before = self.st.next_package_request()
        if name == "ok":
            self._serve_resumable(content)
        elif name == "cut":
            self._serve_resumable(content, limit=p["after"])
        elif name == "cut_once":
            self._serve_resumable(content, limit=p["after"] if before == 0 else None)
        elif name == "no_ranges":
            self._serve_resumable(content, limit=p["after"] if before == 0 else None, ranges=False)
        elif name == "etag_changed":
            if before == 0:
                self._serve_resumable(content, limit=p["after"])
            else:
                # Another version: the later package when there is one.
                newer = self._content(path, "korvane-9.3.0.zip")
                if newer.etag == content.etag:
                    newer = Content(content.size, content.read, content.ctype, "changed")
                self._serve_resumable(newer)
        elif name == "busy":
            if before < p["times"]:
                self._reply(503, "busy\n", headers=[("Retry-After", str(p["retry_after"]))])
            else:
                self._serve_resumable(content)
        elif name == "empty":
            self._reply(200, b"", content.ctype)
        elif name == "not_found":
            self._reply(404, NOT_FOUND_PAGE, "text/html")
        elif name.startswith("redirect_"):
            if name == "redirect_same_host":
                target = "https://localhost:%d/served%s" % (self.server.ports["https"], full)
            elif name == "redirect_relative":
                target = "/served%s" % full
            elif name == "redirect_http":
                target = "http://localhost:%d/served%s" % (self.server.ports["http"], full)
            elif name == "redirect_other_host":
                target = "https://127.0.0.1:%d/served%s" % (self.server.ports["https"], full)
            elif name == "redirect_mirror":
                target = "https://localhost:%d/served%s" % (self.server.ports["wronghost"], full)
            else:
                target = "%s://localhost:%d%s" % (self.server.scheme, self.server.server_port,
                                                  full)
            self._reply(302, b"", None, headers=[("Location", target)])
        elif name == "chunked":
            self._send_raw(self._head_bytes(200, [("Content-Type", content.ctype),
                                                  ("Transfer-Encoding", "chunked")]))
            if self.command == "HEAD":
                return
            off = 0
            while off < content.size:
                n = min(STREAM_PIECE, content.size - off)
                self._send_raw(b"%x\r\n" % n + content.read(off, n) + b"\r\n")
                off += n
            self._send_raw(b"0\r\n\r\n")
        elif name == "slow":
            self._send_raw(self._ok_head(content))
            if self.command != "HEAD":
                self._stream(content, 0, content.size, p["piece"], p["delay_ms"] / 1000.0)
        elif name in ("stall", "reset"):
            self._serve_resumable(content, limit=p["after"] if before < p["times"] else None, then=name)

    def _reset(self):
        sock = self.connection
        # Let what was sent reach the client first; the reset would drop it.
        deadline = time.monotonic() + 2.0
        buf = bytearray(4)
        while time.monotonic() < deadline and not stopping.is_set():
            try:
                fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, buf)
            except OSError:
                break
            if struct.unpack("i", buf)[0] == 0:
                break
            time.sleep(0.01)
        with contextlib.suppress(OSError):
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        # The fd stays open while the handler's reader refers to it; drop
        # that first so the reset goes out now, not after later clean-up.
        with contextlib.suppress(OSError):
            self.rfile.close()
        with contextlib.suppress(OSError):
            sock.close()
        raise ClientGone()


# ---------------------------------------------------------------- server

def _asks_for_control(sock):
    """Whether the request waiting on `sock` is one to the control API, read
    without taking its bytes."""
    sock.settimeout(HANDSHAKE_TIMEOUT)
    seen = b""
    with contextlib.suppress(OSError):
        while len(seen) < 64 and b"\n" not in seen:
            seen = sock.recv(64, socket.MSG_PEEK)
            if not seen:
                break
            if len(seen) < 64 and b"\n" not in seen:
                time.sleep(0.01)
    parts = seen.split(b" ")
    return len(parts) > 1 and parts[1].startswith(b"/_control/")


def _relay(client, port):
    """Bytes both ways between `client` and loopback `port` until both ends
    have closed; one end's close is passed on as a half-close."""
    try:
        server = socket.create_connection((BIND_HOST, port), timeout=HANDSHAKE_TIMEOUT)
    except OSError:
        return
    with server:
        open_ends = {client: server, server: client}
        for sock in open_ends:
            sock.settimeout(None)
        while open_ends and not stopping.is_set():
            ready, _, _ = select.select(list(open_ends), [], [], POLL)
            for sock in ready:
                try:
                    data = sock.recv(STREAM_PIECE)
                except OSError:
                    data = b""
                peer = open_ends[sock]
                try:
                    if data:
                        peer.sendall(data)
                        continue
                    peer.shutdown(socket.SHUT_WR)
                except OSError:
                    open_ends.clear()
                    break
                del open_ends[sock]


class Listener(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, port, scheme, ssl_context, state, ports, package):
        self.scheme = scheme
        self.ssl_context = ssl_context
        self.state = state
        self.ports = ports
        self.package = package
        self._tags = {}
        super().__init__((BIND_HOST, port), Handler)

    def tag_of(self, data):
        """The entity tag of a package's bytes, worked out once."""
        key = id(data)
        if key not in self._tags:
            self._tags[key] = "pkg-" + hashlib.sha256(data).hexdigest()[:16]
        return self._tags[key]

    def server_bind(self):
        # HTTPServer.server_bind looks up the host name, which can hang.
        socketserver.TCPServer.server_bind(self)
        self.server_name = "localhost"
        self.server_port = self.server_address[1]

    def relay_port(self, request):
        """The port this connection is handed on to, or None."""
        name, params = self.state.scenario("relay")
        if name != "to":
            return None
        if self.server_port == self.ports["https"]:
            return params["https"]
        if self.server_port != self.ports["http"] or _asks_for_control(request):
            return None
        return params["http"]

    def finish_request(self, request, client_address):
        self.state.connections(+1)
        conn = request
        try:
            with contextlib.suppress(OSError):
                request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            port = self.relay_port(request)
            if port is not None:
                _relay(request, port)
                return
            if self.ssl_context is not None:
                request.settimeout(HANDSHAKE_TIMEOUT)
                conn = self.ssl_context.wrap_socket(request, server_side=True)
            self.RequestHandlerClass(conn, client_address, self)
        except (ClientGone, OSError, ssl.SSLError, ValueError):
            pass
        except Exception:
            traceback.print_exc(file=sys.stderr)
        finally:
            if conn is not request:
                with contextlib.suppress(OSError):
                    conn.shutdown(socket.SHUT_WR)
                with contextlib.suppress(OSError):
                    conn.close()
            self.state.connections(-1)

    def handle_error(self, request, client_address):
        pass


def make_tls_context(d, name, tls_max):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    if tls_max == "1.2":
        ctx.maximum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(os.path.join(d, name + ".pem"), os.path.join(d, name + ".key"))
    return ctx


def parse_args(argv):
    ap = argparse.ArgumentParser(description="Loopback stand-in for the release service, "
                                             "telemetry and download host.")
    ap.add_argument("--state-dir", required=True)
    ap.add_argument("--http-port", type=int, default=47080)
    ap.add_argument("--https-port", type=int, default=47443)
    ap.add_argument("--wronghost-port", type=int, default=47444)
    ap.add_argument("--lifetime", type=float, default=3600.0)
    ap.add_argument("--package", action="append",
                    help="package to serve (repeatable: the first at every /products/ path, "
                         "each also at /products/<its file name>)")
    ap.add_argument("--tls-max", choices=("1.2", "1.3"), default="1.3",
                    help="highest TLS version offered (default 1.3)")
    args = ap.parse_args(argv)
    ports = (args.http_port, args.https_port, args.wronghost_port)
    if any(not 1 <= p <= 65535 for p in ports) or len(set(ports)) != 3:
        ap.error("ports must be three different numbers between 1 and 65535")
    if not args.lifetime > 0:
        ap.error("--lifetime must be positive")
    return args


def main(argv=None):
    args = parse_args(argv)
    d = os.path.abspath(args.state_dir)
    args.state_dir = d
    ready_path = os.path.join(d, "ready")
    pid_path = os.path.join(d, "standin.pid")
    listeners = []
    try:
        os.makedirs(d, exist_ok=True)
        remove_quietly(ready_path)
        ensure_certificates(d)
        package = load_package(args)
        state = State()
        ports = {"http": args.http_port, "https": args.https_port,
                 "wronghost": args.wronghost_port}
        for kind, scheme, cert in (("http", "http", None), ("https", "https", "localhost"),
                                   ("wronghost", "https", "wronghost")):
            ctx = make_tls_context(d, cert, args.tls_max) if cert else None
            try:
                listeners.append(Listener(ports[kind], scheme, ctx, state, ports, package))
            except OSError as e:
                raise StartupError("cannot listen on %s:%d: %s"
                                   % (BIND_HOST, ports[kind], e.strerror or e))
    except (StartupError, OSError, ssl.SSLError) as e:
        for s in listeners:
            s.server_close()
        print("standin: %s" % e, file=sys.stderr)
        return 2

    got_signal = []
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda signum, frame: got_signal.append(signum))

    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.25},
                                daemon=True) for s in listeners]
    for t in threads:
        t.start()
    pid = os.getpid()
    write_atomic(pid_path, b"%d\n" % pid)
    write_atomic(ready_path, ("http=%d\nhttps=%d\nwronghost=%d\npid=%d\n" % (
        args.http_port, args.https_port, args.wronghost_port, pid)).encode())

    deadline = time.monotonic() + args.lifetime
    try:
        while not stopping.is_set() and not got_signal and time.monotonic() < deadline:
            time.sleep(0.1)
    finally:
        stopping.set()
        remove_quietly(ready_path)
        for s in listeners:
            s.shutdown()
            s.server_close()
        # Held responses notice `stopping` within one poll; let them close
        # their sockets cleanly before the interpreter goes away.
        end = time.monotonic() + 2.0
        while state.connections(0) > 0 and time.monotonic() < end:
            time.sleep(0.05)
        try:
            with open(pid_path) as f:
                if f.read().strip() == str(pid):
                    remove_quietly(pid_path)
        except OSError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
