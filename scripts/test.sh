#!/usr/bin/env bash
# Builds prestal three times (optimised, with AddressSanitizer + UndefinedBehaviorSanitizer, and
# with ThreadSanitizer) and runs every unit and end-to-end test in each. The end-to-end tests
# need real PDF readers.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
command -v qpdf >/dev/null || missing+=(qpdf)
{ command -v pdftotext && command -v pdfinfo; } >/dev/null || missing+=(poppler-utils)
command -v setpriv >/dev/null || missing+=(util-linux)
command -v pdftoppm >/dev/null || missing+=(poppler-utils)
command -v mutool >/dev/null || missing+=(mupdf-tools)
command -v gs >/dev/null || missing+=(ghostscript)
command -v groff >/dev/null || missing+=(groff-base)
command -v man >/dev/null || missing+=(man-db)
command -v dpkg-deb >/dev/null || missing+=(dpkg)
# The full build's Unicode text: HarfBuzz's subsetter, fontconfig and the fonts it tries first.
command -v pkg-config >/dev/null || missing+=(pkgconf)
[ -f /usr/include/harfbuzz/hb-subset.h ] || missing+=(libharfbuzz-dev)
[ -f /usr/include/fontconfig/fontconfig.h ] || missing+=(libfontconfig-dev)
# Text of other scripts: ICU's bidirectional algorithm, and HarfBuzz's own renderer that the tests
# compare shaped pages with.
[ -f /usr/include/unicode/ubidi.h ] || missing+=(libicu-dev)
command -v hb-view >/dev/null || missing+=(libharfbuzz-bin)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || missing+=(fonts-dejavu-core)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf ] || missing+=(fonts-dejavu-extra)
[ -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ] || missing+=(fonts-wqy-microhei)
[ -f /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf ] || missing+=(fonts-liberation2)
[ -f /usr/share/fonts/truetype/noto/NotoSansMyanmar-Regular.ttf ] || missing+=(fonts-noto-core)
[ -f /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf ] || missing+=(fonts-symbola)
# Compressed output: libdeflate, and zlib for streams too large to hold.
[ -f /usr/include/libdeflate.h ] || missing+=(libdeflate-dev)
[ -f /usr/include/zlib.h ] || missing+=(zlib1g-dev)
# Terminal colours: a real highlighter's output converted with /ANSI.
command -v pygmentize >/dev/null || missing+=(python3-pygments)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "the tests need these Debian packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DPRESTAL_TESTS_REQUIRED=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}
run build -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPRESTAL_SANITIZE=ON
# The document is written on a second thread: ThreadSanitizer checks the hand-over. Its tests run
# without address randomisation where that can be turned off, as kernels with wide randomisation
# break ThreadSanitizer's memory layout.
norandom=()
setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)
cmake -S . -B build-tsan -DPRESTAL_TESTS_REQUIRED=ON -DCMAKE_BUILD_TYPE=Debug -DPRESTAL_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 "${norandom[@]}" ctest --test-dir build-tsan -j "$jobs" --output-on-failure
