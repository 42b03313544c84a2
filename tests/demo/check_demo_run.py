#!/usr/bin/env python3
"""Runs the demo (demo/run-demo.sh) without a terminal and checks what it printed.

    check_demo_run.py <run-demo.sh> <build-dir> <run-dir>

The first run starts on an empty data folder: the Java layer starts in the player, the fast
analytics host is chosen, the catalog is updated, the download is confirmed by --yes and shown,
the metadata images and the game module load, the module's scene signs in (the game centre, then
the account service) and hears a rewarded video from load to reward, extracts the shipped
packages, updates them to the served version and prints the updated greeting and table value.
The second run finds everything in place: nothing is asked, downloaded or extracted; it signs in
as the same account service user, shows the video again and prints the same texts. Both end with
status 0, and the game key never shows in what the run or its servers printed.
"""
import json
import os
import re
import subprocess
import sys


# The module scene's SDK step, the same in both runs: the Java layer's game centre and the account
# service sign the player in, and the bridge's receiver hears a rewarded video from load to reward.
ACCOUNT_USER = r"^SDK: signed in to the account service as user (\S+)$"
SDK_LINES = [
    r"^SDK: the game centre is ready$",
    r"^SDK: signed in to the game centre as Demo Player \(demo-player-1\)$",
    ACCOUNT_USER,
    r"^Ad: rewarded video loaded( \(.+\))?$",
    r"^Ad: rewarded video ready$",
    r"^Ad: rewarded video shown$",
    r"^Ad: reward received: 1$",
    r"^Ad: rewarded video closed$",
]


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

    with open(os.path.join(run, "account", "game.json"), encoding="utf-8") as f:
        game_key = json.load(f)["gameKey"]

    first = output.split("== first run\n", 1)[1].split("== first run ended", 1)[0]
    second = output.split("== second run\n", 1)[1].split("== second run ended", 1)[0]
    summary = output.split("== second run ended", 1)[1]

    in_order(first, [
        r"^wrenfel-player: the Java layer started with .*standin\.properties, activity org\.wrenfel\.demo$",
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
    ] + SDK_LINES + [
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
    ] + SDK_LINES + [
        r" AppVersion 1\.0\.0 match, skip extract package$",
        r"^Welcome back to Wrenfel! The update brought game data 1\.0\.0\.2\.$",
        r"^Wooden Sword costs 95 gold \(4 items in the table\)$",
    ], "second run", output)
    absent(second, [r"\[y/n\]", r" Update catalogs ", r"Unpacking game data", r"Download: .*/Packages/",
                    r"^\[Error\]"], "second run", output)

    # The account service knew the player again in the second run.
    users = [re.search(ACCOUNT_USER, text, re.MULTILINE).group(1) for text in (first, second)]
    if users[0] != users[1]:
        fail(f"the account service user changed between the runs: {users}", output)
    logs = [output]
    for log in (os.path.join(run, "server.log"), os.path.join(run, "account", "server.log")):
        with open(log, encoding="utf-8", errors="replace") as f:
            logs.append(f.read())
    if any(game_key in text for text in logs):
        fail("the game key was printed", output)

    # The events reached the fast host; the slow one was probed but never chosen.
    in_order(summary, [r"analytics slow: health check", r"analytics fast: took \d+ event\(s\): .*zq_launch_step"],
             "server", output)
    absent(summary, [r"analytics slow: took"], "server", output)
    print("demo ran twice: first run updated and downloaded, second run went straight through")


if __name__ == "__main__":
    main(sys.argv)
