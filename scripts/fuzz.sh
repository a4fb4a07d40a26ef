#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds. Each
# starts from its corpus kept in the repository (fuzz/corpus/NAME) and its hand-made seeds
# (fuzz/seeds/NAME); afterwards the corpus is minimised, merged into a fresh directory, and put
# back in fuzz/corpus/NAME, so that what a run found is kept for the next one (commit it). A
# target's own libFuzzer options (its -max_len, to fit its largest real input) are kept beside
# its source, in fuzz/SUB/NAME.options: one option a line, '#' lines are comments.
#   bash scripts/fuzz.sh [SECONDS [NAME...]]   (no NAME: every target)
# VELLORI_FUZZ_BUILD names a build folder configured with -DVELLORI_FUZZ=ON to use instead of
# build-fuzz (CI passes its clang build, which holds the fuzz targets beside the tests), and
# VELLORI_FUZZ_JOBS how many targets run at once (CI runs one a core).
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

# One target: fuzzed from a copy of its corpus, then the copy minimised and put in place of the
# kept corpus. Its output goes to its log; its summary, or the log's end when it fails, is
# printed once it is done, so that targets run side by side do not mix their lines.
fuzz_one() {
  local target=$1 name kept grown fresh log options_file seeds=() options=()
  name=$(basename "$target")
  kept="fuzz/corpus/$name"
  grown="$build/corpus/$name"  # the run works on a copy: the kept corpus changes only whole
  fresh="$build/corpus-merged/$name"
  log="$build/$name.log"
  mkdir -p "$kept"
  rm -rf "$grown" "$fresh"
  mkdir -p "$grown" "$fresh"
  cp -r "$kept/." "$grown/"
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  options_file="fuzz/$(basename "$(dirname "$target")")/$name.options"
  [ -f "$options_file" ] || { echo "$name has no $options_file (its -max_len, at least)"; return 1; }
  mapfile -t options < <(grep -v '^#' "$options_file" | grep .)
  # Each target writes what it finds (crash-*, timeout-*) into its build folder, not here.
  if ! "$target" "${options[@]}" -artifact_prefix="$build/$name-" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 "$grown" "${seeds[@]}" 2>"$log"; then
    echo "== $name failed"
    tail -n 60 "$log"
    return 1
  fi
  # The smallest set of inputs that covers what the grown corpus and the seeds cover.
  if ! "$target" "${options[@]}" -merge=1 "$fresh" "$grown" "${seeds[@]}" 2>>"$log"; then
    echo "== $name: the merge failed"
    tail -n 20 "$log"
    return 1
  fi
  rm -rf "$kept"
  mv "$fresh" "$kept"
  echo "$name: fuzzed ${seconds}s, $(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') runs," \
    "kept $(ls "$kept" | wc -l) inputs in $kept"
}

targets=()
for target in "$build"/fuzz/*/fuzz_*; do
  [ -x "$target" ] || continue
  [ "$only" = "  " ] || [[ "$only" == *" $(basename "$target") "* ]] || continue
  targets+=("$target")
done
# Targets run side by side, VELLORI_FUZZ_JOBS at a time (one by default): each uses one core.
jobs=${VELLORI_FUZZ_JOBS:-1}
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
