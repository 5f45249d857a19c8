// The PDF document writer: the prologue before the first page (information, catalog, fonts,
// resources) and the tail after the last (outlines, page tree, cross-reference table, trailer).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compactTables.h"
#include "inputInfo.h"

namespace pdfCmd {

/// "D:" and the 14 digits of the creation date, documentTime() (UTC; local time in the compact
/// build).
std::string creationDateText();

/// Takes SOURCE_DATE_EPOCH's seconds since 1970 for documentTime and clampedTime (negative:
/// not set); resetWriter forgets it.
void setSourceDate(int64_t secondsSinceEpoch);

/// The run's time as the document shows it, in seconds since 1970: SOURCE_DATE_EPOCH when set,
/// otherwise the clock, so that two runs on the same inputs can give the same bytes.
int64_t documentTime();

/// A time the document shows (an input's modification time), no later than SOURCE_DATE_EPOCH
/// when that is set.
int64_t clampedTime(int64_t secondsSinceEpoch);

/// The font name as a PDF name body: every byte outside "!".."~" and every delimiter as #xx.
std::string pdfNameText(std::string_view name);

/// Writes the header, information dictionary, catalog, fonts and resources.
void beginDocument();

/// With several inputs, after the last page of `input` (`anotherFollows`: before the next
/// begins): its outline entry, leading to its first page, with the directive entries of its
/// text below.
void writeInputOutline(const pdf_inputInfoType& input, bool anotherFollows);

/// Writes outlines, page tree, cross-reference table and trailer, and closes the output.
void finishDocument();

/// Discards the output (without writing anything further) and puts the output, the objects and
/// the source date back to their start-up state.
void resetWriter();

}  // namespace pdfCmd
