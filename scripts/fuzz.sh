#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS] [--merge]
# Builds the libFuzzer targets with clang (ASan + UBSan) in build/fuzz and runs each one on its
# corpus folder for SECONDS (default 60). New inputs libFuzzer finds go to build/fuzz/new/<target>;
# with --merge the few that reach new code are folded into the kept corpus (fuzz/corpus/<target>),
# judged by edges only so that the corpus stays small. Crashes go to build/fuzz/artifacts/<target>/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
merge="${2:-}"
build="$root/build/fuzz"
targets=(fuzz_tokenizer fuzz_filtro_check fuzz_filtro_differential)

# clang and the runtime that carries libFuzzer (Debian 12: clang 14, libclang-rt-14-dev).
need=()
command -v clang++ >/dev/null 2>&1 || need+=(clang)
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" || need+=(libclang-rt-14-dev)
. "$root/scripts/ensure-packages.sh"
install_packages "${need[@]}"

# The libraries get coverage instrumentation too (fuzzer-no-link), so the fuzzer sees inside
# the tokenizer and the engine; ORBIS_SANITIZE adds ASan and UBSan to every target of ours.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DORBIS_SANITIZE=ON -DORBIS_FUZZ=ON -DORBIS_TESTS=OFF
ninja -C "$build" -j2 "${targets[@]}"

# Qt asks for a runtime folder once; give it one of our own rather than a warning.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$build/runtime}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# libFuzzer ends the run itself; leaks are reported at the end of each input.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for t in "${targets[@]}"; do
    corpus="$root/fuzz/corpus/$t"
    new="$build/new/$t"
    artifacts="$build/artifacts/$t"
    mkdir -p "$corpus" "$new" "$artifacts"
    echo "=== $t: ${seconds}s"
    # The first folder receives what the run finds; the kept corpus is only read.
    rc=0
    "$build/fuzz/$t" "$new" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len=4096 -dict="$root/fuzz/sql.dict" -print_final_stats=1 -artifact_prefix="$artifacts/" >"$build/$t.log" 2>&1 || rc=$?
    grep -E "^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::|==[0-9]+==ERROR|SUMMARY|\*\*\* fuzz)" "$build/$t.log" || true
    if [ "$rc" -ne 0 ]; then
        echo "!!! $t found a problem: see $build/$t.log and $artifacts"
        status=1
    fi
    if [ "$merge" = "--merge" ]; then
        before=$(find "$corpus" -type f | wc -l)
        "$build/fuzz/$t" -set_cover_merge=1 -use_counters=0 -use_value_profile=0 "$corpus" "$new" >"$build/$t.merge.log" 2>&1
        echo "$t: corpus $before -> $(find "$corpus" -type f | wc -l) files"
    fi
done
exit $status
