#!/usr/bin/env bash
# Compatibility audit of two builds of the tool:
#   tools/compat_audit.sh <reference kestrane> <new kestrane> [build dir]
# Runs both programs on fresh copies of the same modules (every generated
# shape of bench/module_shapes.cc, the README's sample game and its first-game
# sample, and edge cases: areas sharing one .git through a symbolic or a hard
# link, an area listed twice, .GIT beside .git of one area, area and template
# names in Windows-1252 and UTF-8, a damaged .git or .are and a missing .git
# that end the run midway, a damaged module.ifo or hak, damaged templates,
# one template name in every tier, the first game's KEY/BIF templates, a
# read-only .git, an archived module, -onlychanged, -dryrun, -backup,
# -report, -excludefield, patterns, a missing hak, area files larger than the
# file size limit, few open descriptors, a closed standard output, files left
# by a killed run), each with -jobs 1 and without -jobs, and compares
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
# AUDIT_PARTS="status stdout files" compares only those parts (default: all
# five; the summary at the end counts the differences of each).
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
parts=${AUDIT_PARTS:-status stdout files stderr reports}
for part in $parts; do
  case $part in
    status | stdout | files | stderr | reports) ;;
    *) echo "AUDIT_PARTS: no part $part (status stdout files stderr reports)" >&2; exit 2 ;;
  esac
done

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
    LC_ALL=C sed -E 's/^(.*([0-9]{3})\.(git|GIT))$/\2 \1/' | LC_ALL=C sort -n | cut -d' ' -f2-
}
generated_area_names() {
  generated_git_files "$1" | LC_ALL=C sed -E 's/\.(git|GIT)$//' | LC_ALL=C tr '[:upper:]' '[:lower:]'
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
damaged_are() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(generated_git_files "$dir")
  local are=${files[11]%.*}.are
  head -c 200 "$dir/$are" >"$dir/$are.cut" && mv "$dir/$are.cut" "$dir/$are"
}
missing_git() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(generated_git_files "$dir")
  rm "$dir/${files[25]}"
}
damaged_module_ifo() {
  perl -0777 -pi -e 'substr($_, 24, 4) = pack("V", 0x7fffffff)' "$run/$edge_module/module.ifo"
}
damaged_hak() {
  local hak
  hak=$(find "$run/home/HAK" -maxdepth 1 -iname pw_content.hak -print -quit)
  [ -n "$hak" ] && head -c 4000 /dev/zero | tr '\0' x >"$hak"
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

link_shared_git_hard() {
  local dir="$run/$edge_module" files
  mapfile -t files < <(generated_git_files "$dir")
  ln -f "$dir/${files[5]}" "$dir/${files[12]}"
}

# file_named <dir> <name>: the file of <dir> of that name in any letter case.
file_named() {
  find "$1" -maxdepth 1 -iname "$2" -print -quit
}
# copy_template <from name> <to dir> <to name>: the bytes of a module or
# override template under another name (the tiers hold other versions).
copy_template() {
  local from
  from=$(file_named "$run/$edge_module" "$1")
  [ -n "$from" ] || from=$(file_named "$run/home/override" "$1")
  [ -n "$from" ] || { echo "no template $1" >&2; return 1; }
  mkdir -p "$2"
  cp "$from" "$2/$3"
}

# Templates the areas use a lot, damaged in several ways: cut inside its
# tables, empty, another kind of GFF file (an area's), tables claimed past
# the end, a directory, a dangling link, bytes that are no GFF.
damaged_templates() {
  local dir="$run/$edge_module" file
  file=$(file_named "$dir" c_tmpl_000000.utc) && head -c 100 "$file" >"$file.cut" &&
    mv "$file.cut" "$file" || return 1
  file=$(file_named "$dir" p_tmpl_000001.utp) && : >"$file" || return 1
  file=$(file_named "$dir" d_tmpl_000002.utd) && cp "$dir/area_000.are" "$file" || return 1
  file=$(file_named "$dir" i_tmpl_000003.uti) &&
    perl -0777 -pi -e 'substr($_, 20, 4) = pack("V", 0x7fffffff)' "$file" || return 1
  file=$(file_named "$dir" s_tmpl_000006.uts) && rm "$file" && mkdir "$file" || return 1
  file=$(file_named "$dir" t_tmpl_000005.utt) && rm "$file" && ln -s no_such_file.utt "$file" ||
    return 1
  file=$(file_named "$run/home/override" e_tmpl_000009.upe) &&
    head -c 300 /dev/zero | tr '\0' x >"$file"
}

# One template name in several tiers, each holding other bytes: module
# directory, home and installation override, home and installation pwc, the
# hak, the game's data zip; and one name in two letter cases in the module.
templates_in_every_tier() {
  local dir="$run/$edge_module" home=$run/home install=$run/install
  copy_template c_tmpl_000011.utc "$home/override" c_tmpl_000000.utc &&
    copy_template c_tmpl_000022.utc "$install/override" c_tmpl_000000.utc &&
    copy_template c_tmpl_000033.utc "$home/pwc" c_tmpl_000000.utc &&
    copy_template p_tmpl_000012.utp "$install/pwc" p_tmpl_000001.utp &&
    copy_template e_tmpl_000020.upe "$install/override" e_tmpl_000009.upe &&
    copy_template e_tmpl_000031.upe "$home/pwc" E_TMPL_000009.UPE &&
    copy_template m_tmpl_000029.utm "$home/override" m_tmpl_000007.utm &&
    copy_template r_tmpl_000019.utr "$dir" r_tmpl_000008.utr &&
    copy_template c_tmpl_000022.utc "$dir" nw_c_pal00.utc &&
    copy_template p_tmpl_000012.utp "$home/override" NW_P_PAL01.utp &&
    copy_template i_tmpl_000025.uti "$dir" I_TMPL_000014.UTI
}

# Area files named with Windows-1252 and UTF-8 letters, spaces and
# capitals; the last area's file differs from its listing by the case of a
# letter outside ASCII, which no lookup folds. A template's file is named
# with Windows-1252 letters too.
names_outside_ascii() {
  local dir="$run/$edge_module" areas files list=() i
  mapfile -t files < <(generated_git_files "$dir")
  mapfile -t areas < <(generated_area_names "$dir")
  rename_area() {  # <index> <new file name> <name the module lists>
    local old=${files[$1]%.*} extension
    for extension in are git ARE GIT; do
      [ -e "$dir/$old.$extension" ] && mv "$dir/$old.$extension" "$dir/$2.$extension"
    done
    areas[$1]=$3
  }
  rename_area 4 $'r\xe9sidence 004' $'r\xe9sidence 004'
  rename_area 10 $'Ch\xe2teau 010' $'ch\xe2teau 010'
  rename_area 20 'forêt_020' 'forêt_020'
  rename_area $((${#areas[@]} - 1)) $'\xc9glise_039' $'\xe9glise_039'
  for i in "${!areas[@]}"; do list+=(-area "${areas[$i]}"); done
  "$fixture" ifo "$dir/module.ifo" -name "Sword Coast PW" -hak pw_content -hak pw_missing_hak \
    "${list[@]}" &&
    copy_template c_tmpl_000022.utc "$run/home/override" $'c_\xe9p\xe9e.utc'
}

# ".GIT" and ".ARE" beside ".git" and ".are" of the same area, with other
# bytes; and ".git" beside an area kept as ".GIT".
both_letter_cases_of_an_area() {
  local dir="$run/$edge_module"
  cp "$dir/area_006.git" "$dir/area_005.GIT" && cp "$dir/area_006.are" "$dir/area_005.ARE" &&
    cp "$dir/area_016.git" "$dir/area_017.git"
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
  add_case "areas sharing one .git (hard link)" "shape_$edge" link_shared_git_hard \
    "$(args_file hardlink "$full")"
  add_case "area listed twice" "shape_$edge" area_listed_twice "$(args_file twice "$full")"
  add_case ".GIT beside .git and .ARE beside .are of one area" "shape_$edge" \
    both_letter_cases_of_an_area "$(args_file both_cases "$full")"
  add_case "area and template names in Windows-1252 and UTF-8" "shape_$edge" names_outside_ascii \
    "$(args_file outside_ascii "$full" -template $'c_\xe9p\xe9e' -template 'épée')"
  add_case "sample: area listed twice" sample sample_area_listed_twice \
    "$(args_file sample_twice "${sample_args[@]}")"
  add_case "damaged .git ends the run midway" "shape_$edge" damaged_git \
    "$(args_file damaged "$full")"
  add_case "damaged .are ends the run midway" "shape_$edge" damaged_are \
    "$(args_file damaged_are "$full")"
  add_case "missing .git ends the run midway" "shape_$edge" missing_git \
    "$(args_file missing_git "$full")"
  add_case "damaged module.ifo" "shape_$edge" damaged_module_ifo \
    "$(args_file damaged_ifo "$full")"
  add_case "damaged hak" "shape_$edge" damaged_hak "$(args_file damaged_hak "$full")"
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
  add_case "damaged templates (cut, empty, an area, a directory, a dangling link)" \
    "shape_$edge" damaged_templates "$(args_file damaged_templates "$full")"
  add_case "one template name in every tier" "shape_$edge" templates_in_every_tier \
    "$(args_file every_tier "$full" -template nw_c_pal00 -template nw_p_pal01)"
  fixture_path shape_nwn1_87_areas >/dev/null
  local nwn1_types=()
  mapfile -t nwn1_types < <(shape_args_without_templates nwn1_87_areas)
  add_case "first game: every template, KEY/BIF and hak (-template '*')" shape_nwn1_87_areas - \
    "$(args_file nwn1_star "${nwn1_types[@]}" -template '*')"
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
  add_case "-excludefield Tag -excludefield LocName" "shape_$edge" - \
    "$(args_file exclude_exact "$full" -excludefield Tag -excludefield LocName -report \
      "$run/report/exclude_exact.json")"
  add_case "-excludefield Tag -excludefield locname (another letter case)" "shape_$edge" - \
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
  grep -a -v '^  time: ' "$out/stderr.raw" >"$out/stderr"
  manifest >"$out/files"
  : >"$out/reports"
  local report
  for report in "$run"/report/*; do
    [ -e "$report" ] || continue
    { echo "== ${report##*/}"; normalized_report "$report"; } >>"$out/reports"
  done
}

# compare <a dir> <b dir>: prints nothing when the compared parts are the
# same, else the first differences of each (long lines cut); the parts that
# differ are listed in $differing.
compare() {
  local part
  differing=()
  for part in $parts; do
    if ! cmp -s "$1/$part" "$2/$part"; then
      differing+=("$part")
      echo "    $part differs (reference < > new):"
      diff "$1/$part" "$2/$part" | head -n 8 | cut -c1-300 | sed 's/^/      /'
    fi
  done
  [ ${#differing[@]} -eq 0 ]
}

define_cases
failures=0
count=0
declare -A part_differs=()
for part in $parts; do part_differs[$part]=0; done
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
    if compare "$out/reference" "$out/new" >"$out/details"; then
      printf '%-58s %-8s SAME (exit %s, %s log lines, %s files)\n' "$name" "$jobs" "$status" \
        "$(wc -l <"$out/reference/stdout")" "$(grep -c '^f ' "$out/reference/files" || true)"
    else
      failures=$((failures + 1))
      for part in "${differing[@]}"; do part_differs[$part]=$((part_differs[$part] + 1)); done
      printf '%-58s %-8s DIFF (%s)\n' "$name" "$jobs" "${differing[*]}"
      cat "$out/details"
    fi
  done
done
rm -rf "$work/cases/pristine" "$run"
echo "reference: $reference"
echo "new:       $candidate"
for part in $parts; do
  echo "$part: ${part_differs[$part]} of $count comparisons differ"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures of $count comparisons differ"
  exit 1
fi
echo "all $count comparisons the same"
