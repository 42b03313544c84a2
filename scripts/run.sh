#!/usr/bin/env bash
# The main job: installs what is missing, builds, and starts the game headless. The game runs on
# the Java layer, so this build carries the Android implementation of the SDK bridge.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
WRENFEL_BUILD_TYPE=Release bash scripts/build.sh build-run -DWRENFEL_BUILD_TESTS=OFF -DWRENFEL_BUILD_BENCH=OFF \
  -DWRENFEL_SDK_PLATFORM=android
exec bash "$root/demo/run-demo.sh" "$root/build-run" "$@"
