#!/usr/bin/env bash
# Builds the Debian package of the station: a Release tree of its own (no sanitizers,
# no tests, no benchmarks) installed under /usr and packed by CPack, stripped, with its
# Depends worked out by dpkg-shlibdeps. Prints the package's path last.
#
#   scripts/package.sh [OUTPUT_DIR]      (default: the build folder, build-package, or
#                                         MCDL_PACKAGE_BUILD when set)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MCDL_PACKAGE_BUILD:-$root/build-package}
out=${1:-$build}

"$root/scripts/setup.sh"
# dpkg-shlibdeps lists the libraries' packages; the desktop is part of the package.
if ! dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q 'install ok installed'; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends dpkg-dev >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DMCDL_UDEV_RULES_DIR=lib/udev/rules.d -DMCDL_SANITIZE=OFF -DMCDL_WERROR=OFF \
  -DMCDL_BUILD_TESTS=OFF -DMCDL_BUILD_BENCH=OFF -DMCDL_BUILD_GUI=ON >/dev/null
grep -q '^MultiCDMADownLoad:' <(ninja -C "$build" -t targets all) ||
  { echo "package.sh: Qt 6 not found, the desktop station would be missing" >&2; exit 1; }
cmake --build "$build"

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ "$out" = "$(cd "$build" && pwd)" ] || cp "$deb" "$out/"
deb="$out/$(basename "$deb")"
dpkg-deb --field "$deb"
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
echo "$contents"
# Help opens the guides from the shared files an installed station copies for itself.
for help in Kestrel_DC_4417_4417A_help Kestrel_DC_4417_4417A_help_Chinese; do
  for extension in doc html; do
    grep -qx "\./usr/share/MultiCDMADownLoad/$help\.$extension" <<<"$contents" ||
      { echo "package.sh: $help.$extension is missing from the package" >&2; exit 1; }
  done
done
echo "$deb"
