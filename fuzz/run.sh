#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for the given number of
# seconds (default 60), starting from the seed corpus in fuzz/corpus. First it replays every input
# of ../shared/fuzz-findings/<target>, when that folder is there. Fails on any crash, leak,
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

# Inputs that once made a target fail, kept beside the checkout (../shared/fuzz-findings/<target>)
# and never copied into it: each is replayed once in a process of its own, which runs it as the
# fuzzer does (the whole-run target runs it twice and stops when the two outcomes differ). Any
# status but 0, sanitizer report or file left behind fails.
findings=$root/../shared/fuzz-findings
if [[ -d $findings ]]; then
  for target in "${targets[@]}"; do
    [[ -d $findings/$target ]] || continue
    tmp=$build/tmp/replay-$target
    log=$build/logs/replay-$target.log
    mkdir -p "$(dirname "$log")"
    : >"$log"
    count=0 bad=() slowest=0 slowest_input=""
    start=$(date +%s%N)
    for input in "$findings/$target"/*; do
      [[ -f $input ]] || continue
      count=$((count + 1))
      rm -rf "$tmp" && mkdir -p "$tmp"
      status=0
      begun=$(date +%s%N)
      one=$(TMPDIR=$tmp UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
        "$build/fuzz/fuzz_$target" -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=512 "$input" 2>&1) ||
        status=$?
      took=$((($(date +%s%N) - begun) / 1000000))
      if ((took > slowest)); then slowest=$took slowest_input=$(basename "$input"); fi
      printf '== %s (status %d, %d ms)\n%s\n' "$(basename "$input")" "$status" "$took" "$one" >>"$log"
      if ((status != 0)) ||
        grep -qE 'ERROR: (Address|Leak|Memory|UndefinedBehavior)Sanitizer|runtime error:|ERROR: libFuzzer|==ERROR' <<<"$one" ||
        [[ -n $(ls -A "$tmp") ]]; then
        bad+=("$(basename "$input")")
      fi
    done
    rm -rf "$tmp"
    echo "$target: replayed $count inputs of $findings/$target in $((($(date +%s%N) - start) / 1000000)) ms (slowest: ${slowest_input:-none}, $slowest ms)"
    if ((${#bad[@]})); then
      echo "FAIL $target: ${#bad[@]} of the $count inputs fail (log: $log):" >&2
      printf '  %s\n' "${bad[@]}" >&2
      failed=1
    fi
  done
else
  echo "no $findings: the inputs found before are not replayed"
fi

for target in "${targets[@]}"; do
  work=$build/work/$target          # what the fuzzer finds; the seeds stay as they are
  artifacts=$build/artifacts/$target
  tmp=$build/tmp/$target            # the target's private folder is made in here
  log=$build/logs/$target.log
  rm -rf "$tmp"
  mkdir -p "$work" "$artifacts" "$tmp" "$(dirname "$log")"
  status=0
  TMPDIR=$tmp UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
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
