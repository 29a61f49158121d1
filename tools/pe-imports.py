#!/usr/bin/env python3
"""pe-imports.py PROGRAM.exe: what a Windows program imports, one line each:

    import  KERNEL32.dll  CreateFileA     loaded with the program
    delay   CRYPT32.dll   CertOpenStore   loaded at the first call
    import  WS2_32.dll    #115            by ordinal

GNU ld leaves the delay-import entry of the PE header empty for the
descriptors that dlltool's delay libraries bring, so those are found by
their shape: attributes 1 (RVAs), a DLL name, a module handle, an IAT and a
name table that all lie in the image, and a name table that reads as one.
"""
import re
import struct
import sys

IMPORT_DIRECTORY, DELAY_IMPORT_DIRECTORY = 1, 13
DLL_NAME = re.compile(rb"[A-Za-z0-9_.\-]+\.(dll|drv|exe|ocx|cpl)", re.IGNORECASE)
SYMBOL = re.compile(rb"[A-Za-z_?@$][A-Za-z0-9_?@$]*")


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a Windows program")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.wide = magic == 0x20B
        directories = optional + (112 if self.wide else 96)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw, raw_size))

    def offset(self, rva):
        """File offset of an RVA backed by file data, or None."""
        for address, size, raw, raw_size in self.sections:
            if address <= rva < address + min(size, raw_size):
                return raw + rva - address
        return None

    def mapped(self, rva):
        return any(address <= rva < address + size for address, size, _, _ in self.sections)

    def text(self, rva, pattern):
        at = self.offset(rva)
        if at is None:
            return None
        end = self.data.find(b"\0", at, at + 512)
        if end < 0:
            return None
        value = self.data[at:end]
        return value.decode("ascii") if pattern.fullmatch(value) else None

    def thunks(self, rva):
        """The names of one null-terminated import name table; None when it
        does not read as one."""
        width, ordinal_flag = (8, 1 << 63) if self.wide else (4, 1 << 31)
        names = []
        while True:
            at = self.offset(rva)
            if at is None or at + width > len(self.data):
                return None
            entry = int.from_bytes(self.data[at:at + width], "little")
            if entry == 0:
                return names
            if entry & ordinal_flag:
                names.append("#%d" % (entry & 0xFFFF))
            else:
                name = self.text(entry + 2, SYMBOL) if entry < 1 << 31 else None
                if name is None:
                    return None
                names.append(name)
            rva += width
            if len(names) > 65536:
                return None


def imports(image):
    rva, size = image.directories[IMPORT_DIRECTORY] if len(image.directories) > IMPORT_DIRECTORY else (0, 0)
    at = image.offset(rva) if size else None
    while at is not None:
        lookup, _, _, name, first = struct.unpack_from("<IIIII", image.data, at)
        if name == 0:
            break
        dll = image.text(name, DLL_NAME)
        for symbol in image.thunks(lookup or first) or []:
            yield "import", dll, symbol
        at += 20


def delay_descriptor(image, at):
    """(dll, names) when the 32 bytes at `at` are a delay-import descriptor."""
    attributes, name, module, iat, table, bound, unload, stamp = struct.unpack_from("<8I", image.data, at)
    if attributes != 1 or bound or unload or stamp:
        return None
    if not all(image.mapped(rva) for rva in (name, module, iat, table)):
        return None
    dll = image.text(name, DLL_NAME)
    names = image.thunks(table) if dll else None
    return (dll, names) if names else None


def delay_imports(image):
    rva, size = image.directories[DELAY_IMPORT_DIRECTORY] if len(image.directories) > DELAY_IMPORT_DIRECTORY else (0, 0)
    if size:
        at = image.offset(rva)
        while at is not None and at + 32 <= len(image.data):
            found = delay_descriptor(image, at)
            if not found:
                break
            yield found
            at += 32
        return
    # dlltool's descriptors: 4-byte aligned in a section's file data.
    data = image.data
    for _, _, raw, raw_size in image.sections:
        at = data.find(b"\x01\0\0\0", raw, raw + raw_size)
        while 0 <= at <= raw + raw_size - 32:
            if at % 4 == 0:
                found = delay_descriptor(image, at)
                if found:
                    yield found
            at = data.find(b"\x01\0\0\0", at + 1, raw + raw_size)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as program:
        image = Image(program.read())
    for kind, dll, symbol in imports(image):
        print(kind, dll, symbol)
    for dll, names in delay_imports(image):
        for symbol in names:
            print("delay", dll, symbol)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
