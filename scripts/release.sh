#!/usr/bin/env bash
# Builds what users get, from the commit checked out (HEAD), into dist/:
#   chibisaver_<version>_<arch>.deb     the Debian package
#   chibisaver-setup-<version>.exe      the Windows installer
#   chibisaver-web-<version>.zip        the browser's page, to put on any static file server
#   chibisaver-<version>.tar.gz         the source, as git archive gives it
#   SHA256SUMS                          their sums (sha256sum -c SHA256SUMS checks them)
# Every piece is built afresh in build-release/ from that one source tarball; dist/ is replaced
# only once all of them are there, so it holds either the last whole release or this one.
# Uncommitted changes are not in a release: the script says so when the tree has any.
# CHIBI_JOBS sets how many compilers run at once (all cores by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${CHIBI_JOBS:-$(nproc)}

fail() { echo "release.sh: $*" >&2; exit 1; }
[ $# -eq 0 ] || fail "takes no arguments (it releases HEAD; CHIBI_JOBS sets the parallelism)"
git rev-parse --verify -q HEAD >/dev/null || fail "needs a git checkout with a commit to release"

version=$(sed -n 's/^project(chibisaver VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
changelog=$(sed -n '1s/^chibisaver (\([^)]*\)).*/\1/p' debian/changelog)
[ "$changelog" = "$version" ] ||
  fail "debian/changelog's latest entry is '$changelog', not the project's $version (CONTRIBUTING.md, Making a release)"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the tree has uncommitted changes; the release is made of $(git rev-parse --short HEAD) without them" >&2
fi

# The package's build, the cross toolchain with NSIS, emscripten.
scripts/install-deps.sh --test --windows

work="$top/build-release"
rm -rf "$work"
mkdir -p "$work/stage"
src="$work/chibisaver-$version"
arch=$(dpkg --print-architecture)
deb="chibisaver_${version}_${arch}.deb"
setup="chibisaver-setup-$version.exe"
zip="chibisaver-web-$version.zip"
tarball="chibisaver-$version.tar.gz"

# step LOG NAME COMMAND...: runs one piece with its output in LOG.log, shown when it fails.
step() {
  local log="$work/$1.log" name=$2
  shift 2
  echo "release: $name..."
  if ! "$@" >"$log" 2>&1; then
    tail -40 "$log" >&2
    fail "$name failed (the whole log: $log); dist/ is left as it was"
  fi
}

source_tarball() {
  git archive --format=tar.gz --prefix="chibisaver-$version/" -o "$work/stage/$tarball" HEAD &&
    tar -C "$work" -xzf "$work/stage/$tarball"
}
step source "the source tarball" source_tarball

# dpkg-buildpackage writes beside the source directory: into $work.
debian_package() {
  (cd "$src" && dpkg-buildpackage -b -uc -us -J"$jobs") && mv "$work/$deb" "$work/stage/$deb"
}
step deb "the Debian package" debian_package

# The Linux build draws and packs her sheets and tune, which the Windows installer and the page take.
native_build() {
  cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_TESTS=OFF &&
    cmake --build "$src/build" -j "$jobs"
}
step linux "the Linux build" native_build

windows_installer() {
  cmake -S "$src" -B "$src/build-win" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_TESTS=OFF -DCHIBI_HOST_DATA_DIR="$src/build/share/chibisaver" &&
    cmake --build "$src/build-win" -j "$jobs" || return 1
  # The build leaves the installer out, with a note, when makensis or the assets are missing.
  [ -f "$src/build-win/chibisaver-setup.exe" ] || { echo "the build made no build-win/chibisaver-setup.exe"; return 1; }
  cp "$src/build-win/chibisaver-setup.exe" "$work/stage/$setup"
}
step windows "the Windows installer" windows_installer

web_page() {
  CHIBI_JOBS=$jobs "$src/scripts/build-web.sh" || return 1
  [ -f "$src/build-web/web/index.html" ] || { echo "the build made no build-web/web/index.html"; return 1; }
  rm -rf "$work/chibisaver-web-$version"
  cp -r "$src/build-web/web" "$work/chibisaver-web-$version" &&
    (cd "$work" && cmake -E tar cf "stage/$zip" --format=zip "chibisaver-web-$version")
}
step web "the browser's page" web_page

(cd "$work/stage" && sha256sum "$deb" "$setup" "$zip" "$tarball" >SHA256SUMS)
rm -rf "$top/dist"
mv "$work/stage" "$top/dist"
echo
echo "chibisaver $version, in dist/:"
(cd "$top/dist" && ls -l "$deb" "$setup" "$zip" "$tarball" SHA256SUMS | awk '{ printf "  %-36s %10d bytes\n", $NF, $5 }')
