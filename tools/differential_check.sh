#!/usr/bin/env bash
# The differential check: on a damaged copy of the sample game per seed (a
# few bytes overwritten or a file cut short in its areas, templates, hak,
# zip or module information), a run with -jobs 1 and a run with the default
# number of workers must print the same log, leave the same files and end
# with the same exit status.
#   tools/differential_check.sh [build dir, default build] [seeds, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seeds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
"$build/kestrane_sample_game" "$work/pristine" >/dev/null

# Copies the pristine game to $work/game and damages it as seed $1 says;
# the same seed always does the same damage.
damage() {
  rm -rf "$work/game"
  cp -a "$work/pristine" "$work/game"
  RANDOM=$1
  local files=()
  mapfile -t files < <(cd "$work/game" && find . -type f \( -iname '*.git' -o -iname '*.are' \
    -o -iname '*.ut?' -o -iname '*.hak' -o -iname '*.zip' -o -iname '*.ifo' \) | LC_ALL=C sort)
  local count=$((1 + RANDOM % 3))
  for ((k = 0; k < count; k++)); do
    local file="$work/game/${files[RANDOM % ${#files[@]}]}"
    local size
    size=$(stat -c %s "$file")
    [ "$size" -gt 0 ] || continue
    if [ $((RANDOM % 5)) -eq 0 ]; then
      truncate -s $((RANDOM % size)) "$file"
    else
      local at=$(((RANDOM * 32768 + RANDOM) % size)) bytes="" n=$((1 + RANDOM % 4))
      # RANDOM is read here, not in a subshell, which would seed its own.
      for ((b = 0; b < n; b++)); do
        local hex
        printf -v hex '\\x%02x' $((RANDOM % 256))
        bytes+=$hex
      done
      printf "$bytes" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
    fi
  done
}

# Runs the tool with the extra options $2.. and keeps what it did under $1.
run() {
  local name=$1
  shift
  local status=0
  TMPDIR="$work/tmp" "$build/kestrane" -home "$work/game/home" -installdir "$work/game/install" \
    -module sample -template '*' -objecttype all "$@" >"$work/$name.out" 2>/dev/null || status=$?
  echo "$status" >"$work/$name.status"
  (cd "$work/game" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) \
    >"$work/$name.files"
}

failed=0
failing_runs=0
warned_runs=0
for ((seed = 1; seed <= seeds; seed++)); do
  damage "$seed"
  run one -jobs 1
  damage "$seed"
  run all
  [ "$(cat "$work/one.status")" = 0 ] || failing_runs=$((failing_runs + 1))
  grep -q -E '^(WARNING|ERROR)' "$work/one.out" && warned_runs=$((warned_runs + 1))
  for part in out status files; do
    if ! cmp -s "$work/one.$part" "$work/all.$part"; then
      echo "seed $seed: -jobs 1 and the default differ in their $part:" >&2
      diff "$work/one.$part" "$work/all.$part" | head -20 >&2 || true
      failed=1
    fi
  done
done
if [ "$failed" -eq 0 ]; then
  echo "differential check: $seeds damaged games ($failing_runs runs ending with a status other than 0," \
    "$warned_runs with warnings or an error): -jobs 1 and the default agree"
fi
exit "$failed"
