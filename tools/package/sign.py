#!/usr/bin/env python3
"""Authenticode signing of Korvane's programs with a test code-signing
certificate, the way the maker signs the real ones.

    sign.py --dir DIR --signer SUBJECT [--ca NAME] --in PROGRAM --out SIGNED

SUBJECT is the certificate's subject as openssl writes it
("/C=DE/O=Korvane Test/CN=Korvane Test Code Signing"), or a common name
alone (the organisation is then "Korvane Test"). NAME is the common name of
the test CA that issues it ("Korvane Test Code Signing CA" when left out).
DIR keeps each test CA and one certificate per subject and CA, each made
with the openssl tool on first use and kept (the same key across builds); the
signature is made by osslsigncode with a fixed signing time, so the same
program and certificate give the same bytes. Also a module: the release
tool (tools/release/release.py) and the tests' package maker sign through
sign().
"""
import argparse
import fcntl
import hashlib
import os
import subprocess
import sys
import tempfile

CONF = """\
[req]
distinguished_name = dn
prompt = no
[dn]
[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[code_signing]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
"""
DAYS = "3650"
DEFAULT_CA = "Korvane Test Code Signing CA"
# 2024-01-01, as the package's entries are stamped.
SIGNING_TIME = "1704067200"


def run(*words):
    p = subprocess.run(words, capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit(f"sign.py: {' '.join(words[:2])} failed:\n{p.stdout}{p.stderr}")


def subject_of(signer):
    if signer.startswith("/"):
        return signer
    return "/O=Korvane Test/CN=" + signer.replace("/", "\\/")


def certificate(folder, signer, ca_name=DEFAULT_CA):
    """(certificate, key) of `signer`, issued by the folder's test CA `ca_name`."""
    os.makedirs(folder, exist_ok=True)
    subject = subject_of(signer)
    stem = "signer-" + hashlib.sha256((subject + "\n" + ca_name).encode()).hexdigest()[:12]
    ca_stem = "ca" if ca_name == DEFAULT_CA else "ca-" + hashlib.sha256(ca_name.encode()).hexdigest()[:12]
    cert, key = os.path.join(folder, stem + ".pem"), os.path.join(folder, stem + ".key")
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.isfile(cert) and os.path.isfile(key):
            return cert, key
        conf = os.path.join(folder, "openssl.cnf")
        with open(conf, "w") as f:
            f.write(CONF)
        ca, ca_key = os.path.join(folder, ca_stem + ".pem"), os.path.join(folder, ca_stem + ".key")
        if not (os.path.isfile(ca) and os.path.isfile(ca_key)):
            run("openssl", "genrsa", "-out", ca_key + ".part", "2048")
            run("openssl", "req", "-x509", "-new", "-config", conf, "-extensions", "v3_ca",
                "-key", ca_key + ".part", "-sha256", "-days", DAYS,
                "-subj", "/O=Korvane Test/CN=" + ca_name, "-out", ca + ".part")
            os.replace(ca_key + ".part", ca_key)
            os.replace(ca + ".part", ca)
        with tempfile.TemporaryDirectory(dir=folder) as work:
            csr = os.path.join(work, "request.csr")
            run("openssl", "genrsa", "-out", key + ".part", "2048")
            run("openssl", "req", "-new", "-config", conf, "-key", key + ".part",
                "-subj", subject, "-out", csr)
            run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
                "-CAcreateserial", "-days", DAYS, "-sha256", "-extfile", conf,
                "-extensions", "code_signing", "-out", cert + ".part")
        os.replace(key + ".part", key)
        os.replace(cert + ".part", cert)
        return cert, key


def sign(folder, signer, data, ca_name=DEFAULT_CA):
    """The program `data` (bytes) signed by `signer`'s test certificate."""
    cert, key = certificate(folder, signer, ca_name)
    with tempfile.TemporaryDirectory() as work:
        unsigned, signed = os.path.join(work, "in.exe"), os.path.join(work, "out.exe")
        with open(unsigned, "wb") as f:
            f.write(data)
        run("osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
            "-n", "Korvane", "-time", SIGNING_TIME, "-in", unsigned, "-out", signed)
        with open(signed, "rb") as f:
            return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--signer", required=True)
    parser.add_argument("--ca", default=DEFAULT_CA)
    parser.add_argument("--in", dest="program", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.program, "rb") as f:
        signed = sign(args.dir, args.signer, f.read(), args.ca)
    with open(args.out + ".part", "wb") as f:
        f.write(signed)
    os.replace(args.out + ".part", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
