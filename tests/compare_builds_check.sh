#!/usr/bin/env bash
# Checks scripts/compare-builds.sh on a few of its pairs: a build against itself is the same, and
# against a copy that changes one document and one exit status exactly those pairs are named,
# while a creation date of its own is not a difference.
#   compare_builds_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
compare=$source/scripts/compare-builds.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

{ bash -n "$compare" && bash -n "$source/bench/instructions.sh"; } || fail "syntax"
if command -v shellcheck >/dev/null; then
    shellcheck "$compare" "$source/bench/instructions.sh" "$0" || fail "shellcheck"
fi

export PRESTAL_COMPARE_ONLY='/PN|/FWIN|stdin|/UTF8 /Z|/Z10'
status=0
"$compare" "$build" "$build" >"$work/same" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a build against itself: exit status $status: $(cat "$work/same")"
grep -q '^compared [0-9]* pairs .*: 0 differ$' "$work/same" || fail "no count: $(cat "$work/same")"

# The altered build: the full program dates every document 1999 and adds a line to those with
# /PN; the compact one ends with status 3 after a run with /FWIN.
mkdir "$work/altered"
cat >"$work/altered/prestal" <<EOF
#!/usr/bin/env bash
"$build/prestal" "\$@" || exit
if [ "\$2" = - ] || [ ! -f "\$2" ]; then exit 0; fi
sed -i -E 's#/CreationDate\(D:[0-9]{14}\)#/CreationDate(D:19990101000000)#' "\$2"
for option in "\$@"; do [ "\$option" = /PN ] && printf '%%changed\r' >>"\$2"; done
exit 0
EOF
cat >"$work/altered/prestal-compact" <<EOF
#!/usr/bin/env bash
"$build/prestal-compact" "\$@" || exit
for option in "\$@"; do [ "\$option" = /FWIN ] && exit 3; done
exit 0
EOF
chmod +x "$work/altered/prestal" "$work/altered/prestal-compact"
status=0
"$compare" "$build" "$work/altered" >"$work/altered.out" 2>&1 || status=$?
report=$(cat "$work/altered.out")
[ "$status" -eq 1 ] || fail "an altered build: exit status $status: $report"
grep -q '^differs: full: lines.txt /PN: document' <<<"$report" || fail "the /PN document not named: $report"
grep -q '^      candidate: %changed$' <<<"$report" || fail "no first differing line: $report"
grep -q '^differs: compact: prose.txt /FWIN: exit status 0 against 3$' <<<"$report" || fail "the status not named: $report"
named=$(grep -c '^differs:' <<<"$report")
others=$(grep '^differs:' <<<"$report" | grep -v -c -e '^differs: full[^:]*: .*/PN' -e '^differs: compact[^:]*: .*/FWIN' || true)
[ "$others" -eq 0 ] || fail "pairs named that are the same: $report"
grep -q "^compared [0-9]* pairs .*: $named differ$" <<<"$report" || fail "the count is not $named: $report"

status=0
"$compare" "$work/nowhere" "$build" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing build folder: exit status $status"
echo "compare-builds.sh: same build 0, altered build $named pairs named"
