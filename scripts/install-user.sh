#!/usr/bin/env bash
# Installs Gorvane for this user in the layout it updates itself in:
#   ~/.local/opt/app.quodlin.Quodlin/versions/<version>/  one whole release
#   ~/.local/opt/app.quodlin.Quodlin/current              a link to the running one
# with a menu entry and icon in ~/.local/share that start current/bin/quodlin.
# Installing again replaces that version, or adds a newer one and switches to it.
#
#   scripts/install-user.sh [BUILD_DIR]
#
# BUILD_DIR: a built build folder; without it a Release build is made in
# build-release first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/release-tree.sh"

build=$(release_build "${1:-}")
root="$HOME/.local/opt/app.quodlin.Quodlin"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$root/versions"
# A name the program's updates clear when an install was cut off.
stage=$(mktemp -d "$root/.staging-XXXXXX")
trap 'rm -rf "$stage"' EXIT

stage_release "$build" "$stage/tree"
version=$(release_version "$stage/tree")
launcher="$root/current/bin/quodlin"
# The entry names the link, so that it starts whichever version is current.
cmake -DQUODLIN_DESKTOP_TEMPLATE="$stage/tree/share/applications/quodlin.desktop" \
  -DQUODLIN_DESKTOP_FILE="$stage/tree/share/applications/quodlin.desktop" \
  -DQUODLIN_DESKTOP_PROGRAM="$launcher" -P "$here/cmake/DesktopEntry.cmake" >/dev/null

if [ -e "$root/versions/$version" ]; then
  mv "$root/versions/$version" "$stage/replaced"
fi
mv "$stage/tree" "$root/versions/$version"
# One rename, so that a start at any moment finds a whole release.
rm -f "$root/.current-install"
ln -s "versions/$version" "$root/.current-install"
mv -T "$root/.current-install" "$root/current"

mkdir -p "$data/applications" "$data/icons/hicolor/128x128/apps"
cp "$root/versions/$version/share/applications/quodlin.desktop" "$data/applications/quodlin.desktop"
cp "$root/versions/$version/share/icons/hicolor/128x128/apps/quodlin.png" "$data/icons/hicolor/128x128/apps/quodlin.png"
if [ -z "$(release_value "$root/versions/$version" UpdateFeedURL)" ]; then
  echo "This build names no update feed: it will not update itself."
fi
echo "Installed Gorvane $version in $root."
echo "Start it from the menu (Gorvane), or with: $launcher"
