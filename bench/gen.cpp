// Writes the benchmark inputs: deterministic text of a given kind and size on standard output.
//   prestal-bench-gen prose|log|oneline|empty|markup|listing|mixed|ansi|arabic|hindi MEGABYTES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A small fixed pseudo-random sequence, so every run writes the same bytes.
uint64_t state = 0x9E3779B97F4A7C15ULL;
// A xorshift step on the shared state, then a remainder: results run from 0 to bound - 1, and
// bound must not be 0. The state must not be 0 either, as shifts and xors would keep it there;
// from a nonzero seed they cannot reach it. Each call moves the sequence on, so one draw added or
// removed changes the text that follows.
uint32_t next(uint32_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state % bound);
}

const char* const vocabulary[] = {
    "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
    "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
    "converter", "document", "reader", "page", "line", "text", "file", "output", "stream", "object",
    "cross-reference", "offset", "trailer", "catalog", "font", "encoding", "Courier", "Helvetica",
};
// Taken from the table (48 entries), so a word can be added without touching the bounds of the
// draws.
constexpr uint32_t vocabularySize = sizeof vocabulary / sizeof vocabulary[0];

std::string word() {
    std::string w = vocabulary[next(vocabularySize)];
    // About one word in 40 comes in parentheses and one in 40 as a path such as C:\page\font,
    // which brings in the characters a PDF string has to escape.
    const uint32_t r = next(40);
    if (r == 0) return "(" + w + ")";
    if (r == 1) return "C:\\" + w + "\\" + vocabulary[next(vocabularySize)];
    return w;
}

// Adds words until the line has at least 70 characters, then drops the last blank: 69 characters
// and "the " make 73, and 72 are returned.
std::string proseLine() {
    std::string line = next(6) == 0 ? "\t" : "";
    while (line.size() < 70) line += word() + " ";
    line.resize(line.size() - 1);
    return line;
}

// The line number n serves as a clock in milliseconds: 3725004 gives 01:02:05.004, and the time of
// day starts over after 86,400,000 lines. The id is n times a constant, at least 8 hex digits wide
// and longer once the product needs it.
std::string logLine(uint64_t n) {
    static const char* const levels[] = {"INFO", "INFO", "INFO", "WARN", "DEBUG", "ERROR"};
    // Room enough: the prefix takes 71 characters even when the id has 16 digits.
    char head[96];
    std::snprintf(head, sizeof head, "2026-12-22T%02u:%02u:%02u.%03uZ %-5s [worker-%02u] request id=%08llx ",
                  static_cast<unsigned>(n / 3600000 % 24), static_cast<unsigned>(n / 60000 % 60),
                  static_cast<unsigned>(n / 1000 % 60), static_cast<unsigned>(n % 1000), levels[next(6)],
                  next(32), static_cast<unsigned long long>(n * 2654435761ULL));
    std::string line = head;
    line += "path=/api/v1/items/" + std::to_string(next(100000)) + " status=" + std::to_string(200 + next(4) * 100);
    line += " duration=" + std::to_string(next(900)) + "ms (cache " + (next(2) ? "hit" : "miss") + ")";
    while (line.size() < 150) line += ' ';
    // Padding has brought shorter text to 150 by now, and this would cut longer text, so every log
    // line has the same length.
    line.resize(150);
    return line;
}

// Each line has one bold, one colour, one symbol and one italic tag, whatever the draws. The
// filler words contain no angle bracket, so they add no tags of their own.
std::string markupLine() {
    static const char* const colours[] = {"RED", "BLUE", "#FF8000", "GREEN", "GRAY"};
    static const char* const symbols[] = {"Yes", "No", "Star", "Telephone", "Airplane"};
    std::string line = "<B>" + std::string(vocabulary[next(vocabularySize)]) + "</B> ";
    line += "<FONT COLOR=" + std::string(colours[next(5)]) + ">" + vocabulary[next(vocabularySize)] + "</FONT> ";
    line += "<!!S." + std::string(symbols[next(5)]) + "> ";
    while (line.size() < 100) line += word() + " ";
    line += "<I>" + std::string(vocabulary[next(vocabularySize)]) + "</I>";
    return line;
}

// A source listing: indented with tabs, a tab between code and its comment, some empty lines.
std::string listingLine() {
    // Drawn before the test for an empty line, so an empty line uses up two draws as well.
    const unsigned depth = next(4);
    if (next(8) == 0) return std::string();
    std::string line(depth, '\t');
    line += vocabulary[next(vocabularySize)];
    line += " = ";
    line += vocabulary[next(vocabularySize)];
    line += "(" + std::to_string(next(1000)) + ");";
    // About half of the code lines get a comment, set off by one to three tabs.
    if (next(2) == 0) line += std::string(1 + next(3), '\t') + "/* " + word() + " " + word() + " */";
    return line;
}

// A build log as a terminal gets it: colour and bold escape sequences on most lines, and
// backgrounds and reverse video on some (white on red, black on yellow, a 256-colour one).
std::string ansiLine(uint64_t n) {
    static const char* const colours[] = {"\x1b[32m",     "\x1b[1;31m", "\x1b[33m",      "\x1b[38;5;208m",
                                          "\x1b[1m",      "\x1b[37;41m", "\x1b[30;43m",   "\x1b[7m",
                                          "\x1b[48;5;24m"};
    // The 40 characters kept end after the first digit of the worker number. The whole log line is
    // still built, so its six draws are used up too. The reset sequence keeps the colour off the
    // filler words, and the escape bytes count towards the 120.
    std::string line = colours[next(9)] + logLine(n).substr(0, 40) + "\x1b[0m ";
    while (line.size() < 120) line += word() + " ";
    return line;
}

// Text of several scripts, as UTF-8: Latin with accents, Greek, Cyrillic, box drawing, CJK.
std::string mixedLine() {
    // The 9 in the draw below must match this table. A hex escape takes in every hex digit after
    // it, so a word with a letter from a to f right behind an escape needs its literal split
    // there.
    static const char* const words[] = {"caf\xC3\xA9", "na\xC3\xAFve", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1",
                                        "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5",
                                        "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", "\xE6\xBC\xA2\xE5\xAD\x97",
                                        "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "text", "log"};
    std::string line;
    while (line.size() < 90) line += std::string(words[next(9)]) + " " + vocabulary[next(vocabularySize)] + " ";
    return line;
}

// Lines of a script that is shaped: Arabic (right to left, with a number now and then) or Hindi,
// words drawn from a small vocabulary as running text repeats its words.
std::string scriptLine(bool arabic) {
    // Both tables must keep 14 entries, the bound of the draw for either script.
    static const char* const arabicWords[] = {
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
        "\xD9\x83\xD9\x8A\xD9\x81", "\xD8\xAD\xD8\xA7\xD9\x84\xD9\x83", "\xD8\xA7\xD9\x84\xD9\x8A\xD9\x88\xD9\x85",
        "\xD9\x87\xD8\xB0\xD8\xA7", "\xD9\x86\xD8\xB5", "\xD8\xB7\xD9\x88\xD9\x8A\xD9\x84",
        "\xD9\x84\xD9\x84\xD8\xA7\xD8\xAE\xD8\xAA\xD8\xA8\xD8\xA7\xD8\xB1", "\xD9\x81\xD9\x8A", "\xD9\x85\xD9\x86",
        "\xD8\xA5\xD9\x84\xD9\x89", "\xD8\xA7\xD9\x84\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", "2026"};
    static const char* const hindiWords[] = {
        "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
        "\xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE", "\xE0\xA4\xAF\xE0\xA4\xB9",
        "\xE0\xA4\x8F\xE0\xA4\x95", "\xE0\xA4\xB2\xE0\xA4\x82\xE0\xA4\xAC\xE0\xA4\xBE",
        "\xE0\xA4\xB5\xE0\xA4\xBE\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xAF", "\xE0\xA4\xB9\xE0\xA5\x88",
        "\xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\xA4\xE0\xA4\xBE\xE0\xA4\xAC", "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80",
        "\xE0\xA4\xAD\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA4\xA4", "\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\x95\xE0\xA5\x82\xE0\xA4\xB2",
        "\xE0\xA4\xAA\xE0\xA4\xBE\xE0\xA4\xA8\xE0\xA5\x80", "\xE0\xA4\xB6\xE0\xA4\xB9\xE0\xA4\xB0", "2026"};
    std::string line;
    while (line.size() < 100) line += std::string(arabic ? arabicWords[next(14)] : hindiWords[next(14)]) + " ";
    // The loop has run at least once, so there is a blank to remove.
    line.pop_back();
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s prose|log|oneline|empty|markup|listing|mixed|ansi|arabic|hindi MEGABYTES\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    // Megabytes are decimal. A count of 0, or text that is no number, gives a target of 0, and the
    // loop is not entered.
    const uint64_t target = std::strtoull(argv[2], nullptr, 10) * 1000000ULL;
    std::string out;
    uint64_t written = 0;
    uint64_t n = 0;
    while (written < target) {
        if (kind == "prose") {
            out += proseLine() + "\r\n";
        } else if (kind == "log") {
            out += logLine(n) + "\n";
        } else if (kind == "oneline") {
            // No line end is ever added, so the whole output is a single line.
            out += word() + " ";
        } else if (kind == "empty") {
            out += "\r\n";
        } else if (kind == "markup") {
            out += markupLine() + "\r\n";
        } else if (kind == "ansi") {
            out += ansiLine(n) + "\n";
        } else if (kind == "mixed") {
            out += mixedLine() + "\n";
        } else if (kind == "listing") {
            out += listingLine() + "\n";
        } else if (kind == "arabic" || kind == "hindi") {
            out += scriptLine(kind == "arabic") + "\n";
        } else {
            // The kind stays the same throughout, so an unknown one ends the run on the first
            // pass, before any output.
            std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
            return 2;
        }
        ++n;
        // Text is gathered to about 1 MiB per write; the second test flushes the last, smaller
        // block. The loop's own condition sees progress only here, where written grows.
        if (out.size() >= (1 << 20) || written + out.size() >= target) {
            // Cuts the last block to the exact size, possibly inside a line or a UTF-8 character:
            // 1,000,040 bytes for a target of 1,000,000 lose 40. Empty lines need no cut, as
            // two-byte line ends meet a multiple of 1,000,000 exactly.
            if (written + out.size() > target && kind != "empty") out.resize(target - written);
            std::fwrite(out.data(), 1, out.size(), stdout);
            written += out.size();
            out.clear();
        }
    }
    return 0;
}
