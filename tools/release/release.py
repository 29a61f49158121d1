#!/usr/bin/env python3
"""The maker's release tool: a release of Korvane from a folder of the product's
files, and the release service's files that hand it out.

    release.py package --files DIR --version 9.3.0 --key release.pem --key-id 2027a
                       --cert maker.pem --cert-key maker.key --out korvane-9.3.0.zip
                       [--date 2027-01-02] [--file NAME=PATH]... [--filler NAME=BYTES]...
                       [--strip STRIP] [--signing-time SECONDS]
    release.py site --package korvane-9.3.0.zip [--package ...] --download-host HOST
                    --version-port N --https-port N --certificate CERT --certificate-key KEY
                    --out FOLDER

package: every Windows program or library among the files is signed with the
maker's certificate (osslsigncode; --sign-dir/--signer/--ca sign with a test
certificate instead, tools/package/sign.py). The files go into the package
deflated, in a fixed order with fixed times, so the same inputs give the same
bytes; then uninstall.lst (the uninstaller's list of them) and, last and stored,
release.manifest: the product, the version, the date, each entry's size and
SHA-256, signed with the release key (ECDSA P-256 over SHA-256, the nonce as
RFC 6979 derives it; the key is read from the file it is given in and never
written anywhere). --file adds or replaces one file, --filler adds
a file of BYTES deterministic random bytes (for demo packages).

site: the release service for an nginx server, in FOLDER: www/products/ with
each package and korvane.zip (the newest), www/getversion (the version answer),
logs/ and nginx.conf, which answers POST /getversion over plain http, serves
the packages over https with ranges and strong ETags, and answers
/install_start and /install_end, logging their bodies (logs/reports.log).
Started with: nginx -p FOLDER -c FOLDER/nginx.conf.

Bad input gets a clear error and writes nothing.
"""
import argparse
import hashlib
import hmac
import io
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "package"))
import sign  # noqa: E402

PRODUCT = "Korvane"
PROGRAM = "Korvane.exe"
LIST = "uninstall.lst"
MANIFEST = "release.manifest"
# The installer keeps these for the user on every update: a package that
# brought one would overwrite the user's copy once and never again.
KEPT = {"set.ini", "hw.db", "korvane.zip"}
STAMP = (2024, 1, 1, 0, 0, 0)
DEFAULT_SIGNING_TIME = "1704067200"
MAX_PATH = 259  # below the product folder, as the installer counts it, with room for the folder
DEVICES = {"con", "prn", "aux", "nul", "conin$", "conout$"} | {f"{d}{n}" for d in ("com", "lpt") for n in
                                                                    list("123456789") + ["\u00b9", "\u00b2", "\u00b3"]}


class Refused(Exception):
    """Input the tool does not make a release of."""


def is_version(text):
    numbers = text.split(".")
    return 1 <= len(numbers) <= 4 and all(n.isascii() and n.isdigit() and len(n) <= 9 for n in numbers)


def name_refusal(name):
    """Why the installer would refuse `name` as an entry (extract/entry_name), or None."""
    if not name or "\\" in name:
        return "empty, or a backslash in it"
    if name.startswith("/") or re.match(r"^[A-Za-z]:", name):
        return "absolute"
    for component in name.split("/"):
        if component in ("", ".", ".."):
            return "an empty, . or .. component"
        if component[-1] in ". ":
            return "a component ending in a dot or a blank"
        if any(ord(c) < 32 or c in '<>:"|?*' for c in component):
            return "a character no file name holds"
        if component.split(".")[0].rstrip(" ").lower() in DEVICES:
            return "a device name"
    if len(name) > MAX_PATH - len("C:\\Program Files (x86)\\Korvane\\"):
        return "longer than a path may be"
    if name.rsplit("/", 1)[-1].lower() in KEPT:
        return "a name the installer keeps for the user"
    if name in (LIST, MANIFEST):
        return "a name the release tool writes itself"
    return None


def is_windows_program(data):
    if data[:2] != b"MZ" or len(data) < 0x40:
        return False
    pointer = int.from_bytes(data[0x3C:0x40], "little")
    return data[pointer:pointer + 4] == b"PE\0\0"


def product_files(folder, extra, fillers):
    """{name in the archive: bytes}: the folder's files, then --file and --filler."""
    if not os.path.isdir(folder):
        raise Refused(f"{folder} is no folder")
    files = {}
    for root, subfolders, names in os.walk(folder):
        subfolders.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            with open(path, "rb") as f:
                files[relative] = f.read()
    for item in extra:
        name, _, path = item.partition("=")
        if not name or not path:
            raise Refused(f"--file {item}: NAME=PATH")
        try:
            with open(path, "rb") as f:
                files[name] = f.read()
        except OSError as error:
            raise Refused(f"--file {item}: {error.strerror}") from None
    for item in fillers:
        name, _, size = item.partition("=")
        if not name or not size.isdigit():
            raise Refused(f"--filler {item}: NAME=BYTES")
        files[name] = random.Random(name).randbytes(int(size))
    return files


def ordered(names):
    """The program first, then the rest by name: the archive order."""
    return sorted(names, key=lambda name: (name != PROGRAM, name))


def uninstall_list(names):
    """Every file and, once each, every folder on the way to one, "\\" between folders."""
    folders, lines = [], []
    for name in names:
        parts = name.split("/")
        for depth in range(1, len(parts)):
            folder = "\\".join(parts[:depth]) + "\\"
            if folder not in folders:
                folders.append(folder)
        lines.append(name.replace("/", "\\"))
    return ("".join(line + "\r\n" for line in lines + folders + [LIST, MANIFEST])).encode()


def manifest_text(entries, version, date, key_id, declared=None):
    """The manifest up to its signature line: every entry's size, digest and name. `declared`
    ({name: size}) names a size other than the data's, as the archive declares it."""
    declared = declared or {}
    lines = ["korvane release 1", f"product {PRODUCT}", f"version {version}", f"date {date}"]
    for name, data in entries:
        lines.append(f"entry {declared.get(name, len(data))} {hashlib.sha256(data).hexdigest()} {name}")
    lines.append(f"key {key_id}")
    return "".join(line + "\n" for line in lines).encode()


# P-256 (FIPS 186-4, D.1.2.3).
P256_P = 0xffffffff00000001000000000000000000000000ffffffffffffffffffffffff
P256_N = 0xffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551
P256_G = (0x6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296,
          0x4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5)


def _add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P256_P == 0:
        return None
    if a == b:
        slope = (3 * a[0] * a[0] - 3) * pow(2 * a[1], -1, P256_P) % P256_P
    else:
        slope = (b[1] - a[1]) * pow(b[0] - a[0], -1, P256_P) % P256_P
    x = (slope * slope - a[0] - b[0]) % P256_P
    return x, (slope * (a[0] - x) - a[1]) % P256_P


def _times(k, point):
    result = None
    while k:
        if k & 1:
            result = _add(result, point)
        point = _add(point, point)
        k >>= 1
    return result


def ecdsa_sign(private, message):
    """ECDSA P-256 over SHA-256 of `message` with the private scalar
    `private`, its nonce derived as RFC 6979 says: the same key and message
    give the same signature, so a release made twice is the same bytes.
    Returns r then s, 32 bytes each."""
    digest = hashlib.sha256(message).digest()
    z = int.from_bytes(digest, "big")
    secret = private.to_bytes(32, "big")
    reduced = (z % P256_N).to_bytes(32, "big")
    v, k = b"\x01" * 32, b"\x00" * 32
    for separator in (b"\x00", b"\x01"):
        k = hmac.new(k, v + separator + secret + reduced, hashlib.sha256).digest()
        v = hmac.new(k, v, hashlib.sha256).digest()
    while True:
        v = hmac.new(k, v, hashlib.sha256).digest()
        nonce = int.from_bytes(v, "big")
        if 1 <= nonce < P256_N:
            r = _times(nonce, P256_G)[0] % P256_N
            s = pow(nonce, -1, P256_N) * (z + r * private) % P256_N
            if r and s:
                return r.to_bytes(32, "big") + s.to_bytes(32, "big")
        k = hmac.new(k, v + b"\x00", hashlib.sha256).digest()
        v = hmac.new(k, v, hashlib.sha256).digest()


def private_scalar(key):
    """The private scalar of the P-256 key in the PEM file `key`."""
    done = subprocess.run(["openssl", "ec", "-in", key, "-noout", "-text"], capture_output=True, text=True)
    found = re.search(r"priv:\s*([0-9a-f:\s]+?)\s*pub:", done.stdout)
    if done.returncode != 0 or "prime256v1" not in done.stdout or not found:
        raise Refused(f"{key}: no P-256 private key there")
    return int(re.sub(r"[^0-9a-f]", "", found.group(1)), 16)


def signature_of(text, key):
    """The signature line's value for `text`, signed with the private key in the file `key`: r then s, in hex."""
    return ecdsa_sign(private_scalar(key), text).hex()


def check_key(key):
    if not key or not os.path.isfile(key):
        raise Refused(f"no release key at {key}")
    private_scalar(key)


def signed_manifest(entries, version, date, key, key_id, declared=None):
    text = manifest_text(entries, version, date, key_id, declared)
    return text + f"signature {signature_of(text, key)}\n".encode()


def zip_of(entries, manifest):
    """The archive: `entries` deflated in their order, then the manifest, stored."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            z.writestr(info, data, compresslevel=9)
        info = zipfile.ZipInfo(MANIFEST, date_time=STAMP)
        info.compress_type = zipfile.ZIP_STORED
        info.external_attr = 0o100644 << 16
        z.writestr(info, manifest)
    return buffer.getvalue()


def check_release(files, version, date, key, key_id):
    """Refused unless `files` ({name: bytes}) make a release of `version` the installer takes."""
    if not is_version(version):
        raise Refused(f"{version!r} is no version (one to four numbers, dots between them)")
    if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", date):
        raise Refused(f"{date!r} is no date (YYYY-MM-DD)")
    if not re.fullmatch(r"[A-Za-z0-9._-]{1,32}", key_id):
        raise Refused(f"{key_id!r} is no key id (letters, digits, . _ -)")
    check_key(key)
    if PROGRAM not in files:
        raise Refused(f"no {PROGRAM} at the top of the product's files")
    seen = {}
    for name in files:
        why = name_refusal(name)
        if why:
            raise Refused(f"{name}: {why}")
        folded = name.lower()
        if folded in seen:
            raise Refused(f"{name} and {seen[folded]} are one file on Windows")
        seen[folded] = name


def packed_release(files, version, date, key, key_id):
    """The package of `files` (checked, programs already signed)."""
    names = ordered(files)
    entries = [(name, files[name]) for name in names] + [(LIST, uninstall_list(names))]
    return zip_of(entries, signed_manifest(entries, version, date, key, key_id))


def release_package(files, version, date, key, key_id):
    """The package of `files` ({name: bytes}, programs already signed)."""
    check_release(files, version, date, key, key_id)
    return packed_release(files, version, date, key, key_id)


def signed_programs(files, strip, signer):
    """`files` with every Windows program stripped (when asked) and signed by `signer`(bytes)."""
    out = {}
    for name, data in files.items():
        if is_windows_program(data):
            if strip:
                data = stripped(data, strip)
            data = signer(name, data)
        out[name] = data
    return out


def stripped(data, strip):
    with tempfile.TemporaryDirectory() as work:
        program, bare = os.path.join(work, "in.exe"), os.path.join(work, "out.exe")
        with open(program, "wb") as f:
            f.write(data)
        # strip stamps a PE header with the time it ran unless told a time:
        # the program's own (the linker writes none), so that a program that
        # did not change has the same bytes in every release, and an update
        # by ranges keeps it.
        header = struct.unpack_from("<I", data, 0x3C)[0] if len(data) >= 0x40 else 0
        stamp = struct.unpack_from("<I", data, header + 8)[0] if len(data) >= header + 12 else 0
        subprocess.run([strip, "-o", bare, program], check=True,
                       env=dict(os.environ, SOURCE_DATE_EPOCH=str(stamp)))
        with open(bare, "rb") as f:
            return f.read()


def osslsigncode_signer(cert, key, signing_time):
    for path, what in ((cert, "certificate"), (key, "certificate's key")):
        if not path or not os.path.isfile(path):
            raise Refused(f"no signing {what} at {path}")

    def signer(name, data):
        with tempfile.TemporaryDirectory() as work:
            program, signed = os.path.join(work, "in.exe"), os.path.join(work, "out.exe")
            with open(program, "wb") as f:
                f.write(data)
            done = subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-n", PRODUCT,
                                   "-time", signing_time, "-in", program, "-out", signed], capture_output=True, text=True)
            if done.returncode != 0:
                said = (done.stdout + done.stderr).strip().splitlines()
                raise Refused(f"{name} will not sign: {' '.join(said[:3])}")
            with open(signed, "rb") as f:
                return f.read()
    return signer


def write_whole(path, data):
    """Whole or not at all: an interrupted run must not leave a file that looks made."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def package_command(args):
    files = product_files(args.files, args.file, args.filler)
    if args.sign_dir:
        signer = lambda name, data: sign.sign(args.sign_dir, args.signer, data, args.ca)  # noqa: E731
    else:
        signer = osslsigncode_signer(args.cert, args.cert_key, args.signing_time)
    # Checked first: nothing is signed for a release that cannot be made.
    check_release(files, args.version, args.date, args.key, args.key_id)
    data = packed_release(signed_programs(files, args.strip, signer), args.version, args.date, args.key, args.key_id)
    write_whole(args.out, data)


def manifest_of(package):
    """(version, text) of the package's release manifest."""
    with zipfile.ZipFile(package) as z:
        infos = z.infolist()
        if not infos or infos[-1].filename != MANIFEST:
            raise Refused(f"{package}: no release manifest last")
        text = z.read(infos[-1]).decode()
    version = re.search(r"^version (\S+)$", text, re.M)
    if not version:
        raise Refused(f"{package}: a manifest without a version")
    return version.group(1), text


def version_key(version):
    return [int(n) for n in version.split(".")] + [0] * (4 - len(version.split(".")))


NGINX = """\
daemon on;
{user}worker_processes 1;
pid {root}/nginx.pid;
error_log {root}/logs/error.log;
events {{ worker_connections 64; }}
http {{
  access_log {root}/logs/access.log;
  # Bodies stay in memory: nginx's temporary folders are under its prefix,
  # which may not be writable.
  client_body_temp_path {root}/temp/body;
  proxy_temp_path {root}/temp/proxy;
  fastcgi_temp_path {root}/temp/fastcgi;
  uwsgi_temp_path {root}/temp/uwsgi;
  scgi_temp_path {root}/temp/scgi;
  # What the collector keeps of each report: its body.
  log_format reports '$time_iso8601 $remote_addr $request_uri $request_body';
  server {{
    listen {listen}:{version_port};
    # The version answer is a file, and nginx refuses a POST to a file: the
    # refusal is turned into the file (by a GET, so GET is answered too).
    location = /getversion {{
      default_type application/json;
      alias {root}/www/getversion;
      error_page 405 =200 $uri;
    }}
    location / {{ return 404; }}
  }}
  server {{
    listen {listen}:{https_port} ssl;
    ssl_certificate {certificate};
    ssl_certificate_key {certificate_key};
    ssl_protocols TLSv1.2 TLSv1.3;
    # Ranges for a download that goes on; strong ETags (nginx's own, of size
    # and time) for If-Range. Nothing is compressed on the way.
    location /products/ {{
      root {root}/www;
      etag on;
      max_ranges 1;
      gzip off;
      types {{ application/zip zip; }}
    }}
    # The reports: nginx logs a body only once it has read it, and it reads
    # one it hands on, here to the answer below.
    location ~ ^/install_(start|end)$ {{
      limit_except POST {{ deny all; }}
      client_max_body_size 64k;
      client_body_buffer_size 64k;
      access_log {root}/logs/reports.log reports;
      proxy_pass http://unix:{root}/reports.sock;
    }}
    location / {{ return 404; }}
  }}
  server {{
    listen unix:{root}/reports.sock;
    access_log off;
    location / {{
      default_type application/json;
      return 200 '{{"code":0,"msg":"ok"}}';
    }}
  }}
}}
"""


def site_command(args):
    packages = []
    for package in args.package:
        version, _ = manifest_of(package)
        packages.append((version_key(version), version, package))
    if not packages:
        raise Refused("no package to serve")
    for path, what in ((args.certificate, "certificate"), (args.certificate_key, "certificate's key")):
        if not os.path.isfile(path):
            raise Refused(f"no TLS {what} at {path}")
    newest = max(packages)
    root = os.path.abspath(args.out)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(root) or ".") as work:
        www = os.path.join(work, "www")
        os.makedirs(os.path.join(www, "products"))
        os.makedirs(os.path.join(work, "logs"))
        for _, version, package in packages:
            shutil.copyfile(package, os.path.join(www, "products", f"korvane-{version}.zip"))
        shutil.copyfile(newest[2], os.path.join(www, "products", "korvane.zip"))
        address = f"https://{args.download_host}/products/korvane-{newest[1]}.zip"
        with open(os.path.join(www, "getversion"), "w") as f:
            f.write('{"code":0,"durl":"%s","newver":"%s"}' % (address, newest[1]))
        with open(os.path.join(work, "nginx.conf"), "w") as f:
            f.write(NGINX.format(root=root, listen=args.listen,
                                 user=f"user {args.user};\n" if args.user else "", version_port=args.version_port,
                                 https_port=args.https_port, certificate=os.path.abspath(args.certificate),
                                 certificate_key=os.path.abspath(args.certificate_key)))
        os.makedirs(os.path.join(work, "temp"))
        if os.path.exists(root):
            shutil.rmtree(root)
        os.replace(work, root)
        os.makedirs(work)  # for the context manager to remove


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    package = commands.add_parser("package")
    package.add_argument("--files", required=True)
    package.add_argument("--version", required=True)
    package.add_argument("--date", default="2024-01-01")
    package.add_argument("--key", required=True, help="the release key, a P-256 private key (PEM)")
    package.add_argument("--key-id", required=True)
    package.add_argument("--cert", help="the maker's code-signing certificate (PEM)")
    package.add_argument("--cert-key", help="its private key")
    package.add_argument("--sign-dir", help="test signing: the folder of test certificates (sign.py)")
    package.add_argument("--signer", help="test signing: the certificate's subject")
    package.add_argument("--ca", default=sign.DEFAULT_CA, help="test signing: the CA's common name")
    package.add_argument("--signing-time", default=DEFAULT_SIGNING_TIME)
    package.add_argument("--strip", help="strip tool of the programs' toolchain")
    package.add_argument("--file", action="append", default=[], metavar="NAME=PATH")
    package.add_argument("--filler", action="append", default=[], metavar="NAME=BYTES")
    package.add_argument("--out", required=True)
    site = commands.add_parser("site")
    site.add_argument("--package", action="append", default=[])
    site.add_argument("--download-host", required=True)
    site.add_argument("--version-port", type=int, required=True)
    site.add_argument("--https-port", type=int, required=True)
    site.add_argument("--certificate", required=True)
    site.add_argument("--certificate-key", required=True)
    site.add_argument("--listen", default="127.0.0.1", help="the address nginx listens on")
    site.add_argument("--user", help="the user nginx's workers run as, when started as root (\"user group\")")
    site.add_argument("--out", required=True)
    args = parser.parse_args(argv[1:])
    if args.command == "package" and not args.sign_dir and not (args.cert and args.cert_key):
        parser.error("package: --cert and --cert-key, or --sign-dir and --signer")
    try:
        (package_command if args.command == "package" else site_command)(args)
    except Refused as refused:
        sys.stderr.write(f"release.py: {refused}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
