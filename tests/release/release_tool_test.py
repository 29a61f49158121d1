#!/usr/bin/env python3
"""The maker's release tool (tools/release/release.py) as the maker runs it:
a release made twice is the same bytes, what it makes is what the installer
reads, and bad input is refused with nothing written.

    release_tool_test.py --program KORVANE.EXE
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "release", "release.py")
PROGRAM = None  # a Windows program to sign, from the command line
sys.path.insert(0, os.path.dirname(TOOL))
import release  # noqa: E402


def openssl(*words, cwd):
    subprocess.run(["openssl", *words], cwd=cwd, check=True, capture_output=True)


def tool(*words):
    return subprocess.run([sys.executable, TOOL, *words], capture_output=True, text=True)


class ReleaseTool(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="release-tool-")
        work = cls.work
        # The maker's keys: a release key, and a code-signing certificate.
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "release.pem", cwd=work)
        openssl("genrsa", "-out", "rsa.pem", "2048", cwd=work)
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "maker.key", "-out", "maker.pem",
                "-days", "30", "-subj", "/O=Korvane Test/CN=Korvane Test Release Signing",
                "-addext", "extendedKeyUsage=codeSigning", cwd=work)
        cls.files = os.path.join(work, "files")
        os.makedirs(os.path.join(cls.files, "data"))
        shutil.copyfile(PROGRAM, os.path.join(cls.files, "Korvane.exe"))
        with open(os.path.join(cls.files, "data", "config.ini"), "w") as f:
            f.write("[korvane]\n")
        with open(os.path.join(cls.files, "readme.txt"), "w") as f:
            f.write("Korvane\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def package(self, out, *extra, files=None, key="release.pem", version="9.3.0"):
        return tool("package", "--files", files or self.files, "--version", version, "--key", self.path(key),
                    "--key-id", "2027a", "--cert", self.path("maker.pem"), "--cert-key", self.path("maker.key"),
                    "--out", self.path(out), *extra)

    def test_the_same_inputs_give_the_same_bytes_the_installer_reads(self):
        for out in ("first.zip", "second.zip"):
            done = self.package(out)
            self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.path("first.zip"), "rb") as a, open(self.path("second.zip"), "rb") as b:
            self.assertEqual(a.read(), b.read())

        with zipfile.ZipFile(self.path("first.zip")) as z:
            infos = z.infolist()
            names = [i.filename for i in infos]
            self.assertEqual(names, ["Korvane.exe", "data/config.ini", "readme.txt", "uninstall.lst",
                                     "release.manifest"])
            self.assertEqual([i.compress_type for i in infos[:-1]], [zipfile.ZIP_DEFLATED] * 4)
            self.assertEqual(infos[-1].compress_type, zipfile.ZIP_STORED)
            manifest = z.read("release.manifest").decode()
            program = z.read("Korvane.exe")
            entries = {name: z.read(name) for name in names[:-1]}
        lines = manifest.splitlines()
        self.assertEqual(lines[:4], ["korvane release 1", "product Korvane", "version 9.3.0", "date 2024-01-01"])
        self.assertEqual(lines[4:-2], [f"entry {len(data)} {hashlib.sha256(data).hexdigest()} {name}"
                                       for name, data in entries.items()])
        self.assertEqual(lines[-2], "key 2027a")
        self.assertRegex(lines[-1], r"^signature [0-9a-f]{128}$")

        # The signature verifies with the release key's public half.
        signature = bytes.fromhex(lines[-1].split()[1])
        der = b"".join(der_integer(signature[i:i + 32]) for i in (0, 32))
        with open(self.path("signature.der"), "wb") as f:
            f.write(b"\x30" + bytes([len(der)]) + der)
        with open(self.path("signed.txt"), "wb") as f:
            f.write(manifest[:manifest.rindex("signature ")].encode())
        openssl("ec", "-in", "release.pem", "-pubout", "-out", "release-public.pem", cwd=self.work)
        verified = subprocess.run(["openssl", "dgst", "-sha256", "-verify", "release-public.pem", "-signature",
                                   "signature.der", "signed.txt"], cwd=self.work, capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)

        # The program carries the maker's Authenticode signature.
        with open(self.path("program.exe"), "wb") as f:
            f.write(program)
        shown = subprocess.run(["osslsigncode", "extract-signature", "-in", self.path("program.exe"), "-out",
                                self.path("program.p7")], capture_output=True, text=True)
        self.assertEqual(shown.returncode, 0, shown.stdout + shown.stderr)
        subject = subprocess.run(["openssl", "pkcs7", "-inform", "DER", "-in", self.path("program.p7"), "-print_certs",
                                  "-noout"], capture_output=True, text=True).stdout
        self.assertIn("Korvane Test Release Signing", subject)

    def test_signatures_are_those_rfc_6979_gives(self):
        # Its appendix A.2.5: P-256, SHA-256, the message "sample".
        private = 0xC9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721
        self.assertEqual(release.ecdsa_sign(private, b"sample").hex().upper(),
                         "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
                         "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8")

    def test_bad_input_is_refused_and_writes_nothing(self):
        def folder(name, files):
            path = self.path(name)
            shutil.rmtree(path, ignore_errors=True)
            shutil.copytree(self.files, path)
            for relative, data in files.items():
                target = os.path.join(path, relative)
                if data is None:
                    os.remove(target)
                    continue
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(data)
            return path

        # A PE signature and nothing after it.
        broken = b"MZ" + bytes(0x3A) + (0x40).to_bytes(4, "little") + b"PE\0\0" + bytes(20)
        cases = [
            ("no key", dict(key="missing.pem"), "no release key"),
            ("an RSA key", dict(key="rsa.pem"), "P-256"),
            ("no program", dict(files=folder("no-program", {"Korvane.exe": None})), "no Korvane.exe"),
            ("a device name", dict(files=folder("device", {"lib/NUL.dll": b"x"})), "device name"),
            ("a trailing dot", dict(files=folder("dot", {"data/notes.": b"x"})), "ending in a dot"),
            ("a stream", dict(files=folder("stream", {"data/a:b": b"x"})), "character no file name holds"),
            ("a kept name", dict(files=folder("kept", {"data/Set.ini": b"x"})), "keeps for the user"),
            ("a name the tool writes", dict(files=folder("listed", {"release.manifest": b"x"})), "writes itself"),
            ("one file twice on Windows", dict(files=folder("case", {"README.TXT": b"x"})), "one file on Windows"),
            ("a program that will not sign", dict(files=folder("broken", {"lib/broken.dll": broken})),
             "will not sign"),
            ("no version", dict(version="9.x"), "no version"),
            ("five numbers", dict(version="1.2.3.4.5"), "no version"),
            ("an empty version", dict(version=""), "no version"),
        ]
        for what, options, reason in cases:
            with self.subTest(what):
                out = self.path("refused.zip")
                self.assertFalse(os.path.exists(out))
                done = self.package("refused.zip", **options)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertTrue(done.stderr.startswith("release.py: "), done.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists(out + ".part"))

    def test_a_site_serves_the_newest_release(self):
        for out, version in (("older.zip", "9.2.190"), ("newer.zip", "9.3.0")):
            done = self.package(out, version=version)
            self.assertEqual(done.returncode, 0, done.stderr)
        site = self.path("site")

        def make(*packages):
            words = ["site", "--download-host", "localhost:47443", "--version-port", "47080", "--https-port",
                     "47443", "--certificate", self.path("maker.pem"), "--certificate-key", self.path("maker.key"),
                     "--out", site]
            for package in packages:
                words += ["--package", self.path(package)]
            return tool(*words)

        done = make("newer.zip", "older.zip")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(site, "www", "getversion")) as f:
            self.assertEqual(f.read(), '{"code":0,"durl":"https://localhost:47443/products/korvane-9.3.0.zip",'
                                       '"newver":"9.3.0"}')
        for name, package in (("korvane-9.3.0.zip", "newer.zip"), ("korvane-9.2.190.zip", "older.zip"),
                              ("korvane.zip", "newer.zip")):
            with open(os.path.join(site, "www", "products", name), "rb") as a, open(self.path(package), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        checked = subprocess.run(["nginx", "-t", "-q", "-p", site, "-c", os.path.join(site, "nginx.conf"), "-e",
                                  os.path.join(site, "logs", "error.log")], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        # A folder that is no release leaves the site as it was.
        with open(self.path("plain.zip"), "wb") as f:
            with zipfile.ZipFile(f, "w") as z:
                z.writestr("Korvane.exe", b"MZ")
        for packages, reason in (((), "no package"), (("plain.zip",), "no release manifest")):
            with self.subTest(packages=packages):
                done = make(*packages)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(reason, done.stderr)
                with open(os.path.join(site, "www", "getversion")) as f:
                    self.assertIn('"newver":"9.3.0"', f.read())


def der_integer(value):
    value = value.lstrip(b"\0") or b"\0"
    if value[0] & 0x80:
        value = b"\0" + value
    return b"\x02" + bytes([len(value)]) + value


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = args.program
    unittest.main(argv=[sys.argv[0], *rest])
