#!/usr/bin/env python3
"""Checks the #include lines of the tree against the layering of docs/layering.md.

Usage: check-layering.py [SOURCE_ROOT]

Prints every include that breaks a rule, one per line, and exits 1 when there is any; prints a
one-line summary and exits 0 when there is none. The rules live in the tables below, which mirror
the tables of docs/layering.md: change both together.
"""
import os
import re
import sys

# The engine's folders, from the bottom up: each may use the folders before it.
ENGINE_ORDER = [
    "engine/core",
    "engine/crypto",
    "engine/http",
    "engine/catalog",
    "engine/ui",
    "engine/modules",
    "engine/analytics",
    "engine/java",
    "engine/gui",
]

# The system's folders and the system folders each may use (every system folder may use the
# whole engine, and the engine uses none of them).
SYSTEM_USES = {
    "Log": [],
    "Utility": ["Log"],
    "FixMath": ["Log", "Utility"],
    "Crypto": ["Log", "Utility", "FixMath"],
    "Package": ["Log", "Utility", "FixMath", "Crypto"],
    "Locale": ["Log", "Utility", "FixMath", "Crypto", "Package"],
    "launcher": ["Log", "Utility", "FixMath", "Crypto", "Package", "Locale"],
    "tabledata": [],
    "accountservice": ["Log", "Utility"],
    "sdkbridge": ["Log", "Utility", "accountservice"],
    "sdkfacade": ["Log", "Utility", "sdkbridge", "accountservice"],
    "devtools": ["Log", "Utility", "FixMath", "Crypto", "Package", "Locale", "launcher", "tabledata",
                 "sdkbridge", "accountservice", "sdkfacade"],
}

# Folders that may use every folder above.
USE_EVERYTHING = ["tools", "demo"]

# Folders that are not checked: tests, benchmarks and fuzz targets may include anything.
UNCHECKED = ["tests", "bench", "fuzz"]

# Libraries wrapped by the engine: system folders include none of their headers, and no public
# header of any folder does.
WRAPPED = {
    "OpenSSL": re.compile(r"^openssl/"),
    "libzip": re.compile(r"^(zip|zipconf)\.h$"),
    "zlib": re.compile(r"^(zlib|zconf)\.h$"),
    "libdeflate": re.compile(r"^libdeflate\.h$"),
}

# An internal header (not part of any folder's public interface) ends in this.
INTERNAL_SUFFIX = "Internal.h"

SKIPPED_DIRS = {".git", "__pycache__"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(relative_path):
    """The folder of the layering that a path below the root belongs to, or None."""
    parts = relative_path.replace(os.sep, "/").split("/")
    if parts[0] == "engine" and len(parts) > 2:
        return "engine/" + parts[1]
    if parts[0] in SYSTEM_USES or parts[0] in USE_EVERYTHING or parts[0] in UNCHECKED:
        return parts[0]
    return None


def allowed_folders(folder):
    if folder in ENGINE_ORDER:
        return set(ENGINE_ORDER[: ENGINE_ORDER.index(folder) + 1])
    if folder in SYSTEM_USES:
        return {folder, *SYSTEM_USES[folder], *ENGINE_ORDER}
    return None  # everything


def wrapped_library(header):
    for name, pattern in WRAPPED.items():
        if pattern.search(header):
            return name
    return None


def is_public_header(path):
    return path.endswith(".h") and not path.endswith(INTERNAL_SUFFIX)


def check_file(root, relative, folder, problems):
    allowed = allowed_folders(folder)
    is_system = folder in SYSTEM_USES
    public = is_public_header(relative)
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            where = f"{relative}:{number}"
            library = wrapped_library(header) if kind == "<" else None
            if library and is_system:
                problems.append(f"{where}: system folder {folder} includes the {library} header <{header}>"
                                " directly; use the engine's helper")
            elif library and public:
                problems.append(f"{where}: public header includes the {library} header <{header}>;"
                                " keep it in the .cpp or an *Internal.h header")
            if kind == '"' and allowed is not None:
                used = folder_of(header)
                if used is None:
                    continue  # a header beside the file, or a generated one of no folder
                if used not in allowed:
                    problems.append(f"{where}: {folder} may not use {used} (\"{header}\")")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    checked = 0
    for directory, subdirs, files in os.walk(root):
        relative_dir = os.path.relpath(directory, root)
        subdirs[:] = sorted(d for d in subdirs
                            if d not in SKIPPED_DIRS and not (relative_dir == "." and d.startswith("build")))
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".hpp", ".cc", ".in")):
                continue
            relative = os.path.normpath(os.path.join(relative_dir, name))
            folder = folder_of(relative)
            if folder is None or folder in UNCHECKED:
                continue
            checked += 1
            check_file(root, relative, folder, problems)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layering violation(s) in {checked} files; see docs/layering.md")
        return 1
    print(f"layering: {checked} files follow docs/layering.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
