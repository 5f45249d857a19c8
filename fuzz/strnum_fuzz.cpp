// The text and number helpers on arbitrary bytes, checked against plain reference computations.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "_StrNum_.h"
#include "byteSearch.h"
#include "pdfCmd/colours.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The block search against a byte-by-byte one, from every start the first bytes choose.
    static const byteSearch::ByteSet small{'\r', '\n', 26};
    static const byteSearch::ByteSet large{'\t', '\n', '\f', '(', ')', '\\', '<'};
    for (const byteSearch::ByteSet* set : {&small, &large}) {
        const std::size_t start = size > 0 ? data[0] % (size + 1) : 0;
        const char* p = text.data() + start;
        const char* end = text.data() + size;
        const char* expected = p;
        while (expected != end && !set->contains(static_cast<unsigned char>(*expected))) ++expected;
        check(set->find(p, end) == expected);
    }

    // The scan of each member in turn, stepping as the first byte chooses, against the same search.
    {
        byteSearch::ByteScan scan(large, text);
        const std::size_t step = size > 0 ? data[0] % 7 : 0;
        for (std::size_t at = 0;;) {
            std::size_t expected = at < size ? at : size;
            while (expected < size && !large.contains(static_cast<unsigned char>(text[expected]))) ++expected;
            const std::size_t found = scan.next(at);
            check(found == expected);
            if (found >= size) break;
            at = found + 1 + step;
        }
    }

    // The word-wise prefix test against the byte-wise one.
    static constexpr byteSearch::UpperPrefix colourOpen{"<FONT COLOR="};
    check(colourOpen.begins(text) == StrNum::startsWithUpper(text, "<FONT COLOR="));
    static constexpr byteSearch::UpperPrefix sixteen{"ABCDEFGHIJKLMNOP"};
    check(sixteen.begins(text) == StrNum::startsWithUpper(text, "ABCDEFGHIJKLMNOP"));

    const std::string_view trimmed = StrNum::trimText(text);
    check(trimmed.size() <= text.size());
    check(trimmed.empty() || (!StrNum::isBlank(static_cast<unsigned char>(trimmed.front())) &&
                              !StrNum::isBlank(static_cast<unsigned char>(trimmed.back()))));
    const std::string upper = StrNum::upperCaseText(text);
    check(upper.size() == text.size() && StrNum::equalsUpper(text, upper));

    const std::string fitted = StrNum::fitted(text);
    check(fitted == text.substr(0, StrNum::compactBuild ? StrNum::compactTextLimit : text.size()));

    (void)StrNum::textToNumber(text);
    (void)StrNum::hexValue(text);
    const uint16_t width = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
    // Centred within the field, or cut to it when the text is wider.
    const std::string_view title = text.substr(0, 300);
    const std::string centred = StrNum::centreText(title, width, "*");
    check(centred.size() == width || StrNum::compactBuild);
    check(title.size() >= width ? centred == title.substr(0, width)
                                : centred.find(title) != std::string::npos || StrNum::compactBuild);

    uint64_t value = 0;
    for (std::size_t i = 0; i < size && i < 8; ++i) value = value << 8 | data[i];
    const std::string number = StrNum::numberText(value);
    check(number == std::to_string(value));
    check(StrNum::zeroFilledNumber(value, 20).size() == 20);

    if (size > 0) {
        const std::string& component = pdfCmd::componentText(data[0]);
        check(!component.empty() && component.find('e') == std::string::npos);
    }
    return 0;
}
