#!/usr/bin/env bash
# Makes a release for the update feed: the archive of one whole release and the
# feed that offers it, signed with tools/sign-feed.
#
#   scripts/release.sh KEY.pem OUT_DIR [BUILD_DIR]
#
# The build must name the feed's address and KEY's public key in
# resources/Info.json ("UpdateFeedURL", "UpdatePublicKey"; tools/sign-feed
# public-key KEY.pem prints it); without BUILD_DIR a Release build is made in
# build-release. OUT_DIR gets quodlin-<version>.tar.gz and the feed, named as
# the feed's address ends: publish both in the folder of that address.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/release-tree.sh"

[ $# -ge 2 ] && [ $# -le 3 ] || { sed -n '5p' "$0" | sed 's/^# *//' >&2; exit 2; }
key=$1 out=$2
[ -f "$key" ] || { echo "No key at $key" >&2; exit 1; }
build=$(release_build "${3:-}")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

stage_release "$build" "$stage/tree"
version=$(release_version "$stage/tree")
feed_url=$(release_value "$stage/tree" UpdateFeedURL)
public_key=$(release_value "$stage/tree" UpdatePublicKey)
# A release that trusts no key, or another one, could never be updated again.
[ -n "$feed_url" ] || { echo "The build names no update feed (UpdateFeedURL in resources/Info.json)" >&2; exit 1; }
[ "$public_key" = "$(bash "$here/tools/sign-feed" public-key "$key")" ] \
  || { echo "The build trusts another key than $key (UpdatePublicKey in resources/Info.json)" >&2; exit 1; }
feed_name=${feed_url%%[?#]*}
feed_name=${feed_name##*/}
[ -n "$feed_name" ] || { echo "The feed's address names no file: $feed_url" >&2; exit 1; }

# Its menu entry names where this stage put the program; an install writes its own.
rm -r "$stage/tree/share/applications"
mkdir -p "$out"
archive="quodlin-$version.tar.gz"
tar -C "$stage/tree" --sort=name --owner=0 --group=0 --numeric-owner -czf "$out/$archive" .
# The archive's address is relative to the feed's.
bash "$here/tools/sign-feed" sign "$key" "$out/$archive" "$version" "$archive" > "$out/$feed_name.new"
mv "$out/$feed_name.new" "$out/$feed_name"
echo "Gorvane $version: publish $out/$archive and $out/$feed_name at ${feed_url%/*}/"
