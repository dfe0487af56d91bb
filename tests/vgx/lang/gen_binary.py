#!/usr/bin/python3
"""Writes the binary-encoding cases of the language suite into a directory:

    gen_binary.py <dir>

Each case is binary_<name>.ps (PostScript text with binary tokens and binary
object sequences in it) beside binary_<name>.out, what it must print.
"""

import os
import struct
import sys


def seq(objs, extra=b"", token=128, extended=False, count=None):
    """A binary object sequence of 8-byte objects (as bytes) and trailing
    string bytes; token 128/130 big-endian, 129/131 little-endian."""
    le = token in (129, 131)
    count = len(objs) if count is None else count
    body = b"".join(objs) + extra
    if extended:
        head = bytes([token, 0]) + struct.pack("<HI" if le else ">HI", count, 8 + len(body))
    else:
        head = bytes([token, count]) + struct.pack("<H" if le else ">H", 4 + len(body))
    return head + body


def obj(kind, length, value, le=False, execute=False):
    fmt = "<BBHi" if le else ">BBHi"
    if isinstance(value, float):
        value = struct.unpack("<i" if le else ">i", struct.pack("<f" if le else ">f", value))[0]
    return struct.pack(fmt, kind | (0x80 if execute else 0), 0, length, value)


ADD, MUL, EQUALS, PRINT, DUP = 1, 108, 256, 118, 56  # system-name indices
SYS = 0xFFFF  # the length of a system name object (0: a user name)

CASES = {}

CASES["ints"] = (
    b"\x84\x00\x00\x01\x00 = \x85\x00\x01\x00\x00 = \x86\xff\xfe = \x87\xfe\xff = "
    b"\x88\x80 = \x88\x7f =\n",
    "256\n256\n-2\n-2\n-128\n127\n")

CASES["reals"] = (
    b"\x8a" + struct.pack(">f", 1.5) + b" = \x8b" + struct.pack("<f", -0.25) + b" = "
    b"\x8c" + struct.pack("<f", 3.0) + b" = "
    b"\x89\x08\x00\x00\x01\x80 = \x89\x20\x00\x07 = \x89\x21\x00\x07 = \x89\xa1\x07\x00 = "
    b"\x89\x30" + struct.pack(">f", 2.5) + b" =\n",
    "1.5\n-0.25\n3.0\n1.5\n7\n3.5\n3.5\n2.5\n")

CASES["strings"] = (
    b"\x8e\x05hello = \x8f\x00\x03abc = \x90\x02\x00xy = \x8e\x00 length = "
    b"\x8e\x03(\\) ==\n",
    "hello\nabc\nxy\n0\n(\\(\\\\\\))\n")

CASES["names"] = (
    b"\x91\x01 == { \x92\x01 } == 2 3 \x92\x01 = \x8d\x01 = \x8d\x00 =\n",
    "/add\n{add}\n5\ntrue\nfalse\n")

CASES["arrays"] = (
    b"\x95\x20\x00\x03\x00\x01\x00\x02\x00\x03 == "
    b"\x95\xa1\x02\x00\x03\x00\x05\x00 == "
    b"\x95\x30\x00\x01" + struct.pack(">f", 0.5) + b" ==\n",
    "[1 2 3]\n[1.5 2.5]\n[0.5]\n")

nested = seq([obj(9, 2, 16), obj(3 | 0x80, SYS, 257),
              obj(1, 0, 7), obj(5, 2, 32)], b"hi", count=2)
ext = seq([obj(1, 0, 4, le=True), obj(1, 0, 5, le=True),
           obj(3, SYS, MUL, le=True, execute=True), obj(3, SYS, EQUALS, le=True, execute=True)],
          token=129, extended=True)
named = seq([obj(5, 3, 16), obj(3, 5, 19, execute=True)], b"ab\\print")
CASES["sequences"] = (
    seq([obj(1, 0, 2), obj(1, 0, 3), obj(3, SYS, ADD, execute=True),
         obj(3, SYS, EQUALS, execute=True)]) +
    b"\n" + seq([obj(2, 0, 1.25, le=True), obj(2, 8, 384, le=True),
                 obj(3, SYS, ADD, le=True, execute=True),
                 obj(3, SYS, EQUALS, le=True, execute=True)], token=129) +
    b"\n" + nested + b"\n" + ext + b"\n" + named +
    b"\n" + seq([obj(10, 0, 0), obj(4, 0, 1), obj(0, 0, 0),
                 obj(3 | 0x80, SYS, 257)]) + b"\n" +
    b"[ " + seq([obj(1, 0, 9)]) + b" ] ==\n" +
    b"{ " + seq([obj(1, 0, 8)]) + b" } ==\n",
    "5\n2.75\n[7 (hi)]\n20\nab\\null\n[9]\n{{8}}\n")

CASES["malformed"] = (
    b"/t { cvx stopped { $error /errorname get == } { (no error) = } ifelse clear } def\n"
    b"<81 01 0200> t\n<81 02 0c00 01000000 05000000> t\n<81 01 0c00 05000400 ff000000> t\n"
    b"<81 01 0c00 09000100 00000000> t\n<81 01 0c00 03000000 f0000000> t\n"
    b"<96> t\n<8e05 6869> t\n<81 01 0c00 03ff ff ff ff ff ff ff> t\n",
    "/syntaxerror\n/syntaxerror\n/syntaxerror\n/syntaxerror\n/undefined\n"
    "/syntaxerror\n/syntaxerror\n/undefined\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (ps, expected) in CASES.items():
        with open(os.path.join(out, f"binary_{name}.ps"), "wb") as f:
            f.write(ps)
        with open(os.path.join(out, f"binary_{name}.out"), "w") as f:
            f.write(expected)


if __name__ == "__main__":
    main()
