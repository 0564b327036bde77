#!/usr/bin/env bash
# Product line counts per layer folder (.h and .cc; tests, bench, fuzz and
# tools are not product code):
#   tools/product_lines.sh <tree>            one tree
#   tools/product_lines.sh <before> <after>  two trees side by side
# "lines" counts every line; "code" leaves out blank lines and lines that
# hold only a // comment.
set -u -o pipefail

folders=(platform common gff tlk containers resman app)

usage() {
  echo "usage: $0 <tree> [<other tree>]" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
for tree in "$@"; do
  [ -d "$tree" ] || { echo "not a directory: $tree" >&2; exit 2; }
done

# count <tree> <folder> <extension>: "<files> <lines> <code lines>"
count() {
  local dir=$1/$2
  [ -d "$dir" ] || { echo "0 0 0"; return; }
  find "$dir" -type f -name "*.$3" -print0 | LC_ALL=C sort -z | xargs -0 -r cat |
    awk -v files="$(find "$dir" -type f -name "*.$3" | wc -l)" '
      { lines++ }
      !/^[[:space:]]*$/ && !/^[[:space:]]*\/\// { code++ }
      END { printf "%d %d %d\n", files, lines, code }'
}

# figures <tree>: one line per folder, "<folder> <h files> <h lines> <h code>
# <cc files> <cc lines> <cc code>", then "total ...".
figures() {
  local folder h cc
  local -a sum=(0 0 0 0 0 0)
  for folder in "${folders[@]}"; do
    read -r -a h < <(count "$1" "$folder" h)
    read -r -a cc < <(count "$1" "$folder" cc)
    local row=("${h[@]}" "${cc[@]}")
    for i in 0 1 2 3 4 5; do sum[$i]=$((sum[i] + row[i])); done
    echo "$folder ${row[*]}"
  done
  echo "total ${sum[*]}"
}

if [ $# -eq 1 ]; then
  echo "product lines of $(realpath "$1")"
  printf '%-11s %7s %8s %8s %7s %8s %8s %8s %8s\n' folder ".h files" ".h lines" ".h code" \
    ".cc files" ".cc lines" ".cc code" "lines" "code"
  figures "$1" | while read -r folder hf hl hc cf cl cc; do
    printf '%-11s %7d %8d %8d %7d %8d %8d %8d %8d\n' "$folder" "$hf" "$hl" "$hc" "$cf" "$cl" \
      "$cc" $((hl + cl)) $((hc + cc))
  done
  exit 0
fi

echo "product lines, before: $(realpath "$1")"
echo "               after:  $(realpath "$2")"
printf '%-11s %9s %9s %7s %7s   %9s %9s %7s %7s   %6s %6s\n' folder "lines bef" "lines aft" \
  "change" "%" "code bef" "code aft" "change" "%" "files" "files"
paste -d' ' <(figures "$1") <(figures "$2") |
  while read -r folder bhf bhl bhc bcf bcl bcc _ ahf ahl ahc acf acl acc; do
    before=$((bhl + bcl)) after=$((ahl + acl))
    code_before=$((bhc + bcc)) code_after=$((ahc + acc))
    printf '%-11s %9d %9d %+7d %+6.1f%%   %9d %9d %+7d %+6.1f%%   %6d %6d\n' "$folder" \
      "$before" "$after" $((after - before)) \
      "$(awk -v b="$before" -v a="$after" 'BEGIN { print b ? 100 * (a - b) / b : 0 }')" \
      "$code_before" "$code_after" $((code_after - code_before)) \
      "$(awk -v b="$code_before" -v a="$code_after" 'BEGIN { print b ? 100 * (a - b) / b : 0 }')" \
      $((bhf + bcf)) $((ahf + acf))
  done
