// The output's one counting buffer: every byte of the document is counted as it enters it
// (through writeBytes, or put in place in outputRoom and counted by commitBytes), so an object's
// offset is the byte count at the moment its first line is written (with compressed pages, once
// fileOffset has added their lengths). A full block is handed to the block store and the next
// one filled; while a stream is compressed, the writes go to the compressor instead.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pdfCmd {

/// Bytes handed to writeBytes since the output was opened: the offset of the next byte.
extern uint64_t bytesWritten;

/// Writes the bytes and counts them.
void writeBytes(std::string_view text);

/// Writes the text followed by one carriage return.
void writeLine(std::string_view text);

/// Free room in the output buffer, at least `atLeast` bytes (64 KiB at most), flushing first when
/// needed. Bytes put there count once commitBytes is called; no other write may come between.
std::span<char> outputRoom(std::size_t atLeast);

/// Counts n bytes put into the room that outputRoom gave as written.
void commitBytes(std::size_t n);

/// One short output line (fixed texts and numbers) put together straight in the output buffer,
/// without a temporary string: the per-page lines and the cross-reference entries. end() adds
/// the CR and counts the bytes; no other write may come before it. Anything past maxLength bytes
/// is dropped, which none of its lines comes near.
class DirectLine {
public:
    static constexpr std::size_t maxLength = 240;

    DirectLine() : room_(outputRoom(maxLength + 1).data()) {}

    DirectLine& text(std::string_view text) {
        // Apart from the cut, so that a fixed text is copied without a call.
        if (text.size() > maxLength - used_) return cut(text);
        std::memcpy(room_ + used_, text.data(), text.size());
        used_ += text.size();
        return *this;
    }

    DirectLine& ch(char c) {
        if (used_ < maxLength) room_[used_++] = c;
        return *this;
    }

    // Always inlined: the compiler's own choice changed with unrelated code, and the call cost
    // a document of one-line pages about 7 % more instructions.
    [[gnu::always_inline]] DirectLine& num(uint64_t value) {
        // Straight into place: these lines are most of what a document of many short pages is.
        const std::to_chars_result r = std::to_chars(room_ + used_, room_ + maxLength, value);
        if (r.ec != std::errc()) return cut(std::to_string(value));
        used_ = static_cast<std::size_t>(r.ptr - room_);
        return *this;
    }

    /// The value zero-filled in front to at least width digits.
    DirectLine& zeroFilled(uint64_t value, std::size_t width) {
        // Exactly `width` digits, last first, unless the value has more.
        if (width <= maxLength - used_) {
            uint64_t rest = value;
            for (std::size_t k = width; k-- > 0;) {
                room_[used_ + k] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            if (rest == 0) {
                used_ += width;
                return *this;
            }
        }
        std::string digits = std::to_string(value);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return text(digits);
    }

    /// "<n> 0 R"
    DirectLine& ref(uint64_t number) { return num(number).text(" 0 R"); }

    /// Ends the line with CR (or, with `lineEnd` false, leaves it open) and counts its bytes.
    void end(bool lineEnd = true) {
        if (lineEnd) room_[used_++] = '\r';
        commitBytes(used_);
    }

private:
    // What fits of a text that runs past maxLength.
    [[gnu::noinline]] DirectLine& cut(std::string_view text) {
        const std::size_t n = maxLength - used_;
        std::memcpy(room_ + used_, text.data(), n);
        used_ += n;
        return *this;
    }

    char* room_;
    std::size_t used_ = 0;
};

/// Starts filling the block store's first block, nothing counted yet.
void startBuffer();

/// Hands what the buffer holds over to be stored (also a block holding pages and no bytes).
void handOverBuffer();

/// Stores what the buffer holds after everything handed over before it (waiting for the jobs),
/// and all that is gathered: the output then holds every byte written so far.
void storeBuffer();

/// From now on the writes are Flate compressed at `level` (1 to 9), until endCompressedWrites.
void compressWrites(int level);

/// Whether the writes are being compressed.
bool writesCompressed();

/// Ends the compressed writes: their compressed data when it was held whole (to be put in its
/// place by deferCompressed), or nothing when it was too large to hold and went through the
/// buffer, counted, as it was written.
std::optional<std::string_view> endCompressedWrites();

/// Holds the data to be compressed at `level` into its place here, at the current count, when
/// its block is stored: it is not counted in bytesWritten. Its compressed size goes to *length.
void deferCompressed(std::string_view data, int level, uint64_t* length);

/// Forgets what is buffered and counted and any compressed writes: the start-up state.
void resetBuffer();

}  // namespace pdfCmd
