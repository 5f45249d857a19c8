#!/usr/bin/env bash
# Benchmarks prestal (both builds) against cat on generated inputs, alternating runs, and prints
# per input the median MB/s, the ratio to cat, the ratio to cat of the input/output floor (reading
# the input and writing as many bytes as prestal wrote, with nothing looked at), prestal's time
# against that floor's, and the peak resident memory.
#   bench/run.sh [RUNS] [FOLDER]      (default 5 runs, in /tmp/prestal-bench)
#   PRESTAL_BENCH_FRESH=1 bench/run.sh    (each run writes a new output file)
#   PRESTAL_BENCH_ROWS="a-prose b-log" bench/run.sh   (only the rows named)
#   PRESTAL_BENCH_OUT=/dev/shm bench/run.sh   (the outputs written there, say on tmpfs)
#   PRESTAL_BENCH_CPUS=2,3 bench/run.sh       (every timed command pinned to these processors)
#   PRESTAL_BENCH_BASELINE=DIR bench/run.sh   (also DIR/prestal and DIR/prestal-compact, an
#                                              earlier build, in the same runs: rows "full-old")
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
dir=${2:-/tmp/prestal-bench}
outDir=${PRESTAL_BENCH_OUT:-$dir}
# Each timed command on these processors only (taskset's list), when set.
pin=()
[ -n "${PRESTAL_BENCH_CPUS:-}" ] && pin=(taskset -c "$PRESTAL_BENCH_CPUS")
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPRESTAL_TESTS=OFF -DPRESTAL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
mkdir -p "$dir" "$outDir"
gen=build-bench/bench/prestal-bench-gen
floor=build-bench/bench/prestal-bench-floor

# name  kind  megabytes  options
inputs=(
  "a-prose      prose    50 -"
  "b-log        log      50 -"
  "c-line       oneline  20 -"
  "c-line-ww    oneline  20 /WW"
  "c-line-s14   oneline  20 /WW /S14"
  "c-line-hv    oneline  20 /WW /FHelvetica"
  "c-line-wm    oneline  20 /WW /WM"
  "d-empty      empty     4 -"
  "d-small      prose     0 -"
  "e-markup     markup   50 /S"
  "e-markup-ww  markup   50 /S /WW"
  "f-listing    listing  50 -"
  "f-list-pr    listing  50 /HT /NUM /PN"
  "f-list-h     listing  50 /H"
  "f-list-numx  listing  50 /NUMX"
  "a-prose-u8   prose    50 /UTF8"
  "g-mixed      mixed    50 -"
  "g-mixed-u8   mixed    50 /UTF8"
  "i-arabic-u8  arabic   50 /UTF8"
  "i-hindi-u8   hindi    50 /UTF8"
  "a-prose-z    prose    50 /Z"
  "b-log-z      log      50 /Z"
  "c-line-ww-z  oneline  20 /WW /Z"
  "h-ansi       ansi     50 -"
  "h-ansi-on    ansi     50 /ANSI"
  "a-prose-l30  prose    50 /L30 /FWIN /DCx /DPy"
)

# Wall time in microseconds and peak RSS in KiB of one command, its standard output going to
# the file named first: "microseconds kib".
measure() {
  local out=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$dir/rss" "${pin[@]}" "$@" >"$out"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$dir/rss")"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '%-10s %-11s %9s %9s %7s %7s %8s %9s\n' input build MB/s cat-MB/s ratio floor vs-floor peak-RSS
for spec in "${inputs[@]}"; do
  read -r name kind mb opts <<<"$spec"
  # PRESTAL_BENCH_ROWS="a-prose b-log": only these rows (and no many-files rows).
  if [ -n "${PRESTAL_BENCH_ROWS:-}" ] && [[ " $PRESTAL_BENCH_ROWS " != *" $name "* ]]; then continue; fi
  input="$dir/$name.txt"
  # Rows of the same input under other options share its file.
  [ "$name" = f-list-pr ] && input="$dir/f-listing.txt"
  [ "$name" = f-list-h ] && input="$dir/f-listing.txt"
  [ "$name" = f-list-numx ] && input="$dir/f-listing.txt"
  [ "$name" = a-prose-u8 ] && input="$dir/a-prose.txt"
  [ "$name" = g-mixed-u8 ] && input="$dir/g-mixed.txt"
  [ "$name" = a-prose-z ] && input="$dir/a-prose.txt"
  [ "$name" = b-log-z ] && input="$dir/b-log.txt"
  [ "$name" = c-line-ww-z ] && input="$dir/c-line.txt"
  [ "$name" = c-line-s14 ] && input="$dir/c-line.txt"
  [ "$name" = c-line-hv ] && input="$dir/c-line.txt"
  [ "$name" = c-line-wm ] && input="$dir/c-line.txt"
  [ "$name" = e-markup-ww ] && input="$dir/e-markup.txt"
  [ "$name" = h-ansi-on ] && input="$dir/h-ansi.txt"
  [ "$name" = a-prose-l30 ] && input="$dir/a-prose.txt"
  # A small file (10 KB of prose): the start-up and the end of a run.
  if [ "$name" = d-small ] && [ ! -f "$input" ]; then
    "$gen" prose 1 > "$input.whole" && head -c 10000 "$input.whole" > "$input" && rm -f "$input.whole"
  fi
  [ -f "$input" ] || "$gen" "$kind" "$mb" > "$input"
  [ "$opts" = "-" ] && opts=""
  bytes=$(stat -c %s "$input")
  builds=(build-bench/prestal build-bench/prestal-compact)
  [ -n "${PRESTAL_BENCH_BASELINE:-}" ] && builds+=("$PRESTAL_BENCH_BASELINE/prestal" "$PRESTAL_BENCH_BASELINE/prestal-compact")
  for binary in "${builds[@]}"; do
    build=$(basename "$binary")
    [[ "$binary" == build-bench/* ]] || build="$build-old"
    : > "$dir/cat.t"; : > "$dir/conv.t"; : > "$dir/conv.m"; : > "$dir/floor.t"
    # shellcheck disable=SC2086
    "$binary" "$input" "$outDir/out.pdf" $opts >/dev/null
    outBytes=$(stat -c %s "$outDir/out.pdf")
    for _ in $(seq "$runs"); do
      # PRESTAL_BENCH_FRESH=1: each run writes a new file. Otherwise both programs replace the last
      # run's output, and emptying it first waits for its writeback to the disk (ext4 also starts
      # writing a file out when one emptied that way is closed).
      [ "${PRESTAL_BENCH_FRESH:-0}" = 1 ] && rm -f "$outDir/copy.txt" "$outDir/out.pdf"
      read -r t _ < <(measure "$outDir/copy.txt" cat "$input")
      echo "$t" >> "$dir/cat.t"
      # shellcheck disable=SC2086
      read -r t m < <(measure /dev/null "$binary" "$input" "$outDir/out.pdf" $opts)
      echo "$t" >> "$dir/conv.t"; echo "$m" >> "$dir/conv.m"
      [ "${PRESTAL_BENCH_FRESH:-0}" = 1 ] && rm -f "$outDir/floor.out"
      read -r t _ < <(measure /dev/null "$floor" "$input" "$outDir/floor.out" "$outBytes")
      echo "$t" >> "$dir/floor.t"
    done
    ct=$(median < "$dir/cat.t"); pt=$(median < "$dir/conv.t"); pm=$(median < "$dir/conv.m")
    ft=$(median < "$dir/floor.t")
    awk -v b="$bytes" -v c="$ct" -v p="$pt" -v f="$ft" -v m="$pm" -v n="$name" -v k="$build" 'BEGIN {
      sub(/^prestal-compact/, "compact", k); sub(/^prestal/, "full", k)
      printf "%-10s %-11s %9.0f %9.0f %7.2f %7.2f %8.2f %7.1f MiB\n", n, k,
             b / p, b / c, p / c, f / c, p / f, m / 1024 }'
  done
done

[ -n "${PRESTAL_BENCH_ROWS:-}" ] && exit 0

# Many small inputs into one document (full build): a tree of 10,000 files, 100 folders of 100,
# against the same bytes as one file, both with a running header and line numbers. The files
# should take at most twice the time of the one file, in 16 MiB.
tree="$dir/i-files"
concat="$dir/i-concat.txt"
[ -f "$concat" ] || "$gen" listing 20 > "$concat"
if [ ! -d "$tree" ]; then
  mkdir -p "$tree.new"
  split -n l/10000 -d -a 4 "$concat" "$tree.new/x"
  for p in $(seq -w 0 99); do mkdir "$tree.new/d$p" && mv "$tree.new/x$p"* "$tree.new/d$p/"; done
  mv "$tree.new" "$tree"
fi
bytes=$(stat -c %s "$concat")
: > "$dir/files.t"; : > "$dir/files.m"; : > "$dir/concat.t"; : > "$dir/concat.m"
for _ in $(seq "$runs"); do
  read -r t m < <(measure /dev/null build-bench/prestal "$tree" "$outDir/out.pdf" /H /NUM)
  echo "$t" >> "$dir/files.t"; echo "$m" >> "$dir/files.m"
  read -r t m < <(measure /dev/null build-bench/prestal "$concat" "$outDir/out.pdf" /H /NUM)
  echo "$t" >> "$dir/concat.t"; echo "$m" >> "$dir/concat.m"
done
ft=$(median < "$dir/files.t"); fm=$(median < "$dir/files.m")
ct=$(median < "$dir/concat.t"); cm=$(median < "$dir/concat.m")
printf '\n%-10s %-11s %9s %9s %9s\n' input build MB/s vs-concat peak-RSS
awk -v b="$bytes" -v f="$ft" -v c="$ct" -v fm="$fm" -v cm="$cm" 'BEGIN {
  printf "%-10s %-11s %9.0f %9.2f %7.1f MiB\n", "i-files", "full", b / f, f / c, fm / 1024
  printf "%-10s %-11s %9.0f %9.2f %7.1f MiB\n", "i-concat", "full", b / c, 1, cm / 1024 }'
