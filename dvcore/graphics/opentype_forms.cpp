// Contextual forms from a font's glyph substitution table.
#include "opentype_forms.h"

#include <set>
#include <utility>

namespace {

// Replaces glyphs by their initial, medial, final or isolated forms, using the GSUB table of the
// font selected in a device context. ApplyGsubSubstitutions derives one form tag per character
// from the spaces around it, loads the table, and applies the single substitutions of the features
// whose tag equals a glyph's form. The table arrives big-endian, so GsubConverter first walks it
// and swaps its 16-bit fields in place; GsubReader gives right values only after that walk.
// Ligature lookups are converted but not applied, so the number of glyphs stays the same.
constexpr WCHAR kSpace = 0x0020;
constexpr uint16_t kLookupSingle = 1;
constexpr uint16_t kLookupLigature = 4;
// Hostile tables can name one lookup many times over; real fonts stay far below this.
constexpr int kMaxSubtableApplications = 1 << 16;

// Converts the reachable structures once each; a word shared by two structures is
// swapped only the first time, and a structure reached twice is walked once.
class GsubConverter {
public:
    // One flag for each whole 16-bit word. An odd last byte has none, and Field never asks for it:
    // with 7 bytes there are 3 flags, and offset 6 already fails the length check.
    explicit GsubConverter(std::vector<uint8_t>& bytes) : bytes_(bytes), swapped_(bytes.size() / 2, false) {}

    // The header holds the version, then the offsets of the three lists from the table's start. A
    // false result can leave the bytes half swapped, so they must then be thrown away.
    bool Run() {
        uint16_t major = 0, minor = 0, scripts = 0, features = 0, lookups = 0;
        if (!Field(0, major) || !Field(2, minor) || !Field(4, scripts) || !Field(6, features) || !Field(8, lookups))
            return false;
        return ScriptList(scripts) && FeatureList(features) && LookupList(lookups);
    }

private:
    // Swaps the 16-bit field at offset (once) and returns it in host order.
    bool Field(size_t offset, uint16_t& value) {
        // Swaps are tracked by whole words, so an odd offset, which would straddle two of them, is
        // refused.
        if (offset % 2 != 0 || offset + 2 > bytes_.size())
            return false;
        if (!swapped_[offset / 2]) {
            std::swap(bytes_[offset], bytes_[offset + 1]);
            swapped_[offset / 2] = true;
        }
        // Bytes 01 2C are stored as 2C 01 after the swap and read here as 0x012C, 300.
        value = uint16_t(bytes_[offset] | bytes_[offset + 1] << 8);
        return true;
    }
    // Subtracting from the size, once offset is known to be within it, cannot wrap as adding
    // offset and length could.
    bool Fits(size_t offset, size_t length) const { return offset <= bytes_.size() && length <= bytes_.size() - offset; }
    // A structure of a kind is walked once, however many offsets lead to it.
    bool FirstVisit(int kind, size_t offset) { return visited_.insert({kind, offset}).second; }

    // Records are 6 bytes, a 4-byte tag and an offset from base. The tag is not swapped, since
    // GsubReader::Tag expects the file's byte order. A repeat visit can return true because a
    // failed first visit has already ended the whole run.
    bool ScriptList(size_t base) {
        if (!FirstVisit(0, base))
            return true;
        uint16_t count = 0;
        if (!Field(base, count) || !Fits(base + 2, size_t{count} * 6))
            return false;
        for (size_t i = 0; i < count; ++i) {
            uint16_t offset = 0;
            if (!Field(base + 2 + i * 6 + 4, offset) || !Script(base + offset))
                return false;
        }
        return true;
    }
    bool Script(size_t base) {
        if (!FirstVisit(1, base))
            return true;
        uint16_t defaultLang = 0, count = 0;
        if (!Field(base, defaultLang) || !Field(base + 2, count) || !Fits(base + 4, size_t{count} * 6))
            return false;
        // Offset 0 means the script has no default language system; following it would read the
        // script itself as one.
        if (defaultLang != 0 && !LangSys(base + defaultLang))
            return false;
        for (size_t i = 0; i < count; ++i) {
            uint16_t offset = 0;
            if (!Field(base + 4 + i * 6 + 4, offset) || !LangSys(base + offset))
                return false;
        }
        return true;
    }
    bool LangSys(size_t base) {
        if (!FirstVisit(2, base))
            return true;
        uint16_t order = 0, required = 0, count = 0;
        if (!Field(base, order) || !Field(base + 2, required) || !Field(base + 4, count))
            return false;
        // These are feature indices, only swapped here; ApplyGsubTable checks them against the
        // feature count.
        return Array(base + 6, count);
    }
    bool FeatureList(size_t base) {
        if (!FirstVisit(3, base))
            return true;
        uint16_t count = 0;
        if (!Field(base, count) || !Fits(base + 2, size_t{count} * 6))
            return false;
        for (size_t i = 0; i < count; ++i) {
            uint16_t offset = 0, params = 0, lookups = 0;
            if (!Field(base + 2 + i * 6 + 4, offset))
                return false;
            const size_t feature = base + offset;
            if (!FirstVisit(4, feature))
                continue;
            if (!Field(feature, params) || !Field(feature + 2, lookups) || !Array(feature + 4, lookups))
                return false;
        }
        return true;
    }
    // Unlike the script and feature lists, this one holds bare 2-byte offsets without tags.
    bool LookupList(size_t base) {
        if (!FirstVisit(5, base))
            return true;
        uint16_t count = 0;
        if (!Field(base, count) || !Fits(base + 2, size_t{count} * 2))
            return false;
        for (size_t i = 0; i < count; ++i) {
            uint16_t offset = 0;
            if (!Field(base + 2 + i * 2, offset) || !Lookup(base + offset))
                return false;
        }
        return true;
    }
    bool Lookup(size_t base) {
        if (!FirstVisit(6, base))
            return true;
        uint16_t type = 0, flag = 0, count = 0;
        if (!Field(base, type) || !Field(base + 2, flag) || !Field(base + 4, count) || !Fits(base + 6, size_t{count} * 2))
            return false;
        // Subtables of other lookup types stay unconverted, which is harmless only while
        // ApplyGsubTable skips those types too. A newly supported type needs its own walk here.
        if (type != kLookupSingle && type != kLookupLigature)
            return true;
        for (size_t i = 0; i < count; ++i) {
            uint16_t offset = 0;
            if (!Field(base + 6 + i * 2, offset))
                return false;
            if (!(type == kLookupSingle ? Single(base + offset) : Ligature(base + offset)))
                return false;
        }
        return true;
    }
    bool Single(size_t base) {
        if (!FirstVisit(7, base))
            return true;
        uint16_t format = 0, coverage = 0, value = 0;
        if (!Field(base, format) || !Field(base + 2, coverage) || !Field(base + 4, value))
            return false;
        if (!Coverage(base + coverage))
            return false;
        // In format 2 value is the number of substitute glyphs that follow; in format 1 it is the
        // amount added to a glyph, and nothing follows.
        return format != 2 || Array(base + 6, value);
    }
    bool Ligature(size_t base) {
        if (!FirstVisit(8, base))
            return true;
        uint16_t format = 0, coverage = 0, sets = 0;
        if (!Field(base, format) || !Field(base + 2, coverage) || !Field(base + 4, sets) || !Fits(base + 6, size_t{sets} * 2))
            return false;
        if (!Coverage(base + coverage))
            return false;
        for (size_t i = 0; i < sets; ++i) {
            uint16_t setOffset = 0, count = 0;
            if (!Field(base + 6 + i * 2, setOffset))
                return false;
            const size_t set = base + setOffset;
            if (!FirstVisit(9, set))
                continue;
            if (!Field(set, count) || !Fits(set + 2, size_t{count} * 2))
                return false;
            for (size_t j = 0; j < count; ++j) {
                uint16_t ligOffset = 0, glyph = 0, components = 0;
                if (!Field(set + 2 + j * 2, ligOffset))
                    return false;
                const size_t ligature = set + ligOffset;
                if (!FirstVisit(10, ligature))
                    continue;
                if (!Field(ligature, glyph) || !Field(ligature + 2, components))
                    return false;
                // The component count includes the first glyph, which the coverage table supplies,
                // so a count of 3 is followed by 2 entries. A count of 0 must not reach the
                // subtraction, which would turn into a huge length.
                if (components > 0 && !Array(ligature + 4, components - 1))
                    return false;
            }
        }
        return true;
    }
    bool Coverage(size_t base) {
        if (!FirstVisit(11, base))
            return true;
        uint16_t format = 0, count = 0;
        if (!Field(base, format) || !Field(base + 2, count))
            return false;
        if (format == 2) {
            if (!Fits(base + 4, size_t{count} * 6))
                return false;
            // A range record is three words: first glyph, last glyph and the coverage index of the
            // first.
            return Array(base + 4, size_t{count} * 3);
        }
        return Array(base + 4, count);
    }
    bool Array(size_t base, size_t count) {
        if (!Fits(base, count * 2))
            return false;
        uint16_t value = 0;
        // Field's result can be ignored: Fits has checked the length, and every caller has already
        // read a field of the same structure, so base is even.
        for (size_t i = 0; i < count; ++i)
            Field(base + i * 2, value);
        return true;
    }

    std::vector<uint8_t>& bytes_;
    std::vector<bool> swapped_;
    // Pairs of kind and offset. The kind is part of the key so that an offset reached as two kinds
    // is walked as both, while swapped_ still prevents a second swap.
    std::set<std::pair<int, size_t>> visited_;
};

// Reads of the converted table; every one is bounds-checked, since a structure
// reached under two kinds may hold anything.
class GsubReader {
public:
    explicit GsubReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool Word(size_t offset, uint16_t& value) const {
        if (offset > bytes_.size() || bytes_.size() - offset < 2)
            return false;
        value = uint16_t(bytes_[offset] | bytes_[offset + 1] << 8);
        return true;
    }
    // The first character lands in the lowest byte, so the result compares directly with the tag
    // constants and the values of MakeOpenTypeTag.
    bool Tag(size_t offset, uint32_t& tag) const {
        if (offset > bytes_.size() || bytes_.size() - offset < 4)
            return false;
        tag = uint32_t(bytes_[offset]) | uint32_t(bytes_[offset + 1]) << 8 | uint32_t(bytes_[offset + 2]) << 16 |
              uint32_t(bytes_[offset + 3]) << 24;
        return true;
    }

private:
    const std::vector<uint8_t>& bytes_;
};

// Index of glyph in a coverage table: a glyph list (format 1) searched from its start,
// or range records (format 2), which fonts use for long runs of letters.
int CoverageIndex(const GsubReader& r, size_t base, WORD glyph) {
    uint16_t format = 0, count = 0;
    if (!r.Word(base, format) || !r.Word(base + 2, count))
        return -1;
    for (size_t i = 0; i < count; ++i) {
        if (format == 1) {
            uint16_t value = 0;
            if (!r.Word(base + 4 + i * 2, value))
                return -1;
            if (value == glyph)
                return int(i);
        } else if (format == 2) {
            uint16_t start = 0, end = 0, startIndex = 0;
            const size_t record = base + 4 + i * 6;
            if (!r.Word(record, start) || !r.Word(record + 2, end) || !r.Word(record + 4, startIndex))
                return -1;
            // A range from 100 to 120 with start index 5 gives glyph 103 the index 8.
            if (glyph >= start && glyph <= end)
                return startIndex + (glyph - start);
        } else {
            return -1;
        }
    }
    return -1;
}

// Changes glyphs in place, so a later subtable looks up what an earlier one wrote. Glyphs whose
// form differs from the feature's tag are passed over.
void ApplySingle(const GsubReader& r, size_t base, uint32_t tag, const uint32_t* forms, WORD* glyphs, int count) {
    uint16_t format = 0, coverage = 0, value = 0;
    if (!r.Word(base, format) || !r.Word(base + 2, coverage) || !r.Word(base + 4, value))
        return;
    for (int i = 0; i < count; ++i) {
        if (forms[i] != tag)
            continue;
        const int k = CoverageIndex(r, base + coverage, glyphs[i]);
        if (k < 0)
            continue;
        if (format == 1) {
            // The sum wraps at 65536, which is how a table expresses a negative step: glyph 10
            // plus 65533 gives 7.
            glyphs[i] = WORD(glyphs[i] + value);
        } else if (format == 2 && k < value) {
            uint16_t substitute = 0;
            if (r.Word(base + 6 + size_t(k) * 2, substitute))
                glyphs[i] = substitute;
        }
    }
}

// The first script's language system for charset 0, or its default one; 0 when none.
size_t SelectLangSys(const GsubReader& r) {
    uint16_t scriptList = 0, scripts = 0, scriptOffset = 0, defaultLang = 0, langCount = 0;
    if (!r.Word(4, scriptList) || !r.Word(scriptList, scripts) || scripts == 0 ||
        !r.Word(size_t{scriptList} + 2 + 4, scriptOffset))
        return 0;
    const size_t script = size_t{scriptList} + scriptOffset;
    if (!r.Word(script, defaultLang) || !r.Word(script + 2, langCount))
        return 0;
    const uint32_t wanted = LangSysTagForCharset(0);
    for (size_t i = 0; i < langCount; ++i) {
        uint32_t tag = 0;
        uint16_t offset = 0;
        if (!r.Tag(script + 4 + i * 6, tag) || !r.Word(script + 4 + i * 6 + 4, offset))
            return 0;
        if (tag == wanted)
            return script + offset;
    }
    return defaultLang == 0 ? 0 : script + defaultLang;
}

}  // namespace

// The first and last characters are settled before any neighbour is read, which keeps i - 1 and i
// + 1 inside the text. They get init and fina even if they are spaces, and a single character gets
// init. For "abc de" the result is init, medi, fina, 0, init, fina.
std::unique_ptr<uint32_t[]> ComputeJoiningForms(const WCHAR* characters, int count) {
    if (count <= 0)
        return nullptr;
    auto forms = std::make_unique<uint32_t[]>(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (i == 0)
            forms[i] = kTagInit;
        else if (i == count - 1)
            forms[i] = kTagFina;
        else if (characters[i] == kSpace)
            forms[i] = 0;
        else if (characters[i - 1] == kSpace)
            forms[i] = characters[i + 1] == kSpace ? kTagIsol : kTagInit;
        else
            forms[i] = characters[i + 1] == kSpace ? kTagFina : kTagMedi;
    }
    return forms;
}

uint32_t LangSysTagForCharset(int charset) {
    switch (charset) {
    case 128: return MakeOpenTypeTag('J', 'A', 'N', ' ');
    case 129: return MakeOpenTypeTag('K', 'O', 'E', ' ');
    case 134: return MakeOpenTypeTag('C', 'H', 'N', ' ');
    case 177: return MakeOpenTypeTag('H', 'E', 'R', ' ');
    case 178: return MakeOpenTypeTag('A', 'R', 'B', ' ');
    default: return MakeOpenTypeTag(' ', ' ', ' ', ' ');
    }
}

std::unique_ptr<GsubTable> ConvertGsubTable(std::vector<uint8_t> bytes) {
    auto table = std::make_unique<GsubTable>();
    table->bytes = std::move(bytes);
    // The converter keeps a reference, so the bytes must already be in their final place. They
    // must also be in font order: converting a converted table would swap it back.
    GsubConverter converter(table->bytes);
    if (!converter.Run())
        return nullptr;
    return table;
}

std::unique_ptr<GsubTable> LoadGsubTable(HDC dc) {
    // A call without a buffer returns the table's size, or GDI_ERROR when the selected font has no
    // such table.
    const DWORD size = GetFontData(dc, kTagGsub, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0)
        return nullptr;
    std::vector<uint8_t> bytes(size);
    if (GetFontData(dc, kTagGsub, 0, bytes.data(), size) != size)
        return nullptr;
    return ConvertGsubTable(std::move(bytes));
}

// Follows the language system's feature indices to features, their lookups and those lookups'
// subtables. An entry that is out of range or unreadable is skipped and the rest still apply.
void ApplyGsubTable(const GsubTable& table, const uint32_t* forms, WORD* glyphs, int count) {
    if (count <= 0)
        return;
    const GsubReader r(table.bytes);
    const size_t langSys = SelectLangSys(r);
    uint16_t featureList = 0, lookupList = 0, featureCount = 0, features = 0;
    if (langSys == 0 || !r.Word(6, featureList) || !r.Word(8, lookupList) || !r.Word(langSys + 4, featureCount) ||
        !r.Word(featureList, features))
        return;
    int budget = kMaxSubtableApplications;
    for (size_t f = 0; f < featureCount; ++f) {
        uint16_t index = 0, featureOffset = 0, lookupCount = 0;
        uint32_t tag = 0;
        if (!r.Word(langSys + 6 + f * 2, index) || index >= features)
            continue;
        // Feature records are 6 bytes after a 2-byte count: index 3 lies 20 bytes into the list.
        const size_t record = size_t{featureList} + 2 + size_t{index} * 6;
        if (!r.Tag(record, tag) || !r.Word(record + 4, featureOffset))
            continue;
        const size_t feature = size_t{featureList} + featureOffset;
        if (!r.Word(feature + 2, lookupCount))
            continue;
        for (size_t l = 0; l < lookupCount; ++l) {
            uint16_t lookupIndex = 0, lookups = 0, lookupOffset = 0, type = 0, subtables = 0;
            if (!r.Word(feature + 4 + l * 2, lookupIndex) || !r.Word(lookupList, lookups) || lookupIndex >= lookups ||
                !r.Word(size_t{lookupList} + 2 + size_t{lookupIndex} * 2, lookupOffset))
                continue;
            const size_t lookup = size_t{lookupList} + lookupOffset;
            if (!r.Word(lookup, type) || !r.Word(lookup + 4, subtables) || type != kLookupSingle)
                continue;
            for (size_t s = 0; s < subtables; ++s) {
                uint16_t subtable = 0;
                // The budget is shared by all features of this call. When it runs out, the
                // substitutions made so far stay.
                if (--budget < 0)
                    return;
                if (r.Word(lookup + 6 + s * 2, subtable))
                    ApplySingle(r, lookup + subtable, tag, forms, glyphs, count);
            }
        }
    }
}

// glyphs[i] must belong to characters[i]. Without a usable table the result is 0, and glyphs and
// outCount are left alone.
int ApplyGsubSubstitutions(HDC dc, const WCHAR* characters, WORD* glyphs, int count, int* outCount) {
    const auto forms = ComputeJoiningForms(characters, count);
    const auto table = LoadGsubTable(dc);
    if (!table)
        return 0;
    // forms is null for a count of 0 or less; the call then changes no glyph but still succeeds.
    if (forms)
        ApplyGsubTable(*table, forms.get(), glyphs, count);
    if (outCount)
        *outCount = count;
    return 1;
}
