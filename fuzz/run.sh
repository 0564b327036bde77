#!/usr/bin/env bash
# Runs fuzz harnesses for a given time each, a few at once and niced.
#   fuzz/run.sh <build-dir> <seconds> [harness...]
# <build-dir> was configured with CC=clang CXX=clang++ -DKESTRANE_FUZZ=ON.
# Corpora grow in <build-dir>/fuzz/corpus/<harness>, seeded afresh from
# kestrane_fuzz_seeds; crashing, leaking and slow inputs land in
# <build-dir>/fuzz/findings/<harness>/ and the run fails.
# KESTRANE_FUZZ_JOBS sets how many harnesses run at once (default 3).
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <build-dir> <seconds> [harness...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(gff tlk erf erf_writer key zip path_split field_replacement json_gff report_html)
jobs=${KESTRANE_FUZZ_JOBS:-3}
fuzz="$build/fuzz"

seeds="$fuzz/seeds"
rm -rf "$seeds"
"$fuzz/kestrane_fuzz_seeds" "$seeds" >/dev/null || exit 1

run_one() {
  local harness=$1
  local corpus="$fuzz/corpus/$harness" findings="$fuzz/findings/$harness"
  mkdir -p "$corpus" "$findings"
  [ -d "$seeds/$harness" ] && cp -n "$seeds/$harness"/* "$corpus"/ 2>/dev/null
  nice -n 10 "$fuzz/fuzz_$harness" "$corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$fuzz/$harness.log" 2>&1
}

status=0
running=0
for harness in "${harnesses[@]}"; do
  if [ ! -x "$fuzz/fuzz_$harness" ]; then
    echo "no harness fuzz_$harness in $fuzz" >&2
    status=1
    continue
  fi
  run_one "$harness" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

for harness in "${harnesses[@]}"; do
  log="$fuzz/$harness.log"
  [ -f "$log" ] || continue
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  if grep -q -E '^(==[0-9]+==ERROR|SUMMARY: |kestrane fuzz finding|.*runtime error:)' "$log" ||
    ls "$fuzz/findings/$harness"/* >/dev/null 2>&1; then
    echo "$harness: FINDING after ${runs:-?} runs ($cov); see $log and $fuzz/findings/$harness/"
    status=1
  else
    echo "$harness: ${runs:-?} runs, $cov, corpus $(ls "$fuzz/corpus/$harness" | wc -l) inputs"
  fi
done
exit $status
