#!/usr/bin/env python3
"""Runs the layering checker over a small tree with one break of each rule, and over the same
tree mended, and checks what it reports.

Usage: check_layering_test.py CHECKER WORK_FOLDER
"""
import os
import shutil
import subprocess
import sys

checker, work = sys.argv[1], sys.argv[2]

GOOD = {
    "engine/core/Files.h": '#include <string>\n',
    "engine/core/ZipInternal.h": '#include <zip.h>\n',  # internal headers may
    "engine/crypto/Digest.cpp": '#include <openssl/evp.h>\n#include "engine/core/Files.h"\n',
    "Package/PackageLoader.cpp": '#include "Crypto/RC4.h"\n#include "engine/crypto/Digest.h"\n',
    "Locale/Localization.h": '#include <nlohmann/json_fwd.hpp>\n#include "Package/PackageLoader.h"\n',
    "tools/pack/PackWriter.cpp": '#include <zip.h>\n#include "launcher/HotUpdateMain.h"\n',
    "tests/Package/Test.cpp": '#include <openssl/evp.h>\n#include "devtools/Anything.h"\n',
}
BAD = {
    "engine/core/Uses.cpp": '#include "engine/http/HttpRequest.h"\n',
    "engine/http/Up.cpp": '#include "Log/Log.h"\n',
    "Package/Cycle.cpp": '#include "Locale/Localization.h"\n',
    "Utility/Zlib.cpp": '#include <zlib.h>\n',
    "engine/catalog/Public.h": '#include <openssl/evp.h>\n',
    "tools/server/Certificate.h": '  #  include <openssl/x509.h>\n',
    "tabledata/Reader.cpp": '#include "Log/Format.h"\n',
}


def write(files):
    shutil.rmtree(work, ignore_errors=True)
    for path, text in files.items():
        full = os.path.join(work, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text)


def run():
    done = subprocess.run([sys.executable, checker, work], capture_output=True, text=True)
    return done.returncode, done.stdout


failures = []
write(GOOD)
code, out = run()
if code != 0:
    failures.append("a tree that follows the rules failed:\n" + out)

write({**GOOD, **BAD})
code, out = run()
if code != 1:
    failures.append(f"a tree that breaks the rules exited {code}")
for path in BAD:
    if path + ":1:" not in out:
        failures.append(f"{path} is not reported")
reported = [line for line in out.splitlines() if ":1: " in line]
if len(reported) != len(BAD):
    failures.append(f"expected {len(BAD)} violations, got:\n" + out)
if "7 layering violation(s)" not in out:
    failures.append("no summary line:\n" + out)

shutil.rmtree(work, ignore_errors=True)
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
