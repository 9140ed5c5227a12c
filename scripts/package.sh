#!/usr/bin/env bash
# Builds the Debian package (build-package/wificonfig_*.deb), then, with
# --check, has lintian look it over (any E: or W: fails), installs it, runs the
# installed program against the installed simulated module (a CSV record, then
# an SQLite one) and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
WIFITOOL_BUILD_DIR=build-package WIFITOOL_EXTRA_PACKAGES="dpkg-dev file appstream" \
    scripts/setup.sh -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release
appstreamcli validate --no-net packaging/io.github.wifitool.wificonfig.metainfo.xml
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls "$PWD"/build-package/wificonfig_*.deb)
echo "built $package"
dpkg-deb --field "$package" Depends
[ "${1:-}" = "--check" ] || exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if ! command -v lintian >/dev/null; then
    echo "Installing: lintian"
    install_lintian() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends lintian >/dev/null; }
    install_lintian || { $sudo apt-get update -qq && install_lintian; }
fi
# Tags go to stdout (I: ones shown too, they do not fail); stderr is shown only
# when lintian itself fails, as it complains there about being run as root.
lintian_status=0
lintian_report=$(lintian --display-info --fail-on error,warning "$package" 2>"$PWD/build-package/lintian.err") ||
    lintian_status=$?
[ -z "$lintian_report" ] || echo "$lintian_report"
if grep -q '^[EW]: ' <<<"$lintian_report" || [ "$lintian_status" -ne 0 ]; then
    cat build-package/lintian.err >&2
    echo "lintian found errors or warnings in $package (exit status $lintian_status)" >&2
    exit 1
fi
echo "lintian: no errors or warnings"

work=$(mktemp -d)
trap '[ -n "${sim:-}" ] && kill "$sim" 2>/dev/null; $sudo apt-get remove -y -qq wificonfig >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$package" >/dev/null
/usr/bin/wificonfig --version
# The installed bash completion offers the profiles.
bash -c 'source /usr/share/bash-completion/completions/wificonfig
         COMP_WORDS=(wificonfig --profile default) COMP_CWORD=2; _wificonfig
         [ "${COMPREPLY[*]}" = "defaultAP defaultSTA" ]'
/usr/bin/wifimodulesim --port-file "$work/port" >"$work/sim.log" &
sim=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
(cd "$work" && /usr/bin/wificonfig --port "$(cat port)" --profile defaultSTA \
    --settings /usr/share/doc/wificonfig/settings.ini --record record.csv --poll 50 >run.log)
cat "$work/record.csv"
# The installed program's SQL driver (a dependency no binary links): the
# configured module checked again, its row in an SQLite file.
(cd "$work" && /usr/bin/wificonfig --port "$(cat port)" --profile defaultSTA --check-only \
    --settings /usr/share/doc/wificonfig/settings.ini --record sqlite:record.db --poll 50 >check.log)
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq wificonfig >/dev/null
! command -v wificonfig >/dev/null
echo "package installed, ran a module and was removed"
