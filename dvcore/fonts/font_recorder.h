// Records the outlines of installed fonts into a font package: the engine that turns outline
// calls into glyph programs and lays out a package of one or more fonts, and the host entry
// that feeds it from the device context's font.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "font_hints.h"
#include "glyph_program.h"
#include "recorder_arena.h"

class CPDRecorderSwapFile;

// Engine results (0 is success).
inline constexpr int kPDRecWrongState = 1;
inline constexpr int kPDRecNoMemory = 2;
inline constexpr int kPDRecSwapWriteFailed = 3;
inline constexpr int kPDRecSwapReadFailed = 4;
inline constexpr int kPDRecBadLineJoin = 5;
inline constexpr int kPDRecBadOutlineRes = 6;
inline constexpr int kPDRecBadMetricsRes = 7;
inline constexpr int kPDRecBadOutline = 9;
inline constexpr int kPDRecRefused = 10;
inline constexpr int kPDRecBadEscapement = 11;
inline constexpr int kPDRecOtherAscii = 12;
inline constexpr int kPDRecWriteFailed = 13;
inline constexpr int kPDRecBadKind = 14;
inline constexpr int kPDRecBadBitmapSizes = 16;
inline constexpr int kPDRecBadBitmapGlyph = 17;
inline constexpr int kPDRecBitmapFailed = 18;
// A bitmap glyph for a code its strike holds already, or outside a strike.
inline constexpr int kPDRecBitmapNotTaken = -2;
inline constexpr int kPDRecBadTolerance = 23;
inline constexpr int kPDRecTooManyFonts = 25;
inline constexpr int kPDRecTooLarge = 26;
inline constexpr int kPDRecBadMode = 27;
inline constexpr int kPDRecBadDirectionRule = 28;
// A contour winds the way the font's contour direction rule forbids.
inline constexpr int kPDRecForbiddenDirection = 29;

// Host results.
inline constexpr int kPDRecNoWorkMemory = 2001;
inline constexpr int kPDRecNoContext = 2002;
inline constexpr int kPDRecBadOutputKind = 2003;
inline constexpr int kPDRecNoFont = 2004;
inline constexpr int kPDRecNoConversion = 2005;

// One bitmap glyph as the host hands it over: position of the image's lower left corner and
// escapement in 16.16 pixels, y up.
struct PDBitmapGlyphRecord {
    LONG x = 0;
    LONG y = 0;
    SHORT width = 0;
    SHORT height = 0;
    LONG escapementX = 0;
    LONG escapementY = 0;
    // 1: set bits are ink; 0: clear bits are.
    SHORT polarity = 1;
    // Rows padded to 1, 2 or 4 bytes; 0: rows follow each other bit by bit.
    SHORT rowAlignment = 0;
    // 1: the image's last row comes first (the rows are given top down).
    SHORT rowOrder = 0;
};

// How a logical font shows its physical font: a 16.16 matrix (a, b, c, d), and plain (0),
// stroked (1) or emboldened (2) by a thickness; strokes join mitred (0), round (1) or
// bevelled (2), mitres up to a 16.16 limit.
struct PDLogicalFontDescription {
    LONG matrix[4] = {65536, 0, 0, 65536};
    SHORT kind = 0;
    SHORT thickness = 0;
    SHORT lineJoin = 0;
    LONG miterLimit = 0;
};

class CPDRecorderEngine {
public:
    // Replays one character's outline through MoveTo/LineTo/CurveTo; non-zero refuses it.
    using OutlineFn = int (*)(CPDRecorderEngine* engine, void* user);
    // Takes the package in order; length never exceeds 32767. Non-zero fails the write.
    using WriteFn = int (*)(const BYTE* bytes, int length, int offset, void* user);

    // The working memory the engine's records, sharing index and (with a swap file) glyph
    // programs must fit in; what does not fit moves to the swap file in phases.
    static constexpr int kWorkBytes = 46000;
    // Below this much working memory glyph programs are not shared.
    static constexpr int kSharingBytes = 45000;
    // The engine's own context and the swap file's page buffer, at the top of the memory.
    static constexpr int kContextBytes = 2048;
    static constexpr int kFontRecordBytes = 64;
    static constexpr int kCharRecordBytes = 16;
    static constexpr int kNodeBytes = 24;

    explicit CPDRecorderEngine(int workBytes = kWorkBytes);

    // The temporary file the glyph program section moves to once it outgrows the working
    // memory (null: it stays in memory). The engine does not own it.
    void SetSwapFile(CPDRecorderSwapFile* swap) { m_swap = swap; }
    bool Swapped() const { return m_swapped; }
    // 0: all in memory; 1: glyph programs moved out; 2: font records moved out; 3: the
    // sharing index dropped.
    int Phase() const { return m_phase; }
    bool Sharing() const { return m_sharing; }
    const CPDRecorderArena& Arena() const { return m_arena; }

    // Replays the outline of a probe character ("O", "H", "x", ...) through MoveTo/LineTo/
    // CurveTo: 0 replayed, negative when the font has no such character, positive refuses it.
    using ProbeFn = int (*)(CPDRecorderEngine* engine, WCHAR probe, void* user);
    // With a probe set before BeginFont, the font's zones and standard stems are measured from
    // its probe characters; without one they are written as 0.
    void SetHintProbe(ProbeFn probe, void* user) { m_probe = probe, m_probeUser = user; }
    const PDFontHints& Hints() const { return m_hints; }

    // Renders one character at a strike's size (whole pixels per em) and hands it over with
    // RecordBitmapGlyph; non-zero fails the character.
    using BitmapFn = int (*)(CPDRecorderEngine* engine, WORD code, int xPixelsPerEm, int yPixelsPerEm, void* user);
    // The bitmap sizes (16.16 pixels per em, 1 to 8 of them) the font's characters are also
    // recorded at; set before BeginFont, which checks them. Without a renderer or sizes no
    // bitmaps are recorded.
    void SetBitmapSizes(const std::vector<uint32_t>& sizes, BitmapFn render, void* user) {
        m_descBitmapSizes = sizes, m_descRender = render, m_descUser = user;
    }
    // Only inside the bitmap callback. A missing image records nothing.
    int RecordBitmapGlyph(const PDBitmapGlyphRecord& record, const BYTE* image);
    // Whole pixels per em of the font's strikes, smallest first, and how many bitmap
    // characters each holds.
    std::vector<std::pair<POINT, int>> Strikes() const;

    int SetMode(int mode);
    // These two set the current font's value and that of fonts begun later.
    // The largest deviation of a fitted curve in 1/65536 of the em: 50 to 500 (default 262).
    int SetCurveTolerance(int tolerance);
    // How the font winds its contours (y up): 0 any way; 1 outer contours counter-clockwise
    // (a clockwise one refuses the character), inner contours wound like them are outer ones
    // of their own; 2 the same with clockwise outer contours; 3 any way, inner contours wound
    // like their outer one are outer ones of their own.
    int SetContourDirectionRule(int rule);
    // Begins a physical font by its identity name (at most 254 bytes are kept), resolutions and
    // the host's auxiliary bytes, stored unchanged; a name begun before makes that font current
    // again (its resolutions and bytes are not taken again). Then finds or makes the logical
    // font that shows it; logicalId receives its id. Characters go to the current font.
    int BeginFont(const std::string& name, int outlineRes, int metricsRes, const std::vector<BYTE>& aux,
                  const PDLogicalFontDescription& logical = {}, int* logicalId = nullptr);
    int PhysicalFontCount() const { return static_cast<int>(m_fonts.size()); }
    int LogicalFontCount() const { return static_cast<int>(m_logical.size()); }
    int RecordCharacter(WORD code, BYTE ascii, OutlineFn outline, void* user);
    // Outline calls: integers in outline units, y up; the last move is the escapement.
    int MoveTo(LONG x, LONG y);
    int LineTo(LONG x, LONG y);
    // A quadratic segment, stored as the equivalent cubic.
    int CurveTo(LONG cx, LONG cy, LONG x, LONG y);
    int End(WriteFn write, void* user);

    int CharacterCount() const { return static_cast<int>(m_chars.size()); }

private:
    struct Segment {
        bool curve = false;
        // A quadratic piece with control point q, until the contour's runs are fitted.
        bool quad = false;
        POINT q{};
        POINT c1{}, c2{}, to{};
    };
    struct Contour {
        POINT start{};
        std::vector<Segment> segments;
        // Its on-curve points that turn one way (class 0x100) and the other (0x200), sharper
        // than a unit's rounding of either side; then, once closed, its corners of the first
        // and the second kind: the first kind turns the way the contour runs.
        int turns[2] = {};
        int corners[2] = {};
    };
    struct Character {
        BYTE ascii = 0;
        int setWidth = 0;
        int size = 0;
        int offset = 0;
    };

    struct BitmapChar {
        int size = 0;
        int offset = 0;
    };
    // A bitmap strike of the font: its pixels per em and its characters by code.
    struct Strike {
        int x = 0;
        int y = 0;
        bool used = false;
        std::map<WORD, BitmapChar> chars;
    };

    struct Stored {
        PDGlyphShape shape;
        int size = 0;
        int offset = 0;
    };

    // What a physical font keeps of its own. The current font's lives in the engine's members;
    // the others wait in their slots (their character trees, strikes and, from the second
    // phase on, sharing indexes in the swap file when there is one).
    struct FontState {
        std::string name;
        int outlineRes = 1000;
        int metricsRes = 1000;
        std::vector<BYTE> aux;
        bool auxInFile = false;
        int64_t auxLength = 0;
        int64_t auxOffset = 0;
        int direction = 0;
        int standardWidth = 0;
        bool proportional = false;
        bool boxValid = false;
        LONG box[4] = {};
        std::map<WORD, Character> chars;
        PDFontHints hints;
        std::vector<int> stemCounts[2];
        int curveTolerance = 262;
        int directionRule = 0;
        std::vector<uint32_t> bitmapSizes;
        BitmapFn bitmapRender = nullptr;
        void* bitmapUser = nullptr;
        std::vector<Strike> strikes;
        int64_t strikeOffset = 0;
        int64_t strikeImageLength = 0;
        int64_t regionLength = 0;
        bool regionChanged = false;
        int64_t nameOffset = 0;
        std::vector<Stored> stored;
        std::map<std::vector<BYTE>, std::vector<size_t>> index;
        std::map<std::vector<BYTE>, int> compounds;
    };
    struct LogicalFont {
        int physical = 0;
        PDLogicalFontDescription d;
        bool bitmaps = false;
    };
    // One physical font's record and its strikes' character tables as the package holds them.
    struct PhysicalOut {
        std::vector<BYTE> record;
        std::vector<BYTE> tables;
        int64_t largestTable = 0;
    };

    // Trades the current font's state with a slot; the sharing index goes along only when each
    // font has its own (from the second phase on).
    void ExchangeFont(FontState& slot, bool withIndex);
    // Makes a font current; from the second phase on its region comes back from the swap file
    // and the one it replaces goes there.
    int MakeCurrent(int id);
    void ClearRegion();
    int BeginLogicalFont(const PDLogicalFontDescription& logical, int* logicalId);
    static int LogicalRecordSize(const PDLogicalFontDescription& d);
    std::vector<BYTE> LogicalRecord(const LogicalFont& font, int64_t physSize, int64_t physOffset) const;
    std::vector<BYTE> LogicalImage(const LogicalFont& font) const;
    bool ParseLogical(const std::vector<BYTE>& image, LogicalFont* font) const;
    // The current font's record and tables.
    PhysicalOut AssemblePhysical() const;
    void AddQuadratic(POINT from, POINT c, POINT to);
    void FitCurves(Contour& c) const;
    int CloseContours();
    bool IsOuter(size_t i) const;
    bool Contains(size_t outer, POINT p) const;
    // Places the closed contours in their nesting: top-level contours are outer, each with its
    // inner contours; inner contours of inner contours go back to the top level.
    int NestContours();
    std::vector<BYTE> EncodeProgram(const std::vector<size_t>& which, PDGlyphShape* shape);
    std::vector<BYTE> EncodeCompound(const std::vector<PDGlyphElement>& elements) const;
    // 0 no match, 1 identical, 2 a scaled copy (element filled in).
    int Lookup(const PDGlyphShape& shape, bool takeScaled, PDGlyphElement* element) const;
    int BuildProgram(int* size, int* offset, int* largest);
    // shape null: a compound program.
    // elements: those of a compound program, whose stems count toward the snap tables.
    int StoreProgram(const std::vector<BYTE>& program, const PDGlyphShape* shape, int* offset,
                     const std::vector<PDGlyphElement>* elements = nullptr);
    // Snap tables the probes left empty come from the widths of the recorded stems.
    void PickStemSnaps();
    void AddToBox(LONG x, LONG y);
    // Frees working memory by the next phase; kPDRecNoMemory when none is left.
    int SwapOut();
    int MeasureHints();
    int64_t FontRecordBytes() const;
    // The records of every font, physical and logical.
    int64_t AllRecordBytes() const;
    // Takes the per-font region (character records and sharing nodes) afresh from the top.
    bool ChargeRegion();
    // Byte images of the font's data in the swap file, and their way out and back.
    std::vector<BYTE> CharImage() const;
    std::vector<BYTE> NodeImage() const;
    std::vector<BYTE> FontRecordImage() const;
    bool ParseChars(const std::vector<BYTE>& image, size_t* used);
    bool ParseNodes(const BYTE* bytes, size_t length);
    bool ParseFontRecord(const std::vector<BYTE>& image, int64_t* nameLength);
    int WriteStream(int stream, const std::vector<BYTE>& bytes, int64_t offset);
    int ReadStream(int stream, int64_t length, std::vector<BYTE>* out);
    // Long auxiliary data waits in the swap file until the package is written.
    int PlaceAux();
    int LoadAux(std::vector<BYTE>* aux) const;
    int SwapRegionOut();
    int SwapRegionIn();
    // The font's records, name, sharing index and character tree out to the swap file and
    // read back from it (the working memory's second phase).
    int MoveFontDataOut();
    int ReadFontDataBack(int64_t nodeBytes, size_t logicalCount);
    // One font's record, name, copy of the sharing index, character tree and strikes; with
    // regionOut they go on to the font's own stream as its region.
    int ReadFontBack(int id, int64_t nodeBytes, bool regionOut);
    int DropSharingData();
    int SelectStrikes(const LogicalFont& logical);
    // The characters of every used strike that lacks the code, through the bitmap callback.
    int RecordBitmaps(WORD code);
    // Appends bytes to the glyph program section (or its swap stream); their offset.
    int AppendToSection(const std::vector<BYTE>& bytes, int* offset);
    std::vector<BYTE> StrikeImage() const;
    bool ParseStrikes(const std::vector<BYTE>& image);
    // The strikes' character tables in code order, and the bitmap information items that
    // describe them (one per group of up to 19 strikes).
    void AssembleBitmapTables(std::vector<BYTE>* tables, std::vector<BYTE>* items, int* itemCount,
                              int64_t* largestTable) const;
    // Everything before the glyph program section; total: the package's size.
    std::vector<BYTE> Assemble(const std::vector<PhysicalOut>& fonts, int64_t* total, int* error) const;

    bool m_open = true;
    bool m_fontBegun = false;
    bool m_inOutline = false;
    bool m_valid = false;
    int m_mode = 0;
    std::string m_name;
    int m_outlineRes = 1000;
    int m_metricsRes = 1000;
    std::vector<BYTE> m_aux;
    std::vector<Contour> m_contours;
    // 0 unknown, 1 horizontal, 2 vertical.
    int m_direction = 0;
    int m_standardWidth = 0;
    bool m_proportional = false;
    bool m_boxValid = false;
    LONG m_box[4] = {};
    std::map<WORD, Character> m_chars;
    std::vector<BYTE> m_programs;
    std::vector<int64_t> m_areas;
    bool m_reverse = false;
    // Per contour: outer or not, its box and its lowest and highest on-curve points; the
    // outer contours in order, each followed by its inner ones.
    std::vector<bool> m_outer;
    int m_directionRule = 0;
    std::vector<std::vector<size_t>> m_nested;
    // Stored simple programs, chained by their signature.
    std::vector<Stored> m_stored;
    std::map<std::vector<BYTE>, std::vector<size_t>> m_index;
    std::map<std::vector<BYTE>, int> m_compounds;
    int m_largestProgram = 0;
    int m_curveTolerance = 262;
    CPDRecorderSwapFile* m_swap = nullptr;
    bool m_swapped = false;
    int64_t m_sectionSize = 0;
    int m_mostX = 0;
    int m_mostY = 0;
    CPDRecorderArena m_arena;
    int m_phase = 0;
    bool m_sharing = true;
    ProbeFn m_probe = nullptr;
    bool m_probing = false;
    // How many stored stems are w units wide (index w): upright stems, then horizontal ones;
    // and the controlled coordinates of each stored simple program by its offset.
    std::vector<int> m_stemCounts[2];
    std::map<int, std::pair<std::vector<LONG>, std::vector<LONG>>> m_controlsAt;
    void* m_probeUser = nullptr;
    PDFontHints m_hints;
    bool m_auxInFile = false;
    int64_t m_auxLength = 0;
    int64_t m_auxOffset = 0;
    int64_t m_regionLength = 0;
    std::vector<uint32_t> m_bitmapSizes;
    BitmapFn m_bitmapRender = nullptr;
    void* m_bitmapUser = nullptr;
    std::vector<Strike> m_strikes;
    bool m_inBitmap = false;
    int m_bitmapStrike = -1;
    WORD m_bitmapCode = 0;
    int64_t m_strikeImageLength = 0;
    int64_t m_strikeOffset = 0;
    bool m_regionChanged = false;
    int64_t m_nameOffset = 0;
    std::vector<FontState> m_fonts;
    int m_current = -1;
    std::vector<LogicalFont> m_logical;
    // Ids of the physical fonts by name and of the logical fonts by physical font, matrix and
    // kind, so that a recording of many fonts finds each one at once.
    std::map<std::string, int> m_fontIds;
    std::map<std::vector<LONG>, std::vector<int>> m_logicalIds;
    // What the next new physical font takes from its description.
    int m_descTolerance = 262;
    int m_descRule = 0;
    std::vector<uint32_t> m_descBitmapSizes;
    BitmapFn m_descRender = nullptr;
    void* m_descUser = nullptr;
    // Where the next name, auxiliary block and bitmap information go in their streams.
    int64_t m_namesEnd = 0;
    int64_t m_auxEnd = 0;
    int64_t m_bitmapsEnd = 0;
    // Header maxima over the physical fonts.
    int m_mostBlues = 0;
    int m_mostSnaps[2] = {};
    int m_mostChars = 0;
};

// Font recording attributes; fields are read up to the record's version.
struct PDRecordAttributes {
    SHORT version = 2;
    int charSet = 0;
    SHORT pointSizeCount = 0;
    const WORD* pointSizes = nullptr;
    SHORT resolutionCount = 0;
    const WORD* resolutions = nullptr;
    const char* faceOverride = nullptr;
    SHORT itemType = 0;
    WORD itemLength = 0;
    const BYTE* itemData = nullptr;
    SHORT mode = 0;
};

using PDPackageOutputFn = void (*)(void* param, const BYTE* bytes, int length);
using PDCodeConvertFn = void (*)(const void* input, int inputKind, int count, WORD* output, int outputKind,
                                 int* outputCount, LONG_PTR user);

// Output kinds: 0 a PDPackageOutputFn target given pieces of at most 32768 bytes; 1 target is
// an HGLOBAL* receiving a movable block and param an int* its length; 2 target is a file
// HANDLE and param points to the LONG offset to write at (-1: the current position).
int RecordFontPackage(int glyphIndex, HDC dc, const PDRecordAttributes* attrs, int useList, SHORT outputKind,
                      void* target, void* param, const void* codes, WORD count, SHORT codeFormat,
                      PDCodeConvertFn convert);

// The memory output: the first write (the header, at offset 0) sizes the block from the
// glyph section's end and the trailer; a write outside the block fails (non-zero) rather
// than writing past it.
int PDWritePackageBlock(HGLOBAL* block, int64_t* blockSize, const BYTE* bytes, int length, int offset);

// The code page of a character set; 0 for the system default.
UINT PDCodePageOfCharSet(int charSet);
// Bitmap sizes in 16.16 pixels per em: for each point size, for each resolution.
std::vector<uint32_t> PDBitmapSizes(const WORD* points, int pointCount, const WORD* resolutions, int resolutionCount);
// Whether the host may record the codes: false when neither wide outlines nor a usable
// code page reach the system (the recording then fails with kPDRecNoConversion).
bool PDCanConvertCodes(bool wideOutlines, int charSet, bool codePageInstalled);

// Replaces the check of whether a code page is installed (null: ask the system); returns the
// previous probe. Lets a system without a code page be reproduced.
using PDCodePageProbe = bool (*)(UINT codePage);
PDCodePageProbe PDSetCodePageProbe(PDCodePageProbe probe);

// Sets the working memory later recordings run in (0: the usual 46000 bytes); returns the
// previous size. Lets a machine short of memory be reproduced.
int PDSetRecorderWorkBytes(int bytes);

// The lengths of the chunks a list of codes is recorded in: at most 1500 codes each, a lone
// code after the last full chunk joining it; nothing without codes.
std::vector<int> PDRecordChunks(int count);

// Records the codes of one font in chunks and merges them into one package; a lone code
// after the last full chunk joins that chunk. False when nothing could be recorded.
bool PDRecordCodes(HDC dc, int glyphIndex, int charSet, const WORD* codes, int count, std::vector<BYTE>& package);
