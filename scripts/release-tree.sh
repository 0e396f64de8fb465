# What the install and release scripts share; sourced, not run.

# The build folder to take the release from: the one given (built already),
# else a Release build in build-release, made now.
release_build() {
  if [ -n "${1:-}" ]; then
    [ -f "$1/cmake_install.cmake" ] || { echo "$1 is not a build folder with install rules" >&2; return 1; }
    (cd "$1" && pwd)
    return
  fi
  bash "$here/scripts/setup.sh" >&2
  cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
  cmake --build "$here/build-release" --parallel "$(nproc)" --target quodlin >&2
  echo "$here/build-release"
}

# Installs one whole release from the build folder into an empty folder.
stage_release() {
  cmake --install "$1" --prefix "$2" --strip >/dev/null
  [ -x "$2/bin/quodlin" ] || { echo "The build installs no program" >&2; return 1; }
}

# A value of the release's share/quodlin/release (version, UpdateFeedURL,
# UpdatePublicKey).
release_value() {
  sed -n "s/^$2=//p" "$1/share/quodlin/release"
}

# The release's version, checked: it names a folder of the install.
release_version() {
  local version
  version=$(release_value "$1" version)
  [[ "$version" =~ ^(0|[1-9][0-9]{0,8})(\.(0|[1-9][0-9]{0,8})){0,3}$ ]] \
    || { echo "Not a version: $version" >&2; return 1; }
  echo "$version"
}
