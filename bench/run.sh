#!/usr/bin/env bash
# The benchmark. Builds peld and the benchmark's programs, writes the large maps, and for every map
# and output format prints the median wall time of peld, of the plain reference writer and of the
# floor (cp of the output file), the output size, the throughput, the peak resident memory and the
# ratios. peld's output is compared byte for byte with the reference writer's; any difference or
# failure is reported and makes the exit status 1. Speed targets are reported, never enforced.
#
#   bench/run.sh [build-folder] [--runs N] [--formats ascii,wingx,march,xd] [--sizes 96,192]
#                [--zero-cell] [--peak-size N] [--report-size N]
#
# build-folder  an optimised build (default: build/release of this tree; created when missing).
#               The maps and outputs go to build-folder/bench-data.
# --runs N      timed runs per program, at least 5 (default 5); the median is reported.
# --zero-cell   run without experiment files (zero cell, no atoms): ASCII and WinGX only.
# --peak-size N the peak search (-peaks) of N^3-point maps against their CCP4 conversion (default
#               200; 0 leaves it out).
# --report-size N  the HTML report (-report) of N^3-point maps, the two above and a noisy
#               difference map: its size and time against the targets of 10 MB and 2 s (default
#               128; 0 leaves it out).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/release
runs=5
formats=ascii,wingx,march,xd
formats_given=0
sizes=96,192
zero_cell=0
peak_size=200
report_size=128
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --formats) formats=$2; formats_given=1; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --zero-cell) zero_cell=1; shift ;;
    --peak-size) peak_size=$2; shift 2 ;;
    --report-size) report_size=$2; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 5)); then
  echo "run.sh: --runs needs a whole number of at least 5" >&2
  exit 2
fi
((zero_cell && !formats_given)) && formats=ascii,wingx
if ! [[ $peak_size =~ ^[0-9]+$ ]]; then
  echo "run.sh: --peak-size needs a whole number" >&2
  exit 2
fi
if ! [[ $report_size =~ ^[0-9]+$ ]]; then
  echo "run.sh: --report-size needs a whole number" >&2
  exit 2
fi
((zero_cell)) && peak_size=0 && report_size=0 # the table and the report need the cell
IFS=, read -r -a format_list <<<"$formats"
IFS=, read -r -a size_list <<<"$sizes"
mkdir -p "$build"
build=$(cd "$build" && pwd)

# ---- build --------------------------------------------------------------------------------------
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
sanitized=$(sed -n 's/^PELD_SANITIZE:BOOL=//p' "$build/CMakeCache.txt")
cmake --build "$build" -j "$(nproc)" \
  --target peld peld_reference make_bench_maps bench_timer read_bench >/dev/null
peld=$build/peld
reference=$build/bench/peld_reference
timer=$build/bench/bench_timer

# ---- maps ---------------------------------------------------------------------------------------
data=$build/bench-data
mkdir -p "$data"
maps=()
for n in "${size_list[@]}"; do maps+=("ortho$n" "tric$n"); done
stamp=$data/.made-by-$(echo "$sizes" | tr , -)
regenerate=0
[[ -f $stamp && ! $build/bench/make_bench_maps -nt $stamp ]] || regenerate=1
for map in "${maps[@]}"; do [[ -f $data/$map.fclc && -f $data/$map.exp ]] || regenerate=1; done
if ((regenerate)); then
  "$build/bench/make_bench_maps" "$data" "${size_list[@]}" >/dev/null
  touch "$stamp"
fi
work=$data
if ((zero_cell)); then
  work=$data/zero-cell
  mkdir -p "$work"
  rm -f "$work"/*.exp
  for map in "${maps[@]}"; do ln -sf "../$map.fclc" "$work/$map.fclc"; done
fi
cd "$work"

cp_command=(cp)
cp --reflink=never /dev/null "$work/.cp-probe" 2>/dev/null && cp_command=(cp --reflink=never)
rm -f "$work/.cp-probe"

# ---- runs ---------------------------------------------------------------------------------------
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "peld benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), ${cpu:-unknown CPU}, $(nproc) CPUs," \
  "load average $(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null)"
echo "build: $build ($build_type$([[ $sanitized == ON ]] && echo ', SANITIZED'))"
echo "maps and outputs: $work; median of $runs runs each; ASCII as -ascii 3 2.5"
[[ $build_type == Release && $sanitized != ON ]] ||
  echo "WARNING: not an optimised build; the figures mean little"
echo

extension() {
  case $1 in ascii) echo txt ;; wingx) echo map ;; march) echo fou ;; xd) echo grd ;; esac
}
peld_arguments() {
  case $1 in
    ascii) echo "-ascii 3 2.5" ;; wingx) echo -wingx ;; march) echo -march ;; xd) echo -xd ;;
  esac
}
reference_arguments() {
  case $1 in ascii) echo "ascii 3 2.5" ;; *) echo "$1" ;; esac
}
# median min max peak_kib, or nothing when a run failed
timed() {
  local remove=$1
  shift
  "$timer" "$runs" --remove "$remove" -- "$@" 2>/dev/null || true
}

problems=()
# spread: the largest (slowest - fastest) / median of the three, a measure of the machine's noise
header=$(printf '%-9s %-6s %9s %9s %9s %9s %9s %9s %8s %8s %7s %9s %9s %9s  %s' \
  map format 'size MB' 'peld s' 'ref s' 'cp s' 'peld MB/s' 'cp MB/s' ref/peld peld/cp spread \
  'peld MiB' 'ref MiB' 'limit MiB' 'bytes, targets')
echo "$header"
for map in "${maps[@]}"; do
  n=${map//[!0-9]/}
  map_mib=$(awk -v n="$n" 'BEGIN { printf "%.1f", 4 * n * n * n / 1048576 }')
  limit_mib=$(awk -v m="$map_mib" 'BEGIN { printf "%.1f", m + 16 }')
  for format in "${format_list[@]}"; do
    ext=$(extension "$format")
    [[ -n $ext ]] || { echo "run.sh: unknown format $format" >&2; exit 2; }
    out=$map.$ext
    ref_out=$map.reference.$ext
    copy=$map.copy.$ext
    rm -f "$out" "$ref_out" "$copy"

    # One untimed run of each fills the page cache and gives the bytes to compare.
    peld_ok=1
    peld_error=$("$peld" $(peld_arguments "$format") "$map" 2>&1 >/dev/null) || peld_ok=0
    ref_ok=1
    ref_error=$("$reference" $(reference_arguments "$format") "$map" "$ref_out" 2>&1) || ref_ok=0

    detail=""
    if ((!peld_ok)); then
      verdict="PELD FAILED"
      detail=${peld_error%%$'\n'*}
    elif ((!ref_ok)); then
      verdict="REFERENCE FAILED"
      detail=${ref_error%%$'\n'*}
    elif ! detail=$(cmp "$out" "$ref_out" 2>&1); then
      verdict=DIFFERENT
      line=$(sed -n 's/.*, line \([0-9]*\)$/\1/p' <<<"$detail")
      if [[ $format != wingx && -n $line ]]; then
        detail+=$'\n           peld:      '$(sed -n "${line}p" "$out" | cut -c1-100)
        detail+=$'\n           reference: '$(sed -n "${line}p" "$ref_out" | cut -c1-100)
      fi
    else
      verdict=identical
    fi
    [[ $verdict == identical ]] || problems+=("$map $format: $verdict: $detail")

    peld_t=() ref_t=() cp_t=()
    ((peld_ok)) && read -r -a peld_t <<<"$(timed "$out" "$peld" $(peld_arguments "$format") "$map")"
    ((ref_ok)) && read -r -a ref_t <<<"$(timed "$ref_out" "$reference" \
      $(reference_arguments "$format") "$map" "$ref_out")"
    ((peld_ok)) && [[ -z ${peld_t[0]:-} ]] && problems+=("$map $format: timing peld failed")
    ((ref_ok)) && [[ -z ${ref_t[0]:-} ]] && problems+=("$map $format: timing the reference failed")
    source_file=$out
    ((peld_ok)) || source_file=$ref_out
    size=0
    if [[ -f $source_file ]]; then
      size=$(stat -c %s "$source_file")
      read -r -a cp_t <<<"$(timed "$copy" "${cp_command[@]}" "$source_file" "$copy")"
    fi

    # Targets: text formats 3 times, WinGX 5 times faster than the reference; at most 8 times
    # the copy; peak memory at most the map and 16 MiB.
    awk -v map="$map" -v format="$format" -v size="$size" -v p="${peld_t[0]:-}" \
      -v r="${ref_t[0]:-}" -v c="${cp_t[0]:-}" -v pm="${peld_t[3]:-}" -v rm="${ref_t[3]:-}" \
      -v limit="$limit_mib" -v verdict="$verdict" \
      -v spreads="${peld_t[*]:0:3} / ${ref_t[*]:0:3} / ${cp_t[*]:0:3}" '
      function num(v, f) { return v == "" ? "-" : sprintf(f, v) }
      BEGIN {
        mb = size / 1e6
        spread = -1
        groups = split(spreads, group, "/")
        for (g = 1; g <= groups; ++g)
          if (split(group[g], t, " ") == 3 && t[1] > 0 && (t[3] - t[2]) / t[1] > spread)
            spread = (t[3] - t[2]) / t[1]
        need = format == "wingx" ? 5 : 3
        targets = ""
        if (p != "" && r != "" && r / p < need) targets = targets " ref/peld<" need
        if (p != "" && c != "" && p / c > 8) targets = targets " peld/cp>8"
        if (pm != "" && pm / 1024 > limit) targets = targets " memory>limit"
        if (p != "") targets = targets == "" ? ", targets met" : ", MISSED:" targets
        printf "%-9s %-6s %9.1f %9s %9s %9s %9s %9s %8s %8s %7s %9s %9s %9.1f  %s%s\n", map, format,
          mb, num(p, "%.4f"), num(r, "%.4f"), num(c, "%.4f"), p == "" ? "-" : num(mb / p, "%.0f"),
          c == "" ? "-" : num(mb / c, "%.0f"), (p == "" || r == "") ? "-" : num(r / p, "%.2f"),
          (p == "" || c == "") ? "-" : num(p / c, "%.2f"),
          spread < 0 ? "-" : sprintf("%.0f%%", 100 * spread), pm == "" ? "-" : num(pm / 1024, "%.1f"),
          rm == "" ? "-" : num(rm / 1024, "%.1f"), limit, verdict, targets
      }'
    # The outputs of large maps are large: keep them only when they differ.
    [[ $verdict == identical ]] && rm -f "$out" "$ref_out"
    rm -f "$copy"
  done
done

echo
for n in "${size_list[@]}"; do
  for map in "ortho$n" "tric$n"; do
    "$build/bench/read_bench" "$map" 20 || problems+=("read_bench $map failed")
  done
done

# ---- the peak search ----------------------------------------------------------------------------
# The whole run of -peaks (read the map and the experiment file, the statistics, the search, the
# table) against the whole run of -ccp4 on the same map, which reads it and writes it once.
if ((peak_size > 0)); then
  peaks_data=$data/peaks
  mkdir -p "$peaks_data"
  for map in "ortho$peak_size" "tric$peak_size"; do
    if [[ ! -f $peaks_data/$map.fclc || $build/bench/make_bench_maps -nt $peaks_data/$map.fclc ]]; then
      "$build/bench/make_bench_maps" "$peaks_data" "$peak_size" >/dev/null
    fi
  done
  echo
  printf '%-9s %10s %10s %11s %7s  %s\n' map 'peaks s' 'ccp4 s' 'peaks/ccp4' rows target
  cd "$peaks_data"
  for map in "ortho$peak_size" "tric$peak_size"; do
    read -r -a peaks_t <<<"$(timed "$map.pks" "$peld" -peaks "$map")"
    read -r -a ccp4_t <<<"$(timed "$map.ccp4" "$peld" -ccp4 "$map")"
    if [[ -z ${peaks_t[0]:-} || -z ${ccp4_t[0]:-} ]]; then
      problems+=("$map: the peak search or the CCP4 conversion failed")
      continue
    fi
    rows=$(grep -vc '^#' "$map.pks" || true)
    awk -v map="$map" -v p="${peaks_t[0]}" -v c="${ccp4_t[0]}" -v rows="$rows" 'BEGIN {
      printf "%-9s %10.4f %10.4f %11.2f %7d  %s\n", map, p, c, p / c, rows,
        p / c < 2 ? "met (under 2)" : "MISSED (2 or more)"
    }'
    rm -f "$map.ccp4"
  done
fi

# ---- the HTML report -----------------------------------------------------------------------------
# The whole run of -report: read the map and the experiment file, the statistics, the peak search,
# the contours of (at most) 64 sections and the page.
if ((report_size > 0)); then
  report_data=$data/report
  mkdir -p "$report_data"
  if [[ ! -f $report_data/noise$report_size.delf ||
        $build/bench/make_bench_maps -nt $report_data/noise$report_size.delf ]]; then
    "$build/bench/make_bench_maps" "$report_data" "$report_size" >/dev/null
    "$build/bench/make_bench_maps" --noise "$report_data" "$report_size" >/dev/null
  fi
  echo
  printf '%-10s %10s %9s %9s  %s\n' map 'report s' 'size MB' 'peld MiB' 'targets (under 2 s and 10 MB)'
  cd "$report_data"
  for map in "ortho$report_size" "tric$report_size" "noise$report_size"; do
    type=-fclc
    [[ $map == noise* ]] && type=-delf
    rm -f "$map.html"
    if ! "$peld" -report "$type" "$map" 2>/dev/null; then
      problems+=("$map: the report failed")
      continue
    fi
    size=$(stat -c %s "$map.html")
    read -r -a report_t <<<"$(timed "$map.html" "$peld" -report "$type" "$map")"
    if [[ -z ${report_t[0]:-} ]]; then
      problems+=("$map: timing the report failed")
      continue
    fi
    awk -v map="$map" -v t="${report_t[0]}" -v size="$size" -v kib="${report_t[3]}" 'BEGIN {
      mb = size / 1e6
      missed = ""
      if (t >= 2) missed = missed " time>=2s"
      if (mb >= 10) missed = missed " size>=10MB"
      printf "%-10s %10.4f %9.2f %9.1f  %s\n", map, t, mb, kib / 1024,
        missed == "" ? "met" : "MISSED:" missed
    }'
    rm -f "$map.html"
  done
fi

echo
if ((${#problems[@]})); then
  echo "!!!!!!!! ${#problems[@]} PROBLEM(S): peld's output is missing or differs from the reference"
  for problem in "${problems[@]}"; do echo "!!!!!!!! $problem"; done
  exit 1
fi
echo "All outputs of peld are byte-identical with the reference writer's."
