#!/usr/bin/env bash
# The layer check on small trees of its own: what it must refuse and what it lets through.
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# expect <pass|fail> <message or ""> <file>:<include>...
expect() {
  local want="$1" message="$2"; shift 2
  local tree="$work/tree$((++n))"
  mkdir -p "$tree/tools" "$tree/tests" "$tree/bench" "$tree/src/Platform" "$tree/src/Debug" "$tree/src/Desktop"
  cp "$check" "$tree/tools/check-layers.sh"
  : >"$tree/src/Platform/Paths.h"; : >"$tree/src/Debug/Metrics.h"; : >"$tree/src/Desktop/Workspace.h"
  for pair in "$@"; do
    mkdir -p "$tree/$(dirname "${pair%%:*}")"
    echo "#include \"${pair#*:}\"" >>"$tree/${pair%%:*}"
  done
  local out status=0
  out="$(bash "$tree/tools/check-layers.sh" 2>&1)" || status=$?
  if [[ $want == pass && $status -ne 0 ]] || [[ $want == fail && ( $status -eq 0 || $out != *"$message"* ) ]]; then
    echo "expected $want${message:+ ($message)} for $*, got status $status: $out" >&2
    failed=1
  fi
}
n=0

expect pass "" src/HotKey/HotKey.cpp:Desktop/Workspace.h src/Desktop/Workspace.cpp:Platform/Paths.h \
  tests/Desktop/WorkspaceTest.cpp:Desktop/Workspace.h
expect fail "src/Data/DeviceID.cpp:1: Data includes src/Desktop/Workspace.h, of the higher layer Desktop" \
  src/Data/DeviceID.cpp:Desktop/Workspace.h
expect fail "src/Desktop/Workspace.cpp:1: Desktop includes src/Debug/Metrics.h, of the layer Debug, which it does not use" \
  src/Desktop/Workspace.cpp:Debug/Metrics.h
expect fail "Platform includes src/Desktop/Workspace.h, of the higher layer Desktop" \
  src/Platform/Paths.cpp:../Desktop/Workspace.h
# The UI's rooms: Kit at the bottom, the picker's views at the top, the importer beside the windows.
expect pass "" src/UI/Picker/PickerView.cpp:UI/Kit/Theme.h src/UI/Kit/Theme.h:Platform/Paths.h
expect fail "src/UI/Kit/Theme.cpp:1: UI/Kit includes src/UI/Picker/PickerView.h, of the higher layer UI/Picker" \
  src/UI/Picker/PickerView.h:Platform/Paths.h src/UI/Kit/Theme.cpp:UI/Picker/PickerView.h
expect fail "UI/Tour includes src/UI/Picker/PickerView.h, of the higher layer UI/Picker" \
  src/UI/Picker/PickerView.h:Platform/Paths.h src/UI/Tour/TourLayer.cpp:../Picker/PickerView.h
expect fail "UI/Mine includes src/UI/Windows/AccessibilityGuide.h, of the layer UI/Windows, which it does not use" \
  src/UI/Windows/AccessibilityGuide.h:Platform/Paths.h src/UI/Mine/EmojiField.cpp:UI/Windows/AccessibilityGuide.h
exit "$failed"
