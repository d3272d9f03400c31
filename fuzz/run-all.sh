#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on a scratch copy of its seed corpus.
# Fails on the first crash, leak, time-out or out-of-memory; the input is left in the artifacts folder.
set -euo pipefail
bin_dir=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
artifacts="$bin_dir/artifacts"
mkdir -p "$artifacts"
for seeds in "$here"/corpus/*/; do
  name=$(basename "$seeds")
  work="$bin_dir/corpus-$name"
  mkdir -p "$work"
  echo "== fuzz_$name for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$bin_dir/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work" "$seeds" 2>"$bin_dir/fuzz_$name.log" \
    || { tail -n 60 "$bin_dir/fuzz_$name.log"; echo "fuzz_$name failed"; exit 1; }
  grep -E '^stat::number_of_executed_units' "$bin_dir/fuzz_$name.log" || true
done
echo "all fuzz targets ran clean"
