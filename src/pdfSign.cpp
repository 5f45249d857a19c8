#include "pdfSign.h"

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
    if (wanted.empty()) return 0;
    // Searched from the last name down, without regard to case; no two names are equal that way.
    const char first = StrNum::upperChar(wanted[0]);
    for (int n = symbolCount; n >= 1; --n) {
        const std::string_view candidate = symbolNames[n];
        if (candidate.size() != wanted.size() || StrNum::upperChar(candidate[0]) != first) continue;
        if (StrNum::equalsUpper(wanted, StrNum::upperCaseText(candidate))) return n;
    }
    return 0;
}

}  // namespace pdfSign
