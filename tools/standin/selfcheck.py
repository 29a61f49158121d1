#!/usr/bin/env python3
"""Hand-run check of the stand-in: starts its own copy on the given ports,
exercises what the installer tests rely on, and stops everything it started.

    selfcheck.py [--http-port 48080] [--https-port 48443] [--wronghost-port 48444]
"""

import argparse
import base64
import contextlib
import http.client
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "standin.py")
CTL = os.path.join(HERE, "standin-ctl")

passed = failed = 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL %s%s" % (name, (": " + detail) if detail else ""))
    return ok


class Stand:
    def __init__(self, state, ports):
        self.state = state
        self.http, self.https, self.wrong = ports

    def tls(self):
        ctx = ssl.create_default_context(cafile=os.path.join(self.state, "ca.pem"))
        # What a strict verifier insists on (key identifiers, CA key usage).
        ctx.verify_flags |= ssl.VERIFY_X509_STRICT
        return ctx

    def conn(self, scheme="http", port=None, timeout=10):
        if scheme == "http":
            return http.client.HTTPConnection("127.0.0.1", port or self.http, timeout=timeout)
        return http.client.HTTPSConnection("localhost", port or self.https, timeout=timeout,
                                           context=self.tls())

    def request(self, method, path, body=None, scheme="http", headers=None, port=None):
        c = self.conn(scheme, port)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, dict((k.lower(), v) for k, v in r.getheaders()), r.read()
        finally:
            c.close()

    def control(self, method, what, body=None):
        return self.request(method, "/_control/" + what, body=body,
                            headers={"Content-Type": "application/x-www-form-urlencoded"}
                            if body is not None else None)

    def scenario(self, form):
        status, _, text = self.control("POST", "scenario", form)
        if status != 200:
            raise AssertionError("scenario %r refused: %s" % (form, text))

    def last(self, field, index=None):
        q = {"field": field}
        if index is not None:
            q["index"] = str(index)
        status, hdrs, body = self.control("GET", "last?" + urllib.parse.urlencode(q))
        return status, body

    def count(self):
        return int(self.control("GET", "count")[2])

    def connections(self):
        return int(self.control("GET", "connections")[2])

    def settle_connections(self, want=1, seconds=5):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.connections() == want:
                return True
            time.sleep(0.1)
        return False


def wait_for(pred, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(0.05)
    return pred()


def pid_alive(pid):
    """True unless gone or a zombie waiting for its reaper."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise AssertionError("connection closed inside headers")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), rest


def read_to_end(sock, got=b""):
    """`got` and whatever follows it until the peer closes."""
    while True:
        more = sock.recv(65536)
        if not more:
            return got
        got += more


# ---------------------------------------------------------------- checks

def check_certificates(s):
    out = subprocess.run(
        ["openssl", "s_client", "-verify_return_error", "-CAfile",
         os.path.join(s.state, "ca.pem"), "-connect", "localhost:%d" % s.https,
         "-servername", "localhost", "-verify_hostname", "localhost"],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=15).stdout
    check("openssl s_client verifies the localhost certificate",
          "Verify return code: 0 (ok)" in out, out[-300:])

    text = subprocess.run(["openssl", "x509", "-noout", "-text", "-in",
                           os.path.join(s.state, "ca.pem")],
                          capture_output=True, text=True, timeout=15).stdout
    check("CA has critical CA:TRUE, keyCertSign and a key identifier",
          "Basic Constraints: critical" in text and "CA:TRUE" in text
          and "Certificate Sign, CRL Sign" in text and "Subject Key Identifier" in text)
    for name, host in (("localhost", "localhost"), ("wronghost", "wronghost.invalid")):
        text = subprocess.run(["openssl", "x509", "-noout", "-text", "-in",
                               os.path.join(s.state, name + ".pem")],
                              capture_output=True, text=True, timeout=15).stdout
        check("%s certificate carries the server extensions" % name,
              all(x in text for x in ("CA:FALSE", "Digital Signature, Key Encipherment",
                                      "TLS Web Server Authentication", "DNS:" + host,
                                      "Authority Key Identifier", "sha256WithRSA")))

    # The third listener must fail a client that expects localhost, and be
    # otherwise sound (so the failure is the name, not the chain).
    for hostname, should_verify in (("localhost", False), ("wronghost.invalid", True)):
        try:
            with socket.create_connection(("127.0.0.1", s.wrong), timeout=5) as raw:
                with s.tls().wrap_socket(raw, server_hostname=hostname):
                    verified = True
        except ssl.SSLCertVerificationError:
            verified = False
        check("wronghost listener verified as %s: %s" % (hostname, should_verify),
              verified == should_verify)


def getversion_table(port):
    a = "https://localhost:%d/products/korvane.zip" % port
    p = str(port)
    return [
        ("getversion=accepted", '{"code":0,"durl":"%s","newver":"9.2.190"}' % a),
        ("getversion=accepted&version=1.2.3", '{"code":0,"durl":"%s","newver":"1.2.3"}' % a),
        ("getversion=code_not_first", '{"msg":"ok","code":0,"durl":"%s","newver":"9.2.190"}' % a),
        ("getversion=nested_code",
         '{"status":"ok","data":{"code":0,"durl":"%s","newver":"9.2.190"}}' % a),
        ("getversion=quoted_code", '{"code":"0","durl":"%s","newver":"9.2.190"}' % a),
        ("getversion=space_after_colon", '{"code": 0,"durl":"%s","newver":"9.2.190"}' % a),
        ("getversion=no_comma", '{"code":0}'),
        ("getversion=escaped_slashes",
         '{"code":0,"durl":"https:\\/\\/localhost:' + p
         + '\\/products\\/korvane.zip","newver":"9.2.190"}'),
        ("getversion=off_host", '{"code":0,"durl":"https://downloads.example.net/products/'
                                'korvane.zip","newver":"9.2.190"}'),
        ("getversion=http_address",
         '{"code":0,"durl":"http://localhost:%s/products/korvane.zip","newver":"9.2.190"}' % p),
        ("getversion=host_suffix", '{"code":0,"durl":"https://localhost:%s.example.net/products/'
                                   'korvane.zip","newver":"9.2.190"}' % p),
        ("getversion=userinfo_trick", '{"code":0,"durl":"https://localhost:%s@example.net/'
                                      'products/korvane.zip","newver":"9.2.190"}' % p),
        ("getversion=upper_case",
         '{"code":0,"durl":"HTTPS://LOCALHOST:%s/products/korvane.zip","newver":"9.2.190"}' % p),
        ("getversion=empty_address", '{"code":0,"durl":"","newver":"9.2.190"}'),
        ("getversion=missing_address", '{"code":0,"newver":"9.2.190"}'),
        ("getversion=missing_version", '{"code":0,"durl":"%s"}' % a),
        ("getversion=repeated_markers",
         '{"code":0,"durl":"%s","newver":"9.2.190","mirror":{"code":1,"durl":"https://localhost:'
         '%s/products/other.zip","newver":"1.0.0"}}' % (a, p)),
        ("getversion=backslash_quote", '{"code":0,"durl":"%s","newver":"9.2\\"190"}' % a),
        ("getversion=never_accepted", '{"code":1,"msg":"busy"}'),
        ("getversion=error_code", '{"code":503,"msg":"maintenance"}'),
        ("getversion=empty_body", ""),
        ("getversion=custom&body=%7B%22code%22%3A7%7D%00%FF", '{"code":7}\x00\xff'),
        ("getversion=slow&delay=0.5", '{"code":0,"durl":"%s","newver":"9.2.190"}' % a),
    ]


def check_getversion(s):
    form = b"soft=korvane&en=en&myver=0.0.0&sysver=win"
    for scen, want in getversion_table(s.https):
        s.scenario(scen)
        status, hdrs, body = s.request("POST", "/getversion", form)
        check("getversion %s" % scen,
              status == 200 and body == want.encode("latin-1")
              and hdrs.get("content-type") == "application/json"
              and hdrs.get("content-length") == str(len(body)),
              "%d %r" % (status, body[:200]))
    s.scenario("getversion=not_found")
    status, hdrs, body = s.request("GET", "/getversion")
    check("getversion not_found", status == 404 and b"404 Not Found" in body)

    # A client that gives up on a slow answer frees its handler at once.
    s.scenario("getversion=slow&delay=100")
    c = socket.create_connection(("127.0.0.1", s.http), timeout=5)
    c.sendall(b"POST /getversion HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n")
    time.sleep(0.3)
    busy = s.connections()
    c.close()
    check("slow getversion ends when the client leaves", busy == 2 and s.settle_connections())


def check_big_body(s):
    s.scenario("getversion=big_body")
    with socket.create_connection(("127.0.0.1", s.http), timeout=10) as c:
        c.sendall(b"GET /getversion HTTP/1.1\r\nHost: x\r\n\r\n")
        head, rest = read_head(c)
        reads = [rest] if rest else []
        total = 16384 * 7 + 4096
        while sum(map(len, reads)) < total:
            chunk = c.recv(1 << 20)
            if not chunk:
                break
            reads.append(chunk)
    want = b"".join(bytes([65 + k]) * n for k, n in enumerate([16384] * 7 + [4096]))
    check("big_body content and length", b"".join(reads) == want
          and "Content-Length: %d" % total in head)
    check("big_body arrives one piece per receive",
          [len(r) for r in reads] == [16384] * 7 + [4096], str([len(r) for r in reads]))

    s.scenario("getversion=big_body&pieces=3x2,5&gap_ms=20&chunked=1")
    status, hdrs, body = s.request("GET", "/getversion", scheme="https")
    check("big_body chunked", status == 200 and body == b"AAABBBCCCCC"
          and hdrs.get("transfer-encoding") == "chunked" and "content-length" not in hdrs,
          repr(body))


def check_telemetry(s):
    table = [
        ("telemetry=accepted", 200, b'{"code":0,"msg":"ok"}'),
        ("telemetry=never_accepted", 200, b'{"code":1,"msg":"rejected"}'),
        ("telemetry=empty_body", 200, b""),
        ("telemetry=slow&delay=0.3", 200, b'{"code":0,"msg":"ok"}'),
    ]
    for scen, code, want in table:
        s.scenario(scen)
        for path in ("/install_start", "/install_end"):
            status, _, body = s.request("POST", path, b"a=1", scheme="https")
            check("%s %s" % (path, scen), status == code and body == want, repr(body))
    s.scenario("telemetry=not_found")
    status, _, body = s.request("POST", "/install_end", b"a=1", scheme="https")
    check("telemetry not_found", status == 404 and b"404 Not Found" in body)


def check_control(s):
    s.control("POST", "reset", b"")
    check("reset empties the record", s.count() == 0)

    for form, word in (("nonsense=1", "nonsense"), ("getversion=nope", "nope"),
                       ("package=stall&after=abc", "abc"), ("package=ok&bogus=1", "bogus"),
                       ("", "missing")):
        status, _, text = s.control("POST", "scenario", form.encode())
        check("scenario %r refused" % form, status == 400 and word.encode() in text, repr(text))

    # Setting one kind leaves the others alone.
    s.scenario("package=not_found")
    s.scenario("getversion=no_comma")
    check("kinds are independent", s.request("GET", "/blob/10")[0] == 404
          and s.request("GET", "/getversion")[2] == b'{"code":0}')
    s.control("POST", "reset", b"")
    check("reset restores default scenarios", s.request("GET", "/blob/10")[0] == 200
          and s.request("GET", "/getversion")[2].startswith(b'{"code":0,"durl":'))

    s.control("POST", "reset", b"")
    body = b"a=1&b=\x00\xff\r\n\x7f"
    c = s.conn("https")
    c.putrequest("PUT", "/install_start?x=1&y=%20", skip_host=True, skip_accept_encoding=True)
    for k, v in (("Host", "localhost"), ("X-Zeta", "last letter"),
                 ("Content-Length", str(len(body))), ("x-alpha", "first\xe9letter"),
                 ("X-Dup", "one"), ("X-Dup", "two")):
        c.putheader(k, v.encode("latin-1"))
    c.endheaders(body)
    c.getresponse().read()
    c.close()
    c = s.conn("http")
    c.request("POST", "/install_end", body=iter([b"chunk-one|", b"", b"chunk-two"]),
              encode_chunked=True, headers={"Transfer-Encoding": "chunked"})
    c.getresponse().read()
    c.close()

    check("control requests are not recorded", s.count() == 2)
    table = [
        (("method", 0), 200, b"PUT"),
        (("path", 0), 200, b"/install_start?x=1&y=%20"),
        (("scheme", 0), 200, b"https"),
        (("body", 0), 200, body),
        (("header:X-ALPHA", 0), 200, "first\xe9letter".encode("latin-1")),
        (("header:x-dup", -2), 200, b"one"),
        (("header:X-Missing", 0), 404, b"none"),
        (("body", None), 200, b"chunk-one|chunk-two"),
        (("scheme", -1), 200, b"http"),
        (("method", 1), 200, b"POST"),
        (("method", 2), 404, b"none"),
        (("method", -3), 404, b"none"),
    ]
    for (field, index), code, want in table:
        status, got = s.last(field, index)
        check("last %s index %s" % (field, index), status == code and got == want,
              "%d %r" % (status, got))

    recs = json.loads(s.control("GET", "requests")[2])
    first = recs[0] if recs else {}
    check("requests JSON keeps header order and body",
          len(recs) == 2 and first.get("port") == s.https and first.get("scheme") == "https"
          and [h[0] for h in first["headers"]] == ["Host", "X-Zeta", "Content-Length", "x-alpha",
                                                    "X-Dup", "X-Dup"]
          and base64.b64decode(first["body_b64"]) == body, json.dumps(recs)[:400])
    status, _, _ = s.control("GET", "scenario")
    check("control wrong method refused", status == 405)


def check_ranges(s):
    """Ranges and If-Range as a resuming client uses them, and the scenarios
    that break a download for it to resume."""
    blob = bytes(i % 251 for i in range(5000))
    s.control("POST", "reset", b"")
    status, hdrs, body = s.request("GET", "/blob/5000")
    tag = hdrs.get("etag")
    check("a whole answer names its entity tag and takes ranges",
          status == 200 and body == blob and tag and hdrs.get("accept-ranges") == "bytes"
          and "last-modified" in hdrs)
    cases = [
        ({"Range": "bytes=1000-"}, 206, blob[1000:], "bytes 1000-4999/5000"),
        ({"Range": "bytes=1000-1999"}, 206, blob[1000:2000], "bytes 1000-1999/5000"),
        ({"Range": "bytes=1000-", "If-Range": tag}, 206, blob[1000:], "bytes 1000-4999/5000"),
        ({"Range": "bytes=1000-", "If-Range": hdrs.get("last-modified")}, 206, blob[1000:], "bytes 1000-4999/5000"),
        # Another version's tag: the whole of this one.
        ({"Range": "bytes=1000-", "If-Range": '"other"'}, 200, blob, None),
        ({"Range": "bytes=6000-"}, 416, b"", "bytes */5000"),
    ]
    for asked, code, want, content_range in cases:
        status, got, body = s.request("GET", "/blob/5000", headers=asked)
        check("range %s" % asked, status == code and body == want and got.get("content-range") == content_range,
              "%s %s %s" % (status, len(body), got.get("content-range")))
    check("the record has the Range sent and the bytes that went",
          s.last("header:Range")[1] == b"bytes=6000-" and s.last("sent")[1] == b"0"
          and s.last("sent", index=-2)[1] == b"5000")

    def raw_get(path, extra=b""):
        c = socket.create_connection(("127.0.0.1", s.http), timeout=10)
        c.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra + b"\r\n")
        head, rest = read_head(c)
        rest = read_to_end(c, rest)
        c.close()
        return head, rest

    s.scenario("package=cut&after=1000")
    for start in (0, 1000, 4500):
        head, rest = raw_get(b"/blob/5000", b"Range: bytes=%d-\r\n" % start)
        check("cut after 1000 bytes from %d" % start, rest == blob[start:start + 1000]
              and "Content-Length: %d" % (5000 - start) in head, "%d bytes" % len(rest))
    s.scenario("package=cut_once&after=700")
    head, first = raw_get(b"/blob/5000")
    head, second = raw_get(b"/blob/5000", b"Range: bytes=700-\r\n")
    check("cut once, then whole", first == blob[:700] and second == blob[700:] and " 206 " in head.split("\r\n")[0])
    s.scenario("package=no_ranges&after=700")
    raw_get(b"/blob/5000")
    status, hdrs, body = s.request("GET", "/blob/5000", headers={"Range": "bytes=700-"})
    check("ranges ignored", status == 200 and body == blob and hdrs.get("accept-ranges") == "none")
    s.scenario("package=etag_changed&after=700")
    head, first = raw_get(b"/products/korvane.zip")
    old_tag = [l.split(": ", 1)[1] for l in head.split("\r\n") if l.lower().startswith("etag:")][0]
    status, hdrs, body = s.request("GET", "/products/korvane.zip", headers={"Range": "bytes=700-", "If-Range": old_tag})
    check("a changed package comes whole, under another tag", status == 200 and hdrs.get("etag") != old_tag
          and len(first) == 700)
    s.scenario("package=busy&retry_after=3&times=2")
    answers = [s.request("GET", "/blob/10") for _ in range(3)]
    check("busy twice with Retry-After, then served", [a[0] for a in answers] == [503, 503, 200]
          and answers[0][1].get("retry-after") == "3")
    s.control("POST", "reset", b"")


def check_package(s):
    with open(os.path.join(s.state, "sample-package.zip"), "rb") as f:
        pkg = f.read()
    with zipfile.ZipFile(os.path.join(s.state, "sample-package.zip")) as z:
        names = z.namelist()
        sound = z.testzip() is None
    check("sample package is a sound zip of the expected layout",
          sound and {"Korvane.exe", "unins000.exe", "readme.txt", "data/"} <= set(names)
          and any(n.startswith("data/") and n != "data/" for n in names)
          and 5 << 20 <= len(pkg) <= 7 << 20, str(names))

    s.control("POST", "reset", b"")
    status, hdrs, body = s.request("GET", "/products/korvane.zip", scheme="https")
    check("package ok", status == 200 and body == pkg
          and hdrs.get("content-type") == "application/zip")
    status, hdrs, body = s.request("GET", "/blob/1000", scheme="https")
    check("blob pattern", status == 200 and body == bytes(i % 251 for i in range(1000))
          and hdrs.get("content-type") == "application/octet-stream")
    check("unknown path is 404", s.request("GET", "/nothing/here")[0] == 404
          and s.request("GET", "/blob/12x")[0] == 404)

    s.scenario("package=not_found")
    status, hdrs, body = s.request("GET", "/products/korvane.zip", scheme="https")
    check("package not_found page", status == 404 and b"404 Not Found" in body
          and 150 <= len(body) <= 300 and hdrs.get("content-type") == "text/html"
          and hdrs.get("content-length") == str(len(body)))

    s.scenario("package=chunked")
    status, hdrs, body = s.request("GET", "/products/korvane.zip", scheme="https")
    check("package chunked", status == 200 and body == pkg
          and hdrs.get("transfer-encoding") == "chunked" and "content-length" not in hdrs)

    s.scenario("package=slow&piece=1048576&delay_ms=10")
    status, hdrs, body = s.request("GET", "/blob/3000000")
    check("package slow", status == 200 and body == bytes(i % 251 for i in range(3000000)))

    # stall: the promised length never comes, and the hold ends with the client.
    s.scenario("package=stall&after=1000")
    c = socket.create_connection(("127.0.0.1", s.http), timeout=10)
    c.sendall(b"GET /blob/5000 HTTP/1.1\r\nHost: x\r\n\r\n")
    head, rest = read_head(c)
    while len(rest) < 1000:
        rest += c.recv(65536)
    c.settimeout(1.0)
    try:
        extra = c.recv(65536)
    except socket.timeout:
        extra = None
    check("stall sends `after` bytes then holds", "Content-Length: 5000" in head
          and rest == bytes(i % 251 for i in range(1000)) and extra is None)
    c.close()
    check("stall ends when the client disconnects", s.settle_connections())

    # Python reports a reset under TLS as an unexpected EOF; the plain run
    # shows it is a real reset.
    s.scenario("package=reset&after=70000&times=2")
    for scheme, errors in (("http", ConnectionResetError),
                           ("https", (ConnectionResetError, ssl.SSLEOFError))):
        sock = socket.create_connection(("127.0.0.1", s.http if scheme == "http" else s.https),
                                        timeout=10)
        if scheme == "https":
            sock = s.tls().wrap_socket(sock, server_hostname="localhost",
                                       suppress_ragged_eofs=False)
        error = None
        try:
            sock.sendall(b"GET /products/korvane.zip HTTP/1.1\r\nHost: x\r\n\r\n")
            head, got = read_head(sock)
            # Piece by piece, not read_to_end: what came before the reset counts.
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                got += chunk
        except OSError as e:
            error = e
        finally:
            sock.close()
        check("reset over %s drops the connection after `after` bytes" % scheme,
              isinstance(error, errors) and got == pkg[:70000],
              "%r after %d bytes" % (error, len(got)))
    status, _, body = s.request("GET", "/products/korvane.zip")
    check("reset answers whole after `times` answers", status == 200 and body == pkg)

    table = [
        ("redirect_same_host", "https://localhost:%d/served/products/korvane.zip?v=2" % s.https),
        ("redirect_http", "http://localhost:%d/served/products/korvane.zip?v=2" % s.http),
        ("redirect_loop", "https://localhost:%d/products/korvane.zip?v=2" % s.https),
    ]
    for scen, want in table:
        s.scenario("package=" + scen)
        status, hdrs, _ = s.request("GET", "/products/korvane.zip?v=2", scheme="https")
        check("package %s" % scen, status == 302 and hdrs.get("location") == want,
              "%d %s" % (status, hdrs.get("location")))
        if scen != "redirect_loop":
            u = urllib.parse.urlsplit(want)
            status, _, body = s.request("GET", u.path + "?" + u.query, scheme=u.scheme)
            check("redirect target of %s serves the package" % scen, status == 200 and body == pkg)
    s.scenario("package=stall")
    status, _, body = s.request("GET", "/served/blob/500")
    check("/served ignores the scenario", status == 200
          and body == bytes(i % 251 for i in range(500)))


# --------------------------------------------------------------- process

def ctl(*args):
    p = subprocess.run([CTL] + list(args), stdin=subprocess.DEVNULL, capture_output=True,
                       text=True, timeout=60)
    return p.returncode, p.stdout + p.stderr


def ca_fingerprint(state):
    with open(os.path.join(state, "ca.pem")) as f:
        return ssl.PEM_cert_to_DER_cert(f.read())


def start_direct(state, ports, *extra):
    p = subprocess.Popen([sys.executable, SERVER, "--state-dir", state,
                          "--http-port", str(ports[0]), "--https-port", str(ports[1]),
                          "--wronghost-port", str(ports[2])] + list(extra),
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    wait_for(lambda: os.path.exists(os.path.join(state, "ready")) or p.poll() is not None, 30)
    return p


def check_relay(s):
    # A server of our own behind the plain http port, and the wronghost
    # listener behind the https one: what answers is whoever is relayed to.
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(4)

        def answer():
            with contextlib.suppress(OSError):
                client, _ = server.accept()
                with client:
                    read_head(client)
                    client.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nrelayed")
        thread = threading.Thread(target=answer, daemon=True)
        thread.start()
        s.scenario("relay=to&http=%d&https=%d" % (server.getsockname()[1], s.wrong))
        before = s.count()
        status, _, body = s.request("POST", "/getversion", body=b"x")
        check("relayed: the server behind the http port answers", status == 200 and body == b"relayed", repr(body))
        check("relayed: the control API stays the stand-in's", s.count() == before)
        try:
            with socket.create_connection(("127.0.0.1", s.https), timeout=5) as raw:
                with s.tls().wrap_socket(raw, server_hostname="wronghost.invalid"):
                    relayed = True
        except ssl.SSLError:
            relayed = False
        check("relayed: TLS on the https port is the server's behind it", relayed)
        s.scenario("relay=off")
        status, _, body = s.request("POST", "/getversion", body=b"x")
        check("relay off: the stand-in answers again", status == 200 and b'"code":0' in body, repr(body))
        thread.join(5)


def run(ports, tmp):
    state = os.path.join(tmp, "state")
    port_args = ["--http-port", str(ports[0]), "--https-port", str(ports[1]),
                 "--wronghost-port", str(ports[2])]
    rc, out = ctl("start", state, *port_args, "--lifetime", "120")
    if not check("standin-ctl start", rc == 0 and "stand-in ready on ports" in out, out):
        return
    rc, out = ctl("start", state, *port_args)
    check("standin-ctl start is idempotent", rc == 0 and "already running" in out, out)
    check("standin-ctl status while running", ctl("status", state)[0] == 0)
    pid = int(open(os.path.join(state, "standin.pid")).read())
    ca_before = ca_fingerprint(state)

    s = Stand(state, ports)
    for part in (check_certificates, check_getversion, check_big_body, check_telemetry,
                 check_control, check_package, check_ranges, check_relay):
        try:
            part(s)
        except Exception as e:  # a crash in one part should not hide the others
            check(part.__name__, False, "%s: %s" % (type(e).__name__, e))

    # Shutting down must not wait for a held download.
    s.scenario("package=stall")
    held = socket.create_connection(("127.0.0.1", ports[0]), timeout=10)
    held.sendall(b"GET /blob/1000000 HTTP/1.1\r\nHost: x\r\n\r\n")
    read_head(held)
    rc, out = ctl("stop", state)
    check("standin-ctl stop", rc == 0 and "stopped" in out and not pid_alive(pid), out)
    held.settimeout(5)
    try:
        while held.recv(65536):
            pass
        ended = True
    except socket.timeout:
        ended = False
    except OSError:
        ended = True
    held.close()
    check("a held download ends with the server", ended)
    check("ready removed on exit", not os.path.exists(os.path.join(state, "ready")))
    check("standin-ctl status when stopped", ctl("status", state)[0] != 0)
    check("standin-ctl stop when stopped", ctl("stop", state)[0] == 0)

    p = start_direct(state, ports, "--lifetime", "1.5")
    try:
        check("certificate authority kept across runs", ca_fingerprint(state) == ca_before)
        p.wait(timeout=15)
        check("exits by itself after --lifetime", p.returncode == 0
              and not os.path.exists(os.path.join(state, "ready")))
    finally:
        stop_process(p)

    p = start_direct(state, ports)
    try:
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=10)
        check("exits on SIGTERM", p.returncode == 0)
    finally:
        stop_process(p)

    with socket.socket() as blocker:
        blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        blocker.bind(("127.0.0.1", ports[1]))
        blocker.listen(1)
        p = start_direct(state, ports)
        try:
            p.wait(timeout=30)
            err = p.stderr.read().decode(errors="replace")
            check("a busy port fails start-up loudly", p.returncode != 0
                  and str(ports[1]) in err, err)
        finally:
            stop_process(p)


def stop_process(p):
    if p.poll() is None:
        p.kill()
        p.wait(timeout=10)
    for f in (p.stdout, p.stderr):
        if f:
            f.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--http-port", type=int, default=48080)
    ap.add_argument("--https-port", type=int, default=48443)
    ap.add_argument("--wronghost-port", type=int, default=48444)
    a = ap.parse_args()
    ports = (a.http_port, a.https_port, a.wronghost_port)
    tmp = tempfile.mkdtemp(prefix="standin-check.")
    try:
        run(ports, tmp)
    except Exception as e:
        check("self-check ran to the end", False, "%s: %s" % (type(e).__name__, e))
    finally:
        ctl("stop", os.path.join(tmp, "state"))
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
