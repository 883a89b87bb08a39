#!/usr/bin/env python3
"""Writes the smallest Windows executable that code-signing tools accept:
a PE32+ image with one code section that returns 0. Usage: make_test_pe.py OUT"""
import struct
import sys

FILE_ALIGN = 0x200
SECT_ALIGN = 0x1000


def build() -> bytes:
    dos = bytearray(0x80)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 0x80)  # offset of the PE header

    coff = struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, 0xF0, 0x0022)
    headers_size = FILE_ALIGN
    code = b"\x31\xc0\xc3"  # xor eax,eax ; ret
    optional = struct.pack(
        "<HBBIIIIIQIIHHHHHHIIIIHHQQQQII",
        0x20B, 14, 0,                 # magic PE32+, linker version
        FILE_ALIGN, 0, 0,             # sizes of code / data
        SECT_ALIGN, SECT_ALIGN,       # entry point, base of code
        0x140000000,                  # image base
        SECT_ALIGN, FILE_ALIGN,
        6, 0, 0, 0, 6, 0,             # OS / image / subsystem versions
        0,                            # Win32 version
        2 * SECT_ALIGN, headers_size,  # size of image, size of headers
        0,                            # checksum
        3, 0x8160,                    # console subsystem, DLL characteristics
        0x100000, 0x1000, 0x100000, 0x1000,
        0, 16,                        # loader flags, number of data directories
    ) + bytes(16 * 8)
    section = struct.pack("<8sIIIIIIHHI", b".text", len(code), SECT_ALIGN,
                          FILE_ALIGN, FILE_ALIGN, 0, 0, 0, 0, 0x60000020)
    head = bytes(dos) + b"PE\0\0" + coff + optional + section
    head += bytes(headers_size - len(head))
    body = code + bytes(FILE_ALIGN - len(code))
    return head + body


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(build())
