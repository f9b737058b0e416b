#!/usr/bin/env bash
# Takes the screenshots shown in the README (docs/screenshots/*.png) from the running screens
# on a fresh embedded demo database, on a virtual display.  scripts/screenshots.sh [FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
. scripts/ensure-packages.sh
ensure_packages "$root"

build="$root/build/debug"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C "$build" orbis-screenshots >/dev/null
out="${1:-$root/docs/screenshots}"
mkdir -p "$out"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
# The xcb platform on Xvfb: the pictures show real rendering, not the offscreen plugin's.
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/orbis-screenshots" "$out"
# The review's printed report, first page.
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$out/relatorio-inconsistencias.pdf" "$out/relatorio-inconsistencias"
rm -f "$out/relatorio-inconsistencias.pdf"
