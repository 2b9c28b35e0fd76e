#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/, programs in build-fuzz/bin) and runs each
# for a bounded time, side by side, from its committed seeds in fuzz/corpus/<target>. Any crash,
# leak, sanitizer report or hang fails the run; the input that caused it is kept in
# build-fuzz/artifacts/. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

seconds=${FUZZ_SECONDS:-20}
targets=(fuzz_tgd fuzz_pack fuzz_profile_read fuzz_profile_write fuzz_command_line)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_FUZZ=ON \
  -DCHIBI_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "${CHIBI_JOBS:-$(nproc)}" --target "${targets[@]}"

# New inputs the fuzzer finds go to a scratch corpus; the committed seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p build-fuzz/artifacts
declare -A pids
for t in "${targets[@]}"; do
  mkdir -p "$work/$t" "$work/run-$t"
  # The toolkits' own process-lifetime caches are the only leaks let through, named by their
  # functions, which only the slow unwinder's stacks reach (as in scripts/test.sh).
  (cd "$work/run-$t" && \
    ASAN_OPTIONS=fast_unwind_on_malloc=0 \
    LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TMPDIR="$work/run-$t" \
    "$top/build-fuzz/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$top/build-fuzz/artifacts/$t-" "$work/$t" "$top/fuzz/corpus/$t" \
      >"$work/$t.log" 2>&1) &
  pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    per=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$t.log")
    echo "$t: ${runs:-?} executions in ${seconds} s (${per:-?}/s), no faults"
  else
    failed=1
    echo "$t: FAILED; the input is in build-fuzz/artifacts/ (replay: build-fuzz/bin/$t <file>)"
    tail -n 60 "$work/$t.log"
  fi
done
exit "$failed"
