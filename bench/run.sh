#!/usr/bin/env bash
# The benchmark. Builds peld and the benchmark's programs, writes the large maps, and for every map
# and output format prints the median wall time of peld, of the plain reference writer and of the
# floor (cp of the output file), the output size, peld's time per map point, the peak resident
# memory of every program and the ratios. peld's output is compared byte for byte with the
# reference writer's; any difference or failure is reported and makes the exit status 1. For the
# CCP4 map it also times gemmi reading and writing the same map (gemmi.read_ccp4_map, then
# write_ccp4_map, from Debian's python3 and python3-gemmi) without its start-up, and gemmi's round
# trip as one C++ process (bench/gemmi_round_trip.cpp: read, statistics, write). peld runs with its
# thread count (PELD_THREADS, or the machine's cores up to 8) and again with one thread ('peld1 s').
# Speed targets are reported, never enforced: at 192^3, every output within 1.3x of cp of itself
# (the CCP4 and WinGX maps on one thread too) and peld -ccp4 within half of gemmi's C++ round
# trip.
#
#   bench/run.sh [build-folder] [--runs N] [--formats ascii,wingx,ccp4,march,xd]
#                [--sizes 96,160,192,320] [--zero-cell] [--peak-size N] [--report-size N]
#                [--view-size N]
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
# --view-size N the report's 3D view on N^3-point maps, the two above: the report with it and with
#               -no3d, the page's growth against 2.5 MB and the report's time against 1 s
#               (default 192; 0 leaves it out).
#
# Every output is deleted as soon as its runs are timed: the outputs of a 320^3 map reach
# gigabytes, and the dirty pages of several would throttle the writes of the runs after them.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/release
runs=5
formats=ascii,wingx,ccp4,march,xd
formats_given=0
sizes=96,160,192,320
zero_cell=0
peak_size=200
report_size=128
view_size=192
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --formats) formats=$2; formats_given=1; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --zero-cell) zero_cell=1; shift ;;
    --peak-size) peak_size=$2; shift 2 ;;
    --report-size) report_size=$2; shift 2 ;;
    --view-size) view_size=$2; shift 2 ;;
    -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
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
if ! [[ $view_size =~ ^[0-9]+$ ]]; then
  echo "run.sh: --view-size needs a whole number" >&2
  exit 2
fi
((zero_cell)) && peak_size=0 && report_size=0 && view_size=0 # the table and the report need the cell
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
cmake --build "$build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" \
  --target peld peld_reference make_bench_maps bench_timer read_bench gemmi_round_trip peaks_bench >/dev/null
peld=$build/peld
reference=$build/bench/peld_reference
timer=$build/bench/bench_timer
gemmi_cpp=$build/bench/gemmi_round_trip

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
threads=$(nproc)
((threads > 8)) && threads=8
[[ ${PELD_THREADS:-} =~ ^[1-9][0-9]*$ ]] && threads=$((PELD_THREADS > 8 ? 8 : PELD_THREADS))
echo "peld's threads: $threads ('peld s'; PELD_THREADS=${PELD_THREADS:-unset}), and 1 ('peld1 s')"
[[ $build_type == Release && $sanitized != ON ]] ||
  echo "WARNING: not an optimised build; the figures mean little"

extension() {
  case $1 in
    ascii) echo txt ;; wingx) echo map ;; ccp4) echo ccp4 ;; march) echo fou ;; xd) echo grd ;;
  esac
}
peld_arguments() {
  case $1 in
    ascii) echo "-ascii 3 2.5" ;; wingx) echo -wingx ;; ccp4) echo -ccp4 ;; march) echo -march ;;
    xd) echo -xd ;;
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

# gemmi from Debian's own python3 (python3-gemmi), a fresh process for every run as peld's. The
# round trip without the start-up is timed twice: inside the script, around the read and the
# write ('gemmi s'), and as the whole run less the median run of a script that only imports gemmi
# ('gem-py s': the difference of two times of 0.1 s, so noisier). 'gem+py s' is the whole run.
python=/usr/bin/python3
gemmi_ok=0 gemmi_script=$work/.gemmi-round-trip.py gemmi_times=$work/.gemmi-times
if [[ " ${format_list[*]} " == *" ccp4 "* ]] && "$python" -c 'import gemmi' 2>/dev/null; then
  gemmi_ok=1
  printf '%s\n' 'import sys, time' 'import gemmi' 'start = time.perf_counter()' \
    'gemmi.read_ccp4_map(sys.argv[1]).write_ccp4_map(sys.argv[2])' \
    'elapsed = time.perf_counter() - start' \
    'with open(sys.argv[3], "a") as times: times.write(f"{elapsed:.6f}\n")' >"$gemmi_script"
  echo "gemmi $("$python" -c 'import gemmi; print(gemmi.__version__)'): CCP4 round trip," \
    "read_ccp4_map + write_ccp4_map"
elif [[ " ${format_list[*]} " == *" ccp4 "* ]]; then
  echo "no python3-gemmi for $python: no comparison with gemmi"
fi
echo

problems=()
declare -A per_point # "format map-kind size" -> peld's ns per map point
# spread: the largest (slowest - fastest) / median of peld, the reference and cp, the machine's noise
header=$(printf '%-9s %-6s %8s %8s %8s %8s %8s %7s %8s %7s %7s %6s %8s %8s %8s %7s %8s %9s %6s %6s %6s %6s %6s  %s' \
  map format 'size MB' 'peld s' 'peld1 s' 'ref s' 'cp s' peld/cp peld1/cp ref/peld 'ns/pt' spread \
  'gemmi s' 'gem-py s' 'gem+py s' gem/peld 'gemC s' 'peld/gemC' 'peld' 'ref' 'cp' 'gemmi' 'limit' \
  'bytes, targets')
echo "$(printf '%-9s %-6s %8s %8s %8s %8s %8s %7s %8s %7s %7s %6s %8s %8s %8s %7s %8s %9s' '' '' '' '' \
  '' '' '' '' '' '' '' '' '' '' '' '' '' '')  --------- peak MiB ---------"
echo "$header"
for map in "${maps[@]}"; do
  n=${map//[!0-9]/}
  kind=${map//[0-9]/}
  map_mib=$(awk -v n="$n" 'BEGIN { printf "%.1f", 4 * n * n * n / 1048576 }')
  for format in "${format_list[@]}"; do
    ext=$(extension "$format")
    [[ -n $ext ]] || { echo "run.sh: unknown format $format" >&2; exit 2; }
    out=$map.$ext
    ref_out=$map.reference.$ext
    copy=$map.copy.$ext
    gemmi_out=$map.gemmi.$ext
    rm -f "$out" "$ref_out" "$copy" "$gemmi_out"
    # Section by section outputs need little memory; the resampled ones may hold the map.
    case $format in
      ascii | wingx | ccp4) limit_mib=32.0 need_cp=2.5 need_ref=3 ;;
      *) limit_mib=$(awk -v m="$map_mib" 'BEGIN { printf "%.1f", m + 16 }') need_cp=3.5 need_ref=3 ;;
    esac
    [[ $format == wingx ]] && need_cp=1.5 need_ref=5
    # At 192^3 every output is written within 1.3x of cp of itself, the CCP4 and WinGX maps on
    # one thread too (need_cp1; the others are formatted on the threads, so one thread has none).
    need_cp1=""
    if ((n == 192)); then
      need_cp=1.3
      [[ $format == ccp4 || $format == wingx ]] && need_cp1=1.3
    fi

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
      if [[ $format != wingx && $format != ccp4 && -n $line ]]; then
        detail+=$'\n           peld:      '$(sed -n "${line}p" "$out" | cut -c1-100)
        detail+=$'\n           reference: '$(sed -n "${line}p" "$ref_out" | cut -c1-100)
      fi
    else
      verdict=identical
    fi
    [[ $verdict == identical ]] || problems+=("$map $format: $verdict: $detail")
    # Differing outputs stay for a look; otherwise only the one that the copy and gemmi read.
    [[ $verdict == identical ]] && rm -f "$ref_out"

    peld_t=() peld1_t=() ref_t=() cp_t=() gemmi_t=() gemmi_import=() gemmi_inside="" gemc_t=()
    ((peld_ok)) && read -r -a peld_t <<<"$(timed "$out" env PELD_THREADS="$threads" "$peld" \
      $(peld_arguments "$format") "$map")"
    ((peld_ok)) && read -r -a peld1_t <<<"$(timed "$out" env PELD_THREADS=1 "$peld" \
      $(peld_arguments "$format") "$map")"
    # The runs leave the output of the last one, for the copy and gemmi.
    ((peld_ok)) && [[ ! -f $out ]] && "$peld" $(peld_arguments "$format") "$map" >/dev/null 2>&1
    ((peld_ok)) && [[ -z ${peld_t[0]:-} ]] && problems+=("$map $format: timing peld failed")
    source_file=$out
    ((peld_ok)) || source_file=$ref_out
    size=0
    if [[ -f $source_file ]]; then
      size=$(stat -c %s "$source_file")
      read -r -a cp_t <<<"$(timed "$copy" "${cp_command[@]}" "$source_file" "$copy")"
      rm -f "$copy"
      if [[ $format == ccp4 && -x $gemmi_cpp ]]; then
        read -r -a gemc_t <<<"$(timed "$gemmi_out" "$gemmi_cpp" "$source_file" "$gemmi_out")"
        [[ -n ${gemc_t[0]:-} ]] || problems+=("$map $format: gemmi's C++ round trip failed")
        rm -f "$gemmi_out"
      fi
      if [[ $format == ccp4 ]] && ((gemmi_ok)); then
        read -r -a gemmi_import <<<"$("$timer" "$runs" -- "$python" -c 'import gemmi' 2>/dev/null)"
        rm -f "$gemmi_times"
        read -r -a gemmi_t <<<"$(timed "$gemmi_out" "$python" "$gemmi_script" "$source_file" \
          "$gemmi_out" "$gemmi_times")"
        [[ -n ${gemmi_t[0]:-} ]] || problems+=("$map $format: gemmi's round trip failed")
        gemmi_inside=$(sort -g "$gemmi_times" 2>/dev/null | awk '{ t[NR] = $1 }
          END { if (NR) print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')
        rm -f "$gemmi_out" "$gemmi_times"
      fi
    fi
    [[ $verdict == identical ]] && rm -f "$out"
    ((ref_ok)) && read -r -a ref_t <<<"$(timed "$ref_out" "$reference" \
      $(reference_arguments "$format") "$map" "$ref_out")"
    ((ref_ok)) && [[ -z ${ref_t[0]:-} ]] && problems+=("$map $format: timing the reference failed")
    [[ $verdict == identical ]] && rm -f "$ref_out"
    [[ -n ${peld_t[0]:-} ]] &&
      per_point[$format $kind $n]=$(awk -v t="${peld_t[0]}" -v n="$n" \
        'BEGIN { printf "%.2f", t * 1e9 / (n * n * n) }')

    awk -v map="$map" -v format="$format" -v size="$size" -v n="$n" -v p="${peld_t[0]:-}" \
      -v r="${ref_t[0]:-}" -v c="${cp_t[0]:-}" -v gt="${gemmi_t[0]:-}" -v gi="${gemmi_import[0]:-}" \
      -v gin="$gemmi_inside" -v p1="${peld1_t[0]:-}" -v gc="${gemc_t[0]:-}" \
      -v pm="${peld_t[3]:-}" -v rm="${ref_t[3]:-}" -v cm="${cp_t[3]:-}" -v gm="${gemmi_t[3]:-}" \
      -v limit="$limit_mib" -v need_cp="$need_cp" -v need_cp1="$need_cp1" -v need_ref="$need_ref" \
      -v verdict="$verdict" \
      -v spreads="${peld_t[*]:0:3} / ${ref_t[*]:0:3} / ${cp_t[*]:0:3}" '
      function num(v, f) { return v == "" ? "-" : sprintf(f, v) }
      function ratio(x, y) { return (x == "" || y == "" || y <= 0) ? "-" : sprintf("%.2f", x / y) }
      BEGIN {
        mb = size / 1e6
        spread = -1
        groups = split(spreads, group, "/")
        for (g = 1; g <= groups; ++g)
          if (split(group[g], t, " ") == 3 && t[1] > 0 && (t[3] - t[2]) / t[1] > spread)
            spread = (t[3] - t[2]) / t[1]
        net = (gt == "" || gi == "") ? "" : gt - gi
        targets = ""
        if (p != "" && r != "" && r / p < need_ref) targets = targets " ref/peld<" need_ref
        if (p != "" && c != "" && p / c > need_cp) targets = targets " peld/cp>" need_cp
        if (need_cp1 != "" && p1 != "" && c != "" && p1 / c > need_cp1)
          targets = targets " peld1/cp>" need_cp1
        if (p != "" && gc != "" && p / gc > 0.5) targets = targets " peld/gemC>0.5"
        if (p != "" && net != "" && net / p < 4) targets = targets " gemmi/peld<4"
        if (pm != "" && pm / 1024 > limit) targets = targets " memory>limit"
        if (p != "") targets = targets == "" ? ", targets met" : ", MISSED:" targets
        printf "%-9s %-6s %8.1f %8s %8s %8s %8s %7s %8s %7s %7s %6s %8s %8s %8s %7s %8s %9s %6s %6s %6s %6s %6.1f  %s%s\n",
          map, format, mb, num(p, "%.4f"), num(p1, "%.4f"), num(r, "%.4f"), num(c, "%.4f"),
          ratio(p, c), ratio(p1, c), ratio(r, p),
          p == "" ? "-" : sprintf("%.2f", p * 1e9 / (n * n * n)),
          spread < 0 ? "-" : sprintf("%.0f%%", 100 * spread), num(gin, "%.4f"), num(net, "%.4f"),
          num(gt, "%.4f"), ratio(net, p), num(gc, "%.4f"), ratio(p, gc),
          num(pm / 1024, "%.1f"), num(rm / 1024, "%.1f"), num(cm / 1024, "%.1f"),
          gm == "" ? "-" : sprintf("%.1f", gm / 1024), limit, verdict, targets
      }'
  done
done

# Time per map point, size by size: it should not grow with the map (the start-up of a few
# milliseconds shows at the smallest size).
echo
echo "peld's time per map point in ns, and the largest size against the next smaller one"
for format in "${format_list[@]}"; do
  for kind in ortho tric; do
    line=$(printf '%-6s %-6s' "$format" "$kind")
    previous="" last=""
    for n in "${size_list[@]}"; do
      value=${per_point[$format $kind $n]:-}
      line+=$(printf ' %5s: %6s' "$n" "${value:--}")
      previous=$last last=$value
    done
    [[ -n $previous && -n $last ]] &&
      line+=$(awk -v a="$previous" -v b="$last" 'BEGIN { printf "   %+.0f%%", 100 * (b / a - 1) }')
    echo "$line"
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

# ---- the refinement of the peaks ----------------------------------------------------------------
# find_peaks alone on a 192^3 map of a whole cell with some 500 candidates, each refined on the
# series of the cell's grid: the target is under 2 s.
if ((peak_size > 0)); then
  echo
  "$build/bench/peaks_bench" 192 500 "$runs" || problems+=("peaks_bench failed")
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

# ---- the report's 3D view --------------------------------------------------------------------------
# The whole cell filled by symmetry, averaged to at most 2^18 points, base64 of 16-bit values and
# 3Dmol.js in the page: the report against the report without it (-no3d).
if ((view_size > 0)); then
  view_data=$data/view
  mkdir -p "$view_data"
  if [[ ! -f $view_data/tric$view_size.fclc ]]; then
    "$build/bench/make_bench_maps" "$view_data" "$view_size" >/dev/null
  fi
  echo
  printf '%-10s %10s %10s %9s %9s %9s  %s\n' map 'report s' '-no3d s' 'size MB' 'grown MB' \
    'peld MiB' 'targets (under 1 s, grown under 2.5 MB)'
  cd "$view_data"
  for map in "ortho$view_size" "tric$view_size"; do
    rm -f "$map.html" flat.html
    if ! "$peld" -report "$map" 2>/dev/null || ! "$peld" -report -no3d -o flat.html "$map" 2>/dev/null; then
      problems+=("$map: the report with its 3D view failed")
      continue
    fi
    size=$(stat -c %s "$map.html")
    flat=$(stat -c %s flat.html)
    read -r -a view_t <<<"$(timed "$map.html" "$peld" -report "$map")"
    read -r -a flat_t <<<"$(timed flat.html "$peld" -report -no3d -o flat.html "$map")"
    if [[ -z ${view_t[0]:-} || -z ${flat_t[0]:-} ]]; then
      problems+=("$map: timing the report with its 3D view failed")
      continue
    fi
    awk -v map="$map" -v t="${view_t[0]}" -v f="${flat_t[0]}" -v size="$size" -v flat="$flat" \
        -v kib="${view_t[3]}" 'BEGIN {
      grown = (size - flat) / 1e6
      missed = ""
      if (t >= 1) missed = missed " time>=1s"
      if (grown >= 2.5) missed = missed " grown>=2.5MB"
      printf "%-10s %10.4f %10.4f %9.2f %9.3f %9.1f  %s\n", map, t, f, size / 1e6, grown,
        kib / 1024, missed == "" ? "met" : "MISSED:" missed
    }'
    rm -f "$map.html" flat.html
  done
fi

echo
if ((${#problems[@]})); then
  echo "!!!!!!!! ${#problems[@]} PROBLEM(S): peld's output is missing or differs from the reference"
  for problem in "${problems[@]}"; do echo "!!!!!!!! $problem"; done
  exit 1
fi
echo "All outputs of peld are byte-identical with the reference writer's."
