#!/usr/bin/env python3
"""Runs the demo (demo/run-demo.sh) without a terminal and checks what it printed.

    check_demo_run.py <run-demo.sh> <build-dir> <run-dir>

The first run starts on an empty data folder: the fast analytics host is chosen, the catalog is
updated, the download is confirmed by --yes and shown, the metadata images and the game module
load, the module's scene extracts the shipped packages, updates them to the served version and
prints the updated greeting and table value. The second run finds everything in place: nothing is
asked, downloaded or extracted, and it prints the same texts. Both end with status 0.
"""
import os
import re
import subprocess
import sys


def fail(message, output):
    sys.stderr.write(output)
    sys.stderr.write("\nFAILED: " + message + "\n")
    sys.exit(1)


def in_order(text, patterns, what, output):
    """Each pattern (a regular expression) matches a line of text, in this order."""
    position = 0
    for pattern in patterns:
        found = re.compile(pattern, re.MULTILINE).search(text, position)
        if not found:
            fail(f"{what}: no line matching {pattern!r} after the lines before it", output)
        position = found.end()


def absent(text, patterns, what, output):
    for pattern in patterns:
        if re.search(pattern, text, re.MULTILINE):
            fail(f"{what}: a line matches {pattern!r}", output)


def main(argv):
    script, build, run = argv[1:4]
    env = dict(os.environ, DEMO_RUN_DIR=run)
    done = subprocess.run(["bash", script, build], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, env=env, text=True, timeout=540)
    output = done.stdout
    if done.returncode != 0:
        fail(f"run-demo.sh ended with status {done.returncode}", output)

    state = {}
    with open(os.path.join(run, "server", "server.env"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            state[key] = value.strip("'")
    fast = re.escape(state["DEMO_ANALYTICS_FAST"])

    first = output.split("== first run\n", 1)[1].split("== first run ended", 1)[0]
    second = output.split("== second run\n", 1)[1].split("== second run ended", 1)[0]
    summary = output.split("== second run ended", 1)[1]

    in_order(first, [
        r"^Analytics server https://" + fast + r" \(chosen from 3 hosts\)$",
        r"^Locale en \(system language English\)$",
        r" Update catalogs main$",
        r" Remote bundles to download: 1, bytes: [1-9]\d*$",
        r"^New game content is ready: \d+\.\d\d MB\. Download it now\? \[y/n\] yes \(--yes\)$",
        r"^\[[#-]{30}\] \d+%  Downloading \d+\.\d\dMB/\d+\.\d\dMB$",
        r" Download remote bundles succeeded$",
        r"^Metadata image Wrenfel\.Package\.meta: OK$",
        r"^Metadata image quillet\.meta: OK$",
        r"^Game module Wrenfel\.Demo 1\.0\.0 loaded$",
        r"^Start-up handed over to the scene DemoMain in frame \d+",
        r"^  Unpacking game data$",
        r"^  Downloading game data 1\.0\.0\.2$",
        r"^\[#{30}\] 100%$",
        r"^Welcome back to Wrenfel! The update brought game data 1\.0\.0\.2\.$",
        r"^Wooden Sword costs 95 gold \(4 items in the table\)$",
        r"^Catalog: content release 2 \(from the content server\)$",
    ], "first run", output)

    in_order(second, [
        r"^Analytics server https://" + fast + r" ",
        r" Remote bundles to download: 0, bytes: 0$",
        r"^Game module Wrenfel\.Demo 1\.0\.0 loaded$",
        r" AppVersion 1\.0\.0 match, skip extract package$",
        r"^Welcome back to Wrenfel! The update brought game data 1\.0\.0\.2\.$",
        r"^Wooden Sword costs 95 gold \(4 items in the table\)$",
    ], "second run", output)
    absent(second, [r"\[y/n\]", r" Update catalogs ", r"Unpacking game data", r"Download: .*/Packages/",
                    r"^\[Error\]"], "second run", output)

    # The events reached the fast host; the slow one was probed but never chosen.
    in_order(summary, [r"analytics slow: health check", r"analytics fast: took \d+ event\(s\): .*zq_launch_step"],
             "server", output)
    absent(summary, [r"analytics slow: took"], "server", output)
    print("demo ran twice: first run updated and downloaded, second run went straight through")


if __name__ == "__main__":
    main(sys.argv)
