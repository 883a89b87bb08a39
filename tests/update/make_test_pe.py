#!/usr/bin/env python3
"""Writes the smallest Windows executable that code-signing tools accept:
a PE32+ image with one code section that returns 0 and a resource section
with a version record, as an installer has.

  make_test_pe.py OUT [--version X.Y.Z] [--string NAME=VALUE ...]

The version is the file version of the record (default 1.2.3); each
--string adds a text to its string table."""
import struct
import sys

FILE_ALIGN = 0x200
SECT_ALIGN = 0x1000


def utf16z(text: str) -> bytes:
    return text.encode("utf-16-le") + b"\0\0"


def pad4(data: bytes) -> bytes:
    return data + bytes(-len(data) % 4)


def node(key: str, value: bytes, value_length: int, kind: int, children: bytes = b"") -> bytes:
    """One record of a version resource: length, value length, type, key, value, children."""
    head = struct.pack("<HHH", 0, value_length, kind) + utf16z(key)
    body = pad4(head) + value
    body = pad4(body) + children if children else body
    return struct.pack("<H", len(body)) + body[2:]


def version_record(version, strings) -> bytes:
    major, minor, release = version
    ms, ls = (major << 16) | minor, (release << 16)
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x4, 0x1, 0, 0, 0)
    texts = b"".join(pad4(node(k, utf16z(v), len(v) + 1, 1)) for k, v in strings)
    table = node("040904B0", b"", 0, 1, texts)
    string_info = node("StringFileInfo", b"", 0, 1, pad4(table))
    return node("VS_VERSION_INFO", fixed, len(fixed), 0, pad4(string_info))


def resource_section(rva: int, record: bytes) -> bytes:
    """Type 16 (version) -> name 1 -> language 0x409 -> the record."""
    def directory(entry_id: int, target: int) -> bytes:
        return struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", entry_id, target)
    root = directory(16, 0x80000000 | 24)
    names = directory(1, 0x80000000 | 48)
    langs = directory(0x409, 72)
    data_entry = struct.pack("<IIII", rva + 88, len(record), 0, 0)
    return root + names + langs + data_entry + record


def build(version, strings) -> bytes:
    dos = bytearray(0x80)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 0x80)  # offset of the PE header

    coff = struct.pack("<HHIIIHH", 0x8664, 2, 0, 0, 0, 0xF0, 0x0022)
    headers_size = FILE_ALIGN
    code = b"\x31\xc0\xc3"  # xor eax,eax ; ret
    rsrc_rva = 2 * SECT_ALIGN
    rsrc = resource_section(rsrc_rva, version_record(version, strings))
    rsrc_raw = len(rsrc) + (-len(rsrc) % FILE_ALIGN)
    directories = bytearray(16 * 8)
    struct.pack_into("<II", directories, 2 * 8, rsrc_rva, len(rsrc))  # resource directory
    optional = struct.pack(
        "<HBBIIIIIQIIHHHHHHIIIIHHQQQQII",
        0x20B, 14, 0,                 # magic PE32+, linker version
        FILE_ALIGN, rsrc_raw, 0,      # sizes of code / data
        SECT_ALIGN, SECT_ALIGN,       # entry point, base of code
        0x140000000,                  # image base
        SECT_ALIGN, FILE_ALIGN,
        6, 0, 0, 0, 6, 0,             # OS / image / subsystem versions
        0,                            # Win32 version
        3 * SECT_ALIGN, headers_size,  # size of image, size of headers
        0,                            # checksum
        3, 0x8160,                    # console subsystem, DLL characteristics
        0x100000, 0x1000, 0x100000, 0x1000,
        0, 16,                        # loader flags, number of data directories
    ) + bytes(directories)
    text = struct.pack("<8sIIIIIIHHI", b".text", len(code), SECT_ALIGN,
                       FILE_ALIGN, FILE_ALIGN, 0, 0, 0, 0, 0x60000020)
    rsrc_header = struct.pack("<8sIIIIIIHHI", b".rsrc", len(rsrc), rsrc_rva,
                              rsrc_raw, 2 * FILE_ALIGN, 0, 0, 0, 0, 0x40000040)
    head = bytes(dos) + b"PE\0\0" + coff + optional + text + rsrc_header
    head += bytes(headers_size - len(head))
    body = code + bytes(FILE_ALIGN - len(code))
    return head + body + rsrc + bytes(rsrc_raw - len(rsrc))


def main(argv):
    out, version, strings = argv[1], (1, 2, 3), []
    i = 2
    while i < len(argv):
        if argv[i] == "--version":
            version = tuple(int(x) for x in argv[i + 1].split("."))
        elif argv[i] == "--string":
            name, value = argv[i + 1].split("=", 1)
            strings.append((name, value))
        i += 2
    with open(out, "wb") as f:
        f.write(build(version, strings))


if __name__ == "__main__":
    main(sys.argv)
