// The bundled examples: each converts to a document the readers accept, and every page, rendered,
// shows text that lies inside the paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

// Splits a line of the commands file into words; double quotes group blanks and are dropped.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) result.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) result.push_back(word);
    return result;
}

// Checks each rendered page: some dark pixels, none in a band along the paper's edges (so no
// text runs off the page).
void checkRendering(const std::string& folder, const std::string& name) {
    std::string output;
    // PNGs for a person to look at, kept in the build tree; the grey maps for the check.
    const std::string pngFolder = std::string(PRESTAL_RENDER_DIR) + "/" + name;
    std::filesystem::create_directories(pngFolder);
    ASSERT_EQ(shell("pdftoppm -png -r 60 '" + folder + "/out.pdf' '" + pngFolder + "/page'", output), 0) << output;
    ASSERT_EQ(shell("pdftoppm -gray -r 60 '" + folder + "/out.pdf' '" + folder + "/grey'", output), 0) << output;
    std::size_t pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("grey", 0) != 0) continue;
        ++pages;
        SCOPED_TRACE(file);
        GreyPage page;
        ASSERT_TRUE(readGreyMap(entry.path().string(), page));
        constexpr std::size_t band = 4;  // pixels: about 5 points at 60 dots per inch
        std::size_t left = page.width, right = 0, top = page.height, bottom = 0, dark = 0;
        for (std::size_t y = 0; y < page.height; ++y) {
            for (std::size_t x = 0; x < page.width; ++x) {
                if (static_cast<unsigned char>(page.pixels[y * page.width + x]) >= 128) continue;
                ++dark;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        EXPECT_GT(dark, 100u) << "a blank page";
        EXPECT_GE(left, band);
        EXPECT_GE(top, band);
        EXPECT_LT(right, page.width - band);
        EXPECT_LT(bottom, page.height - band);
    }
    EXPECT_GT(pages, 0u);
}

TEST(Examples, ConvertCheckAndRender) {
    const std::string examples = PRESTAL_SOURCE_DIR "/examples";
    std::ifstream commands(examples + "/commands");
    ASSERT_TRUE(commands.good());
    std::string line;
    std::size_t converted = 0;
    while (std::getline(commands, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> args = words(line);
        if (args[0] == "full:") {
            args.erase(args.begin());
            if (compact) continue;
        }
        SCOPED_TRACE(line);
        const std::string name = args[0];
        args[0] = examples + "/" + name;
        args.insert(args.begin() + 1, "out.pdf");
        const Conversion run = convertWith(nullptr, args);  // also checked by qpdf and the structure check
        ASSERT_EQ(run.status, 0) << run.console;
        checkRendering(run.folder, std::string(compact ? "compact-" : "full-") + name);
        ++converted;
    }
    EXPECT_EQ(converted, compact ? 3u : 5u);
}

}  // namespace
