#!/usr/bin/env bash
# Fresh Debian 12 to a running Gorvane: installs what is missing, builds in
# Release, starts the development catalogue server in the background (unless
# MEME_SERVER names another server), runs Gorvane against it and stops the
# server when Gorvane quits. Arguments go to Gorvane (--show, --query WORD).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release --parallel "$(nproc)" --target quodlin quodlin-devserver

server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
}
trap stop_server EXIT INT TERM

if [ -z "${MEME_SERVER:-}" ]; then
    port="${QUODLIN_DEVSERVER_PORT:-8787}"
    out=$(mktemp -d)
    build-release/tools/devserver/quodlin-devserver --port "$port" >"$out/server.log" 2>&1 &
    server=$!
    # The first run generates the sample catalogue before it serves.
    until grep -q '^serving ' "$out/server.log" 2>/dev/null; do
        if ! kill -0 "$server" 2>/dev/null; then
            cat "$out/server.log" >&2
            echo "The development server did not start (is port $port taken? QUODLIN_DEVSERVER_PORT=0 takes any free one)." >&2
            exit 1
        fi
        sleep 0.2
    done
    cat "$out/server.log"
    MEME_SERVER=$(sed -n 's|^serving \(http://[^ ]*\) .*|\1|p' "$out/server.log" | head -n1)
    export MEME_SERVER
    rm -rf "$out"
fi

echo "Gorvane runs against $MEME_SERVER. Press Ctrl+M in any application to open the panel."
build-release/quodlin "$@"
