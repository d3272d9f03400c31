#!/usr/bin/env bash
# Checks the .deb that `make package` made in the given build directory as a distribution would:
# lintian (pedantic, infos shown, any error or warning fails), desktop-file-validate on the desktop entry
# and appstreamcli on the metainfo, both as installed in the package.
#   tools/check-package.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
debs=("$build"/ua-inflect_*.deb)
[[ -e "${debs[0]}" ]] || { echo "no ua-inflect_*.deb in $build"; exit 1; }
[[ ${#debs[@]} -eq 1 ]] || { echo "more than one ua-inflect_*.deb in $build: ${debs[*]}"; exit 1; }
deb=${debs[0]}

echo "== lintian $deb"
lintian --pedantic -I --fail-on error,warning "$deb"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
echo "== desktop-file-validate"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
# No network here: the screenshot's URL is not fetched.
echo "== appstreamcli validate"
appstreamcli validate --pedantic --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
echo "package checks passed"
