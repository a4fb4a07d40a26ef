#!/usr/bin/env bash
# Installs the Debian packages that are missing, skipping what is there.
#   bash scripts/deps.sh        what building and running the editor need
#   bash scripts/deps.sh test   that, and the test, benchmark, fuzzing and packaging tools
#   bash scripts/deps.sh ci     that, and the layout and tidy checks .ci/run makes
set -euo pipefail
# The compiler, CMake, Ninja, the terminfo library (libtinfo) with its headers, libpng and zlib
# for --render's pictures, and the console fonts those are drawn with.
packages=(cmake ninja-build g++ pkg-config libncurses-dev libpng-dev zlib1g-dev console-setup-linux)
if [ "${1:-}" = test ] || [ "${1:-}" = ci ]; then
  # Unit tests and their terminal emulator, benchmarks, libFuzzer, the end-to-end suite's tmux,
  # the manual page check (man-db), the Debian package's dependencies (dpkg-dev) and its check
  # against Debian's policy (lintian), and git for the merge driver's test under a real merge.
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang libclang-rt-dev tmux
             man-db groff-base dpkg-dev lintian git)
fi
if [ "${1:-}" = ci ]; then
  # clang-format and clang-tidy (with run-clang-tidy) for the layout and tidy checks.
  packages+=(clang-format clang-tidy)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
