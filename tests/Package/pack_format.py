#!/usr/bin/env python3
"""The package format, checked with an independent reader and writer (standard library only).

  pack_format.py check --tool <wrenfel-pack> --work <folder>
      packs a small content folder with the tool (twice: same input, same bytes) and reads the
      result back with zipfile, hashlib and the RC4 below.
  pack_format.py write --out <folder> --app-version <v> --version <v> --salt-prefix <9 chars>
      writes the same layout with zipfile, for the loader to read (PackageFormatTest).
"""
import argparse
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

APP_VERSION = "2.3.4"
VERSION = "2.3.4.7"
SALT_PREFIX = "Pk9Format"


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray(len(data))
    i = j = 0
    for k, byte in enumerate(data):
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out[k] = byte ^ s[(s[i] + s[j]) & 0xFF]
    return bytes(out)


def salt_of(prefix, app_version):
    return hashlib.md5((prefix + app_version).encode("utf-8")).hexdigest()


def hash_path(path, salt, split):
    digest = hashlib.sha1((path.replace("\\", "/") + salt).encode("utf-8")).hexdigest()
    return digest[0] + "/" + digest[1:3] + "/" + digest[3:] if split else digest


def sample_files():
    """Logical path -> bytes: subfolders, a byte-order mark, CRLF, an empty file, binary data,
    a non-ASCII name, and enough files that several share a package."""
    files = {
        "Locales/en.json": b'{"Greeting":"Hello {0}","ExtractPackage":"Unpacking"}',
        "Locales/zh-hans.json": '{"Greeting":"你好 {0}"}'.encode("utf-8"),
        "Texts/bom.txt": b"\xef\xbb\xbfline one\r\nline two\n",
        "Texts/empty.txt": b"",
        "Tables/Item.bytes": bytes((k * 7919) & 0xFF for k in range(200_000)),
        "Données/été.txt": "accentué".encode("utf-8"),
    }
    for k in range(40):
        files["Many/file%02d.txt" % k] = ("content of file %d\n" % k).encode() * (k + 1)
    return files


def read_layout(root, salt):
    """Reads a layout with the standard library alone: logical entries per package."""
    manifest_bytes = open(os.path.join(root, "Packages.manifest"), "rb").read()
    manifest = json.loads(manifest_bytes.decode("utf-8"))
    digest_text = open(os.path.join(root, "Packages.manifest.hash"), "rb").read()
    assert re.fullmatch(rb"[0-9a-f]{32}", digest_text), digest_text
    assert digest_text.decode() == hashlib.md5(manifest_bytes).hexdigest(), "manifest digest"
    assert list(manifest.keys()) == ["AppVersion", "Version", "PackageHash"], manifest.keys()

    names = {hash_path(d, salt, False): d for d in "0123456789abcdef"}
    listed = manifest["PackageHash"]
    on_disk = sorted(os.listdir(os.path.join(root, "Packages")))
    assert on_disk == sorted(listed), (on_disk, sorted(listed))
    entries = {}
    for name, md5 in listed.items():
        assert name in names, "package name %s is no digit's hash" % name
        stored = open(os.path.join(root, "Packages", name), "rb").read()
        assert hashlib.md5(stored).hexdigest() == md5, "digest of package " + name
        key = hash_path(name, salt, True).encode("ascii")
        assert len(key) == 42
        archive = zipfile.ZipFile(io.BytesIO(rc4(key, stored)))
        assert archive.testzip() is None, "CRC of package " + name
        listing = archive.namelist()
        assert listing == sorted(listing), "entries sorted"
        for info in archive.infolist():
            assert info.date_time == (1980, 1, 1, 0, 0, 0), info.date_time
            assert info.extra == b"" and info.external_attr >> 16 == 0o100644, info
            entries[(names[name], info.filename)] = archive.read(info)
    return manifest, entries


def check(args):
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    source = os.path.join(work, "input")
    files = sample_files()
    for path, data in files.items():
        full = os.path.join(source, *path.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def pack(out, *extra):
        return subprocess.run([args.tool, "--input", source, "--output", out, "--app-version", APP_VERSION,
                               "--version", VERSION, "--salt-prefix", SALT_PREFIX, *extra],
                              capture_output=True, text=True)

    first, second = os.path.join(work, "first"), os.path.join(work, "second")
    # A package of an earlier build left in the output must be gone afterwards.
    os.makedirs(os.path.join(second, "Packages"))
    stale = os.path.join(second, "Packages", "0" * 40)
    open(stale, "wb").write(b"old")
    for out in (first, second):
        result = pack(out)
        assert result.returncode == 0, result.stderr
    assert not os.path.exists(stale), "stale package removed"

    salt = salt_of(SALT_PREFIX, APP_VERSION)
    manifest, entries = read_layout(first, salt)
    assert manifest["AppVersion"] == APP_VERSION and manifest["Version"] == VERSION
    expected = {}
    for path, data in files.items():
        h = hash_path(path, salt, True)
        expected[(h[0], h[2:])] = data
    assert entries == expected, "every file, and nothing else, in the package of its digit"
    assert len(manifest["PackageHash"]) > 1

    for rel in ["Packages.manifest", "Packages.manifest.hash"] + ["Packages/" + n for n in manifest["PackageHash"]]:
        a = open(os.path.join(first, rel), "rb").read()
        b = open(os.path.join(second, rel), "rb").read()
        assert a == b, "same input, same bytes: " + rel

    for bad, message in [(["--version", "1"], "package version"),
                         (["--salt-prefix", "short"], "salt prefix")]:
        result = pack(os.path.join(work, "bad"), *bad)
        assert result.returncode == 1 and message in result.stderr, (bad, result.returncode, result.stderr)
        assert "short" not in result.stderr, "the salt prefix is never printed"
    result = subprocess.run([args.tool, "--input", os.path.join(work, "missing"), "--output", os.path.join(work, "x"),
                             "--app-version", "1.0", "--version", "1.0"], capture_output=True, text=True)
    assert result.returncode == 1 and "does not exist" in result.stderr, result.stderr
    print("pack format: %d files in %d packages read back" % (len(files), len(manifest["PackageHash"])))


def write(args):
    salt = salt_of(args.salt_prefix, args.app_version)
    packages = {}
    for path, data in sample_files().items():
        h = hash_path(path, salt, True)
        packages.setdefault(h[0], []).append((h[2:], data))
    os.makedirs(os.path.join(args.out, "Packages"), exist_ok=True)
    listed = {}
    for digit, items in sorted(packages.items()):
        name = hash_path(digit, salt, False)
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            for entry, data in items:
                archive.writestr(entry, data)
        stored = rc4(hash_path(name, salt, True).encode("ascii"), buffer.getvalue())
        open(os.path.join(args.out, "Packages", name), "wb").write(stored)
        listed[name] = hashlib.md5(stored).hexdigest()
    text = json.dumps({"PackageHash": listed, "Version": args.version, "AppVersion": args.app_version})
    open(os.path.join(args.out, "Packages.manifest"), "wb").write(text.encode("utf-8"))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    c = sub.add_parser("check")
    c.add_argument("--tool", required=True)
    c.add_argument("--work", required=True)
    w = sub.add_parser("write")
    w.add_argument("--out", required=True)
    w.add_argument("--app-version", required=True)
    w.add_argument("--version", required=True)
    w.add_argument("--salt-prefix", required=True)
    args = parser.parse_args()
    check(args) if args.mode == "check" else write(args)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("pack format: FAILED:", e, file=sys.stderr)
        sys.exit(1)
