// The in-memory model of one font package: read whole, merged with another package's
// characters, and written back, optionally restricted to some character codes.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "byte_block.h"
#include "pd_base.h"

class CPDPackageBuffer;
class CPDPackageReader;

// Results of the package model.
inline constexpr int kPDPackageOk = 0;
inline constexpr int kPDPackageNoMemory = 1;
inline constexpr int kPDPackageEmptyLogFonts = 5;
inline constexpr int kPDPackageBadItemSize = 8;
inline constexpr int kPDPackageBadHeaderSize = 12;
inline constexpr int kPDPackageBadLogFontSize = 13;
// The bytes end before a record, or a size or offset points outside them.
inline constexpr int kPDPackageTruncated = 14;
// A field holds a value the layout cannot carry (an encoding variant, a count too large).
inline constexpr int kPDPackageBadValue = 15;

// Physical font flags.
inline constexpr BYTE kPDPhysVertical = 0x01;
inline constexpr BYTE kPDPhysTwoByteCodes = 0x02;
inline constexpr BYTE kPDPhysProportional = 0x04;
inline constexpr BYTE kPDPhysAsciiCodes = 0x08;
inline constexpr BYTE kPDPhysTwoByteSizes = 0x10;
inline constexpr BYTE kPDPhysThreeByteOffsets = 0x20;
inline constexpr BYTE kPDPhysCodeIsAscii = 0x40;
inline constexpr BYTE kPDPhysExtraItems = 0x80;

class CPDPackageHeader : public CPDBase {
public:
    bool Read(CPDPackageReader& in);
    void Write(CPDPackageBuffer& out) const;

    BYTE signature[8] = {};
    int version = 0;
    int headerSize = 0;
    int logDirSize = 0;
    int logDirOffset = 0;
    int logFontMaxSize = 0;
    int logFontSectionSize = 0;
    int logFontSectionOffset = 0;
    // Bits 0-15 from bytes 22-23, bits 16-23 from byte 41.
    int physFontMaxSize = 0;
    int physFontSectionSize = 0;
    int physFontSectionOffset = 0;
    int glyphMaxSize = 0;
    int glyphSectionSize = 0;
    int glyphSectionOffset = 0;
    int maxBlueValues = 0;
    int maxXCoordinates = 0;
    int maxYCoordinates = 0;
    int colorFlags = 0;
    int bitmapTableMaxSize = 0;
    int bitmapTableSetMaxSize = 0;
    int physFontPlusTablesMaxSize = 0;
    int physFontCount = 0;
    int maxVerticalStemSnaps = 0;
    int maxHorizontalStemSnaps = 0;
    int maxCharacters = 0;
};

struct PDLogFontDirEntry {
    int index = 0;
    int size = 0;
    int offset = 0;
};

class CPDLogFontDir : public CPDBase {
public:
    std::vector<PDLogFontDirEntry> entries;
};

class CPDLogFont : public CPDBase {
public:
    LONG matrix[4] = {};
    BYTE flags = 0;
    int strokeThickness = 0;
    int miterLimit = 0;
    int boldThickness = 0;
    // The extra items with their count byte, kept opaque.
    CPDByteBlock extraItems;
    int physSize = 0;
    int physOffset = 0;
};

class CPDBitmapChar : public CPDBase {
public:
    int code = 0;
    int imageSize = 0;
    int imageOffset = 0;
    CPDByteBlock image;
};

class CPDBitmapStrike : public CPDBase {
public:
    int xPpem = 0;
    int yPpem = 0;
    BYTE tableFlags = 0;
    int tableSize = 0;
    int tableOffset = 0;
    int charCount = 0;
    std::vector<CPDBitmapChar> chars;
};

// One extra item; the bitmap-information kind is parsed, the others are checked and kept.
class CPDExtraItem : public CPDBase {
public:
    BYTE size = 0;
    BYTE type = 0;
    CPDByteBlock data;
};

class CPDBitmapInfoItem : public CPDBase {
public:
    int totalSize = 0;
    BYTE flags = 0;
    std::vector<CPDBitmapStrike> strikes;
};

class CPDPhysFont;

class CPDGlyph : public CPDBase {
public:
    virtual int Read(CPDPackageReader& in, int64_t sectionBase, int size, int* length);
    virtual int Write(CPDPackageBuffer& out, int sectionBase, CPDGlyph** glyph, int* length);

    bool IsCompound() const { return m_compound; }
    int Offset() const { return m_offset; }
    int Size() const { return m_size; }

    int m_variant = 0;
    BYTE m_format = 0;
    int m_offset = 0;
    int m_size = 0;
    bool m_written = false;

protected:
    bool m_compound = false;
};

class CPDSimpleGlyph : public CPDGlyph {
public:
    int Read(CPDPackageReader& in, int64_t sectionBase, int size, int* length) override;
    int Write(CPDPackageBuffer& out, int sectionBase, CPDGlyph** glyph, int* length) override;

    CPDByteBlock program;
};

struct CPDGlyphComponent {
    // The format byte (or compact code byte) with the scale and position bytes.
    CPDByteBlock raw;
    int size = 0;
    int offset = 0;
    std::shared_ptr<CPDGlyph> glyph;
};

class CPDCompoundGlyph : public CPDGlyph {
public:
    CPDCompoundGlyph() { m_compound = true; }
    int Read(CPDPackageReader& in, int64_t sectionBase, int size, int* length) override;
    int Write(CPDPackageBuffer& out, int sectionBase, CPDGlyph** glyph, int* length) override;

    CPDByteBlock extraItems;
    std::vector<CPDGlyphComponent> components;
    CPDByteBlock trailing;
    bool m_compactScales = false;
};

class CPDCharRecord : public CPDBase {
public:
    int code = 0;
    int setWidth = 0;
    int asciiCode = 0;
    int glyphSize = 0;
    int glyphOffset = 0;
    BYTE compactFlags = 0;
    BYTE physFlags = 0;
    int encodedLength = 0;
    int variant = 0;
    std::shared_ptr<CPDGlyph> glyph;
};

class CPDPhysFont : public CPDBase {
public:
    int fontNumber = 0;
    int outlineResolution = 0;
    int metricsResolution = 0;
    int xMin = 0;
    int yMin = 0;
    int xMax = 0;
    int yMax = 0;
    BYTE flags = 0;
    int standardSetWidth = 0;
    std::vector<CPDExtraItem> extraItems;
    // Index into extraItems of the bitmap-information item in use, or -1.
    int bitmapItem = -1;
    CPDBitmapInfoItem bitmapInfo;
    CPDByteBlock auxData;
    std::vector<LONG> blueValues;
    int blueFuzz = 0;
    int blueScale = 0;
    int verticalStem = 0;
    int horizontalStem = 0;
    std::vector<CPDCharRecord> chars;
    int charsRead = 0;
    int charsWritten = 0;
    int variant = 0;
};

class CPDFontPackage : public CPDBase {
public:
    int Read(const BYTE* bytes, int length, int* readLength);
    int Write(CPDPackageBuffer& out, const WORD* filter, int filterCount, int* written);
    int Merge(const BYTE* bytes, int length);

    CPDPackageHeader header;
    CPDLogFontDir logFontDir;
    CPDLogFont logFont;
    CPDPhysFont physFont;
    BYTE trailer[8] = {};
    std::vector<std::shared_ptr<CPDGlyph>> glyphs;
    int variant = 0;
};
