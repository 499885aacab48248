#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for the given number of
# seconds (default 60), starting from the seed corpus in fuzz/corpus. Fails on any crash, leak,
# timeout, sanitizer report or file left behind; prints per target the executions and coverage.
#   fuzz/run.sh [seconds]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
targets=(map_reader exp_reader whole_run)
declare -A max_len=([map_reader]=65536 [exp_reader]=16384 [whole_run]=65536)

compiler=$(command -v clang++-14 || command -v clang++ || true)
if [[ -z $compiler ]]; then
  echo "fuzz/run.sh: clang++ is missing (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi

echo "== building the fuzz targets with $compiler"
# CMake drops the other settings when the compiler of a configured folder changes; start afresh.
if [[ -f $build/CMakeCache.txt ]] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$compiler" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$root" -B "$build" -G "Unix Makefiles" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELD_FUZZ=ON -DPELD_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 4 --target make_fuzz_corpus "${targets[@]/#/fuzz_}" >/dev/null

# The seeds in the repository must be exactly what their generator writes.
rm -rf "$build/corpus-check"
"$build/fuzz/make_fuzz_corpus" "$build/corpus-check"
if ! diff -r "$build/corpus-check" "$root/fuzz/corpus" >/dev/null; then
  echo "fuzz/corpus differs from what make_fuzz_corpus writes; regenerate it:" >&2
  echo "  rm -rf fuzz/corpus && build/fuzz/fuzz/make_fuzz_corpus fuzz/corpus" >&2
  exit 1
fi

failed=0
for target in "${targets[@]}"; do
  work=$build/work/$target          # what the fuzzer finds; the seeds stay as they are
  artifacts=$build/artifacts/$target
  tmp=$build/tmp/$target            # the target's private folder is made in here
  log=$build/logs/$target.log
  rm -rf "$tmp"
  mkdir -p "$work" "$artifacts" "$tmp" "$(dirname "$log")"
  status=0
  TMPDIR=$tmp UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -malloc_limit_mb=512 -max_len="${max_len[$target]}" -dict="$root/fuzz/peld.dict" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$work" "$root/fuzz/corpus/$target" \
    >"$log" 2>&1 || status=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  echo "$target: ${runs:-?} executions, cov: ${cov:-?}, ft: ${ft:-?}"

  problem=""
  if ((status != 0)); then
    problem="the fuzzer ended with status $status"
  elif grep -qE 'ERROR: (Address|Leak|Memory|UndefinedBehavior)Sanitizer|runtime error:|ERROR: libFuzzer|==ERROR' "$log"; then
    problem="a sanitizer or libFuzzer reported an error"
  elif [[ -n $(ls -A "$tmp") ]]; then
    problem="it left files in its temporary folder: $(ls -A "$tmp" | head -n 5 | tr '\n' ' ')"
  fi
  if [[ -n $problem ]]; then
    echo "FAIL $target: $problem (log: $log, inputs: $artifacts)" >&2
    grep -E -A 30 'ERROR|runtime error|==[0-9]+==|deadly signal|Test unit written' "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
    failed=1
  fi
  rm -rf "$tmp"
done
exit "$failed"
