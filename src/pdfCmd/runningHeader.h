// The running header's texts (/H, /HL, /HC, /HR): their fields, filled in for an input and then
// for each of its pages, and the time the header shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inputInfo.h"

namespace pdfCmd {

/// The first field of a header text ("{" up to the next "}") that is none of {file} {base}
/// {date} {time} {page} {pages} {sheet} {sheets}, as written; empty when every field is known.
std::string_view unknownHeaderField(std::string_view text);

/// True when a header text holds {sheets}: its pages' lines wait for the document's end.
bool holdsSheets(std::string_view text);

/// The time the header shows for an input of modification time `modified` (seconds since the
/// epoch): the one source of the header's {date} and {time}.
int64_t headerTime(int64_t modified);

/// A time as "YYYY-MM-DD" and as "HH:MM", in local time.
std::string headerDateText(int64_t seconds);
std::string headerClockText(int64_t seconds);

/// The last part of an input's name (after its last "/"), the name itself when it has none.
std::string_view baseNameOf(std::string_view name);

/// A header text with its input's fields filled in ({file} {base} {date} {time}, and {pages}, the
/// input's page count); the fields of a page stay as markers for pageFields. A name holding
/// "{page}" stays as it is.
std::string inputFields(std::string_view text, const pdf_inputInfoType& input, uint64_t pages);

/// Whether what inputFields gave holds a page's field (else every page shows it alike).
bool holdsPageFields(std::string_view partial);

/// What inputFields gave, with the fields of one page filled in: {page} (within the input),
/// {sheet} and {sheets} (within the document).
std::string pageFields(std::string_view partial, uint64_t page, uint64_t sheet, uint64_t sheets);

}  // namespace pdfCmd
