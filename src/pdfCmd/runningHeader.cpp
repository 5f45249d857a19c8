/*
 * Fills the fields of a running header text in two passes. inputFields puts in what is fixed for
 * one input and leaves a two-byte marker for each page-dependent field; pageFields then replaces
 * those markers for one page, so names and dates are not worked out again. Both inputFields and
 * the checks on the raw text go through walkFields, and so agree on what a field is.
 */
#include "runningHeader.h"

#include <ctime>

#include "../_StrNum_.h"

namespace pdfCmd {

namespace {

// What stands for a page's field between the two fillings: a NUL byte, which no file name and no
// argument holds, and a letter.
constexpr char marker = '\0';
constexpr char pageMark = 'p';
constexpr char sheetMark = 's';
constexpr char sheetsMark = 'S';

enum class Field { none, file, base, date, time, page, pages, sheet, sheets };

// The match is exact, so "Page" or " page" gives Field::none, as does the empty name of "{}".
Field fieldNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Field> fields[] = {
        {"file", Field::file}, {"base", Field::base},   {"date", Field::date},   {"time", Field::time},
        {"page", Field::page}, {"pages", Field::pages}, {"sheet", Field::sheet}, {"sheets", Field::sheets}};
    for (const auto& [known, field] : fields) {
        if (name == known) return field;
    }
    return Field::none;
}

// Calls text(view) for the text between fields and field(kind) for each field, in order. A "{"
// without a "}" after it is text.
template <typename Text, typename FieldFn>
void walkFields(std::string_view text, Text&& onText, FieldFn&& onField) {
    // For "Page {page} of {pages}" the calls are text "Page ", field page, text " of ", field
    // pages, then an empty text. onText must therefore accept empty views.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        // A missing "{" passes its npos on to close, so the one test below ends the loop in both
        // cases.
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) break;
        onText(text.substr(at, open - at));
        onField(fieldNamed(text.substr(open + 1, close - open - 1)), text.substr(open, close - open + 1));
        at = close + 1;
    }
    onText(text.substr(at));
}

std::tm localParts(int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

// The value must not be negative, since the cast would turn it into a huge number.
std::string twoDigits(int value) { return StrNum::zeroFilledNumber(static_cast<uint64_t>(value), 2); }

}  // namespace

// The result is a view into text and lives no longer than it. What is written includes the braces
// and is never empty, so an empty unknown means that none was found yet.
std::string_view unknownHeaderField(std::string_view text) {
    std::string_view unknown;
    walkFields(
        text, [](std::string_view) {},
        [&](Field field, std::string_view written) {
            if (field == Field::none && unknown.empty()) unknown = written;
        });
    return unknown;
}

bool holdsSheets(std::string_view text) {
    bool holds = false;
    walkFields(
        text, [](std::string_view) {}, [&](Field field, std::string_view) { holds = holds || field == Field::sheets; });
    return holds;
}

int64_t headerTime(int64_t modified) { return modified; }

std::string headerDateText(int64_t seconds) {
    const std::tm parts = localParts(seconds);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give "2024-01".
    return StrNum::zeroFilledNumber(static_cast<uint64_t>(parts.tm_year + 1900), 4) + "-" + twoDigits(parts.tm_mon + 1) +
           "-" + twoDigits(parts.tm_mday);
}

std::string headerClockText(int64_t seconds) {
    const std::tm parts = localParts(seconds);
    return twoDigits(parts.tm_hour) + ":" + twoDigits(parts.tm_min);
}

std::string_view baseNameOf(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Values are appended to out and never scanned again, which is why braces inside a file name are
// left alone.
std::string inputFields(std::string_view text, const pdf_inputInfoType& input, uint64_t pages) {
    const int64_t shown = headerTime(input.modified);
    std::string out;
    walkFields(
        text, [&](std::string_view part) { out += part; },
        [&](Field field, std::string_view) {
            switch (field) {
                case Field::file: out += input.name; break;
                case Field::base: out += baseNameOf(input.name); break;
                case Field::date: out += headerDateText(shown); break;
                case Field::time: out += headerClockText(shown); break;
                case Field::pages: out += StrNum::numberText(pages); break;
                // The list form appends both characters; as a C string the text would end at the
                // NUL.
                case Field::page: out += {marker, pageMark}; break;
                case Field::sheet: out += {marker, sheetMark}; break;
                case Field::sheets: out += {marker, sheetsMark}; break;
                case Field::none: break;  // refused with the option
            }
        });
    return out;
}

bool holdsPageFields(std::string_view partial) { return partial.find(marker) != std::string_view::npos; }

// With page 3, "Page ", marker, 'p', " of 12" becomes "Page 3 of 12". Text without markers comes
// back unchanged.
std::string pageFields(std::string_view partial, uint64_t page, uint64_t sheet, uint64_t sheets) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t mark = partial.find(marker); mark != std::string_view::npos && mark + 1 < partial.size();
         mark = partial.find(marker, at)) {
        out += partial.substr(at, mark - at);
        const char kind = partial[mark + 1];
        // Any letter other than pageMark and sheetMark counts as sheets, so a new kind of marker
        // needs its own case here.
        out += StrNum::numberText(kind == pageMark ? page : kind == sheetMark ? sheet : sheets);
        at = mark + 2;
    }
    out += partial.substr(at);
    return out;
}

}  // namespace pdfCmd
