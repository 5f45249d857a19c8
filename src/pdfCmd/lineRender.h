// Line rendering: a piece of a line becomes one content-stream line ("T* " and its items, or
// "()'" for a piece that shows nothing), written to the document with its line end. Plain text
// goes to the plain scan; markup (/S), terminal text (/ANSI) and Unicode text (/UTF8) to the
// rich renderer here, which reads tags through the styler, escape sequences and overstrike
// through terminal text, and takes glyphs from the glyph runs.
#pragma once

#include <cstddef>
#include <string_view>

#include "contentLine.h"
#include "settings.h"
#include "textShow.h"

namespace pdfCmd {

/// Renders a piece as one content-stream line and writes it, with its line end, to the document
/// (plain text straight into the output buffer, with no copy of the line). With formFeedSeen the
/// caller puts piece[restOffset..] in front of the line's remainder. In the compact build a line
/// that renders past 255 characters is written as several lines of whole operators.
/// `lead` is plain text shown in front of the piece (a line number's gutter), in the same string.
RenderResult renderLine(std::string_view piece, std::string_view lead = {});

/// Renders one part of a piece that is handed over in parts (a line too long to hold), going on
/// from `line`; with `last` the line is ended as renderLine ends it. A form feed ends the piece
/// (and the line) wherever it stands. The parts together give what renderLine gives for the
/// whole piece, save that "T*" follows operators that came before any text. Full build only.
RenderResult renderPart(std::string_view piece, pdf_openLineType& line, bool last, std::string_view lead = {});

/// Renders a rich piece (markup, terminal text or Unicode text), plain text `lead` in front of
/// it, into the renderer's own line and gives it in `rendered`, valid until the next call: "T* "
/// and the items, with "()'" for a line of no item. With `last`, or when an honoured form feed
/// ends the piece, the line is complete (its CR is the caller's); otherwise it goes on from and
/// into `line`.
RenderResult renderRich(std::string_view piece, std::string_view lead, const pdf_textOptionsType& options,
                        pdf_openLineType& line, bool last, std::string_view& rendered);

}  // namespace pdfCmd
