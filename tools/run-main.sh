#!/usr/bin/env bash
# Sets everything up and runs the main job: a complete installation of Korvane
# by the real installer, KorvaneSetup.exe (the Windows test build) under Wine,
# from the local release-service stand-in serving Korvane's package (product/),
# into "C:\Program Files (x86)\Korvane" of the test prefix (or wherever the
# previous installation went).
#
# With a display (DISPLAY set and answering), the wizard opens there and you
# click through it; the script waits for the installer to end. Without one,
# it runs on the bed's own X server and clicks through the wizard itself
# (Install, then Start Now), with a screenshot of every page and of Korvane's
# window in one folder, which it names. Either way it ends by printing what
# was installed: the files, the registry values, the links, the version that
# Korvane reported, and the end report that the stand-in received.
#
# KORVANE_BUILD_DIR: the build tree (default build/win64, the win64 preset's).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KORVANE_BUILD_DIR:-build/win64}

bash tools/bootstrap.sh
cmake --preset win64 -B "$build" >/dev/null
cmake --build "$build" --target KorvaneSetup korvane_package fakebrowser fakeshell

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
standin_dir=$(cache KORVANE_STANDIN_DIR)
package="$build/product/package/korvane-$(cache KORVANE_PRODUCT_VERSION).zip"
shots="$build/run-main"

person=()
if [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1; then
  person=(--person)
  # The bed runs on the person's display instead of its own.
  export KORVANE_BED_DISPLAY=$DISPLAY
fi

cleanup() {
  tools/standin/standin-ctl stop "$standin_dir" >/dev/null 2>&1 || true
  tools/wine/winebed.sh stop "$build" || true
}
trap cleanup EXIT

# Every program of one wineserver shares its display: one left running on
# another (by the tests, say) would put the window there.
tools/wine/winebed.sh stop "$build"
tools/standin/standin-ctl start "$standin_dir" --http-port "$(cache KORVANE_STANDIN_HTTP_PORT)" \
  --https-port "$(cache KORVANE_STANDIN_HTTPS_PORT)" \
  --wronghost-port "$(cache KORVANE_STANDIN_WRONGHOST_PORT)" --package "$package"
tools/wine/winebed.sh start "$build"

if [ ${#person[@]} -eq 0 ]; then
  echo "No display: the wizard runs on the bed's own X server and is clicked through here;"
  echo "screenshots go to $shots."
fi
python3 tools/run-main/drive.py --build "$build" --program "$build/app/KorvaneSetup.exe" \
  --standin-port "$(cache KORVANE_STANDIN_HTTP_PORT)" --package "$package" --shots "$shots" \
  ${person[@]+"${person[@]}"}
