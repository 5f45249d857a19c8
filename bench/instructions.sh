#!/usr/bin/env bash
# Counts the instructions the full build executes on 5 MB of each kind of benchmark input
# (valgrind's callgrind, one thread: PRESTAL_WRITER_THREAD=0), one column per build: a measure
# that stays put on a busy machine, where wall times move by a fifth.
#   bench/instructions.sh [BINARY_DIR...]      (default: build-bench, built here as by run.sh)
#   PRESTAL_INSTRUCTIONS_MB=N bench/instructions.sh ...    (N MB inputs in place of 5)
# Each BINARY_DIR holds a prestal; with two or more, the last column is the change from the first.
set -euo pipefail
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }
# The folders as given, before moving to the sources.
dirs=()
for given in "$@"; do
    [ -x "$given/prestal" ] || { echo "$0: no program $given/prestal" >&2; exit 1; }
    dirs+=("$(cd "$given" && pwd)")
done
cd "$(dirname "$0")/.."
mb=${PRESTAL_INSTRUCTIONS_MB:-5}
dir=/tmp/prestal-instructions
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPRESTAL_TESTS=OFF -DPRESTAL_BENCH=ON >/dev/null
cmake --build build-bench -j 4 >/dev/null
[ ${#dirs[@]} -gt 0 ] || dirs=("$PWD/build-bench")
mkdir -p "$dir"
gen=build-bench/bench/prestal-bench-gen

# name (a label: words joined by _)  kind  options
rows=(
  "prose              prose    -"
  "logs               log      -"
  "mixed_scripts      mixed    -"
  "mixed_scripts      mixed    /UTF8"
  "prose              prose    /UTF8"
  "markup             markup   /S"
  "one_line           oneline  /WW"
  "coloured_log       ansi     /ANSI"
)

header="| input |"
rule="|---|"
for binaries in "${dirs[@]}"; do
    header+=" $binaries |"
    rule+="---:|"
done
if [ ${#dirs[@]} -gt 1 ]; then
    header+=" change |"
    rule+="---:|"
fi
echo "instructions (millions) for $mb MB of each input, one thread"
echo
echo "$header"
echo "$rule"
for row in "${rows[@]}"; do
    read -r name kind opts <<<"$row"
    input="$dir/$kind-$mb.txt"
    [ -f "$input" ] || "$gen" "$kind" "$mb" >"$input"
    label="${name//_/ }"
    [ "$opts" = "-" ] && opts="" || label+=", \`$opts\`"
    line="| $label |"
    first="" last=""
    for binaries in "${dirs[@]}"; do
        # shellcheck disable=SC2086
        if PRESTAL_WRITER_THREAD=0 valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
            "$binaries/prestal" "$input" "$dir/out.pdf" $opts >"$dir/console" 2>"$dir/valgrind"; then
            count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/valgrind")
            line+=" $(awk -v n="$count" 'BEGIN { printf "%.1f", n / 1e6 }') |"
            [ -n "$first" ] || first=$count
            last=$count
        else
            line+=" failed |"
            first=${first:-0}
            last=0
        fi
    done
    if [ ${#dirs[@]} -gt 1 ]; then
        line+=" $(awk -v a="$first" -v b="$last" 'BEGIN { if (a > 0 && b > 0) printf "%+.1f %%", (b / a - 1) * 100; else printf "-" }') |"
    fi
    echo "$line"
done
rm -f "$dir/callgrind.out" "$dir/out.pdf"
