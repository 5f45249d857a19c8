// Shaped text on the page (/UTF8, full build): a word of a script that needs shaping looks as
// HarfBuzz's own renderer, hb-view, draws it with the same face, and a word shaped wrongly
// (reversed, unjoined or not shaped at all) does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2eSupport.h"
#include "inflated.h"

using namespace e2e;

namespace {

// 10 points at 576 dots an inch are 80 pixels an em, hb-view's --font-size.
constexpr int dotsPerInch = 576;
constexpr int pixelsPerEm = 10 * dotsPerInch / 72;

// Measured at 80 pixels an em: the right shaping overlaps hb-view's ink by 0.91 (Tamil) to 1.00
// (Hebrew, Thai), the rest being edges a pixel apart (cairo puts each glyph on a whole pixel,
// poppler does not); reversed, unjoined and unshaped words by 0.50 at most, and the words with
// marks drawn without the shaper's offsets by 0.29 (Arabic) to 0.76 (Khmer).
constexpr double leastOverlap = 0.8;
constexpr long boxSlack = 2;  // pixels either way of the ink's width and height

std::string command(const std::string& line) {
    std::string output;
    EXPECT_EQ(shell(line, output), 0) << line << "\n" << output;
    return output;
}

// Reads an 8-bit, non-interlaced PNG into grey values (the first channel: hb-view draws black on
// white, so every channel agrees). False when it is not one.
bool readPng(const std::string& path, GreyPage& image) {
    std::string bytes;
    if (!readFile(path, bytes) || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    const auto number = [&bytes](std::size_t at) {
        std::size_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
        return value;
    };
    std::size_t channels = 0;
    std::string packed;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::size_t length = number(at);
        const std::string_view type(bytes.data() + at + 4, 4);
        if (at + 12 + length > bytes.size()) return false;
        const char* data = bytes.data() + at + 8;
        if (type == "IHDR") {
            image.width = number(at + 8);
            image.height = number(at + 12);
            const int depth = data[8];
            const int colour = data[9];
            const int interlace = data[12];
            channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
            if (depth != 8 || interlace != 0 || channels == 0) return false;
        } else if (type == "IDAT") {
            packed.append(data, length);
        }
        at += 12 + length;
    }
    const std::string rows = inflated(packed);
    const std::size_t stride = image.width * channels;
    if (channels == 0 || rows.size() != image.height * (stride + 1)) return false;
    // Undo each row's filter in place, then keep the first channel.
    std::vector<unsigned char> line(stride), previous(stride, 0);
    image.pixels.assign(image.width * image.height, '\0');
    for (std::size_t y = 0; y < image.height; ++y) {
        const char filter = rows[y * (stride + 1)];
        for (std::size_t x = 0; x < stride; ++x) {
            const int raw = static_cast<unsigned char>(rows[y * (stride + 1) + 1 + x]);
            const int left = x >= channels ? line[x - channels] : 0;
            const int up = previous[x];
            const int upLeft = x >= channels ? previous[x - channels] : 0;
            int predicted = 0;
            if (filter == 1) predicted = left;
            if (filter == 2) predicted = up;
            if (filter == 3) predicted = (left + up) / 2;
            if (filter == 4) {
                const int p = left + up - upLeft;
                const int toLeft = std::abs(p - left), toUp = std::abs(p - up), toUpLeft = std::abs(p - upLeft);
                predicted = toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
            }
            line[x] = static_cast<unsigned char>(raw + predicted);
        }
        for (std::size_t x = 0; x < image.width; ++x) {
            image.pixels[y * image.width + x] = static_cast<char>(line[x * channels]);
        }
        previous.swap(line);
    }
    return true;
}

// The inked pixels of an image (darker than mid-grey), cut to their bounding box.
struct Ink {
    long width = 0, height = 0;
    std::vector<bool> on;
    bool at(long x, long y) const {
        return x >= 0 && y >= 0 && x < width && y < height && on[std::size_t(y * width + x)];
    }
};

Ink inkOf(const GreyPage& image) {
    long left = long(image.width), top = long(image.height), right = -1, bottom = -1;
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t x = 0; x < image.width; ++x) {
            if (image.at(x, y) >= 128) continue;
            left = std::min(left, long(x));
            right = std::max(right, long(x));
            top = std::min(top, long(y));
            bottom = std::max(bottom, long(y));
        }
    }
    Ink ink;
    if (right < 0) return ink;
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    ink.on.resize(std::size_t(ink.width * ink.height));
    for (long y = 0; y < ink.height; ++y) {
        for (long x = 0; x < ink.width; ++x) {
            ink.on[std::size_t(y * ink.width + x)] = image.at(std::size_t(left + x), std::size_t(top + y)) < 128;
        }
    }
    return ink;
}

// How two inks agree: their boxes' differences and the best share of inked pixels both have
// (intersection over union) with one laid a pixel either way over the other.
struct Likeness {
    long widthDifference = 0, heightDifference = 0;
    double overlap = 0;
    bool alike() const {
        return std::abs(widthDifference) <= boxSlack && std::abs(heightDifference) <= boxSlack &&
               overlap >= leastOverlap;
    }
};

std::ostream& operator<<(std::ostream& out, const Likeness& l) {
    return out << "boxes differ by " << l.widthDifference << " x " << l.heightDifference << " pixels, overlap "
               << l.overlap;
}

Likeness likeness(const Ink& a, const Ink& b) {
    Likeness l;
    l.widthDifference = a.width - b.width;
    l.heightDifference = a.height - b.height;
    for (long dy = -1; dy <= 1; ++dy) {
        for (long dx = -1; dx <= 1; ++dx) {
            long both = 0, either = 0;
            for (long y = std::min(0L, dy); y < std::max(a.height, b.height + dy); ++y) {
                for (long x = std::min(0L, dx); x < std::max(a.width, b.width + dx); ++x) {
                    const bool inA = a.at(x, y), inB = b.at(x - dx, y - dy);
                    both += inA && inB;
                    either += inA || inB;
                }
            }
            if (either > 0) l.overlap = std::max(l.overlap, double(both) / double(either));
        }
    }
    return l;
}

// The font file of the one face the document embeds (pdffonts names it "ABCDEF+PostScriptName").
std::string embeddedFaceFile(const std::string& pdfPath) {
    std::vector<std::string> names;
    const std::string list = command("pdffonts '" + pdfPath + "'");
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find('\n', at), list.size());
        const std::string line = list.substr(at, end - at);
        const std::size_t plus = line.find('+');
        const std::size_t blank = line.find(' ');
        if (plus != std::string::npos && plus < blank) names.push_back(line.substr(plus + 1, blank - plus - 1));
        at = end + 1;
    }
    EXPECT_EQ(names.size(), 1u) << list;
    if (names.size() != 1) return {};
    std::string file = command("fc-list --format='%{file}\\n' ':postscriptname=" + names[0] + "'");
    file = file.substr(0, file.find('\n'));
    EXPECT_FALSE(file.empty()) << "no font file for " << names[0];
    return file;
}

// The code points of a UTF-8 word, each as its bytes.
std::vector<std::string> codePoints(const std::string& word) {
    std::vector<std::string> points;
    for (const char c : word) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 || points.empty()) points.emplace_back();
        points.back() += c;
    }
    return points;
}

enum class Broken { reversed, unjoined, unshaped };

const char* nameOf(Broken broken) {
    if (broken == Broken::reversed) return "reversed";
    return broken == Broken::unjoined ? "with zero-width non-joiners between its letters" : "not shaped";
}

// The word as hb-view draws it at 80 pixels an em with `face`, the wrong way when `broken` is given.
Ink hbViewInk(const std::string& folder, const std::string& face, const std::string& word,
              std::optional<Broken> broken = {}) {
    std::vector<std::string> points = codePoints(word);
    std::string text;
    std::string options;
    if (broken == Broken::reversed) std::reverse(points.begin(), points.end());
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (k > 0 && broken == Broken::unjoined) text += "\xE2\x80\x8C";
        text += points[k];
    }
    // The fallback shaper gives each character its own glyph: no substitution, no positioning.
    if (broken == Broken::unshaped) options = " --shapers=fallback";
    // hb-view 6 clips the last glyph of a line one em past its origin: a blank after the word
    // keeps its ink whole. A margin of an em keeps marks that reach past the word's advance.
    writeFile(folder + "/word.txt", text + " ");
    const std::string image = folder + "/word.png";
    // prestal shapes with no language; in the C locale hb-view takes none either.
    command("LC_ALL=C hb-view --font-file='" + face + "' --font-size=" + std::to_string(pixelsPerEm) + " --margin=" +
            std::to_string(pixelsPerEm) + options + " --text-file='" + folder + "/word.txt' -O png -o '" + image + "'");
    GreyPage grey;
    EXPECT_TRUE(readPng(image, grey)) << "hb-view gave no readable PNG";
    return inkOf(grey);
}

}  // namespace

// Each word alone on its line: the page's ink and hb-view's have the same box within two pixels
// and overlap closely; hb-view's drawing of the word shaped wrongly must not pass for it.
TEST(ShapedPages, WordsLookAsHarfBuzzDrawsThem) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Case {
        const char* what;
        std::string word;
        std::vector<Broken> broken;  // the wrong drawings that differ from the right one
    };
    const std::vector<Case> cases = {
        {"Arabic, joined, a fatha on its shadda", "مُحَمَّد", {Broken::reversed, Broken::unjoined, Broken::unshaped}},
        // The marks of Liberation Mono sit on their letters unshaped too.
        {"Hebrew with niqqud", "שָׁלוֹם", {Broken::reversed}},
        {"Devanagari conjuncts", "क्षत्रिय", {Broken::reversed, Broken::unjoined, Broken::unshaped}},
        {"Bengali, a vowel sign before its conjunct", "শিক্ষা", {Broken::reversed, Broken::unjoined, Broken::unshaped}},
        // Tamil and Thai letters do not join: non-joiners between them change little.
        {"Tamil, vowel signs before their consonants", "சென்னை", {Broken::reversed, Broken::unshaped}},
        {"Thai, a tone mark stacked on a vowel mark", "ปั้น", {Broken::reversed, Broken::unshaped}},
        {"Khmer, two subscripts after coeng", "ស្ត្រី", {Broken::reversed, Broken::unjoined, Broken::unshaped}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Conversion run = convert(c.word + "\n", {"/UTF8"});
        ASSERT_EQ(run.status, 0) << run.console;
        const std::string pdfPath = run.folder + "/out.pdf";
        const std::string face = embeddedFaceFile(pdfPath);
        ASSERT_FALSE(face.empty());
        const Ink page = inkOf(greyPage(pdfPath, dotsPerInch));
        ASSERT_GT(page.width, 0) << "no ink on the page";

        const Likeness right = likeness(page, hbViewInk(run.folder, face, c.word));
        EXPECT_TRUE(right.alike()) << "against hb-view with " << face << ": " << right;
        for (const Broken broken : c.broken) {
            const Likeness wrong = likeness(page, hbViewInk(run.folder, face, c.word, broken));
            EXPECT_FALSE(wrong.alike()) << "the word " << nameOf(broken) << " passes for it: " << wrong;
        }
    }
}
