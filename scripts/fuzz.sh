#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds. Each
# starts from its corpus kept in the repository (fuzz/corpus/NAME) and its hand-made seeds
# (fuzz/seeds/NAME); afterwards the corpus is minimised, merged into a fresh directory, and put
# back in fuzz/corpus/NAME, so that what a run found is kept for the next one (commit it). A
# target's own libFuzzer options (its -max_len, to fit its largest real input) are kept beside
# its source, in fuzz/SUB/NAME.options: one option a line, '#' lines are comments.
#   bash scripts/fuzz.sh [SECONDS [NAME...]]   (no NAME: every target)
# VELLORI_FUZZ_BUILD names a build folder configured with -DVELLORI_FUZZ=ON to use instead of
# build-fuzz (CI passes its clang build, which holds the fuzz targets beside the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
only=" $* "
bash scripts/deps.sh test
build=${VELLORI_FUZZ_BUILD:-build-fuzz}
if [ -z "${VELLORI_FUZZ_BUILD:-}" ]; then
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORI_FUZZ=ON \
    -DVELLORI_TESTS=OFF >/dev/null
elif ! grep -q '^VELLORI_FUZZ:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "$build is not a build configured with -DVELLORI_FUZZ=ON"
  exit 1
fi
cmake --build "$build"
shopt -s nullglob
for target in "$build"/fuzz/*/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
  kept="fuzz/corpus/$name"
  grown="$build/corpus/$name"  # the run works on a copy: the kept corpus changes only whole
  fresh="$build/corpus-merged/$name"
  log="$build/$name.log"
  mkdir -p "$kept"
  rm -rf "$grown" "$fresh"
  mkdir -p "$grown" "$fresh"
  cp -r "$kept/." "$grown/"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  options=()
  options_file="fuzz/$(basename "$(dirname "$target")")/$name.options"
  [ -f "$options_file" ] || { echo "$name has no $options_file (its -max_len, at least)"; exit 1; }
  mapfile -t options < <(grep -v '^#' "$options_file" | grep .)
  echo "fuzzing $name for ${seconds}s"
  "$target" "${options[@]}" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$grown" "${seeds[@]}" \
    2>"$log" || { tail -n 60 "$log"; exit 1; }
  tail -n 3 "$log"
  # The smallest set of inputs that covers what the grown corpus and the seeds cover.
  "$target" "${options[@]}" -merge=1 "$fresh" "$grown" "${seeds[@]}" 2>>"$log" || { tail -n 20 "$log"; exit 1; }
  rm -rf "$kept"
  mv "$fresh" "$kept"
  echo "kept $(ls "$kept" | wc -l) inputs in $kept"
done
