// Reads the printer-driver resource module as the printer driver does: loaded by name, its
// resources found by type and id, each blob parsed field by field by a reader of its own.
#include <win32/module.h>
#include <win32/user_resource.h>
#include <win32/user_window.h>

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace {

// Stands in a command slot that has no command. It cannot be treated as a heap offset, so
// Gpc::Command tests for it first.
constexpr uint16_t kNoCommand = 0xFFFF;
// Offsets inside a font count from the start of the whole font file, while the resource lacks its
// first 66 bytes. A stored offset of 147 is therefore position 81 in the blob.
constexpr size_t kOmittedFontHeader = 66;

// Little-endian fields at absolute positions; a read past the end fails the test.
class Blob {
public:
    // The span is borrowed from the loaded module, so a Blob must not be read after the module is
    // freed.
    explicit Blob(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    // EXPECT_LT records the failure without stopping the test, so a value still has to be
    // returned. Zero also ends the loops that look for a terminator.
    uint8_t u8(size_t at) const {
        EXPECT_LT(at, bytes_.size());
        return at < bytes_.size() ? bytes_[at] : 0;
    }
    // The low byte comes first: 0x0F followed by 0x01 gives 0x010F.
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
    // Reads the same two bytes as signed, so 0xFFFF becomes -1.
    int16_t i16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(size_t at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }
    // Takes exactly the given length, zero bytes included, since command bytes are counted and not
    // terminated.
    std::string text(size_t at, size_t length) const {
        std::string s;
        for (size_t i = 0; i < length; ++i) {
            s.push_back(static_cast<char>(u8(at + i)));
        }
        return s;
    }
    std::string zeroEnded(size_t at) const {
        std::string s;
        // The bound is tested before the byte, so a text that runs to the end of the blob stops
        // there and is then reported by the expectation below.
        while (at < bytes_.size() && bytes_[at]) {
            s.push_back(static_cast<char>(bytes_[at++]));
        }
        EXPECT_LT(at, bytes_.size()) << "text without its terminator";
        return s;
    }

private:
    std::span<const uint8_t> bytes_;
};

// Loads the module once for the whole suite; the tests share the handle and change nothing in it,
// so their order does not matter.
class PrinterModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module_ = LoadLibraryA("PRINTSINK.DLL"); }
    static void TearDownTestSuite() {
        if (module_) {
            FreeLibrary(module_);
        }
        module_ = nullptr;
    }

    static Blob Resource(uint16_t type, uint16_t id) {
        // Types and ids are integers, which MAKEINTRESOURCEA passes in place of name pointers.
        HRSRC info = FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
        EXPECT_NE(info, nullptr) << "resource " << type << "/" << id;
        if (!info) {
            // An empty blob lets the caller go on: its reads fail as expectations instead of going
            // through a null pointer.
            return Blob({});
        }
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module_, info)));
        return Blob({data, SizeofResource(module_, info)});
    }

    static std::string String(UINT id) {
        char buffer[256] = {};
        const int n = LoadStringA(module_, id, buffer, sizeof buffer);
        // LoadStringA returns the length without the terminator, and 0 for an id it does not find,
        // which becomes an empty string here.
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }

    static HMODULE module_;
};

HMODULE PrinterModule::module_ = nullptr;

// ---- Characterization data ------------------------------------------------------------

struct HeaderEntry {
    // The offset counts from the start of the blob, the size is that of one record, and the count
    // says how many records stand in a row.
    uint16_t offset, size, count;
};

// Navigates the characterization blob. Entry finds a table through the header, and the table's
// fields then name lists and commands by offsets that are relative to the heap, not to the blob.
class Gpc {
public:
    explicit Gpc(Blob b) : b_(b) {}
    Blob& blob() { return b_; }
    HeaderEntry Entry(int index) const {
        // The fixed header takes 32 bytes and each table entry 6, so entry 2 is read at 44.
        // Fifteen entries end at 122.
        const size_t at = 32 + static_cast<size_t>(index) * 6;
        return {b_.u16(at), b_.u16(at + 2), b_.u16(at + 4)};
    }
    size_t Heap() const { return b_.u32(8); }
    // A 1-based list ending in 0, at a heap offset.
    std::vector<uint16_t> List(uint16_t offset) const {
        std::vector<uint16_t> items;
        // Offset 0 names an empty list because the heap begins with a zero word. The limit of 1000
        // items bounds the loop if a terminator is absent.
        for (size_t at = Heap() + offset; b_.u16(at) != 0 && items.size() < 1000; at += 2) {
            items.push_back(b_.u16(at));
        }
        return items;
    }
    // A command descriptor's bytes; its flags, callback and parameters must be empty.
    std::string Command(uint16_t offset) const {
        if (offset == kNoCommand) {
            // The text keeps an absent command apart from one that is present but has no bytes.
            return "<none>";
        }
        // Six bytes come before the command text: two single bytes, a parameter word at 2 and the
        // text length at 4.
        const size_t at = Heap() + offset;
        EXPECT_EQ(b_.u8(at), 0);
        EXPECT_EQ(b_.u8(at + 1), 0);
        EXPECT_EQ(b_.u16(at + 2), 0);
        return b_.text(at + 6, b_.u16(at + 4));
    }

private:
    Blob b_;
};

// Indexes into the header's table, with gaps where the format numbers tables that this printer
// does not use.
enum { kModel = 0, kResolution = 1, kPaper = 2, kPageControl = 9, kCursor = 10, kColor = 12 };

TEST_F(PrinterModule, LoadsByNameAndItsInitialisationAlwaysSucceeds) {
    ASSERT_NE(module_, nullptr);
    using InitProc = BOOL(WINAPI*)(DWORD, DWORD, DWORD);
    // The step through void (*)() avoids GCC's warning about casting between function types with
    // different signatures.
    auto init = reinterpret_cast<InitProc>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "bInitProc")));
    ASSERT_NE(init, nullptr);
    // The values are arbitrary, including ones with the top bit set: the result must not depend on
    // the arguments.
    const DWORD cases[][3] = {{0, 0, 0}, {1, 2, 3}, {0xFFFFFFFF, 0x80000000, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(init(c[0], c[1], c[2]), 1);
    }
}

// The module's own dynamic symbols and libraries, read from its file: a resource module
// exports its entry point and its resource directory and needs no library.
struct ModuleShape {
    std::vector<std::string> exported;
    std::vector<std::string> needed;
    // Tells a file that could not be parsed from one that has no exports or needed libraries; both
    // leave the lists empty.
    bool read = false;
};

// Parses the 64-bit ELF file directly, without the loader's help. An early return leaves read
// false, which the caller must check before it trusts the empty lists.
ModuleShape ReadModuleShape(const std::string& path) {
    ModuleShape shape;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The size is tested first, so neither the magic comparison nor the header copy can run past a
    // short file.
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        return shape;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    // The whole section table must lie inside the file before it is copied; size_t keeps the
    // product in 64 bits.
    if (header.e_shoff + size_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes.size())
        return shape;
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    // Fetches a name from a string table. An offset beyond the file gives an empty string, and
    // strnlen stops at the end of the file when the terminator is missing.
    auto text = [&](const Elf64_Shdr& table, size_t at) {
        const size_t start = table.sh_offset + at;
        if (start >= bytes.size())
            return std::string();
        const char* p = reinterpret_cast<const char*>(bytes.data() + start);
        return std::string(p, strnlen(p, bytes.size() - start));
    };
    for (const Elf64_Shdr& section : sections) {
        // A section may state a size without having bytes in the file, as .bss does, so one that
        // does not fit is skipped and does not fail the parse.
        if (section.sh_link >= sections.size() || section.sh_offset + section.sh_size > bytes.size())
            continue;
        // For the dynamic symbols and the dynamic section, sh_link is the index of the string
        // table that holds their names.
        const Elf64_Shdr& strings = sections[section.sh_link];
        if (section.sh_type == SHT_DYNSYM) {
            // Symbol 0 is the reserved null entry of an ELF symbol table, so the walk starts at
            // the second.
            for (size_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
                const int binding = ELF64_ST_BIND(symbol.st_info);
                // An undefined symbol is an import, and a local one is not visible to other
                // modules; what remains is what the module exports.
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                    shape.exported.push_back(text(strings, symbol.st_name));
            }
        } else if (section.sh_type == SHT_DYNAMIC) {
            for (size_t at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry;
                std::memcpy(&entry, bytes.data() + section.sh_offset + at, sizeof entry);
                // The value of a DT_NEEDED entry is an offset into the string table, not a
                // pointer.
                if (entry.d_tag == DT_NEEDED)
                    shape.needed.push_back(text(strings, entry.d_un.d_val));
            }
        }
    }
    // Sorting makes the comparison independent of the linker's order. Capitals sort before small
    // letters, so PDResourceDirectory comes before bInitProc.
    std::sort(shape.exported.begin(), shape.exported.end());
    shape.read = true;
    return shape;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature; both must be
// asked, and the second cannot be tested where it is undefined.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(PrinterModule, ExportsItsEntryPointAndResourcesAndNeedsNoLibrary) {
    ASSERT_NE(module_, nullptr);
    char path[4096] = {};
    ASSERT_GT(GetModuleFileNameA(module_, path, sizeof path), 0u);
    // The path comes from the loaded module itself, so the file examined is the one the other
    // tests use.
    ModuleShape shape = ReadModuleShape(path);
    ASSERT_TRUE(shape.read) << path;
    if (kSanitized) {
        // The sanitizers' runtime adds its libraries and the type records of checked calls.
        std::erase_if(shape.exported, [](const std::string& name) { return name.rfind("_ZT", 0) == 0; });
    } else {
        // Skipped in sanitized builds, where the list of needed libraries is not the module's own.
        EXPECT_EQ(shape.needed, std::vector<std::string>{});
    }
    EXPECT_EQ(shape.exported, (std::vector<std::string>{"PDResourceDirectory", "bInitProc"}));
}

TEST_F(PrinterModule, StringTableNamesTheModelAndTheResolutions) {
    EXPECT_EQ(String(1), "Orvane Document Loader");
    // The resolution records share this one string as a format; their numbers are not part of it.
    EXPECT_EQ(String(257), "%d x %d");
}

TEST_F(PrinterModule, CharacterizationHeaderAndTables) {
    Gpc g(Resource(257, 1));
    Blob& b = g.blob();
    ASSERT_EQ(b.size(), 3296u);
    EXPECT_EQ(b.u16(0), 0x7F00);
    EXPECT_EQ(b.u16(2), 0x010F);
    EXPECT_EQ(b.i16(4), 300);
    EXPECT_EQ(b.i16(6), 300);
    // The heap starts at 2688, which leaves 608 bytes up to the fixed file size of 3296.
    EXPECT_EQ(g.Heap(), 0x0A80u);
    EXPECT_EQ(b.u32(12), 3296u);
    EXPECT_EQ(b.u16(16), 0);  // technology
    EXPECT_EQ(b.u16(18), 1);  // general flags
    EXPECT_EQ(b.i16(30), 15);

    const struct {
        int index;
        uint16_t size, count;
    } present[] = {{kModel, 76, 1},       {kResolution, 40, 3}, {kPaper, 32, 69},
                   {kPageControl, 36, 1}, {kCursor, 44, 1},     {kColor, 32, 1}};
    // Marks the tables checked above so that the loop below can require a count of zero from the
    // remaining nine.
    std::vector<bool> seen(15, false);
    for (const auto& p : present) {
        const HeaderEntry e = g.Entry(p.index);
        EXPECT_EQ(e.size, p.size) << p.index;
        EXPECT_EQ(e.count, p.count) << p.index;
        // Tables must end before the heap begins. The 69 papers start at 318 and take 2208 bytes,
        // so they end at 2526.
        EXPECT_LE(e.offset + size_t{e.size} * e.count, g.Heap()) << p.index;
        seen[static_cast<size_t>(p.index)] = true;
    }
    for (int i = 0; i < 15; ++i) {
        if (!seen[static_cast<size_t>(i)]) {
            EXPECT_EQ(g.Entry(i).count, 0) << "entry " << i << " should be absent";
        }
    }
}

TEST_F(PrinterModule, ModelData) {
    Gpc g(Resource(257, 1));
    Blob& b = g.blob();
    // The model table has a single record, so its offset is the record's own position.
    const size_t m = g.Entry(kModel).offset;
    EXPECT_EQ(b.u16(m), 76);
    EXPECT_EQ(String(b.u16(m + 2)), "Orvane Document Loader");
    EXPECT_EQ(b.u16(m + 4), 0x26C5);
    for (size_t cap : {6, 8, 10, 14, 16}) {  // curves, lines, polygons, clipping, raster
        EXPECT_EQ(b.u16(m + cap), 0) << cap;
    }
    EXPECT_EQ(b.u16(m + 12), 0x7FFF);  // text, portrait
    EXPECT_EQ(b.u16(m + 18), 0x7FFF);  // text, landscape
    EXPECT_EQ(b.i16(m + 20), 0);       // left margin
    EXPECT_EQ(b.i16(m + 22), 2550);
    EXPECT_EQ(b.i16(m + 24), 2400);
    EXPECT_EQ(b.i16(m + 26), 3900);
    EXPECT_EQ(b.i16(m + 28), 300);
    EXPECT_EQ(b.i16(m + 30), 300);
    EXPECT_EQ(b.i16(m + 32), 1);   // default font
    EXPECT_EQ(b.i16(m + 34), 0);   // look-ahead
    EXPECT_EQ(b.i16(m + 36), -1);  // fonts per page
    EXPECT_EQ(b.i16(m + 38), 0);   // cartridge slots
    EXPECT_EQ(b.i16(m + 40), 0);   // default translation table

    // Twelve list offsets follow the first 42 bytes, then five entry numbers: 42 + 24 + 10 gives
    // the record size of 76.
    const size_t lists = m + 42;
    std::vector<uint16_t> papers;
    for (uint16_t i = 1; i <= 69; ++i) {
        papers.push_back(i);
    }
    // Position carries the meaning: resolutions are the third list, papers the fourth and colour
    // the eleventh. The empty ones share heap offset 0.
    const std::vector<std::vector<uint16_t>> expected = {{}, {}, {1, 2, 3}, papers, {}, {}, {}, {}, {}, {}, {1}, {}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g.List(b.u16(lists + 2 * i)), expected[i]) << "list " << i;
    }
    // Unlike the lists, these numbers count from 0, so 0 is the first record of a table and -1
    // means there is none.
    const int16_t entries[] = {0, 0, -1, -1, -1};
    for (size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(b.i16(lists + 24 + 2 * i), entries[i]) << "entry " << i;
    }
}

TEST_F(PrinterModule, ResolutionsGiveTheirDensities) {
    Gpc g(Resource(257, 1));
    Blob& b = g.blob();
    const struct {
        int dpi;
        uint16_t dump, blockOut, cursor;
        // The expected texts are split after the \x90 because a hex escape takes all the hex
        // digits that follow; the 0 would otherwise join it.
        std::string sendBlock;
    } expected[] = {
        {100, 0x0100, 0x4007, 0, "\x90" "0;0;2q\"100;100"},
        {150, 0x0100, 0x4007, 0, "\x90" "0;0;2q\"100;100"},
        {75, 0x0000, 0x4006, 0x000D, "\x90" "0;0;4q\"100;100"},
    };
    const HeaderEntry e = g.Entry(kResolution);
    for (size_t i = 0; i < 3; ++i) {
        const size_t r = e.offset + i * e.size;
        EXPECT_EQ(b.u16(r), 40);
        EXPECT_EQ(String(b.u16(r + 2)), "%d x %d");
        EXPECT_EQ(b.u16(r + 4), expected[i].dump);
        EXPECT_EQ(b.u16(r + 6), expected[i].blockOut);
        EXPECT_EQ(b.u16(r + 8), expected[i].cursor);
        EXPECT_EQ(b.i16(r + 10), 2);  // dither brush
        const int textScaleX = b.i16(r + 12), textScaleY = b.i16(r + 14);
        const int factorX = b.i16(r + 16), factorY = b.i16(r + 18);
        // The density is 300 master units divided by the text scale shifted left by the graphics
        // factor: 300 / (3 << 0) is 100 and 300 / (1 << 2) is 75.
        EXPECT_EQ(300 / (textScaleX << factorX), expected[i].dpi);
        EXPECT_EQ(300 / (textScaleY << factorY), expected[i].dpi);
        EXPECT_EQ(b.i16(r + 20), 24);
        EXPECT_EQ(b.i16(r + 22), 24);
        EXPECT_EQ(b.i16(r + 24), 0);
        EXPECT_EQ(b.i16(r + 26), 32);
        EXPECT_EQ(b.i16(r + 28), 100);
        // Slot 3 is left out because it holds the send-block command, which is read at r + 36 just
        // below.
        for (size_t slot : {0, 1, 2, 4}) {  // select, begin and end graphics, end block
            EXPECT_EQ(b.u16(r + 30 + 2 * slot), kNoCommand);
        }
        EXPECT_EQ(g.Command(b.u16(r + 36)), expected[i].sendBlock);
    }
}

TEST_F(PrinterModule, PaperSizes) {
    Gpc g(Resource(257, 1));
    Blob& b = g.blob();
    const HeaderEntry e = g.Entry(kPaper);
    ASSERT_EQ(e.count, 69);
    std::vector<int> codes;
    for (size_t i = 0; i < e.count; ++i) {
        const size_t p = e.offset + i * e.size;
        EXPECT_EQ(b.u16(p), 32);
        codes.push_back(b.i16(p + 2));
        EXPECT_EQ(b.u16(p + 4), 0);  // general flags
        EXPECT_EQ(b.u16(p + 6), 1);  // paper type
        // Eight words are covered: four margins, then two x and y pairs.
        for (size_t z = 12; z < 28; z += 2) {
            EXPECT_EQ(b.i16(p + z), 0);  // margins and cursor origins
        }
        EXPECT_EQ(b.u16(p + 28), kNoCommand);
    }
    // The codes skip 48 and 49, so from there on code and index drift apart: index 47 holds code
    // 50 and index 65 holds code 68.
    for (int absent : {48, 49}) {
        EXPECT_EQ(std::count(codes.begin(), codes.end(), absent), 0) << absent;
    }
    for (int i = 0; i < 47; ++i) {
        EXPECT_EQ(codes[static_cast<size_t>(i)], i + 1);
    }
    // The last three papers share code 256 and have no size of their own.
    for (size_t i = 66; i < 69; ++i) {
        const size_t p = e.offset + i * e.size;
        EXPECT_EQ(codes[i], 256);
        EXPECT_EQ(b.i16(p + 8), 0);
        EXPECT_EQ(b.i16(p + 10), 0);
    }
    // Widths and heights are in the 300-per-inch master units: 2550 by 3300 is 8.5 by 11 inches.
    const struct {
        size_t entry;
        int code, width, height;
    } sizes[] = {{0, 1, 2550, 3300}, {25, 26, 10200, 13200}, {34, 35, 2079, 1476}, {47, 50, 2850, 3600},
                 {65, 68, 3804, 5256}};
    for (const auto& s : sizes) {
        const size_t p = e.offset + s.entry * e.size;
        EXPECT_EQ(b.i16(p + 2), s.code);
        EXPECT_EQ(b.i16(p + 8), s.width);
        EXPECT_EQ(b.i16(p + 10), s.height);
    }
}

TEST_F(PrinterModule, PageControlCursorAndColourCommands) {
    Gpc g(Resource(257, 1));
    Blob& b = g.blob();
    const size_t pc = g.Entry(kPageControl).offset;
    EXPECT_EQ(b.u16(pc), 36);
    EXPECT_EQ(b.i16(pc + 2), 99);
    EXPECT_EQ(b.u16(pc + 4), 0);
    // The order of this list is part of the data, so it is compared as it stands and not sorted.
    EXPECT_EQ(g.List(b.u16(pc + 6)), (std::vector<uint16_t>{1, 4, 5, 7, 8, 2, 3, 11}));
    const std::string pageCommands[] = {
        "\x9B!p\x9B" "11h\x9B" "7 I",   // begin document
        "\r",                            // begin page
        "<none>",                        // duplex on
        "\x9B" "0 x\x9B" "1&q\x1B[0 s\x9B!p",  // end document
        "\r",                            // end page
        "\x9B" "0 x",                    // duplex off
        "\x9B!p",                        // abort
        "\x9B" "1;4220;4200;;4125;;;;;; z",
        "\x9B" "2+v\x9B" "2;4220;4200;;4125;;;;;; z",
        "\x9B%d&q",                      // copies
        "\x9B" "4+v\x9B" "3 x",          // duplex, long edge
        "\x9B" "4+v\x9B" "4 x",          // duplex, short edge
        "<none>", "<none>",              // print direction, job separation
    };
    // The fourteen slots start at 8 and fill the 36-byte record exactly. Absent commands are
    // compared too, so one put in the wrong slot fails twice.
    for (size_t i = 0; i < std::size(pageCommands); ++i) {
        EXPECT_EQ(g.Command(b.u16(pc + 8 + 2 * i)), pageCommands[i]) << "page control " << i;
    }

    const size_t cm = g.Entry(kCursor).offset;
    EXPECT_EQ(b.u16(cm), 44);
    EXPECT_EQ(b.u16(cm + 2), 0);
    EXPECT_EQ(b.u16(cm + 4), 0x0284);
    EXPECT_EQ(b.u16(cm + 6), 0x004B);
    const std::string cursorCommands[] = {
        "\x9B%d`", "\x9B%da", "\x9B%dj", "\x9B%dd", "\x9B%de", "\x9B%dk",
        "<none>", "<none>", "<none>",  // line spacing, combined moves
        "\r", "\n", "\f",
        "<none>", "<none>", "<none>", "<none>", "<none>",  // backspace, direction, position
    };
    // Seventeen slots end at 42; the last two bytes of the 44-byte record are padding.
    for (size_t i = 0; i < std::size(cursorCommands); ++i) {
        EXPECT_EQ(g.Command(b.u16(cm + 8 + 2 * i)), cursorCommands[i]) << "cursor " << i;
    }

    const size_t dc = g.Entry(kColor).offset;
    EXPECT_EQ(b.u16(dc), 32);
    EXPECT_EQ(b.u16(dc + 2), 4);
    EXPECT_EQ(b.i16(dc + 4), 3);
    EXPECT_EQ(b.i16(dc + 6), 1);
    // One more step than elsewhere: the field names a run of words in the heap, and each word is
    // the offset of a plane's command. The run has no terminator, so its length comes from the
    // plane count of 3.
    const size_t planes = g.Heap() + b.u16(dc + 8);
    const std::string planeCommands[] = {"\x1B*b%dV", "\x1B*b%dV", "\x1B*b%dW"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g.Command(b.u16(planes + 2 * i)), planeCommands[i]);
    }
    // The digits run down while the colour index runs up: index 0, black, selects 7 and index 7,
    // white, selects 0.
    const char* colours = "76543210";  // black, red, green, yellow, blue, magenta, cyan, white
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(g.Command(b.u16(dc + 10 + 2 * i)), std::string("\x1B*v") + colours[i] + "S");
    }
    EXPECT_EQ(g.Command(b.u16(dc + 26)), "\x1B*r-3U");
}

// ---- Translation table, NT extra data, fonts, version -----------------------------------

TEST_F(PrinterModule, TranslationTableMapsOnlyItsRange) {
    Blob t = Resource(259, 19);
    ASSERT_EQ(t.size(), 37u);
    EXPECT_EQ(t.u16(0), 1);  // direct one-byte translation
    // The header of four bytes is followed by one byte for each code from first to last: 0x9F -
    // 0x7F + 1 is 33, which gives the 37 bytes.
    const int first = t.u8(2), last = t.u8(3);
    EXPECT_EQ(first, 0x7F);
    EXPECT_EQ(last, 0x9F);
    // Codes outside the range pass through unchanged. 0x91 is 18 past the first code, so its
    // replacement is read at 22. The cases below take both ends of the range and the codes next to
    // them.
    auto translate = [&](int code) { return code < first || code > last ? code : t.u8(4 + static_cast<size_t>(code - first)); };
    const struct {
        int in, out;
    } cases[] = {{0x91, 0x60}, {0x92, 0x27}, {0x7F, 0x2E}, {0x80, 0x2E}, {0x9F, 0x2E},
                 {0x93, 0x2E}, {0x7E, 0x7E}, {0xA0, 0xA0}, {0x41, 0x41}};
    for (const auto& c : cases) {
        EXPECT_EQ(translate(c.in), c.out) << std::hex << c.in;
    }
}

TEST_F(PrinterModule, NtExtraDataHoldsColourAndHalftone) {
    Blob n = Resource(257, 2);
    ASSERT_EQ(n.size(), 164u);
    EXPECT_EQ(n.text(0, 4), ">nt<");
    EXPECT_EQ(n.u32(4), 1u);
    EXPECT_EQ(n.u32(8), 0x0110u);
    EXPECT_EQ(n.u32(12), 28u);
    EXPECT_EQ(n.u16(16), 1);
    EXPECT_EQ(n.u16(18), 4);
    // Both offsets count from the start of the blob. The 28-byte header puts the colour part at
    // 28, and its 124 bytes put the halftone part at 152.
    const size_t colour = n.u16(20), halftone = n.u16(22);
    EXPECT_EQ(n.u16(24), 0);
    EXPECT_EQ(n.u16(26), 0);

    EXPECT_EQ(n.u16(colour), 124);
    EXPECT_EQ(n.u16(colour + 2), 1);
    // Thirty values of four bytes follow the part's size and version words: 4 + 120 makes the 124
    // checked above.
    const uint32_t values[] = {6810, 3050, 2897, 2260, 6550, 6056, 1810, 500, 1047, 2000, 2450, 6912,
                               5210, 2100, 3732, 4750, 5100, 9120, 3324, 3474, 10000,
                               10000, 10000, 10000, 1422, 952, 787, 495, 324, 248};
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(n.u32(colour + 4 + 4 * i), values[i]) << i;
    }
    EXPECT_EQ(colour + 124, halftone);
    EXPECT_EQ(n.u16(halftone), 12);
    EXPECT_EQ(n.u16(halftone + 2), 1);
    EXPECT_EQ(n.u32(halftone + 4), 10158u);
    EXPECT_EQ(n.u32(halftone + 8), 5u);
    // The halftone part must end the blob: 152 + 12 is 164.
    EXPECT_EQ(halftone + 12, n.size());
}

TEST_F(PrinterModule, DeviceFontMetricsAndSelectCommands) {
    const struct {
        uint16_t id;
        std::string face;
        uint16_t weight;
        int width;
        std::string code, style;
    } fonts[] = {{1, "Courier", 400, 30, "RCOURIR", "10;22;23"},
                 {2, "Courier", 700, 30, "RCOURIR", "10;1;23"},
                 {3, "Elite", 400, 25, "RELITE0", "10;22;23"},
                 {4, "Elite", 700, 25, "RELITE0", "10;1;23"}};
    for (const auto& f : fonts) {
        // Adds the font's id to each failure message, since the four fonts run through the same
        // checks.
        SCOPED_TRACE(f.id);
        Blob p = Resource(258, f.id);
        // Positions below are those of the font file less its first 66 bytes.
        EXPECT_EQ(p.u16(0), 0x0080);  // device font
        EXPECT_EQ(p.u16(2), 10);      // points
        EXPECT_EQ(p.u16(4), 300);
        EXPECT_EQ(p.u16(6), 300);
        EXPECT_EQ(p.u16(8), 31);   // ascent
        EXPECT_EQ(p.u16(10), 0);   // internal leading
        EXPECT_EQ(p.u16(12), 8);   // external leading
        // Italic, underline and strike-out are joined with OR, so one check requires all three to
        // be zero.
        EXPECT_EQ(p.u8(14) | p.u8(15) | p.u8(16), 0);
        // The weight sits at an odd position because the fields are packed without alignment;
        // reading byte by byte makes that harmless.
        EXPECT_EQ(p.u16(17), f.weight);
        EXPECT_EQ(p.u8(19), 0);    // character set
        EXPECT_EQ(p.i16(20), f.width);
        EXPECT_EQ(p.i16(22), 41);  // cell height
        EXPECT_EQ(p.u8(24), 0x30);
        EXPECT_EQ(p.i16(25), f.width);
        EXPECT_EQ(p.i16(27), f.width);
        EXPECT_EQ(p.u8(29), 0x20);
        EXPECT_EQ(p.u8(30), 0xFF);
        EXPECT_EQ(p.u8(31), 0x5F);
        EXPECT_EQ(p.u8(32), 0x00);
        // The metrics take 51 bytes and the extension 30, so the empty name is at 81 and the face
        // name follows at 82.
        EXPECT_EQ(p.zeroEnded(p.u32(35) - kOmittedFontHeader), "");  // device name
        EXPECT_EQ(p.zeroEnded(p.u32(39) - kOmittedFontHeader), f.face);
        // Extension: no extended metrics, width, origin or kerning tables.
        EXPECT_EQ(p.u16(51), 30);
        for (size_t at = 53; at < 73; at += 4) {
            EXPECT_EQ(p.u32(at), 0u) << at;
        }
        // The position depends on the length of the face name: with Courier it is 82 + 7 + 1, or
        // 90.
        const size_t info = p.u32(73) - kOmittedFontHeader;
        EXPECT_EQ(p.u16(info + 2), 0x0100);
        EXPECT_EQ(p.u16(info + 4), 0);   // capabilities
        EXPECT_EQ(p.i16(info + 6), 0);   // font id
        EXPECT_EQ(p.i16(info + 8), 0);   // vertical adjustment
        EXPECT_EQ(p.i16(info + 12), 19); // translation table
        EXPECT_EQ(p.i16(info + 14), 0);  // underline
        EXPECT_EQ(p.i16(info + 18), 0);  // strike-through
        EXPECT_EQ(p.u32(info + 24), 0xFFFFFFFFu);  // no unselect command
        // The driver information takes 34 bytes, so the select command follows it directly, at 124
        // for Courier.
        const size_t select = p.u32(info + 20) - kOmittedFontHeader;
        const std::string expected = "\x1B.A\x1B+%%5\x1BP2;10}" + f.code + "\x1B\\\x1B[" + f.style + "m\x1B[100;0 B\x9B?27l";
        EXPECT_EQ(p.text(select + 6, p.u16(select + 4)), expected);
        // Nothing may follow the select command: its last byte is also the last byte of the
        // resource.
        EXPECT_EQ(select + 6 + expected.size(), p.size());
    }
}

// A version record node: length, value length, type, key, value, children.
struct VersionNode {
    std::string key;
    // A position in the whole blob, not in the node, so values can be read without knowing where
    // the node began.
    size_t valueAt = 0;
    // Counts bytes for a binary value but 16-bit characters, terminator included, for text.
    uint16_t valueLength = 0;
    uint16_t type = 0;
    std::vector<VersionNode> children;
};

// Rounds up to the next multiple of four: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// Reads a node and, by recursion, its children. Positions stay absolute, which keeps the alignment
// right because each child starts on a 4-byte boundary of the blob.
VersionNode ReadVersionNode(const Blob& b, size_t at) {
    VersionNode node;
    const size_t end = at + b.u16(at);
    node.valueLength = b.u16(at + 2);
    node.type = b.u16(at + 4);
    size_t p = at + 6;
    // The key has no stored length, so its zero character ends it; a read past the blob returns 0
    // and ends the loop as well.
    while (b.u16(p) != 0) {
        node.key.push_back(static_cast<char>(b.u16(p)));
        p += 2;
    }
    node.valueAt = Align4(p + 2);
    // Text lengths are doubled to get bytes. For the root, the 15-character key puts the value at
    // 40, and its 52 binary bytes put the first child at 92.
    size_t child = Align4(node.valueAt + node.valueLength * (node.type == 1 ? 2u : 1u));
    // The limit of 32 children ends the loop if a child's stored length is 0, which would leave
    // the position where it is.
    while (child < end && node.children.size() < 32) {
        node.children.push_back(ReadVersionNode(b, child));
        // A node's length leaves out the padding after it, so the next sibling is found by
        // aligning again.
        child = Align4(child + b.u16(child));
    }
    return node;
}

std::string WideValue(const Blob& b, const VersionNode& n) {
    std::string s;
    // The stored length includes the terminator, which the + 1 leaves out: 23 gives the 22
    // characters of the model name. A length of 0 gives an empty string.
    for (size_t i = 0; i + 1 < n.valueLength; ++i) {
        s.push_back(static_cast<char>(b.u16(n.valueAt + 2 * i)));
    }
    return s;
}

TEST_F(PrinterModule, VersionRecordNamesTheProductAndTheModule) {
    Blob v = Resource(16, 1);
    const VersionNode root = ReadVersionNode(v, 0);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    // The fixed part is thirteen 32-bit values, and being binary its length is in bytes.
    EXPECT_EQ(root.valueLength, 52);
    EXPECT_EQ(v.u32(root.valueAt), 0xFEEF04BDu);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].key, "StringFileInfo");
    ASSERT_EQ(root.children[0].children.size(), 1u);
    const VersionNode& table = root.children[0].children[0];
    EXPECT_EQ(table.key, "040904B0");  // US English, Unicode
    std::map<std::string, std::string> strings;
    // Collecting the strings by key makes their order irrelevant; a missing key reads as an empty
    // string and fails its comparison.
    for (const VersionNode& s : table.children) {
        strings[s.key] = WideValue(v, s);
    }
    EXPECT_EQ(strings["FileDescription"], "Orvane Document Loader");
    EXPECT_EQ(strings["ProductName"], "Orvane Document Loader");
    EXPECT_EQ(strings["InternalName"], "printsink.dll");
    EXPECT_EQ(strings["OriginalFilename"], "printsink.dll");
    const VersionNode& vars = root.children[1];
    EXPECT_EQ(vars.key, "VarFileInfo");
    ASSERT_EQ(vars.children.size(), 1u);
    EXPECT_EQ(vars.children[0].key, "Translation");
    // The language and the code page repeat the string table's key, 040904B0, as two binary words;
    // the two must agree for the strings to be found.
    EXPECT_EQ(v.u16(vars.children[0].valueAt), 0x0409);
    EXPECT_EQ(v.u16(vars.children[0].valueAt + 2), 0x04B0);
}

}  // namespace
