#!/usr/bin/env bash
# Makes docs/review.png, the README's picture of the review page: a dry run
# of the sample game with -report review.html, opened in headless Chromium.
#   tools/review_screenshot.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
chromium=$(command -v chromium || command -v chromium-browser) || {
  echo "No Chromium on PATH: bash tools/setup.sh installs it." >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/kestrane_sample_game" sample >/dev/null
PATH="$build:$PATH" kestrane -home sample/home -installdir sample/install -module sample \
  -template guard01 -template goblin01 -template ghost01 -template door_oak -template chest01 \
  -template merchant01 -objecttype creature -objecttype door -objecttype placeable \
  -objecttype store -dryrun -report review.html >/dev/null 2>&1
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$work/profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
HOME="$work" "$chromium" "${flags[@]}" --window-size=1280,1100 \
  --screenshot="$root/docs/review.png" "file://$work/review.html" >/dev/null 2>&1
echo "Wrote docs/review.png"
