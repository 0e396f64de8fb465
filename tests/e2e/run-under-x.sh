#!/bin/sh
# Runs a command on a private X server: a fresh Xvfb on a free display,
# openbox, and a private session bus, with XDG_RUNTIME_DIR a private folder.
# Usage: run-under-x.sh [--no-xtest] -- command [args...]
set -eu
extension=""
if [ "${1:-}" = "--no-xtest" ]; then
    extension="-extension XTEST"
    shift
fi
[ "${1:-}" = "--" ] && shift

work=$(mktemp -d "${TMPDIR:-/tmp}/quodlin-e2e-XXXXXX")
chmod 700 "$work"
mkdir -m 700 "$work/runtime"
xvfb=""
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# -displayfd picks a free display number and writes it once listening.
# shellcheck disable=SC2086
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp $extension 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
export E2E_WORK="$work"

# openbox names itself on the root window before it has finished starting, and
# a window mapped in between may never be managed: wait for its startup command.
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm=$!
tries=0
while [ ! -e "$work/wm-ready" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "openbox did not start:" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
    sleep 0.05
done

set +e
dbus-run-session -- "$@"
status=$?
set -e
exit $status
