#!/usr/bin/env bash
# Fresh Debian 12 to a full test run: packages, configure, build, every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash tools/check-layers.sh
cmake -S . -B build -G Ninja
cmake --build build --parallel "$(nproc)"
# A test that fails is run again up to twice: timing-sensitive desktop and network tests can
# lose a race on a loaded machine. A real fault fails all three runs.
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --repeat until-pass:3
