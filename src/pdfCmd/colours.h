// Colours of styled text: the colour in force, the colours saved by the colour tags still open,
// and their texts for the content stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdfCmd {

/// A colour: red, green and blue components, 0 to 255.
struct pdf_colourType {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const pdf_colourType&) const = default;
};

/// The colour in force for styled text (black at start-up).
pdf_colourType currentColour();

/// Sets the colour in force (terminal text's SGR sequences).
void setColour(const pdf_colourType& colour);

/// How many colours the colour tags still open have saved.
std::size_t savedColours();

/// Saves the colour in force, reads a colour value and gives the colour text (never empty).
const std::string& pushColour(std::string_view value);

/// Restores the last saved colour and gives its colour text; empty when none is saved.
const std::string& popColour();

/// "r g b rg" of the current colour.
const std::string& colourText();

/// "r g b rg" of a colour.
const std::string& colourText(const pdf_colourType& c);

/// One colour component k/255 as written in the colour text.
const std::string& componentText(uint8_t k);

/// Puts the colour state back to start-up (black, nothing saved).
void resetColours();

}  // namespace pdfCmd
