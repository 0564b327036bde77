#!/usr/bin/env bash
# The differential check: on a damaged copy of the sample game per seed (a
# few bytes overwritten or a file cut short in its areas, templates, hak,
# zip or module information), a run with -jobs 1 and a run with the default
# number of workers must print the same log, leave the same files and end
# with the same exit status. The same holds for the module kept as a JSON
# source tree (the sample game's jsontree/), damaged the same way; and the
# undamaged tree must print the log of the module directory.
#   tools/differential_check.sh [build dir, default build] [seeds, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seeds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
"$build/kestrane_sample_game" "$work/pristine" >/dev/null

# Copies the pristine game to $work/game and damages it as seed $1 says
# (with "tree" as $2, the files of the JSON source tree); the same seed
# always does the same damage.
damage() {
  rm -rf "$work/game"
  cp -a "$work/pristine" "$work/game"
  RANDOM=$1
  local files=()
  if [ "${2:-}" = tree ]; then
    mapfile -t files < <(cd "$work/game" && find jsontree -type f | LC_ALL=C sort)
  else
    mapfile -t files < <(cd "$work/game" && find . -type f \( -iname '*.git' -o -iname '*.are' \
      -o -iname '*.ut?' -o -iname '*.hak' -o -iname '*.zip' -o -iname '*.ifo' \) | LC_ALL=C sort)
  fi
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

# Runs the tool with the extra options $2.. and keeps what it did under $1;
# the module is the sample's directory unless the options name another form.
run() {
  local name=$1
  shift
  local status=0 form=(-module sample)
  [ "${1:-}" = -sourcetree ] && form=()
  TMPDIR="$work/tmp" "$build/kestrane" -home "$work/game/home" -installdir "$work/game/install" \
    "${form[@]}" -template '*' -objecttype all "$@" >"$work/$name.out" 2>/dev/null || status=$?
  echo "$status" >"$work/$name.status"
  (cd "$work/game" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) \
    >"$work/$name.files"
}

failed=0
failing_runs=0
warned_runs=0
# Compares the runs $1 and $2 in the parts $4..; $3 says what differs.
compare() {
  local one=$1 other=$2 what=$3
  shift 3
  for part in "$@"; do
    if ! cmp -s "$work/$one.$part" "$work/$other.$part"; then
      echo "$what differ in their $part:" >&2
      diff "$work/$one.$part" "$work/$other.$part" | head -20 >&2 || true
      failed=1
    fi
  done
}
rm -rf "$work/game" && cp -a "$work/pristine" "$work/game"
run binary
rm -rf "$work/game" && cp -a "$work/pristine" "$work/game"
run tree -sourcetree "$work/game/jsontree"
compare binary tree "the module directory and its JSON source tree" out status
for ((seed = 1; seed <= seeds; seed++)); do
  for form in directory tree; do
    tree_options=()
    [ "$form" = tree ] && tree_options=(-sourcetree "$work/game/jsontree")
    damage "$seed" "$form"
    run one "${tree_options[@]}" -jobs 1
    damage "$seed" "$form"
    run all "${tree_options[@]}"
    [ "$(cat "$work/one.status")" = 0 ] || failing_runs=$((failing_runs + 1))
    grep -q -E '^(WARNING|ERROR)' "$work/one.out" && warned_runs=$((warned_runs + 1))
    compare one all "seed $seed ($form): -jobs 1 and the default" out status files
  done
done
if [ "$failed" -eq 0 ]; then
  echo "differential check: $seeds damaged games in both forms ($failing_runs runs ending with a" \
    "status other than 0, $warned_runs with warnings or an error): -jobs 1 and the default agree," \
    "and the JSON source tree logs as the module directory"
fi
exit "$failed"
