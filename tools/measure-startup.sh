#!/usr/bin/env bash
# Start-up time to a mapped window, and resident memory after start, of the built program under Xvfb,
# polled from outside and then read from the X server beside a minimal Qt Widgets window.
# Usage: tools/measure-startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
program="$build/ui/ua-inflect"
display=${UAINFLECT_DISPLAY:-:87}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.05; done

total=0
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" &
  pid=$!
  shown=""
  for _ in $(seq 2000); do   # at most about 10 s
    if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q 'ウクライナ語変化表'; then shown=yes; break; fi
    sleep 0.005
  done
  end=$(date +%s%N)
  [[ -n "$shown" ]] || { kill "$pid"; echo "the window did not show"; exit 1; }
  ms=$(( (end - start) / 1000000 ))
  total=$(( total + ms ))
  if [[ "$run" -eq "$runs" ]]; then
    sleep 1
    echo "resident memory 1 s after start: $(awk '/VmRSS/ {print $2, $3}' "/proc/$pid/status")"
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "run $run: window shown after $ms ms"
done
echo "mean start-up to a shown window: $(( total / runs )) ms over $runs runs"

# Beside a minimal Qt Widgets window (bench/minimal_window), runs interleaved so that both see the same
# load: the ratio of the two means is the figure.
time_to_window() {
  local start end pid
  start=$(date +%s%N)
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$1" &
  pid=$!
  for _ in $(seq 2000); do
    DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q 'ウクライナ語変化表' && break
    sleep 0.005
  done
  end=$(date +%s%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $(( (end - start) / 1000000 ))
}
minimal="$build/bench/minimal_window"
if [[ -x "$minimal" ]]; then
  ours=0 theirs=0
  for _ in $(seq "$runs"); do
    ours=$(( ours + $(time_to_window "$program") ))
    theirs=$(( theirs + $(time_to_window "$minimal") ))
  done
  echo "interleaved: the program $(( ours / runs )) ms, a minimal Qt Widgets window $(( theirs / runs )) ms," \
    "ratio $(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }') ($runs runs each)"
fi

# The same two programs timed by the X server's own MapNotify (bench/window_map_timer): no polling process
# competes with them or rounds the time up to its next look.
timer="$build/bench/window_map_timer"
if [[ -x "$timer" && -x "$minimal" ]]; then
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$timer" "$runs" "$program" "$minimal" 2>/dev/null
fi

# Resident memory 4 s after start beside a window of the same texts and fonts and nothing else
# (bench/same_texts_window), and both programs' start-up to a mapped window by the X server's clock.
same="$build/bench/same_texts_window"
if [[ -x "$same" ]]; then
  resident_after_4s() {
    local pid rss
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$1" &
    pid=$!
    sleep 4
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$rss"
  }
  ours=0 theirs=0 memory_runs=$(( runs < 5 ? runs : 5 ))
  for _ in $(seq "$memory_runs"); do
    ours=$(( ours + $(resident_after_4s "$program") ))
    theirs=$(( theirs + $(resident_after_4s "$same") ))
  done
  echo "resident memory 4 s after start: the program $(( ours / memory_runs / 1024 )) MB," \
    "the same-texts window $(( theirs / memory_runs / 1024 )) MB," \
    "ratio $(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }') ($memory_runs runs each)"
  if [[ -x "$timer" ]]; then
    echo "beside the same-texts window:"
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$timer" "$runs" "$program" "$same" 2>/dev/null
  fi
fi
