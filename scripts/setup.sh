#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the build, the tests and the demo need.
set -euo pipefail
packages=(cmake ninja-build g++ clang lld ccache clang-format clang-tidy pkg-config libssl-dev libgtest-dev
          libgmock-dev libbenchmark-dev libpq-dev postgresql
          python3 openssl qt6-base-dev fonts-dejavu-core fonts-noto-cjk xdg-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
