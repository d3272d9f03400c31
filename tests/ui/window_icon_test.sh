#!/usr/bin/env bash
# The program's window carries the project's icon, in every size the program is built with, in
# _NET_WM_ICON: X11 shows no other. Runs under an X server (xvfb-run) with the program's path as argument.
set -euo pipefail
program=${1:?program}
QT_QPA_PLATFORM=xcb "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

wid=
for _ in $(seq 200); do
  wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [[ -n "$wid" ]] && break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended before it showed a window"; exit 1; }
  sleep 0.1
done
[[ -n "$wid" ]] || { echo "no window within 20 s"; exit 1; }

# The icon is set right after the first frame, which does not need it: wait for it a little.
icons=
for _ in $(seq 100); do
  icons=$(xprop -id "$wid" _NET_WM_ICON)
  grep -qF 'Icon (' <<<"$icons" && break
  sleep 0.05
done
for size in 16 24 32 48 64 128; do
  if ! grep -qF "Icon ($size x $size)" <<<"$icons"; then
    echo "no ${size}x${size} icon on the window; it has:"
    grep -F 'Icon (' <<<"$icons" || echo "${icons:0:200}"
    exit 1
  fi
done
echo "window $wid carries icons of 16 to 128 px"
