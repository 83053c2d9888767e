// Builds the printer driver's data blobs from the printer's tables.
#include "driver_data.h"

#include "resource_format.h"

#include <array>
#include <span>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace printsink {

namespace {

using pd::resources::ByteWriter;

// Characterization data layout.
constexpr uint16_t kGpcMagic = 0x7F00;
constexpr uint16_t kGpcVersion = 0x010F;
constexpr int16_t kMasterUnits = 300;
constexpr size_t kGpcFileSize = 3296;
constexpr size_t kGpcHeapOffset = 0x0A80;
constexpr size_t kHeaderEntries = 15;
constexpr uint16_t kNoCommand = 0xFFFF;
constexpr int16_t kNoEntry = -1;

constexpr uint16_t kModelDataSize = 76;
constexpr uint16_t kResolutionSize = 40;
constexpr uint16_t kPaperSizeSize = 32;
constexpr uint16_t kPageControlSize = 36;
constexpr uint16_t kCursorMoveSize = 44;
constexpr uint16_t kDeviceColorSize = 32;

// Header entry slots, in the order the format numbers them.
enum HeaderEntry {
    kHeModelData, kHeResolution, kHePaperSize, kHePaperQuality, kHePaperSource, kHePaperDest,
    kHeTextQuality, kHeCompression, kHeFontCartridge, kHePageControl, kHeCursorMove,
    kHeFontSimulation, kHeDeviceColor, kHeRectFill, kHeDownloadInfo,
};

// Command slots of the page control, cursor movement and device colour entries.
enum PageControlCommand {
    kPcBeginDoc, kPcBeginPage, kPcDuplexOn, kPcEndDoc, kPcEndPage, kPcDuplexOff, kPcAbort,
    kPcPortrait, kPcLandscape, kPcCopies, kPcDuplexLongEdge, kPcDuplexShortEdge,
    kPcPrintDirection, kPcJobSeparation, kPcCommandCount,
};
enum CursorCommand {
    kCmXAbsolute, kCmXRelative, kCmXRelativeLeft, kCmYAbsolute, kCmYRelative, kCmYRelativeUp,
    kCmLineSpacing, kCmXYRelative, kCmXYAbsolute, kCmCarriageReturn, kCmLineFeed, kCmFormFeed,
    kCmBackspace, kCmUnidirectional, kCmUnidirectionalOff, kCmPushPosition, kCmPopPosition,
    kCmCommandCount,
};
constexpr int kTextColorCount = 8;

// Expands the command notation: {ESC}, {CSI}, {DCS}, {CR}, {LF} and {FF} stand for their
// bytes; every other character, braces included, stands for itself.
std::string ExpandCommand(std::string_view notation) {
    static constexpr struct {
        std::string_view name;
        char byte;
    } kNames[] = {{"{ESC}", '\x1B'}, {"{CSI}", '\x9B'}, {"{DCS}", '\x90'},
                  {"{CR}", '\x0D'},  {"{LF}", '\x0A'},  {"{FF}", '\x0C'}};
    std::string out;
    size_t i = 0;
    while (i < notation.size()) {
        bool named = false;
        for (const auto& n : kNames) {
            if (notation.substr(i, n.name.size()) == n.name) {
                out.push_back(n.byte);
                i += n.name.size();
                named = true;
                break;
            }
        }
        if (!named) {
            out.push_back(notation[i++]);
        }
    }
    return out;
}

void Fail(const char* what) {
    std::fprintf(stderr, "printer driver data: %s\n", what);
    std::abort();
}

// A command descriptor: flags, callback id, extended-parameter count, length, bytes.
void PutCommand(ByteWriter& w, std::string_view notation) {
    const std::string bytes = ExpandCommand(notation);
    w.data().push_back(0);  // no callback
    w.data().push_back(0);
    w.u16(0);               // no extended parameters
    w.u16(static_cast<uint16_t>(bytes.size()));
    w.bytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// The heap of the characterization data: lists of 1-based entry numbers ending in 0, and
// command descriptors, each word-aligned. Offset 0 holds an empty list, which every empty
// list of the model data names.
class GpcHeap {
public:
    GpcHeap() { heap_.u16(0); }

    // A list of 1-based entry numbers, ending in 0.
    uint16_t List(std::span<const uint16_t> items) {
        const uint16_t at = Words(items);
        heap_.u16(0);
        return at;
    }
    uint16_t List(std::initializer_list<uint16_t> items) { return List(std::span(items.begin(), items.size())); }

    // Words as they are (the plane commands' offsets).
    uint16_t Words(std::span<const uint16_t> words) {
        const uint16_t at = Here();
        for (uint16_t word : words) {
            heap_.u16(word);
        }
        return at;
    }

    // Equal commands share one descriptor, which is what lets the heap fit its file.
    uint16_t Command(std::string_view notation) {
        const auto [known, added] = commands_.try_emplace(std::string(notation), Here());
        if (added) {
            PutCommand(heap_, notation);
            if (heap_.data().size() % 2) {
                heap_.data().push_back(0);
            }
        }
        return known->second;
    }

    std::vector<uint8_t>& bytes() { return heap_.data(); }

private:
    uint16_t Here() { return static_cast<uint16_t>(heap_.data().size()); }
    ByteWriter heap_;
    std::map<std::string, uint16_t> commands_;
};

struct Resolution {
    int16_t textScale;
    int16_t graphicsFactor;
    uint16_t dumpFlags;
    uint16_t blockOutFlags;
    uint16_t cursorFlags;
    const char* sendBlock;
};

constexpr Resolution kResolutions[] = {
    {3, 0, 0x0100, 0x4007, 0x0000, "{DCS}0;0;2q\"100;100"},
    {2, 0, 0x0100, 0x4007, 0x0000, "{DCS}0;0;2q\"100;100"},
    {1, 2, 0x0000, 0x4006, 0x000D, "{DCS}0;0;4q\"100;100"},
};

struct Paper {
    int16_t code;
    int16_t width;
    int16_t height;
};

constexpr int16_t kUserDefinedPaper = 256;

constexpr Paper kPapers[] = {
    {1, 2550, 3300},  {2, 2550, 3300},  {3, 3300, 5100},  {4, 5100, 3300},  {5, 2550, 4200},
    {6, 1650, 2550},  {7, 2175, 3150},  {8, 3507, 4962},  {9, 2481, 3507},  {10, 2481, 3507},
    {11, 1749, 2481}, {12, 3036, 4299}, {13, 2151, 3036}, {14, 2550, 3900}, {15, 2538, 3249},
    {16, 3000, 4200}, {17, 3300, 5100}, {18, 2550, 3300}, {19, 1164, 2664}, {20, 1239, 2850},
    {21, 1350, 3114}, {22, 1425, 3300}, {23, 1500, 3450}, {24, 5100, 6600}, {25, 6600, 10200},
    {26, 10200, 13200}, {27, 1299, 2598}, {28, 1914, 2706}, {29, 3828, 5409}, {30, 2706, 3828},
    {31, 1347, 1914}, {32, 1347, 2706}, {33, 2952, 4170}, {34, 2079, 2952}, {35, 2079, 1476},
    {36, 1299, 2718}, {37, 1164, 2250}, {38, 1089, 1950}, {39, 4464, 3300}, {40, 2550, 3600},
    {41, 2550, 3900}, {42, 2952, 4170}, {43, 1182, 1749}, {44, 2700, 3300}, {45, 3000, 3300},
    {46, 4500, 3300}, {47, 2598, 2598}, {50, 2850, 3600}, {51, 2850, 4500}, {52, 3507, 5400},
    {53, 2781, 3807}, {54, 2550, 3300}, {55, 2481, 3507}, {56, 2850, 3600}, {57, 2682, 4206},
    {58, 3603, 5751}, {59, 2550, 3807}, {60, 2481, 3897}, {61, 1749, 2481}, {62, 2151, 3036},
    {63, 3804, 5256}, {64, 2055, 2775}, {65, 2373, 3261}, {66, 4962, 7017}, {67, 3507, 4962},
    {68, 3804, 5256}, {kUserDefinedPaper, 0, 0}, {kUserDefinedPaper, 0, 0},
    {kUserDefinedPaper, 0, 0},
};
static_assert(std::size(kPapers) == 69);

struct SlotCommand {
    int slot;
    const char* notation;
};

constexpr SlotCommand kPageControlCommands[] = {
    {kPcBeginDoc, "{CSI}!p{CSI}11h{CSI}7 I"},
    {kPcBeginPage, "{CR}"},
    {kPcEndDoc, "{CSI}0 x{CSI}1&q{ESC}[0 s{CSI}!p"},
    {kPcEndPage, "{CR}"},
    {kPcDuplexOff, "{CSI}0 x"},
    {kPcAbort, "{CSI}!p"},
    {kPcPortrait, "{CSI}1;4220;4200;;4125;;;;;; z"},
    {kPcLandscape, "{CSI}2+v{CSI}2;4220;4200;;4125;;;;;; z"},
    {kPcCopies, "{CSI}%d&q"},
    {kPcDuplexLongEdge, "{CSI}4+v{CSI}3 x"},
    {kPcDuplexShortEdge, "{CSI}4+v{CSI}4 x"},
};

constexpr SlotCommand kCursorCommands[] = {
    {kCmXAbsolute, "{CSI}%d`"},      {kCmXRelative, "{CSI}%da"},  {kCmXRelativeLeft, "{CSI}%dj"},
    {kCmYAbsolute, "{CSI}%dd"},      {kCmYRelative, "{CSI}%de"},  {kCmYRelativeUp, "{CSI}%dk"},
    {kCmCarriageReturn, "{CR}"},     {kCmLineFeed, "{LF}"},       {kCmFormFeed, "{FF}"},
};

// Black, red, green, yellow, blue, magenta, cyan, white.
constexpr const char* kTextColorCommands[kTextColorCount] = {
    "{ESC}*v7S", "{ESC}*v6S", "{ESC}*v5S", "{ESC}*v4S",
    "{ESC}*v3S", "{ESC}*v2S", "{ESC}*v1S", "{ESC}*v0S",
};
constexpr const char* kPlaneCommands[] = {"{ESC}*b%dV", "{ESC}*b%dV", "{ESC}*b%dW"};

void PutPoint(ByteWriter& w, int16_t x, int16_t y) {
    w.i16(x);
    w.i16(y);
}

void PadTo(ByteWriter& w, size_t size) {
    if (w.data().size() > size) {
        Fail("a table outgrew its place");
    }
    w.data().resize(size, 0);
}

}  // namespace

std::vector<uint8_t> BuildGpcData() {
    GpcHeap heap;
    const uint16_t resolutionList = heap.List({1, 2, 3});
    std::array<uint16_t, std::size(kPapers)> paperNumbers{};
    for (size_t i = 0; i < paperNumbers.size(); ++i) {
        paperNumbers[i] = static_cast<uint16_t>(i + 1);
    }
    const uint16_t paperList = heap.List(paperNumbers);
    const uint16_t colorList = heap.List({1});
    const uint16_t pageOrder = heap.List({1, 4, 5, 7, 8, 2, 3, 11});

    std::array<uint16_t, std::size(kResolutions)> sendBlock{};
    for (size_t i = 0; i < std::size(kResolutions); ++i) {
        sendBlock[i] = heap.Command(kResolutions[i].sendBlock);
    }
    std::array<uint16_t, kPcCommandCount> pageControl;
    pageControl.fill(kNoCommand);
    for (const auto& c : kPageControlCommands) {
        pageControl[static_cast<size_t>(c.slot)] = heap.Command(c.notation);
    }
    std::array<uint16_t, kCmCommandCount> cursor;
    cursor.fill(kNoCommand);
    for (const auto& c : kCursorCommands) {
        cursor[static_cast<size_t>(c.slot)] = heap.Command(c.notation);
    }
    std::array<uint16_t, kTextColorCount> textColors{};
    for (int i = 0; i < kTextColorCount; ++i) {
        textColors[static_cast<size_t>(i)] = heap.Command(kTextColorCommands[i]);
    }
    const uint16_t colorMode = heap.Command("{ESC}*r-3U");
    std::array<uint16_t, std::size(kPlaneCommands)> planes{};
    for (size_t i = 0; i < std::size(kPlaneCommands); ++i) {
        planes[i] = heap.Command(kPlaneCommands[i]);
    }
    // The plane commands are named by a list of their offsets, in plane order.
    const uint16_t planeList = heap.Words(planes);

    // Tables follow the header in header-entry order.
    const size_t headerSize = 32 + kHeaderEntries * 6;
    const size_t modelAt = headerSize;
    const size_t resolutionAt = modelAt + kModelDataSize;
    const size_t paperAt = resolutionAt + std::size(kResolutions) * kResolutionSize;
    const size_t pageControlAt = paperAt + std::size(kPapers) * kPaperSizeSize;
    const size_t cursorAt = pageControlAt + kPageControlSize;
    const size_t colorAt = cursorAt + kCursorMoveSize;
    if (colorAt + kDeviceColorSize > kGpcHeapOffset || kGpcHeapOffset + heap.bytes().size() > kGpcFileSize) {
        Fail("the characterization data does not fit its file size");
    }

    struct Entry {
        size_t offset;
        uint16_t size;
        uint16_t count;
    };
    std::array<Entry, kHeaderEntries> entries{};
    entries[kHeModelData] = {modelAt, kModelDataSize, 1};
    entries[kHeResolution] = {resolutionAt, kResolutionSize, static_cast<uint16_t>(std::size(kResolutions))};
    entries[kHePaperSize] = {paperAt, kPaperSizeSize, static_cast<uint16_t>(std::size(kPapers))};
    entries[kHePageControl] = {pageControlAt, kPageControlSize, 1};
    entries[kHeCursorMove] = {cursorAt, kCursorMoveSize, 1};
    entries[kHeDeviceColor] = {colorAt, kDeviceColorSize, 1};

    ByteWriter w;
    w.u16(kGpcMagic);
    w.u16(kGpcVersion);
    PutPoint(w, kMasterUnits, kMasterUnits);
    w.u32(kGpcHeapOffset);
    w.u32(kGpcFileSize);
    w.u16(0);  // technology
    w.u16(1);  // general flags
    for (int i = 0; i < 10; ++i) {
        w.data().push_back(0);
    }
    w.i16(static_cast<int16_t>(kHeaderEntries));
    for (const Entry& e : entries) {
        w.u16(static_cast<uint16_t>(e.offset));
        w.u16(e.size);
        w.u16(e.count);
    }

    // Model data.
    w.u16(kModelDataSize);
    w.u16(kModelNameId);
    w.u16(0x26C5);  // general flags
    w.u16(0);       // curves
    w.u16(0);       // lines
    w.u16(0);       // polygons
    w.u16(0x7FFF);  // text, portrait
    w.u16(0);       // clipping
    w.u16(0);       // raster
    w.u16(0x7FFF);  // text, landscape
    w.i16(0);                                       // left margin
    w.i16(2550);                                    // maximum physical width
    PutPoint(w, 2400, 3900);                        // maximum printable area
    PutPoint(w, 300, 300);                          // minimum page
    w.i16(1);                                       // default font
    w.i16(0);                                       // look-ahead
    w.i16(-1);                                      // fonts per page: unlimited
    w.i16(0);                                       // cartridge slots
    w.i16(0);                                       // default translation table
    // Lists: portrait fonts, landscape fonts, resolutions, paper sizes, paper quality,
    // paper source, paper destination, text quality, compression, cartridges, colour, memory.
    for (uint16_t list : {uint16_t{0}, uint16_t{0}, resolutionList, paperList, uint16_t{0}, uint16_t{0},
                          uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}, colorList, uint16_t{0}}) {
        w.u16(list);
    }
    // Entries: page control, cursor movement, font simulation, rectangle fill, download.
    for (int16_t index : {int16_t{0}, int16_t{0}, kNoEntry, kNoEntry, kNoEntry}) {
        w.i16(index);
    }
    PadTo(w, resolutionAt);

    for (size_t i = 0; i < std::size(kResolutions); ++i) {
        const Resolution& r = kResolutions[i];
        w.u16(kResolutionSize);
        w.u16(kResolutionNameId);
        w.u16(r.dumpFlags);
        w.u16(r.blockOutFlags);
        w.u16(r.cursorFlags);
        w.i16(2);  // dither brush
        PutPoint(w, r.textScale, r.textScale);
        PutPoint(w, r.graphicsFactor, r.graphicsFactor);
        w.i16(24);   // pins
        w.i16(24);   // pins a pass
        w.i16(0);    // text offset
        w.i16(32);   // minimum blank skip
        w.i16(100);  // spot diameter
        // Select, begin graphics, end graphics, send block, end block.
        for (uint16_t c : {kNoCommand, kNoCommand, kNoCommand, sendBlock[i], kNoCommand}) {
            w.u16(c);
        }
        PadTo(w, resolutionAt + (i + 1) * kResolutionSize);
    }

    for (size_t i = 0; i < std::size(kPapers); ++i) {
        const Paper& p = kPapers[i];
        w.u16(kPaperSizeSize);
        w.i16(p.code);
        w.u16(0);  // general flags
        w.u16(1);  // paper type
        PutPoint(w, p.width, p.height);
        for (int m = 0; m < 4; ++m) {
            w.i16(0);  // margins
        }
        PutPoint(w, 0, 0);  // cursor origin, portrait
        PutPoint(w, 0, 0);  // cursor origin, landscape
        w.u16(kNoCommand);  // select
        PadTo(w, paperAt + (i + 1) * kPaperSizeSize);
    }

    w.u16(kPageControlSize);
    w.i16(99);  // copies per command
    w.u16(0);   // general flags
    w.u16(pageOrder);
    for (uint16_t c : pageControl) {
        w.u16(c);
    }
    PadTo(w, cursorAt);

    w.u16(kCursorMoveSize);
    w.u16(0);       // general flags
    w.u16(0x0284);  // x-move flags
    w.u16(0x004B);  // y-move flags
    for (uint16_t c : cursor) {
        w.u16(c);
    }
    PadTo(w, colorAt);

    w.u16(kDeviceColorSize);
    w.u16(4);  // general flags
    w.i16(3);  // planes
    w.i16(1);  // bits a pixel
    w.u16(planeList);
    for (uint16_t c : textColors) {
        w.u16(c);
    }
    w.u16(colorMode);
    PadTo(w, kGpcHeapOffset);

    w.bytes(heap.bytes());
    PadTo(w, kGpcFileSize);
    return std::move(w.data());
}

std::vector<uint8_t> BuildNtExtraData() {
    constexpr uint32_t kHeaderSize = 28;
    constexpr uint16_t kColorInfoSize = 124;
    constexpr uint16_t kHalftoneSize = 12;
    ByteWriter w;
    for (char c : std::string_view(">nt<")) {
        w.data().push_back(static_cast<uint8_t>(c));
    }
    w.u32(1);        // format
    w.u32(0x0110);   // version
    w.u32(kHeaderSize);
    w.u16(1);        // models
    w.u16(4);        // entries a model
    // Colour information, halftone data and two unused entries.
    w.u16(kHeaderSize);
    w.u16(kHeaderSize + kColorInfoSize);
    w.u16(0);
    w.u16(0);

    w.u16(kColorInfoSize);
    w.u16(1);  // version
    // Red, green, blue, cyan, magenta, yellow and alignment white as x, y and luminance.
    constexpr int32_t kChroma[7][3] = {{6810, 3050, 2897}, {2260, 6550, 6056}, {1810, 500, 1047},
                                       {2000, 2450, 6912}, {5210, 2100, 3732}, {4750, 5100, 9120},
                                       {3324, 3474, 10000}};
    for (const auto& c : kChroma) {
        for (int32_t v : c) {
            w.u32(static_cast<uint32_t>(v));
        }
    }
    for (int i = 0; i < 3; ++i) {
        w.u32(10000);  // red, green, blue gamma
    }
    // Magenta in cyan, yellow in cyan, cyan in magenta, yellow in magenta, cyan in yellow,
    // magenta in yellow.
    for (uint32_t dye : {1422u, 952u, 787u, 495u, 324u, 248u}) {
        w.u32(dye);
    }

    w.u16(kHalftoneSize);
    w.u16(1);      // version
    w.u32(10158);  // device pel value
    w.u32(5);      // halftone pattern size code
    return std::move(w.data());
}

std::vector<uint8_t> BuildDeviceFont(int id) {
    struct DeviceFont {
        const char* face;
        uint16_t weight;
        int16_t cellWidth;
        const char* faceCode;
        const char* style;
    };
    static constexpr DeviceFont kFonts[kFontCount] = {
        {"Courier", 400, 30, "RCOURIR", "10;22;23"},
        {"Courier", 700, 30, "RCOURIR", "10;1;23"},
        {"Elite", 400, 25, "RELITE0", "10;22;23"},
        {"Elite", 700, 25, "RELITE0", "10;1;23"},
    };
    if (id < 1 || id > kFontCount) {
        return {};
    }
    const DeviceFont& f = kFonts[id - 1];
    // Offsets in the font count from the start of the whole font file, whose first 66 bytes
    // (version, size and copyright) the stored form leaves out.
    constexpr uint32_t kOmitted = 66;
    constexpr uint32_t kMetricsSize = 51;
    constexpr uint32_t kExtensionSize = 30;
    constexpr uint16_t kDriverInfoSize = 34;
    const std::string face(f.face);
    const uint32_t deviceAt = kOmitted + kMetricsSize + kExtensionSize;
    const uint32_t faceAt = deviceAt + 1;
    const uint32_t driverInfoAt = faceAt + static_cast<uint32_t>(face.size()) + 1;
    const uint32_t selectAt = driverInfoAt + kDriverInfoSize;

    ByteWriter w;
    w.u16(0x0080);   // device font
    w.u16(10);       // points
    w.u16(300);      // vertical resolution
    w.u16(300);      // horizontal resolution
    w.u16(31);       // ascent
    w.u16(0);        // internal leading
    w.u16(8);        // external leading
    w.data().insert(w.data().end(), {0, 0, 0});  // italic, underline, strike-out
    w.u16(f.weight);
    w.data().push_back(0);  // character set
    w.i16(f.cellWidth);     // cell width
    w.u16(41);              // cell height
    w.data().push_back(0x30);  // fixed pitch, modern family
    w.i16(f.cellWidth);     // average width
    w.i16(f.cellWidth);     // maximum width
    w.data().insert(w.data().end(), {0x20, 0xFF, 0x5F, 0x00});  // first, last, default, break
    w.u16(0);               // width bytes
    w.u32(deviceAt);
    w.u32(faceAt);
    w.u32(0);               // bits pointer
    w.u32(0);               // bits offset

    w.u16(kExtensionSize);
    w.u32(0);  // extended metrics
    w.u32(0);  // width table
    w.u32(0);  // origin table
    w.u32(0);  // pair kerning
    w.u32(0);  // track kerning
    w.u32(driverInfoAt);
    w.u32(0);

    w.data().push_back(0);  // empty device name
    w.bytes({reinterpret_cast<const uint8_t*>(face.data()), face.size()});
    w.data().push_back(0);

    w.u16(kDriverInfoSize);
    w.u16(0x0100);  // version
    w.u16(0);       // capabilities
    w.i16(0);       // font id
    w.i16(0);       // vertical adjustment
    w.i16(0);       // vertical move
    w.i16(static_cast<int16_t>(kTranslationId));
    w.i16(0);       // underline
    w.i16(0);       // double underline
    w.i16(0);       // strike-through
    w.u32(selectAt);
    w.u32(0xFFFFFFFF);  // no unselect command
    w.u16(0);       // private data
    w.i16(0);       // shift
    w.u16(0);       // font type
    const std::string select = std::string("{ESC}.A{ESC}+%%5{ESC}P2;10}") + f.faceCode + "{ESC}\\{ESC}[" + f.style +
                               "m{ESC}[100;0 B{CSI}?27l";
    PutCommand(w, select);
    return std::move(w.data());
}

std::vector<uint8_t> BuildTranslationTable() {
    constexpr uint8_t kFirst = 0x7F;
    constexpr uint8_t kLast = 0x9F;
    ByteWriter w;
    w.u16(1);  // direct one-byte translation
    w.data().push_back(kFirst);
    w.data().push_back(kLast);
    for (int code = kFirst; code <= kLast; ++code) {
        w.data().push_back(code == 0x91 ? 0x60 : code == 0x92 ? 0x27 : 0x2E);
    }
    return std::move(w.data());
}

namespace {

// A node of the version record: length, value length, type, key, value, children; each
// part begins on a 4-byte boundary.
struct VersionNode {
    std::string key;
    std::vector<uint8_t> value;
    uint16_t valueLength = 0;
    bool text = false;
    std::vector<VersionNode> children;
};

void Align4(std::vector<uint8_t>& b) {
    while (b.size() % 4) {
        b.push_back(0);
    }
}

void PutWide(std::vector<uint8_t>& b, std::string_view s) {
    for (char c : s) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
}

std::vector<uint8_t> Encode(const VersionNode& node) {
    std::vector<uint8_t> b(6, 0);
    PutWide(b, node.key);
    Align4(b);
    b.insert(b.end(), node.value.begin(), node.value.end());
    for (const VersionNode& child : node.children) {
        Align4(b);
        const auto encoded = Encode(child);
        b.insert(b.end(), encoded.begin(), encoded.end());
    }
    b[0] = static_cast<uint8_t>(b.size());
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(node.valueLength);
    b[3] = static_cast<uint8_t>(node.valueLength >> 8);
    b[4] = node.text ? 1 : 0;
    return b;
}

VersionNode TextNode(std::string key, std::string_view value) {
    VersionNode node{std::move(key), {}, static_cast<uint16_t>(value.size() + 1), true, {}};
    PutWide(node.value, value);
    return node;
}

}  // namespace

std::vector<uint8_t> BuildVersionResource() {
    constexpr uint32_t kVersionMs = 0x00010000;  // 1.0
    constexpr uint32_t kVersionLs = 0x00000000;  // .0.0
    ByteWriter fixed;
    for (uint32_t v : {0xFEEF04BDu, 0x00010000u, kVersionMs, kVersionLs, kVersionMs, kVersionLs,
                       0x3Fu,         // flags mask
                       0u,            // flags
                       0x00040004u,   // NT, 32-bit Windows
                       3u,            // driver
                       1u,            // printer driver
                       0u, 0u}) {     // date
        fixed.u32(v);
    }
    VersionNode root{"VS_VERSION_INFO", fixed.data(), static_cast<uint16_t>(fixed.data().size()), false, {}};
    VersionNode table{"040904B0", {}, 0, true, {}};
    table.children = {
        TextNode("CompanyName", "Orvane"),
        TextNode("FileDescription", kModelName),
        TextNode("FileVersion", "1.0.0.0"),
        TextNode("InternalName", kModuleFileName),
        TextNode("OriginalFilename", kModuleFileName),
        TextNode("ProductName", kModelName),
        TextNode("ProductVersion", "1.0.0.0"),
    };
    VersionNode strings{"StringFileInfo", {}, 0, true, {std::move(table)}};
    // US English, Unicode.
    VersionNode translation{"Translation", {0x09, 0x04, 0xB0, 0x04}, 4, false, {}};
    VersionNode vars{"VarFileInfo", {}, 0, true, {std::move(translation)}};
    root.children = {std::move(strings), std::move(vars)};
    return Encode(root);
}

std::vector<uint8_t> BuildResourceDirectory() {
    pd::resources::DirectoryWriter directory;
    directory.addString(kModelNameId, kModelName);
    directory.addString(kResolutionNameId, kResolutionName);
    directory.add(kDataType, kGpcId, BuildGpcData());
    directory.add(kDataType, kNtExtraId, BuildNtExtraData());
    for (int id = 1; id <= kFontCount; ++id) {
        directory.add(kFontType, static_cast<uint16_t>(id), BuildDeviceFont(id));
    }
    directory.add(kTranslationType, kTranslationId, BuildTranslationTable());
    directory.add(kVersionType, kVersionId, BuildVersionResource());
    return directory.bytes();
}

}  // namespace printsink
