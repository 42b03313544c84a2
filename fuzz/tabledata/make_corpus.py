#!/usr/bin/env python3
"""Writes the seed corpus of the table reader's fuzz target (first byte: set-up bits)."""
import hashlib
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def s(text):
    data = text.encode() if isinstance(text, str) else text
    return struct.pack("<i", len(data)) + data


def field(tag, payload):
    return struct.pack("<i", tag) + payload


def record(body):
    return struct.pack("<i", len(body)) + body


def table(body, build="build-1"):
    return s("QL") + struct.pack("<i", 4) + s(build) + s(hashlib.md5(body).hexdigest()) + body


row = (field(1, struct.pack("<i", -7)) + field(2, struct.pack("<I", 7)) + field(3, struct.pack("<q", -1 << 40))
       + field(4, struct.pack("<Q", 1 << 63)) + field(5, struct.pack("<f", 1.5)) + field(6, b"\x01")
       + field(7, struct.pack("<i", 9)) + field(8, s("a\\nb \xc3\xa9")) + field(9, s(b"\x00\xff")))
nested = row + field(10, record(row + field(10, record(field(8, s("leaf"))))))

seeds = {
    "body-row": b"\x00" + nested,
    "body-newline-bound-past-end": b"\x66" + nested,
    "body-piecewise": b"\x10" + nested,
    "header-ok-piecewise": b"\x19" + table(nested),
    "header-ok": b"\x09" + table(nested),
    "header-other-build": b"\x09" + table(nested, "build-2"),
    "header-bad-digest": b"\x01" + table(nested)[:-1] + b"\x00",
    "body-invalid-utf8": b"\x00" + field(8, s(b"\xe0\x80\xed\xa0\x80\xf4\x90\x80\x80\xc3")),
    "body-negative-count": b"\x00" + field(9, struct.pack("<i", -5)),
    "body-oversized-record": b"\x00" + field(10, struct.pack("<i", 1000)) + field(1, struct.pack("<i", 1)),
}
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
