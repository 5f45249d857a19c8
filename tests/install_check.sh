#!/usr/bin/env bash
# Checks the manual page (man and groff, no warnings), `cmake --install`, the Debian package, and
# that the programs configure where GoogleTest is missing (as on a fresh machine).
#   install_check.sh manual|install|package|fresh BUILD_DIR SOURCE_DIR
set -euo pipefail
what=$1 build=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case $what in
manual)
  warnings=$(groff -Tutf8 -ww -man "$source/man/prestal.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warnings: $warnings"
  page=$(MANWIDTH=80 man -l "$source/man/prestal.1" 2>"$work/err")
  [ -s "$work/err" ] && fail "man: $(cat "$work/err")"
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS MARKUP "EXIT STATUS" "FILES LEFT BY A FAILED RUN" EXAMPLES; do
    grep -q "^$heading" <<<"$page" || fail "no section $heading"
  done
  # Every option of the usage screen is described.
  for option in /A4 /A3 /LEGAL /B5 /C5 /8X11 /X /Y /L /C /R /S /F /TT /PS1 /EW /EM /EN /ASC /T /WW /FF0 \
                /PT /PB /PBS /CB /BDP /DT /DS /DA /DK /OUTL /THUM /FITW /CWIN; do
    grep -q -- "$option" <<<"$page" || fail "option $option not in the manual"
  done
  ;;
install)
  cmake --install "$build" --prefix "$work/usr" >/dev/null
  for file in bin/prestal bin/prestal-compact share/man/man1/prestal.1 share/man/man1/prestal-compact.1 \
              share/doc/prestal/README.md share/doc/prestal/examples/report.txt; do
    [ -e "$work/usr/$file" ] || fail "not installed: $file"
  done
  "$work/usr/bin/prestal" "$source/samples/sample.txt" "$work/out.pdf" >/dev/null
  qpdf --check "$work/out.pdf" >/dev/null || fail "installed prestal wrote a bad PDF"
  MANPATH="$work/usr/share/man" man -w prestal-compact >/dev/null || fail "man cannot find prestal-compact"
  ;;
package)
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
  deb=$(ls "$work"/*.deb)
  [ "$(dpkg-deb -f "$deb" Package)" = prestal ] || fail "package name"
  contents=$(dpkg-deb -c "$deb")
  for file in ./usr/bin/prestal ./usr/bin/prestal-compact ./usr/share/man/man1/prestal.1; do
    grep -q " $file\$" <<<"$contents" || fail "not in the package: $file"
  done
  dpkg-deb -x "$deb" "$work/root"
  "$work/root/usr/bin/prestal-compact" "$source/samples/sample.txt" "$work/out.pdf" >/dev/null
  qpdf --check "$work/out.pdf" >/dev/null || fail "packaged prestal-compact wrote a bad PDF"
  ;;
fresh)
  cmake -S "$source" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/log" 2>&1 ||
    fail "configure without GoogleTest: $(grep -m3 -iE 'error|not found' "$work/log")"
  grep -q "GoogleTest not found: the tests are not built" "$work/log" || fail "no word that the tests are left out"
  [ ! -e "$work/build/tests" ] || fail "tests configured without GoogleTest"
  ;;
*) fail "unknown check $what" ;;
esac
echo "ok: $what"
