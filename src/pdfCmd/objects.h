// The document's objects: their numbers, their offsets, the stream objects and the
// cross-reference table that lists them. Every byte goes through the output file's counting
// buffer, so an offset is the byte count when the object's first line is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compactTables.h"
#include "outputBuffer.h"

namespace pdfCmd {

/// The newest object number taken; numbers run 1, 2, 3, ... without gaps.
extern uint64_t objectCount;

/// Byte offset of each object, by object number (counted offsets: with compressed pages the
/// cross-reference table makes them file offsets).
extern OffsetTable objectOffsets;

/// The objects the catalog and every page name, set by beginDocument and fixed for the rest of
/// the run (the information dictionary is object 1, the catalog 2).
extern uint64_t pagesObject;      // page tree root, always 3
extern uint64_t outlinesObject;   // outline root: 4 with page mode UseOutlines, else 0
extern uint64_t resourcesObject;  // the resources dictionary shared by all pages

/// Records the offset of an object (reserved earlier, or a length object) as the current byte count.
inline void recordOffset(uint64_t number) { objectOffsets.record(number, bytesWritten); }

/// Takes the next object number without recording or writing anything (a reserved number).
inline uint64_t reserveObject() { return ++objectCount; }

/// Takes `count` numbers in a row without writing anything; gives the first.
inline uint64_t reserveObjects(uint64_t count) {
    objectCount += count;
    return objectCount - count + 1;
}

/// Records the offset of object `number` (reserved earlier) and writes "<n> 0 obj <<".
inline void beginObject(uint64_t number) {
    recordOffset(number);
    DirectLine().num(number).text(" 0 obj <<").end();
}

/// Takes the next object number, records its offset and writes "<n> 0 obj <<".
inline void newObject() { beginObject(reserveObject()); }

/// The number followed by " 0 R".
std::string objectRef(uint64_t number);

/// The object numbers of one page, as the document numbers them: the page object, its
/// contents stream, the stream's length and, with page numbers, the stream of its number line.
struct PageObjects {
    uint64_t page = 0;
    uint64_t contents() const { return page + 1; }
    uint64_t length() const { return page + 2; }
    uint64_t numberLine() const { return page + 3; }
    /// The stream of its running header, after the number line's when there is one.
    uint64_t headerLine(bool withNumberLine) const { return page + (withNumberLine ? 4 : 3); }

    /// How many numbers a page takes.
    static uint64_t countFor(bool numberLine, bool headerLine = false) {
        return 3 + (numberLine ? 1 : 0) + (headerLine ? 1 : 0);
    }
};

/// Writes stream object `number` whole: its dictionary holds `entries` (each ended by CR) and
/// the length, the data Flate compressed here at `level` (1 to 9) or as it is with 0. With
/// `lengthObject` the length is object number + 1, written right after; else it stands in the
/// dictionary. Data written as it is must end with a line end.
void writeStreamObject(uint64_t number, std::string_view entries, std::string_view data, int level,
                       bool lengthObject);

/// Begins stream object `number`, whose length is object number + 1, for data written until
/// endStreamObject (through the output file's writes), compressed at `level` 1 to 9 or as it
/// is with 0 (then ended by a line end).
void beginStreamObject(uint64_t number, int level);

/// Ends the stream object begun. Its length object is written now, or for compressed data
/// once its length is known without waiting (after a later stream) or by writeWaitingLengths.
void endStreamObject();

/// Writes every length object still waiting for its stream's length.
void writeWaitingLengths();

/// Writes the cross-reference table of objects 1 to objectCount; gives its offset in the file.
uint64_t writeCrossReference();

/// Forgets every object: numbering starts again at 1.
void resetObjects();

}  // namespace pdfCmd
