#!/usr/bin/env bash
# Makes the Debian package with cpack, checks its name and declared dependencies, unpacks it into
# a temporary root with dpkg -x and runs the program from there.
# Usage: debian_package_test.sh BUILD_DIR VERSION
source "$(dirname "$0")/common.sh"
build=$1
version=$2
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-dev is not installed (bash scripts/deps.sh test installs it)"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/out/vellori_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/out")"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libtinfo6; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done
# The console fonts --render draws with come with this package.
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ ", $recommends," == *", console-setup-linux"[\ ,]* ]] || fail "Recommends lacks console-setup-linux: '$recommends'"

dpkg -x "$deb" "$work/root"
for f in usr/bin/vellori usr/share/man/man1/vellori.1 usr/share/vellori/MAPCODE.cdt; do
  [ -f "$work/root/$f" ] || fail "$f is not in the package"
done
out=$("$work/root/usr/bin/vellori" --version) || fail "vellori --version from the package failed"
[[ "$out" == Vellori* ]] || fail "vellori --version from the package says '$out'"
echo "package $(basename "$deb") in order: $out"
