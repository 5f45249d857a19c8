#include "pdfSign.h"

#include <vector>

#include "_StrNum_.h"

namespace pdfSign {

const std::array<std::string_view, symbolCount + 1> symbolNames = {
    "",
    "Yes", "BoldYes", "No", "BoldNo", "PenUp", "PenDown", "NoPen", "PenHead1", "PenHead2", "WriteDown",
    "See", "BlackSee", "Telephone", "PublicPhone", "Airplane", "Mail", "OK", "Wrong", "Wait", "FirstAid",
    "OutlineFirstAid", "Cutter", "BlackCutter", "CutUp", "CutDown", "Flower", "BlackFlower",
    "OutlineFlower", "bwFlower1", "bwFlower2", "Cross", "ShadowCross", "OutlineCross", "Star",
    "BlackStar", "ShadowStar", "Star4", "Star6", "Star8", "Star12", "CircleInStar", "CircleInBlackStar",
    "OutlineStar", "OutlineBlackStar", "BlackBox", "ShadowUpBox", "ShadowDownBox", "MotionUpBox",
    "MotionDownBox", "HalfBox", "TallBox", "ThinBox", "TriUp", "TriDown", "BlackCircle", "ShadowCircle",
    "HalfCircle", "StarInCircle", "cStarInCircle", "DriveCircle",
};

const std::string_view symbolGlyphs = "34780./12-+*%&(),6@:9$\"#!`_a^c=>?IHPFVXYLKMNnpoqrzyxstlmwJb'";

int findSymbol(std::string_view name) {
    const std::string_view wanted = StrNum::trimText(name);
    // The names grouped by length, each group from the last name down (the search order); no two
    // names are equal without regard to case, so the first match is the only one.
    static const auto byLength = [] {
        std::array<std::vector<int>, 32> groups;
        for (int n = symbolCount; n >= 1; --n) {
            if (symbolNames[n].size() < groups.size()) groups[symbolNames[n].size()].push_back(n);
        }
        return groups;
    }();
    if (wanted.empty() || wanted.size() >= byLength.size()) return 0;
    for (const int n : byLength[wanted.size()]) {
        if (StrNum::equalsIgnoringCase(wanted, symbolNames[n])) return n;
    }
    return 0;
}

}  // namespace pdfSign
