#!/usr/bin/env bash
# Builds the editor and starts it on the demo map set in demo/, making the set on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# A first build needs no test tools; a build folder the test command set up keeps its tests.
[ -f build/CMakeCache.txt ] ||
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORI_TESTS=OFF
cmake --build build --target vellori make_demo_set screen_demo
# Never overwrite a demo set that is already there: it may hold the user's edits.
if [ ! -e demo/maptemp.wl1 ] || [ ! -e demo/maphead.wl1 ]; then
  build/tools/demoset/make_demo_set demo
fi
for f in MAPCODE.cdt OBJCODE.cdt; do
  [ -e "demo/$f" ] || cp "tools/demoset/$f" "demo/$f"
done
exec build/vellori demo
