#!/usr/bin/env bash
# Runs two builds of prestal on the same inputs and options and names every pair whose document,
# messages or exit status differ: the check that a change kept every output byte. Both programs
# of each build run (the compact one on the options it has); the creation date (and any document
# ID) is masked, as it follows the clock.
#   scripts/compare-builds.sh BASELINE_DIR [CANDIDATE_DIR]    (candidate default: ./build)
#   PRESTAL_COMPARE_JOBS=N    pairs run at once (default: the processors, at most 8)
#   PRESTAL_COMPARE_KEEP=1    keeps the work folder with every document (its path is printed)
#   PRESTAL_COMPARE_ONLY=RE   runs only the pairs whose line (as printed) matches the extended
#                             regular expression RE, e.g. 'full: utf8.txt' or '/Z'
# Exit status: 0 when every pair is the same, 1 when one differs, 2 when it cannot run.
set -euo pipefail

usage() {
    echo "usage: $0 BASELINE_DIR [CANDIDATE_DIR]" >&2
    exit 2
}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
base=$(cd "$1" 2>/dev/null && pwd) || usage
cand=$(cd "${2:-build}" 2>/dev/null && pwd) || usage
for dir in "$base" "$cand"; do
    for program in prestal prestal-compact; do
        [ -x "$dir/$program" ] || { echo "$0: no program $dir/$program" >&2; exit 2; }
    done
done
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${PRESTAL_COMPARE_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && [ -z "${PRESTAL_COMPARE_JOBS:-}" ] && jobs=8
started=$(date +%s)

work=$(mktemp -d "${TMPDIR:-/tmp}/prestal-compare.XXXXXX")
cleanup() {
    if [ "${PRESTAL_COMPARE_KEEP:-0}" = 1 ]; then echo "work folder: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
fix=$work/fixtures
mkdir -p "$fix" "$work/cases" "$work/results" "$work/run"
export LC_ALL=C

# ---------------------------------------------------------------------------------------------
# The inputs, made here: small files of every kind the converter looks at, and a few long lines.

# repeatTo FILE BYTES TEXT: TEXT over and over in one line, cut at BYTES (maybe inside a
# character: a cut sequence at the end is a case too).
repeatTo() {
    (
        set +o pipefail
        yes "$3" | tr -d '\n' | head -c "$2"
    ) >"$fix/$1"
}

# Prose: 400 lines of words drawn from a fixed sequence, with tabs, parentheses and backslashes,
# and now and then a line longer than the cell.
awk 'BEGIN {
    split("the of and to in a is that for it converter document reader page line text file " \
          "output stream (object) C:\\temp\\file cross-reference offset trailer Courier Helvetica", w, " ")
    n = length(w); s = 7
    for (i = 1; i <= 400; i++) {
        s = (s * 1103515245 + 12345) % 2147483648
        line = (s % 7 == 0) ? "\t" : ""
        len = (s % 11 == 0) ? 150 : 40 + s % 40
        while (length(line) < len) { s = (s * 1103515245 + 12345) % 2147483648; line = line w[1 + s % n] " " }
        print line
    }
}' >"$fix/prose.txt"
# The same with a blank line between paragraphs and CR LF ends.
awk '{ printf "%s\r\n", $0; if (NR % 9 == 0) printf "\r\n" }' "$fix/prose.txt" >"$fix/prose-crlf.txt"

printf 'int main(void)\n{\n\tint i;\t/* counter */\n\tfor (i = 0; i < 10; i++) {\n\t\tif (i %% 2)\tputs("odd\\n");\n\t\telse\tputs("even");\n\t}\n\treturn 0;\t\t\t\t\t\t\t\t\t\t\t\t\t/* far */\n}\nname\tvalue\tnote\nab\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\to\tp\tq\n\t\t\t\t\t\t\t\t\t\t\t\t\t\tdeep (tab) \\ end\n' >"$fix/tabs.txt"
printf 'first page\n\fsecond page\f\fafter an empty page\nmore\fend without line end' >"$fix/formfeed.txt"
printf 'one\r\ntwo\r\nthree\r\n' >"$fix/ends-crlf.txt"
printf 'one\rtwo\rthree\r' >"$fix/ends-cr.txt"
printf 'one\ntwo\nthree' >"$fix/ends-lf.txt"
printf 'a\r\nb\rc\nd\n\r\n\n\r\re' >"$fix/ends-mixed.txt"
printf 'shown\r\nalso shown\x1anever shown\r\nnor this\r\n' >"$fix/code26.txt"
printf '\x1aonly after the mark\r\n' >"$fix/code26-first.txt"
: >"$fix/empty.txt"
printf '\n\n\n' >"$fix/newlines.txt"
# Runs of empty lines between text lines (the path that copies empty lines a cell at a time).
awk 'BEGIN { for (i = 1; i <= 40; i++) { printf "block %d\n", i; for (j = 0; j < i * 7; j++) printf "\n" } }' >"$fix/emptylines.txt"
# Many numbered lines: several pages, grids of cells, page and line numbers.
awk 'BEGIN { for (i = 1; i <= 2500; i++) printf "line %d: (text) \\ and more text to fill it %s\n", i, (i % 13 == 0 ? "\tend" : "") }' >"$fix/lines.txt"
# Every byte value, in lines of 32.
awk 'BEGIN { for (c = 0; c < 256; c++) { if (c != 10 && c != 13 && c != 26) printf "%c", c; if (c % 32 == 31) printf "\n" } }' >"$fix/bytes.txt"

repeatTo long.txt 4000000 'The (quick) brown \fox	jumps over C:\lazy dogs; '
repeatTo long-nospace.txt 300000 'x'
repeatTo long-utf8.txt 2000000 'Grüße Ελληνικά Русский 漢字かな 한국어 ─┼─ é 😀 (x) \ '
repeatTo long-ansi.txt 1000000 $'\e[31mred\e[0m \e[1;44mbold on blue\e[0m B\bBo\bol\bld\bd _\bi_\bt \e]0;title\a '
repeatTo long-markup.txt 1000000 '<B>bold</B> <FONT COLOR=RED>red</FONT> <!!S.Star> << '
printf 'after\n' >>"$fix/long-markup.txt"
# Old Mac text: CR alone ends each line, longer than the terminal reader's parts.
awk 'BEGIN { for (i = 1; i <= 20000; i++) printf "mac line %d with some text\r", i }' >"$fix/mac.txt"

# Markup: every tag, nesting, colours, symbols, incomplete tags and the directives.
cat >"$fix/markup.txt" <<'EOF'
<B>bold</B> <I>italic</I> <BI>bold italic</BI> <IB>also</IB> <b>lower case</b> <i>too</i>
<FONT COLOR=RED>red <FONT COLOR=GREEN>green <FONT COLOR=#0080FF>hex</FONT> green</FONT> red</FONT> black
<FONT COLOR=BLUE>BLUE</FONT> <FONT COLOR=BLACK>BLACK</FONT> <FONT COLOR=WHITE>WHITE</FONT> <FONT COLOR=YELLOW>YELLOW</FONT>
<FONT COLOR=CYAN>CYAN</FONT> <FONT COLOR=GRAY>GRAY</FONT> <FONT COLOR=BROWN>BROWN</FONT> <FONT COLOR=LTRED>LTRED</FONT>
<FONT COLOR=LTGREEN>LTGREEN</FONT> <FONT COLOR=LTBLUE>LTBLUE</FONT> <FONT COLOR=MAGENTA>MAGENTA</FONT> <FONT COLOR=ORANGE>ORANGE</FONT>
<font color=#ff00ff>lower hex</font> <FONT COLOR=NOSUCH>unknown</FONT> <FONT COLOR=#12>short</FONT>
<!!S.Yes> <!!S.No> <!!S.Telephone> <!!S.Airplane> <!!S.Star12> <!!S.DriveCircle> <!!S.Zebra> <!!S.>
<< a literal, <B incomplete, < B> spaced, <U>unknown</U>, </FONT> unopened, <B><I>open
style carries over to this line</I></B>
<!!OUTLINE=Chapter 1>
	(parens) \ backslash	tab <B>and</B> a tag
<!!OUTLINE=Chapter 2 (with) \ parens-->
text before <!!PAGEBREAK--> the break on the same line
<!!PAGEBREAK>
<!!OUTLINE=Chapter 3><!!PAGEBREAK> only the first directive of a line counts
a long line of markup that word wrap must cut <B>between</B> tags and <FONT COLOR=#FF8000>never inside one</FONT> <!!S.Star> of them, <I>though it is long</I> enough for two pieces or three at the usual width of a Letter page
EOF
# More bookmarks than a document keeps.
awk 'BEGIN { for (i = 1; i <= 120; i++) printf "<!!OUTLINE=Section %d>\nbody %d\n", i, i }' >"$fix/outlines.txt"

# Terminal text: SGR colours of every kind, backgrounds, reverse, overstrike, CR overwrite and
# the sequences that are dropped.
{
    printf '\e[1mbold\e[22m normal \e[2mfaint\e[0m \e[3mitalic\e[23m upright \e[1;3mboth\e[m\n'
    for c in 30 31 32 33 34 35 36 37 90 91 92 93 94 95 96 97; do printf '\e[%sm%s ' "$c" "$c"; done
    printf '\e[0m\n'
    printf '\e[38;5;196m196\e[38;5;46m 46\e[38;5;250m 250\e[38;5;231m 231\e[38;5;255m 255\e[38;5;16m 16\e[0m\n'
    printf '\e[38;2;255;200;200mpink\e[38;2;10;20;30m dark\e[39m default \e[38;2;255;255;0myellow\e[0m\n'
    printf '\e[41m red bg \e[48;5;21m bg 21 \e[48;2;1;2;3m bg true \e[49m none \e[100m bright bg \e[107;30m white bg\e[0m\n'
    printf '\e[7mreverse\e[27m back \e[7;31;43mreverse colours\e[0m \e[44mblue bg \e[7m and reverse\e[0m\n'
    printf '\e[4munderline\e[24m \e[5mblink\e[25m \e[9mstruck\e[0m \e[2K\e[1G\e[?25l\e[10;20H\e[s\e[u\n'
    printf '\e]0;window title\a osc \e]8;;http://x\e\\link\e]8;;\e\\ \e(B charset \e7\e8 \ec reset \e\n'
    printf 'B\bBo\bol\bld\bd _\bi_\bt_\ba_\bl_\bi_\bc x\b_ __\b\bab \bleading backspace\n'
    printf '50%%\r100%%\nabcdef\rXY\n\e[31mred text\r\e[32mover\e[0m\n\e[44mbackground\rfront\e[0m\r\n'
    printf '\tTab\tstops\tafter\rCR\tagain\n'
    printf '\e[31mcolour carried\nto the next line\e[0m\n\e[38;5;999mbad\e[38;2;300;1mbad\e[38;5m\e[38;2m\e[;;m\e[0m\n'
    printf 'unfinished \e[31'
} >"$fix/ansi.txt"
# A manual page as man writes it to a pipe, with UTF-8 overstrike.
printf 'N\bNA\bAM\bME\bE\n       ls - list _\bd_\bi_\br_\be_\bc_\bt_\bo_\br_\by contents\n       Ü\bÜb\bbe\ber\br _\bï\n' >"$fix/manpage.txt"

# UTF-8 of many scripts, wide and combining characters, invalid bytes, emoji and symbols.
cat >"$fix/utf8.txt" <<'EOF'
Latin: Grüße, façade, naïve, Œuvre, Straße, ÅÆØ åæø, € “quotes” ‘single’ – — … ‹›
Greek: Ελληνικά γράμματα αβγδε ΑΒΓΔΕ ῾Ομηρος
Cyrillic: Русский текст, Українська мова, Ђорђе, Қазақ
CJK: 漢字と仮名、中文汉字，日本語のテキスト。한국어 텍스트 ＦＵＬＬＷＩＤＴＨ ｶﾀｶﾅ
Combining: é ä ñ̃ q̣̇ and ́ a mark after a blank
́opens the line with a mark
Symbols: ℃ Ⅰ Ⅱ Ⅲ Ⅴ ※ ‥ ≪ ⋘ ∑ ∫ √ ∞ ← → ★ ☺ ♠ ♥ ✓ ✗ ─┼─ ═╬═ ▒ ░ █ ⠁⠃⠉
Emoji: 😀 🎉 👍🏽 🇫🇷 ❤️ 🧑‍💻
Scripts: שלום مرحبا नमस्ते สวัสดี ქართული Հայերեն ሰላም ᚠᚢᚦ
Soft­hyphen, zero​width, non breaking, ideographic　space
Unassigned: 󿿽 private  
Tabs:	one	two	漢字	three
(parens) \ backslash in UTF-8: «ü» (漢) \ end
a long line of mixed scripts for the word wrap: Grüße Ελληνικά Русский 漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字 한국어한국어한국어 and the end
EOF
{
    printf 'Invalid: \xff\xfe \x80 \xc3( overlong \xc0\xaf surrogate \xed\xa0\x80 cut \xe6\xbc\n'
    printf 'Windows-1252: \x81\x8d\x8f\x90\x9d \x93quoted\x94 \x80 \xe9t\xe9\n'
    printf 'Controls: \x01\x02\x16\x7f and escape \e[31m\n'
} >>"$fix/utf8.txt"
printf '\xef\xbb\xbfwith a byte-order mark: ü 漢\r\nsecond\r\n' >"$fix/utf8-bom.txt"
printf '<B>fett</B> <I>кури́в</I> <FONT COLOR=RED>红色</FONT> <!!S.Yes> <!!OUTLINE=Глава 1>\n<!!OUTLINE=Kapitel Ü>\ntext\n' >"$fix/utf8-markup.txt"
printf '\e[1;31mГрупа\e[0m \e[44m漢字\e[0m \e[7mü\e[27m Ü\bÜ _\b漢\n' >"$fix/utf8-ansi.txt"

# The documents kept as golden files by the end-to-end tests, and the bundled samples.
printf 'Hello, World (1)\r\n\tTabbed \\ line\r\n' >"$fix/in.txt"
mkdir -p "$fix/golden"
printf '%s' '<B>Bold</B> and <I>italic</I>, <FONT COLOR=RED>red <FONT COLOR=#0080FF>blue</FONT></FONT> ' \
    $'<!!S.Yes> <<kept\r\n<!!OUTLINE=Chapter one>\r\n\tTabbed (text) \\ here\fafter the feed\r\n' \
    $'a long line that word wrap cuts into pieces at blanks and (parentheses) before the cell ends\r\n' \
    $'<!!PAGEBREAK>\r\n<!!OUTLINE=Chapter two>last\r\n' >"$fix/golden/in.txt"
cp "$repo/samples/sample.txt" "$repo/samples/markup.txt" "$fix/golden/"
for example in listing.c report.txt handout.txt build.log; do
    [ -f "$repo/examples/$example" ] && cp "$repo/examples/$example" "$fix/golden/"
done
mkdir -p "$fix/folder.txt"
dejavuSerif=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf

# ---------------------------------------------------------------------------------------------
# The pairs. pair BUILDS INPUT [OPTION...] runs INPUT (a file of the fixtures, named as it is
# given) to a document with OPTIONs; BUILDS is full, compact or both, and may carry, after
# colons: stdin (the input given as "-" on standard input), stdout (the document written to "-"),
# thread0 (PRESTAL_WRITER_THREAD=0), args (INPUT and the OPTIONs are the whole command line;
# @OUT stands for the output file).

pairs=0
pair() {
    local builds=${1%%:*} modes=":${1#*:}:" input=$2 program
    [ "$builds" = "$1" ] && modes="::"
    shift 2
    for program in prestal prestal-compact; do
        [ "$builds" = full ] && [ "$program" = prestal-compact ] && continue
        [ "$builds" = compact ] && [ "$program" = prestal ] && continue
        local label=full
        [ "$program" = prestal-compact ] && label=compact
        [ "$modes" = "::" ] || label+=" (${modes:1:-1})"
        label+=": $input${*:+ $*}"
        [ -n "${PRESTAL_COMPARE_ONLY:-}" ] && ! grep -qE -- "$PRESTAL_COMPARE_ONLY" <<<"$label" && continue
        pairs=$((pairs + 1))
        local args=()
        if [[ $modes == *:args:* ]]; then
            args=("$input" "$@")
        else
            local in=$input out=@OUT
            [[ $modes == *:stdin:* ]] && in=-
            [[ $modes == *:stdout:* ]] && out=-
            args=("$in" "$out" "$@")
        fi
        printf '%s\0' "$label" "$program" "$modes" "$input" "${args[@]}" >"$work/cases/$(printf '%04d' "$pairs")"
    done
}

# Plain text and what the reader looks at.
for input in prose.txt prose-crlf.txt tabs.txt formfeed.txt ends-crlf.txt ends-cr.txt ends-lf.txt ends-mixed.txt \
    code26.txt code26-first.txt empty.txt newlines.txt emptylines.txt lines.txt bytes.txt long.txt long-nospace.txt \
    markup.txt ansi.txt utf8.txt; do
    pair both "$input"
done
# Papers, orientation, sizes, cells.
for options in /A4 /A3 /LEGAL /B5 /C5 /8X11 "/X500 /Y400" "/X10 /Y10" "/X70000" /L "/L /A4" "/A4 /A3" \
    /C2 "/C3 /R2" /C05 "/C8 /R4" /R3 "/C2 /L /LEGAL"; do
    # shellcheck disable=SC2086
    pair both lines.txt $options
done
for options in /S8 /S14 /S0 /S72 "/S7 /C2" /T4 /T0 /T3 /T16 /FF0 /FF /ASC "/ASC /EW" /EW /EM /EN /TT "/TT /S" /PS1 \
    /WW "/WW /S14" "/WW /C3" "/WW /T3"; do
    # shellcheck disable=SC2086
    pair both prose.txt $options
done
for options in /FHelvetica "/FTimes-Roman /S" /FCourier-Bold /FSymbol /FZapfDingbats "/FArial /TT /S" \
    "/FHelvetica /WW" "/FTimes-Bold /WW /S11"; do
    # shellcheck disable=SC2086
    pair both prose.txt $options
done
pair both tabs.txt /T4
pair both tabs.txt /WW /T2
pair both formfeed.txt /FF0
pair both formfeed.txt /FF /C2
pair both formfeed.txt /WW /FF0 /PB
pair both bytes.txt /FF0 /EW /ASC
pair both bytes.txt /EM /S
pair both long.txt /WW
pair both long.txt /WW /FHelvetica
pair both long.txt /WW /S14 /C2
pair both long-nospace.txt /WW
# Decorations, document information, viewer flags.
pair both lines.txt "/PTTitle (1) \\ here"
pair both lines.txt /PTTitle /PB
pair both lines.txt /PB /C2 /R2
pair both lines.txt /PBS /C3
pair both lines.txt /CB /C2 /R2
for dash in 1 2 3 4 5 6 7; do pair both lines.txt /PB /CB /C2 "/BDP$dash"; done
pair both prose.txt /DTDoc "/DSA subject" "/DAMe (myself)" "/DKkey, words \\ here"
pair both prose.txt /DT /DS /DA /DK
pair both markup.txt /S /OUTL
pair both prose.txt /THUM
pair both prose.txt /FITW
pair both prose.txt /CWIN
pair both prose.txt /FWIN
pair both prose.txt /OUTL /FITW /THUM /CWIN
# Letter case of the names, later options over earlier ones, arguments that are no options.
pair both prose.txt /ww /a4 /fhelvetica /ptlower /s12
pair both prose.txt /A4 /A3 /S12 /S9 /FHelvetica /FCourier
pair both prose.txt notAnOption /Q /-- ""
# Markup and directives.
pair both markup.txt /S
pair both markup.txt /S /WW
pair both markup.txt /S /WW /C2 /R2 /PT"Markup" /PB /BDP4
pair both markup.txt /S /FTimes-Roman /TT
pair both markup.txt /S /EW /FHelvetica /WW
pair both markup.txt /WW
pair both outlines.txt /S /OUTL
pair both outlines.txt
pair both long-markup.txt /S
pair both long-markup.txt /S /WW
# The golden documents and the samples.
pair both in.txt
pair both golden/in.txt /S /C2 /R2 /PB /CB /BDP2 /OUTL "/PTTitle (1)"
pair both golden/in.txt /S /WW /R3 /PBS /FF0 /FTimes-Roman
pair both golden/in.txt /WW /L /A4 /S9 /T3 /TT /EW /DTDoc /DAMe /THUM
pair both golden/sample.txt
pair both golden/markup.txt /S /OUTL "/PTprestal markup" /PB /BDP4
pair full golden/sample.txt /HT /UTF8
for example in listing.c report.txt handout.txt build.log; do
    [ -f "$fix/golden/$example" ] && pair both "golden/$example" /S /C2 /R2 /HT /NUM
done
# Standard input and output.
pair both:stdin prose.txt
pair both:stdout prose.txt /PTout
pair both:stdin:stdout markup.txt /S /WW
pair full:stdin:stdout ansi.txt /ANSI /Z
# The usage screen and the refusals.
pair both:args /?
pair both:args prose.txt
pair both:args prose.txt @OUT /WW /?
pair both:args nosuch.txt @OUT
pair both:args folder.txt @OUT
pair both:args prose.txt nosuch/out.pdf
pair both:args prose.txt /WW @OUT
pair both:args /A4 @OUT
pair both:args prose.txt /s12
pair both:args prose.txt /A4.pdf-does-not-exist/x
# The full build's own options.
pair full tabs.txt /HT
pair full tabs.txt /HT /T4 /NUM /PN /PTtabs.txt /PB
pair full tabs.txt /HT /WW /T3
pair full lines.txt /NUM
pair full prose.txt /NUM /WW
pair full lines.txt /PN
pair full lines.txt /PN /C2 /R2 /PTnumbered
pair full lines.txt /PN /L /S8
pair full empty.txt /PN /NUM
pair full ansi.txt /ANSI
pair full ansi.txt /ANSI /S
pair full ansi.txt /ANSI /HT /NUM
pair full ansi.txt /ANSI /WW /C2
pair full ansi.txt /ANSI /FHelvetica
pair full manpage.txt /ANSI
pair full manpage.txt /ANSI /UTF8
pair full mac.txt /ANSI
pair full long-ansi.txt /ANSI
pair full long-ansi.txt /ANSI /WW
pair full ends-mixed.txt /ANSI
pair full prose.txt /L30
pair full prose.txt /L1 /C2
pair full prose.txt /L0
pair full prose.txt /L200 /S20
pair full prose.txt /L /L45
pair full prose.txt /DCcreator /DPproducer
pair full prose.txt /DC /DP
pair full utf8.txt /UTF8
pair full utf8.txt /UTF8 /S
pair full utf8.txt /UTF8 /WW
pair full utf8.txt /UTF8 /HT /T4
pair full utf8.txt /UTF8 /NUM /PN
pair full utf8.txt /UTF8 /EM
pair full utf8.txt /UTF8 /EW /ASC
pair full utf8.txt /UTF8 /FHelvetica /WW
pair full utf8.txt /UTF8 /FTimes-Roman /S /TT
pair full utf8.txt /UTF8 /FF0 /C2 /R2 /PB /CB
pair full utf8.txt /UTF8 /ANSI
pair full utf8.txt /UTF8 "/PTTitel Ü 漢字" "/DTDokument Ü" /DAÄrger /DSΘέμα /DK漢字
pair full utf8.txt "/UFDejaVu Serif" /UTF8
pair full utf8.txt "/UF$dejavuSerif" /UTF8 /S
pair full utf8.txt /UF /UTF8
pair full utf8.txt /UF$dejavuSerif
pair full utf8.txt
pair full utf8-bom.txt /UTF8
pair full utf8-markup.txt /UTF8 /S /OUTL
pair full utf8-markup.txt /S
pair full utf8-ansi.txt /UTF8 /ANSI
pair full utf8-ansi.txt /ANSI
pair full prose.txt /UTF8
pair full bytes.txt /UTF8 /FF0
pair full long-utf8.txt /UTF8
pair full long-utf8.txt /UTF8 /WW
pair full long-utf8.txt /UTF8 /Z
pair full long-utf8.txt
pair full prose.txt /Z
pair full prose.txt /Z1
pair full prose.txt /Z5
pair full prose.txt /Z9
pair full lines.txt /Z /PN /OUTL
pair full utf8.txt /Z /UTF8
pair full markup.txt /Z /S /WW
pair full long.txt /Z
pair full long.txt /Z /WW
pair full:thread0 prose.txt /Z
pair full:thread0 lines.txt /Z3 /PN /UTF8
pair full:thread0 long.txt
pair full lines.txt /HT /PN /NUM /ANSI /FWIN /L50 /DCx /DPy /UTF8 /Z2 /S /WW /C2 /PB
pair full:args prose.txt @OUT /Z10
pair full:args prose.txt @OUT /Z0
pair full:args prose.txt @OUT /Zfoo
pair full:args prose.txt @OUT /L12x
pair full:args prose.txt @OUT /L70000
pair full:args prose.txt @OUT /UFno-such-font-family
pair full:args prose.txt @OUT /UF/etc/passwd
pair full:args prose.txt @OUT /UF/usr
pair full:args prose.txt /UTF8 @OUT
# The compact build with the full build's options, which it ignores (or reads as its own).
pair compact lines.txt /HT /PN /NUM /ANSI /L30 /UTF8 /UFx /Z /Z10 /L12x /DCx /DPy
pair compact prose.txt /FWIN
pair compact long-utf8.txt /UTF8 /WW

# ---------------------------------------------------------------------------------------------
# Running one pair: both builds in turn with the same command line, in the fixtures' folder (the
# input's name is the document's title), each to the same output name.

# firstDifference A B: the number of the first line (ended by LF, CR LF or CR) where A and B
# differ, and that line of each from a little before the first differing byte, control bytes
# shown with ^ and M-.
firstDifference() {
    local a=$1 b=$2 where byte line column from
    perl -pe 's/\r\n?/\n/g' "$a" >"$a.lines"
    perl -pe 's/\r\n?/\n/g' "$b" >"$b.lines"
    where=$(cmp "$a.lines" "$b.lines" 2>&1 || true)
    byte="" line=""
    # One may be the start of the other: then the first byte past the shorter's end.
    if [[ $where =~ after\ byte\ ([0-9]+),\ in\ line\ ([0-9]+) ]]; then
        byte=$((BASH_REMATCH[1] + 1)) line=${BASH_REMATCH[2]}
    elif [[ $where =~ after\ byte\ ([0-9]+),\ line\ ([0-9]+) ]]; then
        byte=$((BASH_REMATCH[1] + 1)) line=$((BASH_REMATCH[2] + 1))
    elif [[ $where == *"which is empty"* ]]; then
        byte=1 line=1
    elif [[ $where =~ (byte|char)\ ([0-9]+),\ line\ ([0-9]+) ]]; then
        byte=${BASH_REMATCH[2]} line=${BASH_REMATCH[3]}
    fi
    if [ -z "$line" ]; then
        echo "    $where"
        rm -f "$a.lines" "$b.lines"
        return
    fi
    column=$((byte - $(head -n "$((line - 1))" "$a.lines" | wc -c)))
    from=$((column > 80 ? column - 60 : 1))
    echo "    line $line, column $column:"
    local side file shown
    for side in baseline candidate; do
        file=$a.lines
        [ "$side" = candidate ] && file=$b.lines
        if [ "$(wc -l <"$file")" -lt "$line" ] && [ "$(sed -n "${line}{p;q}" "$file" | wc -c)" -eq 0 ]; then
            shown="(the end)"
        else
            shown=$(sed -n "${line}{p;q}" "$file" | cut -c"$from-$((from + 159))" | cat -v)
        fi
        printf '      %-10s %s\n' "$side:" "$shown"
    done
    rm -f "$a.lines" "$b.lines"
}

# The document with the creation date and any ID masked, in place.
maskDocument() {
    sed -E -i 's#/CreationDate\(D:[0-9]{14}[^)]*\)#/CreationDate(D:##############)#; s#/ID ?\[ ?<[0-9A-Fa-f]*> ?<[0-9A-Fa-f]*> ?\]#/ID [<masked><masked>]#' "$1"
}

runPair() {
    local file=$1 id fields
    id=$(basename "$file")
    mapfile -d '' fields <"$file"
    local label=${fields[0]} program=${fields[1]} modes=${fields[2]} input=${fields[3]}
    local args=("${fields[@]:4}") dir=$work/run/$id side status
    mkdir -p "$dir"
    local i
    for i in "${!args[@]}"; do [ "${args[i]}" = @OUT ] && args[i]=$dir/out.pdf; done
    # An output name such as "/WW" is refused now, but a build from before wrote that file in
    # the root folder: whatever is written there is taken as the document and moved away.
    local stray=""
    [[ ${#args[@]} -ge 2 && ${args[1]} =~ ^/[^/]+$ && ! -e ${args[1]} ]] && stray=${args[1]}
    for side in baseline candidate; do
        local binary=$base/$program
        [ "$side" = candidate ] && binary=$cand/$program
        local stdin=/dev/null
        [[ $modes == *:stdin:* ]] && stdin=$fix/$input
        status=0
        (
            cd "$fix"
            # Pairs that may write in the root folder take turns there.
            [ -n "$stray" ] && exec 9>"$work/root.lock" && flock 9
            [[ $modes == *:thread0:* ]] && export PRESTAL_WRITER_THREAD=0
            exec timeout 120 "$binary" "${args[@]}" <"$stdin" >"$dir/$side.stdout" 2>"$dir/$side.stderr"
        ) || status=$?
        echo "$status" >"$dir/$side.status"
        if [[ $modes == *:stdout:* ]]; then
            mv "$dir/$side.stdout" "$dir/$side.pdf"
            : >"$dir/$side.stdout"
        elif [ -e "$dir/out.pdf" ]; then
            mv "$dir/out.pdf" "$dir/$side.pdf"
        elif [ -n "$stray" ] && [ -f "$stray" ]; then
            mv "$stray" "$dir/$side.pdf"
        fi
    done
    local report=""
    if ! cmp -s "$dir/baseline.status" "$dir/candidate.status"; then
        report="exit status $(cat "$dir/baseline.status") against $(cat "$dir/candidate.status")"
    fi
    # The first stream of messages that differs, also beside a differing exit status.
    local stream name
    for stream in stdout stderr; do
        name="standard output"
        [ "$stream" = stderr ] && name="standard error"
        if [[ $report != *standard* ]] && ! cmp -s "$dir/baseline.$stream" "$dir/candidate.$stream"; then
            report+="${report:+, }$name"$'\n'"$(firstDifference "$dir/baseline.$stream" "$dir/candidate.$stream")"
        fi
    done
    if [ -z "$report" ]; then
        if [ -e "$dir/baseline.pdf" ] && [ ! -e "$dir/candidate.pdf" ]; then
            report="no document from the candidate"
        elif [ ! -e "$dir/baseline.pdf" ] && [ -e "$dir/candidate.pdf" ]; then
            report="no document from the baseline"
        elif [ -e "$dir/baseline.pdf" ] && ! cmp -s "$dir/baseline.pdf" "$dir/candidate.pdf"; then
            maskDocument "$dir/baseline.pdf"
            maskDocument "$dir/candidate.pdf"
            if ! cmp -s "$dir/baseline.pdf" "$dir/candidate.pdf"; then
                report="document ($(stat -c %s "$dir/baseline.pdf") against $(stat -c %s "$dir/candidate.pdf") bytes)"
                report+=$'\n'"$(firstDifference "$dir/baseline.pdf" "$dir/candidate.pdf")"
                report+=$(uncompressedDifference "$dir")
            fi
        fi
    fi
    if [ -n "$report" ]; then
        printf 'differs: %s: %s\n' "$label" "$report" >"$work/results/$id"
    else
        : >"$work/results/$id"
        [ "${PRESTAL_COMPARE_KEEP:-0}" = 1 ] || rm -rf "$dir"
    fi
}

# Where compressed streams differ, the first differing line of the documents as qpdf writes
# them with every stream uncompressed.
uncompressedDifference() {
    local dir=$1
    command -v qpdf >/dev/null || return 0
    grep -q '/FlateDecode' "$dir/baseline.pdf" || return 0
    qpdf --qdf --static-id --object-streams=disable "$dir/baseline.pdf" "$dir/baseline.qdf" 2>/dev/null || true
    qpdf --qdf --static-id --object-streams=disable "$dir/candidate.pdf" "$dir/candidate.qdf" 2>/dev/null || true
    [ -s "$dir/baseline.qdf" ] && [ -s "$dir/candidate.qdf" ] || return 0
    cmp -s "$dir/baseline.qdf" "$dir/candidate.qdf" && return 0
    printf '\n    uncompressed (qpdf --qdf):\n'
    firstDifference "$dir/baseline.qdf" "$dir/candidate.qdf" | sed 's/^/  /'
}

export base cand fix work
export -f runPair firstDifference maskDocument uncompressedDifference

[ "$pairs" -gt 0 ] || { echo "$0: no pair matches $PRESTAL_COMPARE_ONLY" >&2; exit 2; }
# A pair that could not be run leaves no result, counted below.
# shellcheck disable=SC2016
find "$work/cases" -type f -print0 | sort -z | xargs -0 -P "$jobs" -n 1 bash -c 'runPair "$1"' _ || true

differing=0
for result in "$work"/results/*; do
    if [ -s "$result" ]; then
        cat "$result"
        differing=$((differing + 1))
    fi
done
results=$(find "$work/results" -type f | wc -l)
if [ "$results" -ne "$pairs" ]; then
    echo "$0: only $results of $pairs pairs ran" >&2
    exit 2
fi
echo "compared $pairs pairs of $base and $cand in $(($(date +%s) - started)) s: $differing differ"
[ "$differing" -eq 0 ]
