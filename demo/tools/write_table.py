#!/usr/bin/env python3
"""Writes the demo's item table in the quillet table format, as the table tool exports it.

    write_table.py <items.json> <out.bytes>

items.json: {"buildId": "...", "items": [{"id": 1, "name": "...", "price": 10}, ...]}

Layout, little-endian: the header (string "QL", int32 format version 4, string build id, string
of the 32 hex digits of the MD5 of every byte after it), then one field record per item: tag 1
and a nested record (int32 byte length) holding tag 1 int32 id, tag 2 string name, tag 3 int32
price. A string is an int32 byte count followed by its UTF-8 bytes.
"""
import hashlib
import json
import os
import struct
import sys

FORMAT_VERSION = 4
ITEM_TAG, ID_TAG, NAME_TAG, PRICE_TAG = 1, 1, 2, 3


def int32(value):
    return struct.pack("<i", value)


def string(text):
    data = text.encode("utf-8")
    return int32(len(data)) + data


def item_record(item):
    fields = (int32(ID_TAG) + int32(item["id"]) + int32(NAME_TAG) + string(item["name"]) +
              int32(PRICE_TAG) + int32(item["price"]))
    return int32(ITEM_TAG) + int32(len(fields)) + fields


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        table = json.load(f)
    body = b"".join(item_record(item) for item in table["items"])
    header = string("QL") + int32(FORMAT_VERSION) + string(table["buildId"])
    data = header + string(hashlib.md5(body).hexdigest()) + body
    temp = argv[2] + ".new"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
