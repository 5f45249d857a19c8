// The run sequence: every conversion starts from the start-up state, so two conversions in one
// process give each document as a process of its own would.
#include "main/runSequence.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfCmd/docWriter.h"
#include "testSeams.h"
#include "testSupport.h"

namespace {

class RunSequence : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        folder_ = std::filesystem::temp_directory_path() / ("prestal-runs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        pdfCmd::setClockForTesting(915520089);
    }
    void TearDown() override {
        pdfCmd::setClockForTesting(0);
        std::filesystem::remove_all(folder_);
        StartUpState::TearDown();
    }

    // Runs one conversion of `text` with the options, in this process as it is now.
    std::string convert(const std::string& text, const std::vector<std::string>& options) {
        const std::string in = (folder_ / "in.txt").string();
        const std::string out = (folder_ / "out.pdf").string();
        {
            std::ofstream file(in, std::ios::binary | std::ios::trunc);
            file << text;
        }
        std::vector<std::string> args = {"prestal", in, out};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        EXPECT_EQ(prestal::runSequence(static_cast<int>(argv.size()), argv.data()), 0);
        std::ifstream file(out, std::ios::binary);
        std::stringstream pdf;
        pdf << file.rdbuf();
        return pdf.str();
    }

    std::filesystem::path folder_;
};

}  // namespace

TEST_F(RunSequence, EveryConversionStartsFromTheStartUpState) {
    // The first conversion leaves everything it can set behind: options, an open style and
    // colour, terminal colours, embedded fonts, an outline entry, pages and their numbers.
    const std::string busy = "<!!OUTLINE=First>\n<B><FONT COLOR=#FF0000>bold red \xE6\x97\xA5\xE6\x9C\xAC"
                             "\n\x1b[1;44mblue ground\n" +
                             std::string(200, 'x') + "\n\f\tafter a form feed (and a tab)\n";
    struct Case {
        std::vector<std::string> first;
        std::vector<std::string> second;
        const char* secondText;
    };
    const Case cases[] = {
        {{"/WW", "/S", "/PN", "/NUM", "/C2", "/L20"}, {}, "plain text, wide enough to be wrapped if the wrap were on " "and on and on and on and on and on and on and on\n"},
        {{"/ANSI", "/HT", "/LANDSCAPE"}, {"/ANSI"}, "\x1b[mstill in the colours it was left with?\n"},
        {{"/UTF8", "/S", "/T=Title"}, {"/UTF8"}, "\xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\n"},
        {{"/UTF8", "/Z9", "/A4"}, {"/S"}, "<I>italic</I> and a <!!S.CHECK> symbol\n"},
    };
    for (const Case& c : cases) {
        std::string options;
        for (const std::string& o : c.first) options += o + " ";
        SCOPED_TRACE(options);
        prestal::resetProgramState();
        pdfCmd::setClockForTesting(915520089);
        const std::string alone = convert(c.secondText, c.second);
        prestal::resetProgramState();
        pdfCmd::setClockForTesting(915520089);
        convert(busy, c.first);
        const std::string after = convert(c.secondText, c.second);
        EXPECT_EQ(after, alone);
    }
}
