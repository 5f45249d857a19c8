#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a bounded time from the seed corpus in fuzz/corpus (new inputs go to a scratch copy).
#   scripts/fuzz.sh [SECONDS per target, default 60]
# Targets: convert (the full build), convert_compact (the compact build) and strnum.
# The seed is fixed (PRESTAL_FUZZ_SEED, default 1) so that a run is repeatable up to how far the
# time lets it go; choose another seed for a fresh search.
# The convert targets also play /Z1 to /Z9 and /UF faces (good, cut, zeroed, bit-flipped, no
# font at all, missing), made from DejaVu Sans Mono in their scratch folder at start-up.
# Any crash, hang (10 s), leak or failed structural check stops the run with a non-zero status
# and leaves the input that caused it in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
seed=${PRESTAL_FUZZ_SEED:-1}
command -v clang++ >/dev/null || { echo "fuzzing needs clang and libclang-rt-14-dev (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRESTAL_FUZZ=ON -DPRESTAL_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)" --target convert_fuzz convert_compact_fuzz strnum_fuzz >/dev/null
mkdir -p build-fuzz/artifacts
# fontconfig keeps allocations of its own out of the converter's reach (see tests/lsan.supp).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for target in convert convert_compact strnum; do
  work=$(mktemp -d)
  # The conversions' scratch folders, removed below however the target ends (libFuzzer ends a
  # timeout or a crash without the target's own clean-up).
  scratch=$(mktemp -d)
  corpus=${target%_compact}
  # The compact build is played with inputs up to 64 KiB: lines, escapes and tabs well past its
  # 255-character texts.
  max_len=4096
  [ "$target" = convert_compact ] && max_len=65536
  cp fuzz/corpus/$corpus/* "$work"/
  echo "fuzzing $target for ${seconds}s"
  status=0
  PRESTAL_FUZZ_SCRATCH="$scratch" build-fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -seed="$seed" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$work" >build-fuzz/$target.log 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+== ERROR|SUMMARY|Done)' build-fuzz/$target.log || true
  rm -rf "$work" "$scratch"
  [ "$status" = 0 ] || { tail -40 build-fuzz/$target.log >&2; echo "fuzz target $target failed (status $status)" >&2; exit 1; }
done
