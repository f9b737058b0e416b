#!/usr/bin/env bash
# Usage: scripts/tidy.sh [FILE...]
# Runs clang-tidy with the repository's .clang-tidy over our own sources (every file of
# build/debug/compile_commands.json outside the build folder, or the FILEs given), two at a
# time, and exits non-zero when it reports anything. Configures build/debug when it has no
# compile database yet; the generated sources (moc, bindings) are built first, since our
# sources include them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/debug"
. "$root/scripts/ensure-packages.sh"
command -v clang-tidy >/dev/null 2>&1 || install_packages clang-tidy

if [ ! -f "$build/compile_commands.json" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
# The binding headers are generated; the screens and tests include them.
ninja -C "$build" -j2 orbis_bindings >/dev/null

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(python3 - "$build/compile_commands.json" "$build" <<'PY'
import json, sys
build = sys.argv[2].rstrip('/') + '/'
print('\n'.join(sorted({e['file'] for e in json.load(open(sys.argv[1])) if not e['file'].startswith(build)})))
PY
)
fi

# Headers are ours when they are under the checkout but not in a build folder (moc output and
# the generated bindings are not). The compile database is GCC's, and the compiler's warnings
# are the build's business: clang does not know some of GCC's options, and its -Wconversion
# also means -Wsign-conversion, which -Werror would turn into errors here.
folders='platform|framework|foundation|lookup|errors|nota_entrada|services|shell|host|database|tools|tests|bench|fuzz'
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
printf '%s\0' "${files[@]}" | xargs -0 -P2 -n1 clang-tidy -p "$build" --quiet \
    --header-filter="^$root/($folders)/" --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error \
    >"$out" 2>/dev/null || true
# clang-tidy prints the count of warnings it hid (those in system headers) on stderr, which is
# dropped; what remains on stdout is ours.
if grep -q ': warning: \|: error: ' "$out"; then
    cat "$out"
    echo "clang-tidy: $(grep -c ': warning: \|: error: ' "$out") finding(s)" >&2
    exit 1
fi
echo "clang-tidy: clean (${#files[@]} files)"
