#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS] [--merge]
# Builds the libFuzzer targets with clang (ASan + UBSan) in build/fuzz and runs each one on its
# corpus folder for SECONDS (default 60). New inputs libFuzzer finds go to build/fuzz/new/<target>;
# with --merge the few that reach new code are folded into the kept corpus (fuzz/corpus/<target>),
# judged by edges only so that the corpus stays small. Crashes go to build/fuzz/artifacts/<target>/.
# The PostgreSQL translator target prepares its statements on the server ORBIS_PG_CONNINFO names
# (./test --fuzz starts a throwaway one); without it, it checks them with the tokenizer only.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
merge="${2:-}"
build="$root/build/fuzz"
targets=(fuzz_tokenizer fuzz_filtro_check fuzz_filtro_differential fuzz_translate_sqlite fuzz_translate_postgres fuzz_localizer)

# clang and the runtime that carries libFuzzer, which comes with clang's own major version
# (Debian 12: clang 14 and libclang-rt-14-dev; Debian 13: clang 19 and libclang-rt-19-dev).
. "$root/scripts/ensure-packages.sh"
command -v clang++ >/dev/null 2>&1 || install_packages clang
clang_major="$(clang++ -dumpversion)"
clang_major="${clang_major%%.*}"
dpkg-query -W -f='${Status}' "libclang-rt-$clang_major-dev" 2>/dev/null | grep -q "install ok installed" \
    || install_packages "libclang-rt-$clang_major-dev"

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
    # A target with a dictionary of its own uses it; the others share the SQL one.
    dict="$root/fuzz/$t.dict"
    [ -f "$dict" ] || dict="$root/fuzz/sql.dict"
    echo "=== $t: ${seconds}s"
    if [ "$t" = fuzz_translate_postgres ] && [ -z "${ORBIS_PG_CONNINFO:-}" ]; then
        echo "(no PostgreSQL server: its statements are checked with the tokenizer only)"
    fi
    # The first folder receives what the run finds; the kept corpus is only read.
    rc=0
    "$build/fuzz/$t" "$new" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len=4096 -dict="$dict" -print_final_stats=1 -artifact_prefix="$artifacts/" >"$build/$t.log" 2>&1 || rc=$?
    grep -E "^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::|==[0-9]+==ERROR|SUMMARY|\*\*\* fuzz)" "$build/$t.log" || true
    if [ "$rc" -ne 0 ]; then
        echo "!!! $t found a problem: see $build/$t.log and $artifacts"
        status=1
    fi
    if [ "$merge" = "--merge" ]; then
        before=$(find "$corpus" -type f | wc -l)
        # The suite replays the PostgreSQL target's corpus with and without a server; without one
        # its check of ';' is the stricter, so that is the one that keeps an input out.
        env -u ORBIS_PG_CONNINFO "$build/fuzz/$t" -set_cover_merge=1 -use_counters=0 -use_value_profile=0 \
            "$corpus" "$new" >"$build/$t.merge.log" 2>&1
        echo "$t: corpus $before -> $(find "$corpus" -type f | wc -l) files"
    fi
done
exit $status
