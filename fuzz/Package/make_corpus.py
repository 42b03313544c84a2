#!/usr/bin/env python3
"""Writes the seed corpora of the package fuzz targets with the content build tool.

  make_corpus.py <path to wrenfel-pack>

Package seeds: the first byte is the package digit (which key the target deciphers with), the
rest a package file as wrenfel-pack writes it; each again with bit 0x10 and the plain archive; and
two plain archives laid out by hand (zip64 records, names out of order). Manifest seeds: the
manifests it writes, and a few hand-written edge cases.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

SALT_PREFIX, APP_VERSION = "FuzzSeed1", "1.0.0"  # as in FuzzPackage.cpp
here = os.path.dirname(os.path.abspath(__file__))
salt = hashlib.md5((SALT_PREFIX + APP_VERSION).encode()).hexdigest()


def rc4(key, data):
    s, j = list(range(256)), 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def split_hash(text):
    h = hashlib.sha1((text + salt).encode()).hexdigest()
    return h[0] + "/" + h[1:3] + "/" + h[3:]


digit_of = {hashlib.sha1((d + salt).encode()).hexdigest(): d for d in "0123456789abcdef"}

inputs = {
    "one": {"Locales/en.json": b'{"Hello":"Hi"}'},
    "mixed": {"a.txt": b"", "b/c.txt": b"line\r\nline\n" * 3, "d.bin": bytes(range(256)) * 2,
              "e.txt": b"\xef\xbb\xbfbom"},
    "many": {"f%d" % k: b"x" * k for k in range(24)},
}

for kind in ("package", "manifest"):
    shutil.rmtree(os.path.join(here, "corpus", kind), ignore_errors=True)
    os.makedirs(os.path.join(here, "corpus", kind))

with tempfile.TemporaryDirectory() as work:
    for label, files in inputs.items():
        src, out = os.path.join(work, label, "in"), os.path.join(work, label, "out")
        for path, data in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            open(full, "wb").write(data)
        subprocess.run([sys.argv[1], "--input", src, "--output", out, "--app-version", APP_VERSION,
                        "--version", APP_VERSION + ".1", "--salt-prefix", SALT_PREFIX], check=True,
                       stdout=subprocess.DEVNULL)
        for name in sorted(os.listdir(os.path.join(out, "Packages"))):
            data = open(os.path.join(out, "Packages", name), "rb").read()
            digit = digit_of[name]
            seed = os.path.join(here, "corpus", "package", "%s-%s" % (label, digit))
            open(seed, "wb").write(bytes([int(digit, 16)]) + data)
            plain = rc4(split_hash(name).encode(), data)
            assert plain.startswith(b"PK\x03\x04")
            open(seed + "-plain", "wb").write(bytes([0x10 | int(digit, 16)]) + plain)
        shutil.copy(os.path.join(out, "Packages.manifest"), os.path.join(here, "corpus", "manifest", label))



def hand_archive(members, zip64):
    """A zip archive laid out by hand: stored or deflated members, with zip64 records and extra
    fields when asked, names in the order given."""
    import struct
    import zlib
    mark = 0xFFFFFFFF
    out, central = bytearray(), bytearray()
    for name, data, deflate in members:
        body = data
        if deflate:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            body = c.compress(data) + c.flush()
        crc, offset, method = zlib.crc32(data), len(out), 8 if deflate else 0
        extra = struct.pack("<HHQQ", 1, 16, len(data), len(body)) if zip64 else b""
        out += struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, 0, method, 0, 0x21, crc,
                           mark if zip64 else len(body), mark if zip64 else len(data), len(name), len(extra))
        out += name.encode() + extra + body
        extra = struct.pack("<HHQQQ", 1, 24, len(data), len(body), offset) if zip64 else b""
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 0x0314, 45, 0, method, 0, 0x21, crc,
                               mark if zip64 else len(body), mark if zip64 else len(data), len(name),
                               len(extra), 0, 0, 0, 0o100644 << 16, mark if zip64 else offset)
        central += name.encode() + extra
    start, count = len(out), len(members)
    out += central
    if zip64:
        end64 = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, count, count, len(central), start)
        out += struct.pack("<IIQI", 0x07064b50, 0, end64, 1)
        out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, mark, mark, 0)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(central), start, 0)
    return bytes(out)


hand = [("b1/" + "2" * 37, b"text " * 40, True), ("a0/" + "1" * 37, b"stored", False),
        ("00/" + "0" * 37, b"", True)]
for label, zip64 in (("hand-zip64", True), ("hand-unsorted", False)):
    open(os.path.join(here, "corpus", "package", label + "-0-plain"), "wb").write(
        bytes([0x10]) + hand_archive(hand, zip64))

extra = {
    "empty-hash": b'{"AppVersion":"1.2","Version":"1.2.1","PackageHash":{}}',
    "duplicate": b'{"PackageHash":{"a":"1","b":"2","a":"3"}}',
    "nulls": b'{"AppVersion":null,"Version":null,"PackageHash":null,"Other":[1,{"x":2}]}',
    "unicode": '{"Version":"\u00e9\\u00e9\\ud83d\\ude00"}'.encode(),
}
for label, data in extra.items():
    open(os.path.join(here, "corpus", "manifest", label), "wb").write(data)
