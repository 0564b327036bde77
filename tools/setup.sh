#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# "bash tools/setup.sh windows" also prepares the Windows cross build: the
# mingw-w64 compiler and zlib, Wine, and the minizip sources (see below).
set -euo pipefail

packages=(cmake g++ make pkg-config zlib1g-dev libminizip-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libabsl-dev)
windows=0
if [ "${1:-}" = windows ]; then
  windows=1
  packages+=(g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 googletest dpkg-dev)
fi
# "bash tools/setup.sh fuzz" also installs clang with libFuzzer for fuzz/.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

# The review page's browser test opens pages in headless Chromium (and
# screenshots need a font); without it that test is skipped, so a user who
# cannot install packages is told, not stopped.
optional=(chromium fonts-dejavu-core)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_optional=()
for p in "${optional[@]}"; do
  installed "$p" || missing_optional+=("$p")
done

if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]} ${missing_optional[*]}" >&2
    exit 1
  fi
  if [ ${#missing_optional[@]} -ne 0 ]; then
    echo "Not installed: ${missing_optional[*]} (the browser test of the review page is" \
      "skipped without it). Run as root: apt-get install -y ${missing_optional[*]}" >&2
  fi
  missing_optional=()
fi
missing+=("${missing_optional[@]}")

if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 || {
    apt-get update >/dev/null
    apt-get install -y --no-install-recommends "${missing[@]}"
  }
fi
[ $windows -eq 1 ] || exit 0

# minizip has no mingw-w64 package: it is built from the contrib/minizip of
# Debian's own zlib source package. The source is fetched through a private
# apt configuration (its own sources file, lists and cache under build-deps/),
# so the system's apt sources and state are left untouched.
root="$(cd "$(dirname "$0")/.." && pwd)"
deps="$root/build-deps"
source_dir="$deps/zlib"
[ -f "$source_dir/contrib/minizip/unzip.c" ] && exit 0

. /etc/os-release
apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
  "http://deb.debian.org/debian $VERSION_CODENAME main" >"$apt_dir/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=$(id -un)"
)
mkdir -p "$apt_dir/sources.list.d"
apt-get "${apt_options[@]}" -qq update
(cd "$apt_dir/source" && apt-get "${apt_options[@]}" -qq source zlib >/dev/null)
unpacked=$(find "$apt_dir/source" -mindepth 1 -maxdepth 1 -type d -name 'zlib-*' | head -n 1)
[ -n "$unpacked" ] || { echo "zlib source package could not be unpacked" >&2; exit 1; }
rm -rf "$source_dir"
mv "$unpacked" "$source_dir"
