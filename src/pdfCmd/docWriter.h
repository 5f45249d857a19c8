// The PDF document writer: object numbers and their offsets, the prologue before the first page
// and the tail after the last. Its bytes go through the output file's counting buffer.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compactTables.h"

namespace pdfCmd {

/// The newest object number taken; numbers run 1, 2, 3, ... without gaps.
extern uint64_t objectCount;

/// Byte offset of each object, by object number (counted offsets: with compressed pages the
/// cross-reference table makes them file offsets).
extern OffsetTable objectOffsets;

inline constexpr uint64_t infoObject = 1;
inline constexpr uint64_t catalogObject = 2;

/// Set by beginDocument and fixed for the rest of the run.
extern uint64_t pagesObject;       // page tree root, always 3
extern uint64_t outlinesObject;    // outline root: 4 with page mode UseOutlines, else 0
extern uint64_t firstFontObject;   // font F1; F2 to F4 follow when the styler is on
extern uint64_t symbolFontObject;  // the ZapfDingbats font, 0 when none
extern uint64_t resourcesObject;   // the resources dictionary shared by all pages
extern uint16_t fontCount;         // text fonts declared, 1 or 4
extern uint16_t symbolFontIndex;   // n of the symbol font's resource name /Fn, 0 when none

/// Takes the next object number, records its offset and writes "<n> 0 obj <<".
void newObject();

/// Takes the next object number without recording or writing anything (a reserved number).
uint64_t reserveObject();

/// Records the offset of an object (reserved earlier, or the length object) as the current byte count.
void recordOffset(uint64_t number);

/// The newest number followed by " 0 obj", and by " 0 obj <<".
std::string objectHeader();
std::string dictObjectHeader();

/// The number followed by " 0 R".
std::string objectRef(uint64_t number);

/// "D:" and the 14 digits of the creation date (UTC; local time in the compact build).
std::string creationDateText();

/// The font name as a PDF name body: every byte outside "!".."~" and every delimiter as #xx.
std::string pdfNameText(std::string_view name);

/// Writes the header, information dictionary, catalog, fonts and resources.
void beginDocument();

/// Writes outlines, page tree, cross-reference table and trailer, and closes the output.
void finishDocument();

/// Discards the output (without writing anything further) and puts the output and the object
/// numbers back to their start-up state.
void resetWriter();

}  // namespace pdfCmd
