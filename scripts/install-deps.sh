#!/usr/bin/env bash
# Installs every Debian package Daylume needs to build, run and test.
# Safe to run again: packages that are already installed are left alone.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config clang-format
    # the fuzz targets: clang and its libFuzzer runtime
    clang libclang-rt-14-dev
    # toolkit, tray, D-Bus and network proxy
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev
    # embedded interpreter (headers at build time, library at run time), and the interpreter the
    # location script starts for its lookup, so that the network modules stay out of the program
    libpython3.11-dev libpython3.11 python3.11
    # gamma ramps and screen-saver state on X11
    libx11-dev libxrandr-dev libxss-dev
    # idle notification and gamma ramps from a Wayland compositor: the client library (with
    # wayland-scanner, which makes the protocols' code) and the protocols' descriptions
    libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols
    # external monitors over DDC/CI: libddcutil's header (the library itself, libddcutil4, comes
    # with it and is loaded at run time)
    libddcutil-dev
    # message catalogs
    gettext
    # tests
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth dbus x11-xserver-utils
    # the end-to-end runs in a Wayland session: two headless compositors, Qt's Wayland platform,
    # and screenshots of the compositor's output for a person to look at
    sway weston qt6-wayland grim
    # the end-to-end runs in GNOME's and KDE's own compositors, headless: GNOME's shell with the
    # AppIndicator extension, KWin, and kded with the tray watcher (plasma-workspace's module)
    gnome-shell gnome-shell-extension-appindicator kwin-wayland kded5 plasma-workspace
    # the leak check's hands on the window (benchmarks/process/leak.sh)
    xdotool
    # a clock that the end-to-end tests can set and move (midnight, waking from sleep)
    libfaketime
    # the desktop entries' and the metainfo file's checks
    desktop-file-utils appstream
    # the manual page: scdoc makes it, man and groff check how it formats
    scdoc man-db groff-base
    # the location script's tests: the interpreter and a reference for the sun times
    python3 python3-astral
    # offline time-zone coordinates for the location script
    tzdata
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "These packages are missing: ${missing[*]}" >&2
        echo "Install them as root (apt-get install ...), or install sudo, then run this again." >&2
        exit 1
    fi
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
