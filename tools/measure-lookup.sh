#!/usr/bin/env bash
# One lookup's two exchanges made by the curl command-line tool against the loopback fake, to set
# beside bench/lookup_bench (the program's own lookups against the same fake).
# Usage: tools/measure-lookup.sh [BUILD_DIR] [RUNS] [PAGE_PADDING_BYTES]
set -euo pipefail
build=${1:-build}
runs=${2:-50}
padding=${3:-0}
coproc server { "$build/tests/support/fake_dictionary_server" "$padding"; }
read -r port ca body <&"${server[0]}"
url="https://127.0.0.1:$port/dictua/"
jar=$(mktemp)
trap 'rm -f "$jar"; kill "$server_PID" 2>/dev/null || true' EXIT

lookup() {
  # One process, one connection: the GET for the search page and its cookie, then the POST, both
  # asking for gzip as the program does. Each transfer prints its own time, without process start.
  curl -sS --http1.1 --compressed --cacert "$ca" -c "$jar" -o /dev/null -w '%{time_total}\n' "$url" \
    --next --http1.1 --compressed --cacert "$ca" -b "$jar" -o /dev/null -w '%{time_total}\n' \
    --data-raw "$body" "$url"
}
lookup >/dev/null  # warm the page cache and the TLS libraries
start=$(date +%s%N)
exchanges=$(for _ in $(seq "$runs"); do lookup; done | awk '{ s += $1 } END { printf "%.0f", s * 1e6 }')
end=$(date +%s%N)
echo "curl, GET + POST: $(( exchanges / runs )) µs per lookup in the two transfers," \
  "$(( (end - start) / runs / 1000 )) µs with the process around them ($runs runs)"

# The program's own lookup as a process (bench/one_lookup) beside curl's two exchanges as a process, runs
# interleaved (ours, then curl's) so that both see the same load. Each figure is a median: of the wall
# times, and of the ratios pair by pair, which a drift of the machine's speed moves least. The load
# average before and after says how quiet the machine was.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
if [[ -x "$build/bench/one_lookup" ]]; then
  word=$(printf '%b' '\xd1\x87\xd0\xb8\xd1\x82\xd0\xb0\xd1\x82\xd0\xb8')  # the fake's verb
  "$build/bench/one_lookup" "$port" "$ca" "$word"
  pairs=$(mktemp)
  trap 'rm -f "$jar" "$pairs"; kill "$server_PID" 2>/dev/null || true' EXIT
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  # bash's own clock in microseconds, read without a subshell: a date process (or a command substitution)
  # per reading would be timed with each command.
  for _ in $(seq "$runs"); do
    t0=${EPOCHREALTIME/[.,]/}; "$build/bench/one_lookup" "$port" "$ca" "$word"; t1=${EPOCHREALTIME/[.,]/}
    lookup >/dev/null; t2=${EPOCHREALTIME/[.,]/}
    echo "$(( (10#$t1 - 10#$t0) * 1000 )) $(( (10#$t2 - 10#$t1) * 1000 ))"
  done >"$pairs"
  ours=$(cut -d' ' -f1 "$pairs" | median)
  theirs=$(cut -d' ' -f2 "$pairs" | median)
  ratio=$(awk '{ printf "%.6f\n", $1 / $2 }' "$pairs" | median)
  awk -v a="$ours" -v b="$theirs" -v r="$ratio" -v n="$runs" -v l0="$load_before" \
    -v l1="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
      printf "one lookup as a process: median %.1f ms; curl'"'"'s two exchanges as a process: median %.1f ms;", a / 1e6, b / 1e6
      printf " median ratio %.3f (%d runs each, interleaved; load average %s, then %s)\n", r, n, l0, l1 }'
fi
