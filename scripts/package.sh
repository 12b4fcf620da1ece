#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools (dpkg-buildpackage, debhelper's cmake build) and
# checks it with lintian:
#
#   scripts/package.sh [OUTDIR]
#
# The package (and its debugging symbols, daylume-dbgsym) and its .changes and .buildinfo land in
# OUTDIR (dist/ of this checkout by default).
# The build dependencies are those debian/control names; what is missing is installed first (as
# root, or through sudo). The sources are copied to a folder of their own to be built, so that the
# checkout keeps no build output and a build folder of the checkout's own never gets in.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
outdir="$(realpath -m "${1:-$repo/dist}")"

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Run this as root, or install sudo, to install the build dependencies." >&2
        exit 1
    fi
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# The tools that read debian/control, then what it names.
tools=(dpkg-dev debhelper lintian)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || ! dpkg-checkbuilddeps debian/control >/dev/null 2>&1; then
    echo "Installing the build dependencies"
    "${sudo[@]}" apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
        "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
    "${sudo[@]}" apt-get build-dep -y -qq --no-install-recommends "$repo"
fi

version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/daylume-$version"
mkdir -p "$tree"
tar -c --exclude=./.git --exclude='./build*' --exclude=./dist --exclude='./obj-*' . | tar -x -C "$tree"

echo "Building daylume $version"
(cd "$tree" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 || {
    grep -E "error|Error" "$work/build.log" | tail -n 20 >&2
    echo "dpkg-buildpackage failed" >&2
    exit 1
}
mkdir -p "$outdir"
changes="$(ls "$work"/daylume_"$version"_*.changes)"
# The package, its debugging symbols, and the .changes and .buildinfo that name them.
for file in "$work"/daylume*_"$version"_*; do
    cp "$file" "$outdir/"
done
echo "Built: $(ls "$outdir"/daylume_"$version"_*.deb)"

# Errors and warnings fail the build; the informational tags are listed.
echo "lintian:"
lintian --info --display-info --fail-on error,warning "$outdir/$(basename "$changes")"
