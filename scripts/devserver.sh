#!/usr/bin/env bash
# Fresh Debian 12 to a running development catalogue server on 127.0.0.1:8787
# (the program's built-in catalogue address). Options go to the server; see --help.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build --parallel "$(nproc)" --target quodlin-devserver
exec build/tools/devserver/quodlin-devserver "$@"
