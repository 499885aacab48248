#!/usr/bin/env bash
# The Python module's benchmark line: peld.read() of the 320^3 benchmark maps (ortho320, and
# tric320, whose sections run along a) against gemmi.read_ccp4_map() of peld's CCP4 file of the
# same map, in one run, and read_parts's split of peld's time. Speed is reported, never enforced.
#
#   bench/python_read.sh [build-folder] [--runs N] [--sizes 320]
#
# build-folder  a build with the Python module (default: build/python of this tree, as the
#               preset `python` makes it; configured with PELD_PYTHON=ON when missing). The maps
#               and their CCP4 files go to build-folder/bench-data.
# --runs N      timed runs of each read (default 9); the median is reported.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/python
runs=9
sizes=320
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "python_read.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
python=/usr/bin/python3
mkdir -p "$build"
build=$(cd "$build" && pwd)
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELD_PYTHON=ON -DBUILD_TESTING=OFF \
    -DPython_EXECUTABLE="$python" >/dev/null
fi
grep -q '^PELD_PYTHON:BOOL=ON' "$build/CMakeCache.txt" ||
  { echo "python_read.sh: $build is not configured with PELD_PYTHON=ON" >&2; exit 2; }
cmake --build "$build" -j "$(nproc)" --target peld peld_python make_bench_maps read_parts >/dev/null

data=$build/bench-data
mkdir -p "$data"
IFS=, read -r -a size_list <<<"$sizes"
maps=()
for n in "${size_list[@]}"; do maps+=("ortho$n" "tric$n"); done
for map in "${maps[@]}"; do
  if [[ ! -f $data/$map.fclc || $build/bench/make_bench_maps -nt $data/$map.fclc ]]; then
    "$build/bench/make_bench_maps" "$data" "${size_list[@]}" >/dev/null
    break
  fi
done
cd "$data"
for map in "${maps[@]}"; do
  [[ -f $map.ccp4 && ! $map.fclc -nt $map.ccp4 && ! $build/peld -nt $map.ccp4 ]] ||
    "$build/peld" -ccp4 "$map"
done

echo "peld Python benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average" \
  "$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null); $build"
PYTHONPATH=$build/python "$python" "$root/bench/python_read.py" "$runs" "${maps[@]}"
# Where peld's time goes: the file search, the header, the sections, the experiment file and
# its symmetry, against the floors of fresh memory and of one read of the file.
for map in "${maps[@]}"; do "$build/bench/read_parts" "$map" "$((runs < 21 ? 21 : runs))"; done
