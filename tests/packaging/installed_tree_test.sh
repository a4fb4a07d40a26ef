#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what is there: the program runs from it,
# the manual page formats without a warning, names every option of --help and gives the load
# failures the statuses the program exits with, the code files, the README with what it links to
# and the copyright file are in place, and --new makes a set with the installed code files.
# Usage: installed_tree_test.sh BUILD_DIR BUILT_PROGRAM
source "$(dirname "$0")/common.sh"
build=$1
program=$2

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/vellori share/man/man1/vellori.1.gz share/vellori/MAPCODE.cdt share/vellori/OBJCODE.cdt \
         share/doc/vellori/README.md share/doc/vellori/copyright; do
  [ -f "$work/prefix/$f" ] || fail "$f is not installed"
done
[ -x "$work/prefix/bin/vellori" ] || fail "bin/vellori is not executable"
# What the installed README shows or points to beside it (its picture) is installed beside it.
doc="$work/prefix/share/doc/vellori"
for target in $(grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:'); do
  [ -f "$doc/$target" ] || fail "the README links to $target, which is not installed beside it"
done
version=$("$work/prefix/bin/vellori" --version) || fail "the installed vellori --version failed"
[ "$version" = "$("$program" --version)" ] || fail "the installed program says '$version'"

# The page is installed compressed; man reads it so, the rest reads it unpacked.
installed_page="$work/prefix/share/man/man1/vellori.1.gz"
page="$work/vellori.1"
gzip -dc "$installed_page" >"$page"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$installed_page" 2>&1 >/dev/null)
elif command -v groff >/dev/null; then
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
else
  fail "neither man nor groff is installed (bash scripts/deps.sh test installs them)"
fi
[ -z "$warnings" ] || fail "the manual page has warnings:"$'\n'"$warnings"

# Every option the program's help names has its entry in the page.
for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "^\.[A-Z]*.*${option//-/\\\\-}" "$page" || fail "the manual page does not describe $option"
done
# And those it takes that the help does not name: -h, and -- before a directory whose name
# begins with a dash.
grep -q -- '^\.BR \\-\\-help ", " \\-h$' "$page" || fail "the manual page does not describe -h"
grep -q -- '^\.B \\-\\-$' "$page" || fail "the manual page does not describe --"

# Each load failure the page's exit statuses quote has the status it is listed under: the length of its message
# with the newline. And the program in a directory without a set exits with one of them.
sed 's/\\-/-/g' "$page" | awk '
  /^\.SH / { listing = $0 == ".SH EXIT STATUS" }
  listing && /^\.B [0-9]+$/ { status = $2 }
  listing { while (match($0, /\\\(lq[^\\]*\\\(rq/)) {
      print status "\t" substr($0, RSTART + 4, RLENGTH - 8); $0 = substr($0, RSTART + RLENGTH) } }' >"$work/quoted"
[ -s "$work/quoted" ] || fail "the manual page quotes no load failure"
while IFS=$'\t' read -r status message; do
  [ "$status" -eq $((${#message} + 1)) ] || fail "the manual page lists '$message' under $status"
done <"$work/quoted"
mkdir "$work/empty"
status=0
message=$(cd "$work/empty" && "$work/prefix/bin/vellori" --check | tail -n 1) || status=$?
grep -qxF "$status"$'\t'"$message" "$work/quoted" ||
  fail "--check without a set exits $status after '$message'; the manual page lists:"$'\n'"$(cat "$work/quoted")"
# The installed program finds the installed code files for --new, says so in its help, and the
# set it makes loads whole with nothing for --check to say.
"$work/prefix/bin/vellori" --help | grep -qxF "  $work/prefix/share/vellori" ||
  fail "--help does not name $work/prefix/share/vellori as the code files of --new"
"$work/prefix/bin/vellori" --new "$work/new" >/dev/null || fail "the installed vellori --new failed"
cmp -s "$work/new/OBJCODE.cdt" "$work/prefix/share/vellori/OBJCODE.cdt" || fail "--new did not copy the installed code files"
[ "$("$work/prefix/bin/vellori" --check "$work/new" | tail -n 1)" = "No findings" ] ||
  fail "--check of the set --new made has findings"
echo "installed tree in order"
