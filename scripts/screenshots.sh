#!/usr/bin/env bash
# Takes the desktop's screenshots into docs/screenshots/: eight virtual cards, one per
# line, idle, downloading, passed, failed (with each panel's reason) and stopped by the
# operator, with one and with eight panels, in English and Chinese, rendered offscreen. Uses the build directory given (default build/),
# building only the screenshot test there.
#
#   scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -f "$build/build.ninja" ] || { echo "no configured build in $build (see the README)" >&2; exit 2; }
# The offscreen platform draws with the fonts installed: without a Latin and a CJK font
# the pictures show empty boxes.
[ -n "$(fc-list 'DejaVu Sans')" ] || { echo "DejaVu Sans is missing (scripts/setup.sh installs it)" >&2; exit 2; }
[ -n "$(fc-list :lang=zh)" ] || { echo "no Chinese font (scripts/setup.sh installs one)" >&2; exit 2; }
ninja -C "$build" -j2 gui_ScreenshotTest
out="$root/docs/screenshots"
mkdir -p "$out"
rm -f "$out"/*.png
# Eight downloads on the virtual cards take a few minutes on a busy machine.
QTEST_FUNCTION_TIMEOUT=1800000 QT_QPA_PLATFORM=offscreen MCDL_SCREENSHOT_DIR="$out" "$build/app/gui/gui_ScreenshotTest" idleRunningPassFailAndStopped
ls -l "$out"
du -sh "$out"
