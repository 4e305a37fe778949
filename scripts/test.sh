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
# The XML reader and the object parser once more under AddressSanitizer and UBSan, in the release
# configuration the product is built in (Q_ASSERT compiled out, so no assertion stands in for a
# check), in a build folder of their own with only their targets: their tests, and the seed corpora
# of the reader's fuzz harnesses run by a driver of their own (tst_seeds_*; no clang needed).
SAN_DIR=${SAN_DIR:-build-asan}
SAN_TESTS=(tst_zavxmlreader tst_zavxmlreadable tst_zavxml tst_objectparser tst_zavtelegramparts
           tst_zavgenerictablemodel)
cmake -S . -B "$SAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_BUILD_TESTS=ON -DZAV_SANITIZE=ON
cmake --build "$SAN_DIR" --target "${SAN_TESTS[@]}" fuzz_xmlreader fuzz_objectparser
SAN_PATTERN=$(IFS='|'; echo "${SAN_TESTS[*]}")
ctest --test-dir "$SAN_DIR" --output-on-failure -j "$(nproc)" -R "^(${SAN_PATTERN}|tst_seeds_fuzz_xmlreader|tst_seeds_fuzz_objectparser)\$"
bash scripts/leftovers.sh check "$BUILD_DIR" "$BUILD_DIR/leftovers-before.txt"
# The Debian package of the installation: built and its file list checked, not installed.
bash scripts/check-package.sh "$BUILD_DIR"
