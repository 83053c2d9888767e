// The animation point file that the viewer's add-in writes into the temporary folder.
#include "pres_point_file.h"

#include <strings.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "../model/memory.h"
#include "pres_importer.h"
#include "win32/file.h"

namespace {

// Room after the text: the two NULs that end the last line, and spare zeros.
constexpr size_t kPointFileSlack = 16;
// A file this large is no point file; refusing it keeps the block bounded.
constexpr long kPointFileMaxBytes = 64L * 1024 * 1024;

constexpr char kPointBeginSlide[] = "Begin Slide";
constexpr char kPointBeginMain[] = "Begin MainSequence";
constexpr char kPointBeginInteractive[] = "Begin InteractiveSequence";
constexpr char kPointBeginEffect[] = "Begin Effect";
constexpr char kPointBeginBehavior[] = "Begin Behavior";
constexpr char kPointBeginColor[] = "Begin Color";
constexpr char kPointBeginPoint[] = "Begin Point";
constexpr char kPointEndSlide[] = "End Slide";
constexpr char kPointEndInteractive[] = "End InteractiveSequence";
constexpr char kPointEndEffect[] = "End Effect";
constexpr char kPointEndBehavior[] = "End Behavior";
constexpr char kPointEndPoint[] = "End Point";

// Where a search stops without finding. Sequences stop at their slide's end, and effects where
// their sequence ends or the next begins, so that a slide or an effect missing from the file is
// not given the one after it.
const char* const kPointNoStops[] = {nullptr};
// Begin Slide is a stop because a failed slide search can rest on the next slide's Begin line:
// with slides 1 and 3 in the file, asking for 2 leaves the cursor at 3, and a sequence search from
// there must fail.
const char* const kPointSequenceStops[] = {kPointEndSlide, kPointBeginSlide, nullptr};
// An interactive sequence's Begin line is a stop too, so effects sought in the main sequence do
// not run on into the first interactive one.
const char* const kPointEffectStops[] = {kPointEndSlide, kPointBeginSlide, kPointEndInteractive,
                                         kPointBeginInteractive, nullptr};
const char* const kPointBehaviorStops[] = {kPointEndEffect, kPointEndSlide, nullptr};
const char* const kPointPointStops[] = {kPointEndBehavior, kPointEndEffect, kPointEndSlide, nullptr};
const char* const kPointColorStops[] = {kPointEndBehavior, kPointEndEffect, kPointEndSlide, nullptr};

// Decimal numbers as the add-in writes them; out-of-range values are clamped, not undefined.
LONG pointLong(const char* text) {
    // strtoll saturates and the comparisons then bring the value into LONG: "4294967295" gives
    // 2147483647. Text that starts with no number gives 0.
    long long v = std::strtoll(text, nullptr, 10);
    if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v);
}

float pointReal(const char* text) {
    // An overflowing number comes back as an infinity and is clamped with its sign. The decimal
    // separator follows the C locale in force.
    double v = std::strtod(text, nullptr);
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

char* pointCopy(const char* text) {
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(PDAlloc(static_cast<unsigned>(n + 1)));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

std::string pointFilePath() {
    char folder[MAX_PATH] = {};
    DWORD n = GetTempPathA(MAX_PATH, folder);
    // A result of MAX_PATH or more is the room GetTempPathA would have needed, so the buffer then
    // holds no path. Both callers take an empty string as "no path".
    if (n == 0 || n >= MAX_PATH) return {};
    std::string path(folder);
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    return path + kAnimationPointFileName;
}

}  // namespace

bool AnimationPointFile::Load(const char* path) {
    Free();
    if (!path) return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE || high != 0 || low > static_cast<DWORD>(kPointFileMaxBytes)) {
        CloseHandle(file);
        return false;
    }
    std::vector<char> bytes(low);
    DWORD got = 0;
    // An empty file is a successful load: Loaded() is then true although the cursor is already at
    // the end. A short read fails, so no partial text is parsed.
    bool ok = low == 0 || (ReadFile(file, bytes.data(), low, &got, nullptr) && got == low);
    CloseHandle(file);
    if (!ok) return false;
    LoadBytes(bytes.data(), bytes.size());
    return true;
}

void AnimationPointFile::LoadBytes(const void* data, size_t size) {
    Free();
    if (size > static_cast<size_t>(kPointFileMaxBytes)) return;
    // The zeros past m_size let the line scan look one byte beyond the text and give Line() an
    // empty string to point at when the text has ended.
    m_text.assign(size + kPointFileSlack, 0);
    if (size) std::memcpy(m_text.data(), data, size);
    m_size = size;
    // Every CR LF becomes a pair of NULs: a line ends at such a pair; the pair after the text
    // ends a last line that has no CR LF.
    for (size_t i = 0; i + 1 < size; ++i) {
        // A lone CR or LF stays in its line. "a", CR LF, CR LF, "b" becomes a, four NULs, b: the
        // lines start at 0, 3 and 5, so the empty line between them is kept.
        if (m_text[i] == '\r' && m_text[i + 1] == '\n') {
            m_text[i] = 0;
            m_text[i + 1] = 0;
            ++i;
        }
    }
    m_cursor = 0;
}

void AnimationPointFile::Free() {
    m_text.clear();
    m_text.shrink_to_fit();
    m_cursor = 0;
    m_size = 0;
}

// The pointer leads into m_text: it holds until the text is next loaded or freed, and moving the
// cursor does not disturb it.
const char* AnimationPointFile::Line() const {
    if (m_text.empty()) return "";
    return AtEnd() ? &m_text[m_size] : &m_text[m_cursor];
}

size_t AnimationPointFile::NextPointToken() {
    size_t i = m_cursor;
    while (i < m_size && !(m_text[i] == 0 && m_text[i + 1] == 0)) ++i;
    // Held at m_size, so a call at the end stays there. An empty line is a pair right under the
    // cursor and moves it by two.
    m_cursor = i + 2 < m_size ? i + 2 : m_size;
    return m_cursor;
}

bool AnimationPointFile::LineStarts(const char* keyword) const {
    return !AtEnd() && std::strncmp(Line(), keyword, std::strlen(keyword)) == 0;
}

// The found line is consumed as well. With no stops here, a missing keyword takes the cursor to
// the end of the text.
bool AnimationPointFile::SkipTo(const char* keyword) {
    while (!AtEnd()) {
        bool found = LineStarts(keyword);
        NextPointToken();
        if (found) return true;
    }
    return false;
}

// Relies on section numbers rising through the file; the first of equal numbers is taken. Success
// leaves the cursor on the line after the number, a stop leaves it on the stop line, where the
// next search begins.
bool AnimationPointFile::SeekNumbered(const char* begin, const char* end, const char* const* stops, int n) {
    while (!AtEnd()) {
        if (LineStarts(begin)) {
            const size_t remembered = m_cursor;
            NextPointToken();
            if (AtEnd()) return false;
            const LONG number = pointLong(Line());
            if (number == n) {
                NextPointToken();
                return true;
            }
            // Section n is missing. Going back to the Begin line keeps the higher section
            // findable: with sections 1 and 4, asking for 2 fails at 4, and asking for 4
            // afterwards still succeeds.
            if (number > n) {
                m_cursor = remembered;
                return false;
            }
            if (!SkipTo(end)) return false;
            continue;
        }
        for (const char* const* stop = stops; *stop; ++stop)
            if (LineStarts(*stop)) return false;
        NextPointToken();
    }
    return false;
}

// The walk of SeekNumbered without the number: a hit leaves the cursor after the keyword's line, a
// stop leaves it on the stop line.
bool AnimationPointFile::SeekKeyword(const char* keyword, const char* const* stops) {
    while (!AtEnd()) {
        if (LineStarts(keyword)) {
            NextPointToken();
            return true;
        }
        for (const char* const* stop = stops; *stop; ++stop)
            if (LineStarts(*stop)) return false;
        NextPointToken();
    }
    return false;
}

// Without stops, asking for a slide beyond the last one uses up the text, and later searches fail
// until it is loaded again.
bool AnimationPointFile::SeekSlideSection(int n) {
    return SeekNumbered(kPointBeginSlide, kPointEndSlide, kPointNoStops, n);
}
bool AnimationPointFile::SeekInteractiveSequenceSection(int n) {
    return SeekNumbered(kPointBeginInteractive, kPointEndInteractive, kPointSequenceStops, n);
}
bool AnimationPointFile::SeekEffectSection(int n) {
    return SeekNumbered(kPointBeginEffect, kPointEndEffect, kPointEffectStops, n);
}
bool AnimationPointFile::SeekBehaviorSection(int n) {
    return SeekNumbered(kPointBeginBehavior, kPointEndBehavior, kPointBehaviorStops, n);
}
bool AnimationPointFile::SeekPointSection(int n) {
    return SeekNumbered(kPointBeginPoint, kPointEndPoint, kPointPointStops, n);
}
bool AnimationPointFile::SeekMainSequenceSection() { return SeekKeyword(kPointBeginMain, kPointSequenceStops); }
bool AnimationPointFile::SeekColorSection() { return SeekKeyword(kPointBeginColor, kPointColorStops); }
bool AnimationPointFile::SkipToEndSlide() { return SkipTo(kPointEndSlide); }
bool AnimationPointFile::SkipToEndInteractiveSequence() { return SkipTo(kPointEndInteractive); }
bool AnimationPointFile::SkipToEndEffect() { return SkipTo(kPointEndEffect); }
bool AnimationPointFile::SkipToEndBehavior() { return SkipTo(kPointEndBehavior); }
bool AnimationPointFile::SkipToEndPoint() { return SkipTo(kPointEndPoint); }

// The pointers in *point are overwritten, not freed, so pass a new point or one already freed.
int AnimationPointFile::ReadPointValue(ImportedAnimPoint* point) {
    if (!point) return 0;
    point->time = 0;
    point->formula = nullptr;
    point->value = ImportedAnimValue{};
    point->value.type = kImportedValueNotSet;
    if (!Loaded()) return 0;
    // Each line is read only while the text lasts.
    if (AtEnd()) return 0;
    // An empty formula line leaves the formula null but still counts as one of the four lines.
    if (*Line()) point->formula = pointCopy(Line());
    NextPointToken();
    if (AtEnd()) return 0;
    point->time = pointReal(Line());
    NextPointToken();
    if (AtEnd()) return 0;
    std::string typeName = Line();
    NextPointToken();
    if (AtEnd()) return 0;
    const char* value = Line();
    ImportedAnimValue& v = point->value;
    // Type names match in any letter case, and an unlisted one keeps its value as text. Whole
    // numbers are cut to the field's width: a Byte of "300" is stored as 44, an Integer of "-1" as
    // 65535.
    if (strcasecmp(typeName.c_str(), "Byte") == 0) {
        v.type = kImportedValueByte;
        v.byteValue = static_cast<BYTE>(pointLong(value));
    } else if (strcasecmp(typeName.c_str(), "Integer") == 0) {
        v.type = kImportedValueShort;
        v.shortValue = static_cast<WORD>(pointLong(value));
    } else if (strcasecmp(typeName.c_str(), "Long") == 0) {
        v.type = kImportedValueInt;
        v.integer = pointLong(value);
    } else if (strcasecmp(typeName.c_str(), "Single") == 0 || strcasecmp(typeName.c_str(), "Double") == 0) {
        v.type = kImportedValueReal;
        v.real = pointReal(value);
    } else if (strcasecmp(typeName.c_str(), "Boolean") == 0) {
        v.type = kImportedValueBool;
        v.boolean = static_cast<BYTE>(pointLong(value));
    } else {
        v.type = kImportedValueText;
        v.text = pointCopy(value);
    }
    NextPointToken();
    return 1;
}

ColorTriple AnimationPointFile::ReadPointColor() {
    ColorTriple color{};
    if (!Loaded() || AtEnd()) return color;
    // The number passes through a signed LONG, so "-1" becomes 0xFFFFFFFF. If the text ends early,
    // the fields not reached stay 0.
    color.color = static_cast<DWORD>(pointLong(Line()));
    NextPointToken();
    if (AtEnd()) return color;
    color.type = pointLong(Line());
    NextPointToken();
    if (AtEnd()) return color;
    color.schemeIndex = pointLong(Line());
    NextPointToken();
    return color;
}

// Once the old file is deleted, a later LoadPointFile cannot take its points for new ones; it
// fails until a file is written again.
void CPPTImporter::ResetPointFile() {
    m_pointFile.Free();
    std::string path = pointFilePath();
    if (!path.empty()) DeleteFileA(path.c_str());
}

bool CPPTImporter::LoadPointFile() {
    std::string path = pointFilePath();
    if (path.empty()) {
        m_pointFile.Free();
        return false;
    }
    return m_pointFile.Load(path.c_str());
}

// The result is dropped: a missing slide shows in the sequence searches that follow, which fail
// where the cursor rests.
void CPPTImporter::SeekSlideSection(int slide) { m_pointFile.SeekSlideSection(slide); }

void CPPTImporter::FreePointFile() { m_pointFile.Free(); }
