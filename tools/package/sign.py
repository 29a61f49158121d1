#!/usr/bin/env python3
"""Authenticode signing of Korvane's programs with a test code-signing
certificate, the way the maker signs the real ones.

    sign.py --dir DIR --signer SUBJECT [--ca NAME] --in PROGRAM --out SIGNED
    sign.py --dir DIR --signer SUBJECT [--ca NAME] --pins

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


def ca_stem(ca_name):
    """The file name, without its ending, of the test CA `ca_name` in a folder."""
    return "ca" if ca_name == DEFAULT_CA else "ca-" + hashlib.sha256(ca_name.encode()).hexdigest()[:12]


def certificate(folder, signer, ca_name=DEFAULT_CA):
    """(certificate, key) of `signer`, issued by the folder's test CA `ca_name`."""
    os.makedirs(folder, exist_ok=True)
    subject = subject_of(signer)
    stem = "signer-" + hashlib.sha256((subject + "\n" + ca_name).encode()).hexdigest()[:12]
    cert, key = os.path.join(folder, stem + ".pem"), os.path.join(folder, stem + ".key")
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.isfile(cert) and os.path.isfile(key):
            return cert, key
        conf = os.path.join(folder, "openssl.cnf")
        with open(conf, "w") as f:
            f.write(CONF)
        ca, ca_key = os.path.join(folder, ca_stem(ca_name) + ".pem"), os.path.join(folder, ca_stem(ca_name) + ".key")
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


def key_digest(cert):
    """SHA-256 of the certificate's SubjectPublicKeyInfo (DER), in hex: what the installer pins."""
    key = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"], capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"], input=key, capture_output=True,
                         check=True).stdout
    return hashlib.sha256(der).hexdigest()


def pins(folder, signer, ca_name=DEFAULT_CA):
    """(signer key digest, CA key digest, CA certificate) of `signer`'s test certificate, made if need be."""
    cert, _ = certificate(folder, signer, ca_name)
    ca = os.path.join(folder, ca_stem(ca_name) + ".pem")
    return key_digest(cert), key_digest(ca), ca


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--signer", required=True)
    parser.add_argument("--ca", default=DEFAULT_CA)
    parser.add_argument("--in", dest="program")
    parser.add_argument("--out")
    parser.add_argument("--pins", action="store_true",
                        help="print the key digests of the signer and its CA, and the CA's file, a line each")
    args = parser.parse_args()
    if args.pins:
        print("\n".join(pins(args.dir, args.signer, args.ca)))
        return 0
    if not args.program or not args.out:
        parser.error("--in and --out, or --pins")
    with open(args.program, "rb") as f:
        signed = sign(args.dir, args.signer, f.read(), args.ca)
    with open(args.out + ".part", "wb") as f:
        f.write(signed)
    os.replace(args.out + ".part", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
