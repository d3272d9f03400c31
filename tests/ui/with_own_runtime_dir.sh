#!/bin/sh
# Runs a command with a runtime directory of its own. The accessibility bus keeps its socket there, or in
# the one ~/.cache/at-spi when none is set: two AT-SPI tests at once would share that socket, and the
# first bus to end would take the other test's bus with it.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
XDG_RUNTIME_DIR=$dir "$@"
