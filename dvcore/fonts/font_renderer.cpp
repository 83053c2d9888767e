// The embedded-font renderer's engine, fonts, instances and measuring.
#include "font_renderer.h"

#include <cmath>
#include <cstring>

#include "fontkit.h"
#include "string_helpers.h"

namespace {
// Sizes are in bytes: a glyph cache of 1048576, at most 16384 for one glyph, and 33554432 for the
// memory handler.
constexpr long kGlyphCacheBudget = 0x100000;
constexpr int kMaxGlyphBytes = 0x4000;
constexpr long kMemLimit = 32L << 20;
// More instances than this, or half the memory used, evicts one before a new one.
constexpr int kEvictAbove = 63;
// Pi / 1800, turning tenths of a degree into radians; a full turn is 3600 of them.
constexpr double kTenthDegree = 0.0017453292519943296;
// Sideways shift per unit of height for italic runs, a lean of about 13 degrees.
constexpr double kSlant = 0.23;
constexpr int kAngleTurn = 3600;
// This and the next are positions in m_lineMetrics, not sizes; ComputeLineMetrics treats these two
// entries specially for presentations.
constexpr int kLineThickness = 6;
constexpr int kStrikeOutSize = 8;

// 16.16 fixed point, cut toward zero: 1.0 gives 65536 and 0.23 gives 15073.
int32_t Fixed16(double v) {
    return static_cast<int32_t>(v * 65536.0);
}

int32_t MulFixed(int32_t a, int32_t b) {
    // The product needs 64 bits: 1.0 times 1.0 is already 65536 * 65536, which does not fit in 32.
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

int RoundHalfAway(double v) {
    // The cast cuts toward zero, so half is added away from zero first: 2.5 gives 3 and -2.5 gives
    // -3.
    return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}
}  // namespace

// Owns the stream of one loaded font together with its bytes. The destructor body runs before the
// members go, so the stream is deleted while the bytes still exist. managerIndex stays negative
// until the font manager has accepted the font.
struct CPDFontRenderer::FontRecord {
    FKStream* stream = nullptr;
    std::vector<BYTE> bytes;
    int managerIndex = -1;
    int charSet = -1;  // unknown

    ~FontRecord() { FK_DeleteStream(stream); }
};

CPDFontRenderer::CPDFontRenderer() {
    InitEngine();
    m_engineReleased = false;
    m_greyLevel = kPDGreyScreen;
}

CPDFontRenderer::~CPDFontRenderer() {
    ShutdownEngine();
    m_engineReleased = true;
}

// Forgets instances without telling the font kit. It therefore belongs before the engine is built
// or after it is torn down; with a live engine, DeleteAllInstances has to run first.
void CPDFontRenderer::ResetState() {
    m_currentScaler = nullptr;
    m_currentInstance = kPDNoInstance;
    m_currentRun = PDRunDescription();
    for (auto& slot : m_instances) {
        slot.reset();
    }
    for (UseCounter& counter : m_useCounters) {
        counter = UseCounter();
    }
    m_dc = nullptr;
    m_pixelsPerPointX = m_pixelsPerPointY = 0.0;
    std::memset(m_lineMetrics, 0, sizeof m_lineMetrics);
    m_scale = m_lastScale = 1.0;
}

// The memory handler comes first because the cache and the manager are created from it. When a
// later step fails, the earlier objects stay in their members for ShutdownEngine to delete.
int CPDFontRenderer::InitEngine() {
    ResetState();
    int error = 0;
    m_memHandler = FK_NewMemHandler(kMemLimit, &error);
    if (!m_memHandler) {
        return kPDRendererMemoryError;
    }
    m_glyphCache = FK_NewGlyphCache(m_memHandler, kGlyphCacheBudget, &error);
    if (!m_glyphCache) {
        return kPDRendererCacheError;
    }
    m_fontManager = FK_NewFontManager(m_memHandler, &error);
    if (!m_fontManager) {
        return kPDRendererManagerError;
    }
    FK_SetGlyphCacheParams(m_glyphCache, kMaxGlyphBytes);
    return kPDRendererOk;
}

// Deletes the instances in the kit as well as here, and needs the font manager for that. Counters
// are cleared too, so a later instance with the same id starts at zero.
void CPDFontRenderer::DeleteAllInstances() {
    m_currentScaler = nullptr;
    for (int slot = 0; slot < kPDInstanceSlots; ++slot) {
        if (m_instances[slot]) {
            FK_SetCurrentInstance(m_fontManager, m_instances[slot]->id);
            FK_DeleteInstance(m_fontManager, m_instances[slot]->id);
            m_instances[slot].reset();
        }
        m_useCounters[slot] = UseCounter();
    }
    m_currentInstance = kPDNoInstance;
}

// Tears down in reverse order of dependence: instances, font streams, manager, cache and last the
// memory handler. An error does not stop the rest, and a cache error replaces an earlier manager
// error in the result.
int CPDFontRenderer::ShutdownEngine() {
    int result = kPDRendererOk;
    DeleteAllInstances();
    m_fonts.clear();
    if (m_fontManager && FK_DeleteFontManager(m_fontManager) != kFKOk) {
        result = kPDRendererManagerError;
    }
    m_fontManager = nullptr;
    if (m_glyphCache && FK_DeleteGlyphCache(m_glyphCache) != kFKOk) {
        result = kPDRendererCacheError;
    }
    m_glyphCache = nullptr;
    FK_DeleteMemHandler(m_memHandler);
    m_memHandler = nullptr;
    ResetState();
    return result;
}

// Gives up the instances and the glyph cache but keeps manager, memory handler and fonts, so
// handles stay valid. A repeated call does nothing and returns true; EnsureEngine brings the cache
// back.
bool CPDFontRenderer::ReleaseEngine() {
    if (m_engineReleased) {
        return true;
    }
    DeleteAllInstances();
    bool ok = FK_DeleteGlyphCache(m_glyphCache) == kFKOk;
    m_glyphCache = nullptr;
    m_currentInstance = kPDNoInstance;
    m_engineReleased = true;
    return ok;
}

bool CPDFontRenderer::EnsureEngine() {
    if (!m_engineReleased) {
        return m_memHandler != nullptr;
    }
    int error = 0;
    // Only the cache has to be rebuilt; instances come back one by one as runs are selected.
    m_glyphCache = FK_NewGlyphCache(m_memHandler, kGlyphCacheBudget, &error);
    if (!m_glyphCache) {
        return false;
    }
    FK_SetGlyphCacheParams(m_glyphCache, kMaxGlyphBytes);
    m_engineReleased = false;
    return true;
}

// offsetOrLength is the start offset for a file but the byte count for memory, where length is
// ignored. The file is left open for the caller. On failure the record keeps its former stream and
// bytes.
int CPDFontRenderer::OpenFontStream(FontRecord& font, int kind, void* source, long offsetOrLength, long length) {
    std::vector<BYTE> bytes;
    if (kind == kPDFontSourceFile) {
        FILE* file = static_cast<FILE*>(source);
        if (!file) {
            return kPDRendererShortRead;
        }
        // For a file of 5000 bytes and an offset of 1200, a length of 0 becomes 3800.
        if (length <= 0 && std::fseek(file, 0, SEEK_END) == 0) {
            // Without a length the package runs to the end of the file.
            length = std::ftell(file) - offsetOrLength;
        }
        if (length <= 0 || std::fseek(file, offsetOrLength, SEEK_SET) != 0) {
            return kPDRendererShortRead;
        }
        bytes.resize(static_cast<size_t>(length));
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::ferror(file)) {
            return kPDRendererShortRead;
        }
    } else if (kind == kPDFontSourceMemory) {
        if (!source || offsetOrLength <= 0) {
            return kPDRendererNoFont;
        }
        const BYTE* from = static_cast<const BYTE*>(source);
        bytes.assign(from, from + offsetOrLength);
    } else {
        return kPDRendererNoFont;
    }
    int error = 0;
    FKStream* stream = FK_NewMemoryStream(m_memHandler, bytes.data(), static_cast<long>(bytes.size()), &error);
    if (!stream) {
        return kPDRendererMemoryError;
    }
    if (FK_StreamFormat(stream) != kFKFormatPackage) {
        FK_DeleteStream(stream);
        return kPDRendererNoFont;
    }
    // A new record is added to the manager; a known one gets its stream replaced under the same
    // index, which keeps the font's place in the manager.
    if (font.managerIndex < 0) {
        int index = FK_AddFont(m_fontManager, stream, &error);
        if (index < 0) {
            FK_DeleteStream(stream);
            return kPDRendererNoFont;
        }
        font.managerIndex = index;
    } else if (FK_ReplaceFontStream(m_fontManager, font.managerIndex, stream) != kFKOk) {
        FK_DeleteStream(stream);
        return kPDRendererNoFont;
    }
    // The old stream goes only after the manager has taken the new one, and before its bytes are
    // replaced below.
    FK_DeleteStream(font.stream);
    font.stream = stream;
    // Moving a vector hands over its buffer, so the address given to FK_NewMemoryStream stays the
    // same.
    font.bytes = std::move(bytes);
    return kPDRendererOk;
}

int CPDFontRenderer::LoadFontFromPackage(int kind, void* source, long offsetOrLength, long length) {
    if (!EnsureEngine()) {
        return 0;
    }
    auto font = std::make_unique<FontRecord>();
    int result = OpenFontStream(*font, kind, source, offsetOrLength, length);
    if (kind == kPDFontSourceFile && source) {
        // Closed before the result is tested, so a package that would not open does not keep its
        // file open.
        std::fclose(static_cast<FILE*>(source));
    }
    if (result != kPDRendererOk) {
        return 0;
    }
    m_fonts.push_back(std::move(font));
    // Handles count from 1, which leaves 0 free to mean failure: the first font loaded gets 1.
    return static_cast<int>(m_fonts.size());
}

bool CPDFontRenderer::ReloadFontFromPackage(int kind, void* source, long offsetOrLength, int handle) {
    bool ok = handle >= 1 && handle <= static_cast<int>(m_fonts.size());
    if (ok) {
        // Drops all instances and cached glyphs made from the old data before the stream is
        // exchanged. EnsureEngine below creates a fresh cache whether or not the exchange worked.
        ReleaseEngine();
        ok = OpenFontStream(*m_fonts[handle - 1], kind, source, offsetOrLength, 0) == kPDRendererOk;
        m_currentInstance = kPDNoInstance;
        EnsureEngine();
    }
    if (kind == kPDFontSourceFile && source) {
        std::fclose(static_cast<FILE*>(source));
    }
    return ok;
}

// Translates the manager's index into the character set stored through SetFontCharSet; -1 means
// that none is known.
int CPDFontRenderer::FontCharSetOf(int managerIndex) const {
    for (const auto& font : m_fonts) {
        if (font->managerIndex == managerIndex) {
            return font->charSet;
        }
    }
    return -1;
}

void CPDFontRenderer::SetFontCharSet(int handle, int charSet) {
    if (handle >= 1 && handle <= static_cast<int>(m_fonts.size())) {
        m_fonts[static_cast<size_t>(handle) - 1]->charSet = charSet;
    }
}

bool CPDFontRenderer::SetGlyphIndexMode(bool glyphIndex) {
    if (!m_fontManager) {
        return false;
    }
    m_glyphIndexMode = glyphIndex;
    FK_SetGlyphIndexMode(m_fontManager, glyphIndex);
    return true;
}

void CPDFontRenderer::SetDC(HDC dc) {
    m_dc = dc;
    if (!dc) {
        return;
    }
    int horzSize = GetDeviceCaps(dc, HORZSIZE);
    int vertSize = GetDeviceCaps(dc, VERTSIZE);
    if (horzSize > 0) {
        // Pixels over millimetres, with 25.4 mm and 72 points to the inch: 1920 pixels on 508 mm
        // give 1920 * 25.4 / (508 * 72) = 1.33 pixels per point. A device that reports size 0
        // leaves the former ratio.
        m_pixelsPerPointX = GetDeviceCaps(dc, HORZRES) * 25.4 / (horzSize * 72.0);
    }
    if (vertSize > 0) {
        m_pixelsPerPointY = GetDeviceCaps(dc, VERTRES) * 25.4 / (vertSize * 72.0);
    }
}

int CPDFontRenderer::GetInstanceCount() const {
    return FK_InstanceCount(m_fontManager);
}

// Makes room for one instance. The kit's current instance is spared while there is another to
// take, and goes only as the last choice. Returns false when there is nothing to evict.
bool CPDFontRenderer::EvictInstance() {
    WORD kitCurrent = FK_GetCurrentInstance(m_fontManager);
    int victim = -1;
    // The least used instance goes: the busiest ones are the ones worth keeping.
    for (int slot = 0; slot < kPDInstanceSlots; ++slot) {
        const UseCounter& counter = m_useCounters[slot];
        // A counter counts only if it belongs to the instance in its slot, as different ids can
        // share a slot.
        if (!m_instances[slot] || m_instances[slot]->id != counter.id || counter.id == kitCurrent) {
            continue;
        }
        // The strict comparison keeps the lower slot on a tie: with counts 5, 2, 2 the second one
        // goes.
        if (victim < 0 || counter.count < m_useCounters[victim].count) {
            victim = slot;
        }
    }
    WORD id = victim >= 0 ? m_useCounters[victim].id : kitCurrent;
    if (id == kPDNoInstance) {
        return false;
    }
    if (id == m_currentInstance) {
        m_currentInstance = kPDNoInstance;
        m_currentScaler = nullptr;
    }
    if (id == kitCurrent) {
        m_currentInstance = kPDNoInstance;
        m_currentScaler = nullptr;
    }
    FK_DeleteInstance(m_fontManager, id);
    // The same remainder rule by which SelectFontInstance stores instances; the id checks below
    // protect another instance that has the slot.
    int slot = id % kPDInstanceSlots;
    if (m_instances[slot] && m_instances[slot]->id == id) {
        m_instances[slot].reset();
    }
    if (m_useCounters[slot].id == id) {
        m_useCounters[slot] = UseCounter();
    }
    return true;
}

bool CPDFontRenderer::IsPresentation() const {
    if (std::strncmp(m_doc.fileTag, "PPT", 3) == 0) {
        return true;
    }
    if (m_doc.kind < 100) {
        return false;
    }
    // One byte longer and zeroed, because a tag that fills its whole array has no terminator of
    // its own.
    char tag[sizeof m_doc.fileTag + 1] = {};
    std::memcpy(tag, m_doc.fileTag, sizeof m_doc.fileTag);
    return PDIsOpenXmlPresentationExt(tag);
}

void CPDFontRenderer::ComputeLineMetrics(int fontIndex, const PDRunDescription& run) {
    FKFontInfo info{};
    if (!FK_GetFontInfo(m_fontManager, fontIndex, &info) || info.unitsPerEm <= 0) {
        std::memset(m_lineMetrics, 0, sizeof m_lineMetrics);
        return;
    }
    // Scales from font units to the run's size; the sign of ySize does not matter. With 2048 units
    // per em, size -20 and scale 1, a metric of 1900 becomes 18.55 and is rounded to 19.
    double factor = std::abs(static_cast<double>(run.ySize)) * run.yScale / info.unitsPerEm;
    for (int i = 0; i < kPDLineMetricCount; ++i) {
        m_lineMetrics[i] = RoundHalfAway(info.lineMetrics[i] * factor);
    }
    if (IsPresentation()) {
        for (int i : {kLineThickness, kStrikeOutSize}) {
            // Half the thickness, but at least 1 so that the line stays visible: 5 becomes 2, and
            // 1 stays 1.
            m_lineMetrics[i] = m_lineMetrics[i] / 2 < 1 ? 1 : m_lineMetrics[i] / 2;
        }
    }
    // The recorder stores the cell ascent (the text metric's, internal leading included), so
    // a negative size, the em height, needs nothing added for top-aligned text to sit where
    // the system's own text output puts it.
}

// Makes the instance for a run current: looks for an equal one, else picks a font, makes room and
// creates it, then sets scaler, current run and line metrics. The run's angle is changed in place
// to its remainder.
int CPDFontRenderer::SelectFontInstance(PDRunDescription& run) {
    if (!EnsureEngine()) {
        return kPDRendererCacheError;
    }
    // Reduced before the search so that 3700 and 100 find the same instance. The remainder keeps
    // its sign: -3700 becomes -100.
    run.angle = static_cast<SHORT>(run.angle % kAngleTurn);
    double radians = run.angle * kTenthDegree;
    m_sin = std::sin(radians);
    m_cos = std::cos(radians);
    // The same sine and cosine with 16 and 15 fraction bits: a cosine of 1 is 65536 here and 32768
    // below.
    m_sin16 = static_cast<int32_t>(m_sin * 65536.0);
    m_cos16 = static_cast<int32_t>(m_cos * 65536.0);
    m_sin15 = static_cast<int32_t>(m_sin * 32768.0);
    m_cos15 = static_cast<int32_t>(m_cos * 32768.0);

    WORD id = kPDNoInstance;
    bool found = false;
    for (int slot = 0; slot < kPDInstanceSlots && !found; ++slot) {
        if (m_instances[slot] && m_instances[slot]->run.SameInstance(run)) {
            id = m_instances[slot]->id;
            found = true;
        }
    }
    if (!found) {
        // The first font of the run's name, weight and glyph mode; a later one of the same that
        // was recorded for the run's character set before it (the first lacks that set's
        // characters, which would be drawn as nothing).
        int fontIndex = -1;
        bool ownSet = false;
        for (int i = 0; i < FK_FontCount(m_fontManager) && !ownSet; ++i) {
            FKFontInfo info{};
            if (FK_GetFontInfo(m_fontManager, i, &info) && info.weight == run.weight &&
                info.glyphIndex == (run.glyphIndex != 0) &&
                std::strncmp(info.name, run.faceName, kPDRunFaceNameSize) == 0) {
                ownSet = FontCharSetOf(i) == run.style;
                // Keeps the first match and replaces it only by one with the run's character set,
                // which also ends the loop. With matches at 2 and 5, font 5 is used if its set is
                // the run's, otherwise 2.
                fontIndex = fontIndex < 0 || ownSet ? i : fontIndex;
            }
        }
        if (fontIndex < 0 || run.ySize == 0) {
            m_currentInstance = kPDNoInstance;
            m_currentScaler = nullptr;
            return kPDRendererNoFont;
        }
        if (FK_InstanceCount(m_fontManager) > kEvictAbove ||
            FK_MemUsed(m_memHandler) > FK_MemLimit(m_memHandler) / 2) {
            EvictInstance();
        }
        double slant = (run.styleFlags & kPDRunItalic) ? kSlant : 0.0;
        int32_t sx = Fixed16(run.xScale);
        int32_t sy = Fixed16(run.yScale);
        int32_t c = m_cos16;
        int32_t s = m_sin16;
        int32_t k = Fixed16(slant);
        // Rotation applied to slant and scale, in 16.16. At angle 0 with scales of 1, an italic
        // run gives 65536, 15073, 0, 65536; the second entry is the slant.
        const int32_t matrix[4] = {MulFixed(c, sx), MulFixed(MulFixed(c, k) - s, sy), MulFixed(s, sx),
                                   MulFixed(MulFixed(s, k) + c, sy)};
        bool purge = false;
        if (FK_NewInstance(m_fontManager, m_glyphCache, fontIndex, matrix, run.xSize, run.ySize, &id, &purge) !=
            kFKOk) {
            m_currentInstance = kPDNoInstance;
            return kPDRendererNoScaler;
        }
        if (purge && FK_PurgeGlyphCache(m_glyphCache) != kFKOk) {
            return kPDRendererPurgeFailed;
        }
        auto record = std::make_unique<InstanceRecord>();
        record->run = run;
        record->id = id;
        record->fontIndex = fontIndex;
        m_instances[id % kPDInstanceSlots] = std::move(record);
    }
    // Ids with the same remainder share a counter, so it starts again at 1 when the id differs.
    // EvictInstance chooses by these counts.
    UseCounter& counter = m_useCounters[id % kPDInstanceSlots];
    if (counter.id == id) {
        ++counter.count;
    } else {
        counter = {id, 1};
    }
    // With the same instance and scale, the scaler, run and line metrics from the last call still
    // hold.
    if (id == kPDNoInstance || (id == m_currentInstance && m_scale == m_lastScale)) {
        return kPDRendererOk;
    }
    // An instance found in the table may already have a scaler to use again; a new one is made
    // only where there is none.
    FKScaler* scaler = found ? FK_LastScaler(m_fontManager, id) : nullptr;
    if (!scaler) {
        int error = 0;
        scaler = FK_NewScaler(m_fontManager, id, m_scale, &error);
        if (!scaler) {
            return kPDRendererNoScaler;
        }
    }
    FK_SetCurrentInstance(m_fontManager, id);
    m_currentScaler = scaler;
    m_lastScale = m_scale;
    m_currentInstance = id;
    const InstanceRecord& record = *m_instances[id % kPDInstanceSlots];
    m_currentRun = record.run;
    ComputeLineMetrics(record.fontIndex, run);
    return kPDRendererOk;
}

// Returns the width as a whole number, from the advances if given, otherwise from the current
// scaler. Without advances, SelectFontInstance must have succeeded before; with no current
// instance the result is 0.
int CPDFontRenderer::MeasureText(const WORD* codes, int count, const int* advances) {
    if (!codes || count <= 0) {
        return 0;
    }
    if (advances) {
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            sum += advances[i];
        }
        // Advances are in hundredths and rounded once as a sum: 550 + 625 = 1175 gives 12, where
        // rounding each would add up to 6 + 6 or drift further in long runs.
        return static_cast<int>(sum * 0.01 + 0.5);
    }
    if (!m_currentScaler || m_currentInstance == kPDNoInstance) {
        return 0;
    }
    std::vector<uint16_t> run(codes, codes + count);
    FKScaler* scaler = m_currentScaler;
    // Takes the first scaler of the instance that has glyphs for the whole run; if none does, the
    // current one measures it.
    for (int i = 0; i < FK_ScalerCount(m_fontManager, m_currentInstance); ++i) {
        FKScaler* candidate = FK_GetScaler(m_fontManager, m_currentInstance, i);
        if (FK_HasGlyphs(candidate, run.data(), count)) {
            scaler = candidate;
            break;
        }
    }
    int error = 0;
    int32_t width = FK_MeasureRun(scaler, run.data(), count, &error);
    // The width is 16.16, and adding 0x8000 rounds it: 12.5 is 0xC8000 and gives 13. An error
    // measures as 0.
    return error == kFKOk ? (width + 0x8000) >> 16 : 0;
}

int CPDFontRenderer::MeasureGlyphs(const WORD* codes, int count, const int* advances) {
    // Trailing blanks do not count toward the width, but one code is always kept: a run of three
    // blanks is measured as one.
    while (count > 1 && codes[count - 1] == ' ') {
        --count;
    }
    return MeasureText(codes, count, advances);
}
