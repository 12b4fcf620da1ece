#!/usr/bin/env bash
# Installs a built Daylume package as a user would, tries it, and purges it again:
#
#   scripts/check-package.sh dist/daylume_<version>_amd64.deb
#
# Meant for a freshly installed Debian 12 (a container or a throw-away root; it needs root and the
# package archive): apt installs the package with what it depends on; then "daylume --version",
# "man daylume" and a run of a few seconds on a private X server (on the simulated panel, ended with
# SIGTERM) must work; "apt-get purge daylume" must leave none of the package's files behind. Each
# step says what it does; the first that fails ends the script with its reason.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PACKAGE.deb" >&2; exit 2; }
deb="$(realpath "$1")"
[ "$(id -u)" -eq 0 ] || { echo "$0: run it as root (it installs and removes packages)" >&2; exit 2; }
export DEBIAN_FRONTEND=noninteractive
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
step() { echo "== $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "apt-get install $(basename "$deb")"
apt-get update -qq
apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 || { tail -n 20 "$work/install.log" >&2; fail "the package did not install"; }
dpkg-query -W -f='${Status} ${Version}\n' daylume
# The location script's bytecode is made on installing.
ls /usr/share/daylume/__pycache__/geoapi.cpython-311.pyc || fail "the location script was not compiled"

step "daylume --version"
version="$(QT_QPA_PLATFORM=offscreen daylume --version 2>/dev/null)" || fail "daylume --version"
echo "$version"

step "man daylume"
# A minimal system has no man; a user who reads manual pages has it.
apt-get install -y -qq --no-install-recommends man-db >/dev/null 2>&1 || fail "man-db did not install"
MANWIDTH=80 man -P cat daylume >"$work/page.txt" 2>"$work/man.err" || { cat "$work/man.err" >&2; fail "man daylume"; }
head -n 5 "$work/page.txt"

step "a run of 8 seconds on a private X server, ended with SIGTERM"
apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null 2>&1 || fail "xvfb did not install"
home="$work/home"
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
status=0
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 DAYLUME_GEOIP_URL= \
    xvfb-run -a timeout --preserve-status -s TERM 8 daylume >"$work/run.log" 2>&1 || status=$?
tail -n 8 "$work/run.log"
[ "$status" -eq 0 ] || fail "the run ended with exit code $status"
[ -s "$work/runtime/daylume-panel" ] || fail "the simulated panel's state was not written"

step "apt-get purge daylume"
dpkg -L daylume | while read -r path; do [ -f "$path" ] && echo "$path"; done >"$work/files"
# What the package made on installing (the location script's bytecode) goes with it as well.
apt-get purge -y -qq daylume >/dev/null 2>&1 || fail "the package did not purge"
left="$(while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/files"; true)"
[ -z "$left" ] || fail "left behind: $left"
[ ! -e /usr/share/daylume ] || fail "left behind: $(find /usr/share/daylume)"
echo "nothing of the package is left"
echo "all steps passed"
