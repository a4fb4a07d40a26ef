#!/usr/bin/env bash
# Makes the Debian package with cpack, checks its name, version and declared dependencies, unpacks
# it into a temporary root with dpkg -x, runs the program from there and checks that the program,
# the manual page and the changelog carry the package's version and the copyright file LICENSE's
# text, and that --new finds the package's code files; last, lintian finds nothing to warn about.
# Without lintian the rest is checked and the test is reported as skipped (exit status 77).
# Usage: debian_package_test.sh BUILD_DIR VERSION
source "$(dirname "$0")/common.sh"
build=$1
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-dev is not installed (bash scripts/deps.sh test installs it)"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/out/vellori_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/out")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libtinfo6; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done
# The console fonts --render draws with come with this package.
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ ", $recommends," == *", console-setup-linux"[\ ,]* ]] || fail "Recommends lacks console-setup-linux: '$recommends'"

dpkg -x "$deb" "$work/root"
doc=usr/share/doc/vellori
for f in usr/bin/vellori usr/share/man/man1/vellori.1.gz usr/share/vellori/MAPCODE.cdt $doc/copyright \
         $doc/changelog.gz; do
  [ -f "$work/root/$f" ] || fail "$f is not in the package"
done

# One version: the program's, the manual page's and the changelog's newest entry are the package's.
out=$("$work/root/usr/bin/vellori" --version) || fail "vellori --version from the package failed"
[ "$out" = "Vellori V$version" ] || fail "vellori --version from the package says '$out'"
gzip -dc "$work/root/usr/share/man/man1/vellori.1.gz" | grep -q "^\.TH VELLORI 1 .* \"Vellori $version\" " ||
  fail "the manual page's heading does not name version $version"
gzip -dc "$work/root/$doc/changelog.gz" >"$work/changelog"
newest=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$newest" = "$version" ] || fail "the changelog's newest entry is $newest"

# The package's code files are where its program looks for them.
"$work/root/usr/bin/vellori" --new "$work/new" >/dev/null || fail "vellori --new from the package failed"
cmp -s "$work/new/MAPCODE.cdt" "$work/root/usr/share/vellori/MAPCODE.cdt" ||
  fail "vellori --new from the package did not copy the package's code files"

# The copyright file names LICENSE's holder and carries its text whole: the lines after the
# copyright line, indented, with a lone dot for each blank line.
copyright="$work/root/$doc/copyright"
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not name '$holder'"
sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '1{/^$/d}' >"$work/licence"
awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' "$copyright" |
  sed 's/^ //; s/^\.$//' >"$work/carried"
diff -u "$work/licence" "$work/carried" >&2 || fail "the copyright file's licence text is not LICENSE's"

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (bash scripts/deps.sh test installs it); the rest is in order"
  exit 77
fi
# Information tags are shown but pass: they are about the compiler's flags and words in the
# program's strings, not about the package.
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian finds fault with the package"; }
grep -v 'root privileges' "$work/lintian.log" || true
echo "package $(basename "$deb") in order: $out"
