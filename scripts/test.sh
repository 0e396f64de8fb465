#!/usr/bin/env bash
# Fresh Debian 12 to a full test run: packages, the layer check, then every test three
# ways: the normal build; the whole suite and the fuzz targets (clang's libFuzzer) under
# AddressSanitizer and UndefinedBehaviorSanitizer; the Platform's threaded tests under
# ThreadSanitizer. Each build has its own folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A build that dies of a full disk says only "No space left": the room there was is logged first.
df -h . | tail -n 1
bash tools/check-layers.sh
jobs="$(nproc)"
root="$PWD"
# Line tables only: stack traces keep their files and lines, and the three builds fit
# in about 1.3 GB instead of 4.5 (a CI machine's disk can be nearly full).
lines=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
failed=0
summary=()

# A run's log can be long and its tail is what gets read: each failing step is
# named again in one line at the end.
suite() {
  local build="$1"; shift
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  if ! ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"; then
    failed=1
    summary+=("$build failed: $(cut -d: -f2 "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | tr '\n' ' ' || true)")
  fi
}

cmake -S . -B build -G Ninja "${lines[@]}"
cmake --build build --parallel "$jobs"
# No test is run again: one that fails only sometimes has a race to fix.
suite build

# Sanitizer reports go to files, so a report from any process fails the run, also one whose
# exit status no test reads (the program or a helper under an end-to-end test).
reports() {
  if compgen -G "$1/*" >/dev/null; then
    cat "$1"/* >&2
    echo "sanitizer reports in $1" >&2
    failed=1
    summary+=("sanitizer reports: $(cd "$1" && ls | tr '\n' ' ')")
  fi
}

logs="$root/build-asan/reports"
rm -rf "$logs" && mkdir -p "$logs"
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUODLIN_SANITIZE=address,undefined -DQUODLIN_FUZZ=ON "${lines[@]}"
cmake --build build-asan --parallel "$jobs"
# clang 14's runtime can mistake a dynamic TLS block for an old glibc's and crash
# the leak checker's tracer at exit: intercept_tls_get_addr=0 keeps it off.
ASAN_OPTIONS="intercept_tls_get_addr=0:detect_stack_use_after_return=1:halt_on_error=1:abort_on_error=1:detect_leaks=1:log_exe_name=1:log_path=$logs/asan" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_exe_name=1:log_path=$logs/ubsan" \
  suite build-asan
reports "$logs"

logs="$root/build-tsan/reports"
rm -rf "$logs" && mkdir -p "$logs"
cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUODLIN_SANITIZE=thread "${lines[@]}"
cmake --build build-tsan --parallel "$jobs" --target tests_platform
# Not the two tests that hand work to the GUI thread through Qt's event queue:
# Debian's Qt is built without ThreadSanitizer and its queue locks with its own
# futex mutex, so the hand-over is invisible and reported as a race now and then.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp:log_path=$logs/tsan" \
  suite build-tsan \
    -R '^(Http|ThreadPool|SerialQueue|Dispatch)\.' \
    -E '^Dispatch\.(MainRunsOnTheGuiThread|AfterFromAWorkerRunsOnTheContextThread)$'
reports "$logs"

if ((${#summary[@]})); then printf '%s\n' "${summary[@]}" >&2; fi
exit "$failed"
