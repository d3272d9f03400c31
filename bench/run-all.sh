#!/usr/bin/env bash
# Every benchmark of the project, each figure beside its goal: what `make bench` runs. The figures are
# wall-clock and CPU times, which the load of the machine moves, so the load average is printed with
# them; they are no test and never fail the run for being slow. It fails only when a benchmark cannot
# run. Takes about a quarter of an hour, most of it the reading rhythm's pauses.
# Usage: bench/run-all.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
tools="$here/../tools"
for program in shaping_bench lookup_bench suggestion_bench round_trip_bench reading_rhythm_bench one_lookup \
  minimal_window window_map_timer; do
  [[ -x "$build/bench/$program" ]] || { echo "$build/bench/$program is missing: make build first" >&2; exit 1; }
done
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")

section() { printf '\n== %s\n   goal: %s   (load average %s)\n' "$1" "$2" "$(cut -d' ' -f1-3 /proc/loadavg)"; }

section "Return to the first row on screen in a reader's rhythm, in round trips (RTT 300 ms)" \
  "at most 1.2 RTT for each case, 1.5 for a Return right after the previous table; 1 POST on a kept connection"
"${xvfb[@]}" "$build/bench/reading_rhythm_bench"

section "Return to the first row, cold, prepared and expired lookups (RTT 300 ms)" \
  "prepared: at most 1.2 RTT (the cold and expired lookups take their four round trips)"
"$build/bench/round_trip_bench" 150 5

section "One lookup as a process beside curl's same two exchanges, loopback" \
  "median ratio at most 1.2"
"$tools/measure-lookup.sh" "$build" 60

section "Whole lookups and the program's own steps over loopback HTTPS" \
  "figures only: the program's own work a small share of a lookup"
"$build/bench/lookup_bench" --benchmark_min_time=1

section "Start-up to a mapped window beside a minimal Qt Widgets window" \
  "at most 1.3 times the minimal window (the X server's MapNotify)"
"$tools/measure-startup.sh" "$build" 30

section "Shaping and glossing beside a plain Python version of the same rules" \
  "at least 30 times faster than Python per table"
python3 "$here/gloss_baseline.py" "$build/bench/shaping_bench"

section "Dictionary forms" "figures only: loading off the UI thread, a question well under a millisecond"
"$build/bench/suggestion_bench" --benchmark_min_time=0.5

section "A long reading session: resident memory from an early lookup to the last" \
  "growth at most 8 MiB; no descriptor, thread or parser process left behind"
QT_QPA_PLATFORM=offscreen "$build/tests/system/system_window_soak_test" --gtest_brief=1 | grep -v '^\[' || true
QT_QPA_PLATFORM=offscreen "$build/tests/system/system_soak_test" --gtest_brief=1 | grep -v '^\[' || true
