#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test (headless), then builds the
# Debian package and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DZAV_BUILD_TESTS=ON
# Everything configure found comes from the packages install-deps.sh installs (or what they need):
# a development machine with more installed cannot hide a missing one.
bash scripts/check-deps.sh "$BUILD_DIR"
cmake --build "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
# What the run leaves in the temporary folder, the home folders or the build's bin/ fails it.
# The temporary folder stays the system's: the local sockets in the tests' temporary folders
# need its short path.
bash scripts/leftovers.sh snapshot "$BUILD_DIR" "$BUILD_DIR/leftovers-before.txt"
# The long soak rounds (label "soak") are left out; run them with ctest -L soak.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -LE soak
bash scripts/leftovers.sh check "$BUILD_DIR" "$BUILD_DIR/leftovers-before.txt"
# The Debian package of the installation: built and its file list checked, not installed.
bash scripts/check-package.sh "$BUILD_DIR"
