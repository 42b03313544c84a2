#!/usr/bin/env python3
"""Writes the seed corpus of the metadata image reader's fuzz target (format: docs/code-modules.md).
The target also tries each input with its digest appended, so the unsealed seeds reach the checks
behind the digest."""
import hashlib
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def image(name, entries, kind=2, version=1):
    body = b"WMIM" + struct.pack("<HBB", version, kind, 0)
    body += struct.pack("<H", len(name)) + name.encode()
    body += struct.pack("<I", len(entries))
    for entry in entries:
        body += struct.pack("<H", len(entry)) + entry.encode()
    return body + hashlib.sha256(body).digest()


seeds = {
    "superset": image("Wrenfel.Core", ["List<int>", "Dictionary<string,long>"]),
    "exact-empty": image("Game.Aot", [], kind=1),
    "version-2": image("Game.Aot", ["x"], version=2),
    "bad-digest": image("Game.Aot", ["x"])[:-1] + b"\x00",
    "unsealed-superset": image("Wrenfel.Core", ["List<int>", "Map<string,long>"])[:-32],
    "unsealed-exact": image("Game.Aot", ["a"], kind=1)[:-32],
}
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
