#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds into build/. Extra arguments go to cmake's configure.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests also drive the real program under Xvfb, and set the clock to
# just before midnight with faketime. Qt's own Chinese (menus, dialogs,
# buttons) comes from qttranslations5-l10n. Records go to PostgreSQL or
# SQLite through Qt SQL's drivers; the tests start a PostgreSQL server of
# their own (postgresql).
packages=(cmake g++ make qtbase5-dev libqt5serialport5-dev xvfb xauth xdotool imagemagick python3-xlib
          fonts-wqy-microhei faketime qttranslations5-l10n libqt5sql5-psql libqt5sql5-sqlite postgresql
          ${WIFITOOL_EXTRA_PACKAGES:-})
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build_dir=${WIFITOOL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
