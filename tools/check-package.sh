#!/usr/bin/env bash
# Checks the .deb that `make package` made in the given build directory as a distribution would:
# lintian (pedantic, infos shown, any error or warning fails), the hardening of its ELF files, and
# desktop-file-validate and appstreamcli on the desktop entry and metainfo as installed by the package.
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
# lintian reports a missing bind-now or fortification only as an info; the hardening is checked here.
echo "== hardening of the ELF files"
elf_files=0
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" == 7f454c46 ]] || continue
  elf_files=$((elf_files + 1))
  dynamic=$(readelf -dW "$file")
  grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || { echo "no -z now: $file"; exit 1; }
  grep -q GNU_RELRO <<<"$(readelf -lW "$file")" || { echo "no -z relro: $file"; exit 1; }
  grep -qE 'Type:[[:space:]]+DYN' <<<"$(readelf -hW "$file")" || { echo "not position-independent: $file"; exit 1; }
  grep -q __stack_chk_fail <<<"$(nm -D --undefined-only "$file")" || { echo "no stack protector: $file"; exit 1; }
  if grep -qE '\.debug_|\.symtab|\.comment' <<<"$(readelf -SW "$file")"; then echo "not stripped: $file"; exit 1; fi
done < <(find "$tree" -type f -print0)
[[ $elf_files -gt 0 ]] || { echo "no ELF file in $deb"; exit 1; }
echo "$elf_files ELF files: relro, now, PIE, stack protector, stripped"

echo "== desktop-file-validate"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
# No network here: the screenshot's URL is not fetched.
echo "== appstreamcli validate"
appstreamcli validate --pedantic --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
echo "package checks passed"
