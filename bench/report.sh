#!/usr/bin/env bash
# Throughput and instruction counts of `grelmark replay` on the shared workloads.
#
#   bench/report.sh [--check] [WORKLOAD_DIR]
#
# Builds the release preset, generates the workloads (gen_workloads.py, from
# $GEN_WORKLOADS or ../shared/bench beside the repository) and prints, for
# each workload at 80 x 24 with 10,000 lines of scrollback:
#   MB/s         from the tool's own elapsed_s over the whole file (best of 3)
#   instr/byte   valgrind callgrind instructions for the first 2 MiB, minus an
#                empty file's run, divided by the bytes fed (repeatable on a
#                busy machine)
# With --check it exits with status 1 when a workload needs more instructions
# per byte than its limit.  It needs valgrind and the shared workload
# generator, which a clean clone does not have, so CI does not run it.
set -euo pipefail
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
gen="${GEN_WORKLOADS:-$root/../shared/bench/gen_workloads.py}"
dir="${1:-$root/build/workloads}"
only="${WORKLOADS:-ascii_text,real_capture,truecolor,unicode,cursor_motion,scroll_region,dense_cells}"

cmake --preset release >/dev/null
cmake --build --preset release --target grelmark >/dev/null
tool="$root/build/release/Grelmark/grelmark"

mkdir -p "$dir"
python3 "$gen" --out "$dir" --sizes 80x24 --only "$only" >"$dir/list.txt"

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" replay --cols 80 --rows 24 \
    --scrollback 10000 "$1" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

: >"$dir/empty.vt"
base=$(instructions "$dir/empty.vt")

# Instructions-per-byte limits at 80 x 24: what the engine reaches today, so
# that a change that makes a workload slower shows.
limit() {
  case "$1" in
  ascii_text) echo 19.9 ;;
  real_capture) echo 19.5 ;;
  truecolor) echo 23.9 ;;
  unicode) echo 75 ;;
  cursor_motion*) echo 38.8 ;;
  scroll_region*) echo 24.4 ;;
  dense_cells*) echo 19.7 ;;
  *) echo "" ;;
  esac
}
over=0

printf '| workload | MB/s | instructions/byte | limit |\n|---|---:|---:|---:|\n'
while IFS=$'\t' read -r name path; do
  head -c 2097152 "$path" >"$dir/$name.2mib"
  bytes=$(stat -c %s "$dir/$name.2mib")
  best=""
  for _ in 1 2 3; do
    e=$("$tool" replay --cols 80 --rows 24 --scrollback 10000 "$path" | sed -n 's/^elapsed_s=//p')
    if [ -z "$best" ] || awk -v a="$e" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$e; fi
  done
  size=$(stat -c %s "$path")
  mbps=$(awk -v s="$size" -v e="$best" 'BEGIN{printf "%.0f", (e > 0 ? s / e / 1e6 : 0)}')
  total=$(instructions "$dir/$name.2mib")
  ipb=$(awk -v t="$total" -v b="$base" -v n="$bytes" 'BEGIN{printf "%.1f", (t - b) / n}')
  lim=$(limit "$name")
  if [ -n "$lim" ]; then
    verdict=$(awk -v v="$ipb" -v l="$lim" 'BEGIN{print (v <= l ? "ok" : "over")}')
    [ "$verdict" = ok ] || over=1
    lim="$lim ($verdict)"
  fi
  printf '| %s | %s | %s | %s |\n' "$name" "$mbps" "$ipb" "$lim"
done <"$dir/list.txt"
if [ "$check" = 1 ] && [ "$over" = 1 ]; then
  echo "instructions per byte over the limit" >&2
  exit 1
fi
