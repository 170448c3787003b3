#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs each over a scratch copy of its seeds,
# with its dictionary when it has one, for the same time. Several targets run
# at once, one core each. Each target's line gives its inputs per second of
# processor time (what it reaches on a core of its own, however busy the
# machine is) and its peak memory; a finding stops its target and is kept as
# build-fuzz/findings/<target>/crash-* (or leak-, timeout-, oom-).
#
#   scripts/fuzz.sh [seconds per target (600)] [targets at once (2)] [target...]
#
# FUZZ_MAX_LEN caps the inputs (4096 bytes): the largest seeds (a whole
# definition, a 7z archive) would otherwise set the cap, and longer inputs
# only slow every target down. A target whose format is a list of lines, each
# read alone, caps them lower in fuzz/<name>.options ("max_len = N").
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
jobs=${2:-2}
shift $(($# < 2 ? $# : 2))
max_len=${FUZZ_MAX_LEN:-4096}
# New blocks are not filled and freed ones wait in a smaller quarantine:
# most of the sanitizer's cost per input goes otherwise to touching fresh
# memory, while a block freed and read again within an input is still caught.
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16:malloc_context_size=8}

if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZET_BUILD_FUZZ=ON -DZET_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
ninja -C build-fuzz -j "$jobs" "${targets[@]}"

run_one() {
  local target=$1 name=${1%_fuzz}
  local scratch=build-fuzz/corpus/$name findings=build-fuzz/findings/$name
  rm -rf "$scratch" "$findings" && mkdir -p "$scratch" "$findings"
  local dictionary=() seeds=()
  [ -f "fuzz/$name.dict" ] && dictionary=("-dict=fuzz/$name.dict")
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  local cap=$max_len
  [ -f "fuzz/$name.options" ] && cap=$(sed -n 's/^max_len *= *//p' "fuzz/$name.options")
  local status=0
  /usr/bin/time -f 'cpu %U %S' -o "$findings/cpu.txt" build-fuzz/bin/"$target" "${dictionary[@]}" -max_len="${cap:-$max_len}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_funcs=0 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$scratch" "${seeds[@]}" >"$findings/log.txt" 2>&1 || status=$?
  # A failed run makes time write a line of its own before its figures, and
  # a finding at exit (in a destructor) prints the statistics a second
  # time: each figure is taken from its own line, the last.
  local runs cpu peak found note=
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/log.txt" | tail -n 1)
  cpu=$(awk '$1 == "cpu" { print $2 + $3 }' "$findings/cpu.txt" 2>/dev/null | tail -n 1)
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$findings/log.txt" | tail -n 1)
  found=$(find "$findings" -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' | wc -l)
  # A failure outside any input (at exit, in a destructor) leaves no input
  # behind: it is a finding all the same, told in the log.
  if [ "$found" -eq 0 ] && [ "$status" -ne 0 ]; then
    found=1
    note=" (outside any input: $findings/log.txt)"
  fi
  printf '%-28s %8s inputs/s %10s inputs %6s MB  %s finding(s)%s\n' "$target" \
    "$(awk -v r="${runs:-0}" -v c="${cpu:-0}" 'BEGIN { if (c + 0 > 0) printf "%d", r / c; else print "?" }')" \
    "${runs:-?}" "${peak:-?}" "$found" "$note"
}
export -f run_one
export seconds max_len
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
