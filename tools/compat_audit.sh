#!/usr/bin/env bash
# Compatibility audit of two builds of the tool:
#   tools/compat_audit.sh <reference kestrane> <new kestrane> [build dir]
# Runs both programs on fresh copies of the same modules (every generated
# shape of bench/module_shapes.cc, the README's sample game and its first-game
# sample, and edge cases: areas sharing one .git through a link, an area
# listed twice, a damaged .git that ends the run midway, a read-only .git, an
# archived module, -onlychanged, -dryrun, -backup, -report, -excludefield,
# patterns, a missing hak, area files larger than the file size limit, few
# open descriptors, a closed standard output, files left by a killed run),
# each with -jobs 1 and
# without -jobs, and compares
# standard output, exit status, standard error without its time line, the
# -report file without its seconds and command line, and the type, mode, link
# count and sha256 of every file the run leaves behind. Prints SAME or DIFF
# per case (with the first differences) and exits 1 on any DIFF.
#
# The build dir (default: this tree's build/) provides bench/module_generator,
# bench/audit_fixture and kestrane_sample_game. Everything happens in one
# temporary directory, removed at the end (AUDIT_KEEP=1 keeps it).
# AUDIT_CASES=<extended regex> runs only the cases whose names match;
# AUDIT_JOBS="1 default 3" chooses the worker counts ("default" = no -jobs).
set -u -o pipefail

usage() {
  echo "usage: $0 <reference kestrane> <new kestrane> [build dir]" >&2
  exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
reference=$(realpath "$1") || usage
candidate=$(realpath "$2") || usage
build=$(realpath "${3:-$(dirname "$0")/../build}") || usage
generator=$build/bench/module_generator
fixture=$build/bench/audit_fixture
sample_game=$build/kestrane_sample_game
for program in "$reference" "$candidate" "$generator" "$fixture" "$sample_game"; do
  [ -x "$program" ] || { echo "not an executable: $program" >&2; exit 2; }
done
for tool in jq perl sha256sum find; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
case_filter=${AUDIT_CASES:-.}
jobs_list=${AUDIT_JOBS:-1 default}

work=$(mktemp -d "${TMPDIR:-/tmp}/compat_audit.XXXXXX") || exit 2
cleanup() {
  if [ "${AUDIT_KEEP:-0}" = 1 ]; then
    echo "kept $work" >&2
  else
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
# Every run happens at this one path, so the paths in logs and reports are
# the same for both programs.
run=$work/run
mkdir -p "$work/fixtures" "$work/cases" "$work/out"

# ---------------------------------------------------------------- fixtures

# fixture_path <name>: the pristine copy of a base fixture, made on first use.
fixture_path() {
  local name=$1 dir=$work/fixtures/$1
  if [ ! -d "$dir" ]; then
    rm -rf "$run"
    case $name in
      sample)
        "$sample_game" "$run" >/dev/null || { echo "sample game failed" >&2; exit 2; }
        ;;
      shape_*)
        "$generator" "${name#shape_}" "$run" >"$work/fixtures/$name.args" 2>/dev/null ||
          { echo "module_generator ${name#shape_} failed" >&2; exit 2; }
        ;;
    esac
    mv "$run" "$dir"
  fi
  echo "$dir"
}

shapes() {
  "$generator" 2>&1 | sed -n 's/^shapes: //p' | tr ' ' '\n' | grep -v '^$'
}

# The arguments of a generated shape's full refresh, one per line.
shape_args() { cat "$work/fixtures/shape_$1.args"; }
# The same without its -template pairs.
shape_args_without_templates() {
  shape_args "$1" | awk 'skip { skip = 0; next } $0 == "-template" { skip = 1; next } { print }'
}
# The first <n> template names of a full refresh.
shape_templates() {
  shape_args "$1" | awk 'take { print; take = 0; next } $0 == "-template" { take = 1 }' | head -n "$2"
}

# The area files of a generated module directory in the module's order
# (names end in a three-digit area number).
generated_git_files() {
  find "$1" -maxdepth 1 \( -name '*.git' -o -name '*.GIT' \) -printf '%f\n' |
    sed -E 's/^(.*([0-9]{3})\.(git|GIT))$/\2 \1/' | sort -n | cut -d' ' -f2-
}
generated_area_names() {
  generated_git_files "$1" | sed -E 's/\.(git|GIT)$//' | tr '[:upper:]' '[:lower:]'
}

sample_module=home/Modules/sample
sample_args=(-home "$run/home" -installdir "$run/install" -module sample -template guard01
  -template goblin01 -template ghost01 -template door_oak -template chest01 -template merchant01
  -objecttype creature -objecttype door -objecttype placeable -objecttype store)
nwn1_args=(-nwn1 -home "$run/nwn1/home" -installdir "$run/nwn1/install" -module sample1
  -template 'nw_*' -template x1_wolf -template tavernkeeper -objecttype creature
  -objecttype placeable)
edge=base  # the generated shape the edge cases start from
edge_module="home/Modules/Sword Coast PW"

# ------------------------------------------------------------------- cases

declare -a case_names=()
declare -A case_fixture=() case_change=() case_args=() case_mode=()

# add_case <name> <fixture> <change function or -> <arguments file> [mode]
# The mode is how the program runs: "closed-stdout", "fsize:<KiB>" for a
# file size limit, "nofile:<n>" for a limit on open descriptors; normal
# without one.
add_case() {
  case_names+=("$1")
  case_fixture[$1]=$2
  case_change[$1]=$3
  case_args[$1]=$4
  case_mode[$1]=${5:--}
}

# Argument lists are files, one argument per line (names may hold spaces).
args_file() {
  local file=$work/cases/$1.args
  shift
  printf '%s\n' "$@" >"$file"
  echo "$file"
}

# Changes made to a fresh copy of a fixture, in the copy's directory ($run).
link_shared_git() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(generated_git_files "$dir")
  rm "$dir/${files[12]}"
  ln -s "${files[5]}" "$dir/${files[12]}"
}
area_listed_twice() {
  local dir="$run/$edge_module" areas list=()
  mapfile -t areas < <(generated_area_names "$dir")
  for i in "${!areas[@]}"; do
    list+=(-area "${areas[$i]}")
    [ "$i" = 10 ] && list+=(-area "${areas[3]^^}")
    [ "$i" = 20 ] && list+=(-area "${areas[15]}")
  done
  "$fixture" ifo "$dir/module.ifo" -name "Sword Coast PW" -hak pw_content -hak pw_missing_hak \
    "${list[@]}"
}
sample_area_listed_twice() {
  "$fixture" ifo "$run/$sample_module/module.ifo" -name "Sample Module" -tlk sample_strings.tlk \
    -hak sample_hak -area gate -area keep -area GATE -area woods -area keep
}
sample_missing_hak() {
  "$fixture" ifo "$run/$sample_module/module.ifo" -name "Sample Module" -tlk sample_strings.tlk \
    -hak no_such_hak -hak sample_hak -area gate -area keep -area woods
}
damaged_git() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(generated_git_files "$dir")
  head -c 120 /dev/zero | tr '\0' x >"$dir/${files[17]}"
}
readonly_git() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(generated_git_files "$dir")
  chmod 0444 "$dir/${files[9]}" "$dir/${files[30]}"
}
archived_sample() {
  local dir="$run/$sample_module" files
  mapfile -t files < <(find "$dir" -maxdepth 1 -type f | sort)
  "$fixture" mod "$run/home/Modules/sample.mod" 32 "${files[@]}"
  rm -rf "$dir"
}
archived_edge() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(find "$dir" -maxdepth 1 -type f | sort)
  "$fixture" mod "$run/$edge_module.mod" 32 "${files[@]}"
  rm -rf "$dir"
}
earlier_backup() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(generated_git_files "$dir")
  mkdir -p "$run/backup"
  cp "$dir/${files[0]}" "$run/backup/"
  cp "$dir/${files[1]}" "$run/backup/"
  cp "$dir/${files[1]}" "$run/backup/${files[1]%.*}.1.${files[1]##*.}"
}

leftovers_of_a_killed_run() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(generated_git_files "$dir")
  cp "$dir/${files[4]}" "$dir/${files[4]}.kestrane-7ffffffe-1.tmp"
  : >"$dir/${files[20]}.kestrane-7ffffffe-2.tmp"
  mkdir -p "$run/tmp/Morvath_2147483646"
  echo extracted >"$run/tmp/Morvath_2147483646/nw_light.utl"
}

define_cases() {
  local shape full
  while read -r shape; do
    add_case "shape $shape" "shape_$shape" - \
      "$(args_file "shape_$shape" "@$work/fixtures/shape_$shape.args")"
  done < <(shapes)
  fixture_path sample >/dev/null
  add_case "README sample game" sample - "$(args_file sample "${sample_args[@]}")"
  add_case "README first-game sample" sample - "$(args_file nwn1 "${nwn1_args[@]}")"

  fixture_path "shape_$edge" >/dev/null
  full="@$work/fixtures/shape_$edge.args"
  add_case "areas sharing one .git (link)" "shape_$edge" link_shared_git "$(args_file link "$full")"
  add_case "area listed twice" "shape_$edge" area_listed_twice "$(args_file twice "$full")"
  add_case "sample: area listed twice" sample sample_area_listed_twice \
    "$(args_file sample_twice "${sample_args[@]}")"
  add_case "damaged .git ends the run midway" "shape_$edge" damaged_git \
    "$(args_file damaged "$full")"
  add_case "read-only .git" "shape_$edge" readonly_git "$(args_file readonly "$full")"
  add_case "archived module (.mod)" sample archived_sample \
    "$(args_file archived "${sample_args[@]}")"
  add_case "archived generated module (.mod)" "shape_$edge" archived_edge \
    "$(args_file archived_edge "$full")"
  local some=()
  mapfile -t some < <(shape_templates "$edge" 12)
  local few=()
  for name in "${some[@]}"; do few+=(-template "$name"); done
  local types=()
  mapfile -t types < <(shape_args_without_templates "$edge")
  add_case "-onlychanged (few templates)" "shape_$edge" - \
    "$(args_file onlychanged "${types[@]}" "${few[@]}" -onlychanged)"
  add_case "sample: -onlychanged" sample - \
    "$(args_file sample_onlychanged "${sample_args[@]:0:6}" -template guard01 -objecttype creature \
      -onlychanged)"
  add_case "-dryrun" "shape_$edge" - "$(args_file dryrun "$full" -dryrun)"
  add_case "-backup <dir> (with earlier backups)" "shape_$edge" earlier_backup \
    "$(args_file backup "$full" -backup "$run/backup")"
  add_case "sample: -backup -onlychanged" sample - \
    "$(args_file sample_backup "${sample_args[@]}" -onlychanged -backup "$run/backup")"
  add_case "-report <file>" "shape_$edge" - \
    "$(args_file report "$full" -report "$run/report/run.json")"
  add_case "sample: -dryrun -onlychanged -report" sample - \
    "$(args_file sample_review "${sample_args[@]}" -dryrun -onlychanged -report \
      "$run/report/review.json")"
  add_case "-report of a failed run" "shape_$edge" damaged_git \
    "$(args_file report_failed "$full" -report "$run/report/failed.json")"
  add_case "-excludefield Tag" "shape_$edge" - \
    "$(args_file exclude "$full" -excludefield Tag -excludefield locname -report \
      "$run/report/exclude.json")"
  add_case "-template '*'" "shape_$edge" - "$(args_file star "${types[@]}" -template '*')"
  add_case "sample: -template '*' -objecttype all" sample - \
    "$(args_file sample_star "${sample_args[@]:0:6}" -template '*' -objecttype all)"
  add_case "pattern and extension (-template 'nw_*' -template x.utc)" "shape_$edge" - \
    "$(args_file pattern "${types[@]}" -template 'nw_*' -template "${some[0]}.utc" \
      -template "${some[1]^^}")"
  add_case "sample: missing hak" sample sample_missing_hak \
    "$(args_file sample_hak "${sample_args[@]}")"
  add_case "area files beyond the file size limit (ulimit -f 256)" shape_nwn1_87_areas - \
    "$(args_file fsize "@$work/fixtures/shape_nwn1_87_areas.args")" fsize:256
  # Today's tool needs about 50 descriptors with 15 workers on this module.
  add_case "many areas, few descriptors (ulimit -n 64)" shape_nwn1_87_areas - \
    "$(args_file nofile "@$work/fixtures/shape_nwn1_87_areas.args")" nofile:64
  add_case "closed standard output" "shape_$edge" - "$(args_file closed "$full")" closed-stdout
  add_case "files left by a killed run" "shape_$edge" leftovers_of_a_killed_run \
    "$(args_file leftovers "$full")"
}

# -------------------------------------------------------------------- runs

# What a run leaves behind: every entry under $run but the report
# directory, with its type, mode, link count and content hash or target.
# Process ids in the names of files a run leaves (it should leave none) are
# replaced with <pid>.
manifest() {
  (
    cd "$run" || exit 1
    find . -path ./report -prune -o -printf '%y %m %n %p\t%l\n' | LC_ALL=C sort -t$'\t' -k1,1
    find . -path ./report -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
  ) | sed -E 's/(Morvath_)[0-9]+/\1<pid>/g; s/(\.kestrane-)[0-9a-f]+-/\1<pid>-/g'
}

# A report, byte for byte, but for the values that differ between any two
# runs (the time taken, the time it started, and the command line, which
# names the program); jq checks that it is one JSON value. With
# AUDIT_REPORT_FILTER=<jq filter> the reports are compared as that filter's
# output instead, to look past a known change.
normalized_report() {
  jq empty "$1" 2>&1
  if [ -n "${AUDIT_REPORT_FILTER:-}" ]; then
    jq "del(.seconds, .command_line, .started) | $AUDIT_REPORT_FILTER" "$1" 2>&1
    return
  fi
  perl -0777 -pe 's/("seconds":\s*)[-+0-9.eE]+/$1<seconds>/;
                  s/("started":\s*)"[^"]*"/$1<time>/;
                  s/("command_line":\s*)\[(?:[^"\]]|"(?:[^"\\]|\\.)*")*\]/$1<command line>/s' "$1"
}

# run_one <case> <program> <jobs> <output dir>
run_one() {
  local name=$1 program=$2 jobs=$3 out=$4 args=()
  mapfile -t args <"${case_args[$name]}"
  [ "$jobs" = default ] || args+=(-jobs "$jobs")
  rm -rf "$run"
  cp -a "$work/cases/pristine" "$run"
  mkdir -p "$run/tmp" "$run/report" "$out"
  local mode=${case_mode[$name]}
  cd "$work" || exit 2
  case $mode in
    closed-stdout)
      : >"$out/stdout"
      TMPDIR=$run/tmp "$program" "${args[@]}" </dev/null >&- 2>"$out/stderr.raw"
      ;;
    fsize:*)
      # Writes past the limit fail with EFBIG, as on a full disk, instead of
      # ending the process; the log goes through a pipe, out of the limit.
      (
        trap '' XFSZ
        ulimit -f "${mode#fsize:}"
        TMPDIR=$run/tmp exec "$program" "${args[@]}" </dev/null 2>"$out/stderr.raw"
      ) | cat >"$out/stdout"
      ;;
    nofile:*)
      (
        ulimit -n "${mode#nofile:}"
        TMPDIR=$run/tmp exec "$program" "${args[@]}" </dev/null >"$out/stdout" 2>"$out/stderr.raw"
      )
      ;;
    *)
      TMPDIR=$run/tmp "$program" "${args[@]}" </dev/null >"$out/stdout" 2>"$out/stderr.raw"
      ;;
  esac
  echo $? >"$out/status"
  grep -v '^  time: ' "$out/stderr.raw" >"$out/stderr"
  manifest >"$out/files"
  : >"$out/reports"
  local report
  for report in "$run"/report/*; do
    [ -e "$report" ] || continue
    { echo "== ${report##*/}"; normalized_report "$report"; } >>"$out/reports"
  done
}

# compare <a dir> <b dir>: prints nothing when the same, else the first
# differences of each part.
compare() {
  local part differ=0
  for part in status stdout stderr files reports; do
    if ! cmp -s "$1/$part" "$2/$part"; then
      differ=1
      echo "    $part differs (reference < > new):"
      diff "$1/$part" "$2/$part" | head -n 8 | sed 's/^/      /'
    fi
  done
  return $differ
}

define_cases
failures=0
count=0
printf '%-58s %-8s %s\n' "case" "jobs" "verdict"
for name in "${case_names[@]}"; do
  [[ $name =~ $case_filter ]] || continue
  rm -rf "$work/cases/pristine" "$run"
  fixture_path "${case_fixture[$name]}" >/dev/null
  cp -a "$work/fixtures/${case_fixture[$name]}" "$run"
  if [ "${case_change[$name]}" != - ]; then
    "${case_change[$name]}" || { echo "could not prepare: $name" >&2; exit 2; }
  fi
  mv "$run" "$work/cases/pristine"
  for jobs in $jobs_list; do
    out=$work/out/$count
    count=$((count + 1))
    run_one "$name" "$reference" "$jobs" "$out/reference"
    run_one "$name" "$candidate" "$jobs" "$out/new"
    status=$(cat "$out/reference/status")
    if details=$(compare "$out/reference" "$out/new"); then
      printf '%-58s %-8s SAME (exit %s, %s log lines, %s files)\n' "$name" "$jobs" "$status" \
        "$(wc -l <"$out/reference/stdout")" "$(grep -c '^f ' "$out/reference/files" || true)"
    else
      failures=$((failures + 1))
      printf '%-58s %-8s DIFF\n%s\n' "$name" "$jobs" "$details"
    fi
  done
done
rm -rf "$work/cases/pristine" "$run"
echo "reference: $reference"
echo "new:       $candidate"
if [ "$failures" -ne 0 ]; then
  echo "$failures of $count comparisons differ"
  exit 1
fi
echo "all $count comparisons the same"
