// The font-engine kit over FreeType: a counting memory handler under the FreeType library,
// fonts opened from package bytes by the PFR driver, instances as transformed sizes, and
// a glyph cache of rendered images within a byte budget.
#include "fontkit.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_MODULE_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "package_probe.h"

// FreeType gets a pointer to the memory record inside this struct, and its user field points back
// at the struct so the callbacks can reach the counters. The object must therefore stay at one
// address for as long as the library lives.
struct FKMemHandler {
    FT_MemoryRec_ memory;
    long used = 0;
    long limit = 0;
    FT_Library library = nullptr;
};

namespace {

// Each block carries its size in front so that frees can be counted.
struct alignas(16) BlockHead {
    long size;
};

// The limit covers the requested sizes only, not the heads. Comparing with what is left, rather
// than adding to used, cannot overflow: with limit 100 and used 90, a request for 10 passes and
// one for 11 gets null, which FreeType reports as out of memory.
void* CountedAlloc(FT_Memory memory, long size) {
    auto* mem = static_cast<FKMemHandler*>(memory->user);
    if (size <= 0 || size > mem->limit - mem->used) {
        return nullptr;
    }
    auto* head = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + static_cast<size_t>(size)));
    if (!head) {
        return nullptr;
    }
    head->size = size;
    mem->used += size;
    // The head is 16 bytes because of its alignment, so the block behind it stays aligned to 16 as
    // well.
    return head + 1;
}

void CountedFree(FT_Memory memory, void* block) {
    if (!block) {
        return;
    }
    auto* mem = static_cast<FKMemHandler*>(memory->user);
    BlockHead* head = static_cast<BlockHead*>(block) - 1;
    mem->used -= head->size;
    std::free(head);
}

// The old size comes from the block's head, not from FreeType's argument, so the count matches
// what was added earlier. On any refusal the old block stays allocated and counted, as FreeType
// expects of a failed realloc.
void* CountedRealloc(FT_Memory memory, long, long newSize, void* block) {
    auto* mem = static_cast<FKMemHandler*>(memory->user);
    if (!block) {
        return CountedAlloc(memory, newSize);
    }
    BlockHead* head = static_cast<BlockHead*>(block) - 1;
    long oldSize = head->size;
    // Only the growth is held against the limit. Going from 30 to 40 needs 10 free, and a shrink
    // gives a negative difference that passes while used is within the limit.
    if (newSize <= 0 || newSize - oldSize > mem->limit - mem->used) {
        return nullptr;
    }
    auto* grown = static_cast<BlockHead*>(std::realloc(head, sizeof(BlockHead) + static_cast<size_t>(newSize)));
    if (!grown) {
        return nullptr;
    }
    grown->size = newSize;
    mem->used += newSize - oldSize;
    return grown + 1;
}

// Lies outside the slot range 0 to 127, so it can never equal a real instance id.
constexpr uint16_t kNoInstance = 0xFFFF;
constexpr long kDefaultMemLimit = 64L << 20;

}  // namespace

// Owns neither pointer. The handler is kept because checking the format needs its FreeType
// library.
struct FKStream {
    FKMemHandler* mem;
    const uint8_t* bytes;
    long length;
};

// One FreeType face with its size and transform already set. The destructor calls into the
// library, so scalers have to be gone before the memory handler is deleted. The serial identifies
// the scaler in glyph cache keys, where a pointer could be reused after a delete.
struct FKScaler {
    FT_Face face = nullptr;
    long serial = 0;
    ~FKScaler() {
        if (face) {
            FT_Done_Face(face);
        }
    }
};

// The pointer inside image stays null while stored; callers get a copy of image with bits pointed
// at this vector.
struct CachedGlyph {
    std::vector<uint8_t> bits;
    FKGlyphImage image;
};

// Glyphs are keyed by scaler serial, character code and grey level. The used count must change
// together with the map, since the budget check relies on it.
struct FKGlyphCache {
    FKMemHandler* mem;
    long budget;
    long used = 0;
    int maxGlyphBytes = 0;
    std::map<std::tuple<long, uint16_t, int>, CachedGlyph> glyphs;
};

namespace {

struct Font {
    FKStream* stream = nullptr;
    FKFontInfo info{};
};

// Scalers are held through unique_ptr so that the raw pointers given to callers stay valid when
// the vector grows.
struct Instance {
    int fontIndex = -1;
    FT_Matrix matrix{};
    int xSize = 0;
    int ySize = 0;
    std::vector<std::unique_ptr<FKScaler>> scalers;
};

}  // namespace

// An instance's id is its slot in the array, and a font's index is its place in the vector, which
// only grows, so font indexes stay valid for the manager's life.
struct FKFontManager {
    FKMemHandler* mem;
    bool glyphIndexMode = false;
    std::vector<Font> fonts;
    std::unique_ptr<Instance> instances[kFKMaxInstances];
    uint16_t current = kNoInstance;
    long work = 0;
    long nextSerial = 1;
};

FKMemHandler* FK_NewMemHandler(long limit, int* error) {
    auto* mem = new (std::nothrow) FKMemHandler();
    if (!mem) {
        *error = kFKNoMemory;
        return nullptr;
    }
    mem->limit = limit > 0 ? limit : kDefaultMemLimit;
    // The record has to be complete before the next call, because creating the library already
    // allocates through it.
    mem->memory.user = mem;
    mem->memory.alloc = CountedAlloc;
    mem->memory.free = CountedFree;
    mem->memory.realloc = CountedRealloc;
    if (FT_New_Library(&mem->memory, &mem->library) != 0) {
        delete mem;
        *error = kFKNoMemory;
        return nullptr;
    }
    // FT_New_Library starts without any drivers; until this runs no font can be opened.
    FT_Add_Default_Modules(mem->library);
    *error = kFKOk;
    return mem;
}

void FK_DeleteMemHandler(FKMemHandler* mem) {
    if (!mem) {
        return;
    }
    // The library frees its memory through the callbacks, which use the counters in mem, so it
    // must go first.
    FT_Done_Library(mem->library);
    delete mem;
}

long FK_MemUsed(const FKMemHandler* mem) {
    return mem ? mem->used : 0;
}

long FK_MemLimit(const FKMemHandler* mem) {
    return mem ? mem->limit : 0;
}

FKGlyphCache* FK_NewGlyphCache(FKMemHandler* mem, long budget, int* error) {
    if (!mem || budget <= 0) {
        *error = kFKBadArgument;
        return nullptr;
    }
    auto* cache = new (std::nothrow) FKGlyphCache();
    if (cache) {
        cache->mem = mem;
        cache->budget = budget;
    }
    *error = cache ? kFKOk : kFKNoMemory;
    return cache;
}

int FK_DeleteGlyphCache(FKGlyphCache* cache) {
    if (!cache) {
        return kFKBadArgument;
    }
    delete cache;
    return kFKOk;
}

int FK_PurgeGlyphCache(FKGlyphCache* cache) {
    if (!cache) {
        return kFKBadArgument;
    }
    // Frees the pixels as well, so bits pointers from earlier renders dangle after this.
    cache->glyphs.clear();
    cache->used = 0;
    return kFKOk;
}

void FK_SetGlyphCacheParams(FKGlyphCache* cache, int maxGlyphBytes) {
    if (cache) {
        cache->maxGlyphBytes = maxGlyphBytes;
    }
}

long FK_GlyphCacheUsed(const FKGlyphCache* cache) {
    return cache ? cache->used : 0;
}

FKStream* FK_NewMemoryStream(FKMemHandler* mem, const uint8_t* bytes, long length, int* error) {
    if (!mem || !bytes || length <= 0) {
        *error = kFKBadArgument;
        return nullptr;
    }
    auto* stream = new (std::nothrow) FKStream();
    if (stream) {
        *stream = {mem, bytes, length};
    }
    *error = stream ? kFKOk : kFKNoMemory;
    return stream;
}

void FK_DeleteStream(FKStream* stream) {
    delete stream;
}

// Opens the first face just to ask which driver took it, then closes it again. A font that
// FreeType reads through another driver counts as unknown, the same as bytes it cannot open.
int FK_StreamFormat(FKStream* stream) {
    if (!stream) {
        return kFKFormatUnknown;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(stream->mem->library, stream->bytes, stream->length, 0, &face) != 0) {
        return kFKFormatUnknown;
    }
    bool package = std::strcmp(FT_Get_Font_Format(face), "PFR") == 0;
    FT_Done_Face(face);
    return package ? kFKFormatPackage : kFKFormatUnknown;
}

FKFontManager* FK_NewFontManager(FKMemHandler* mem, int* error) {
    if (!mem) {
        *error = kFKBadArgument;
        return nullptr;
    }
    auto* fm = new (std::nothrow) FKFontManager();
    if (!fm) {
        *error = kFKNoMemory;
        return nullptr;
    }
    fm->mem = mem;
    *error = kFKOk;
    return fm;
}

int FK_DeleteFontManager(FKFontManager* fm) {
    if (!fm) {
        return kFKBadArgument;
    }
    delete fm;
    return kFKOk;
}

void FK_SetGlyphIndexMode(FKFontManager* fm, bool glyphIndex) {
    if (fm) {
        fm->glyphIndexMode = glyphIndex;
    }
}

namespace {
// Two parsers must agree: FreeType has to open the bytes as PFR, and the kit's own probe has to
// find its fields. The probe zeroes info, so the glyph index flag can only be set after it.
bool ReadFontInfo(FKStream* stream, bool glyphIndex, FKFontInfo* info) {
    if (FK_StreamFormat(stream) != kFKFormatPackage || !FKProbePackage(stream->bytes, stream->length, info)) {
        return false;
    }
    info->glyphIndex = glyphIndex;
    return true;
}
}  // namespace

// The font takes the glyph index mode in force now; changing the mode later does not touch fonts
// already added. The stream is kept by pointer and read again for each new scaler, so it must
// outlive those uses.
int FK_AddFont(FKFontManager* fm, FKStream* stream, int* error) {
    Font font;
    if (!fm || !stream) {
        *error = kFKBadArgument;
        return -1;
    }
    if (!ReadFontInfo(stream, fm->glyphIndexMode, &font.info)) {
        *error = kFKBadFont;
        return -1;
    }
    font.stream = stream;
    fm->fonts.push_back(font);
    *error = kFKOk;
    return static_cast<int>(fm->fonts.size()) - 1;
}

int FK_ReplaceFontStream(FKFontManager* fm, int index, FKStream* stream) {
    if (!fm || !stream || index < 0 || index >= static_cast<int>(fm->fonts.size())) {
        return kFKBadArgument;
    }
    FKFontInfo info{};
    // Checked before anything is dropped, so a bad stream leaves the old font and its instances
    // working. The font keeps the glyph index mode it was added with.
    if (!ReadFontInfo(stream, fm->fonts[index].info.glyphIndex, &info)) {
        return kFKBadFont;
    }
    // Instances over the old bytes cannot outlive them.
    for (auto& instance : fm->instances) {
        if (instance && instance->fontIndex == index) {
            instance.reset();
        }
    }
    fm->fonts[index].stream = stream;
    fm->fonts[index].info = info;
    return kFKOk;
}

int FK_FontCount(const FKFontManager* fm) {
    return fm ? static_cast<int>(fm->fonts.size()) : 0;
}

bool FK_GetFontInfo(const FKFontManager* fm, int index, FKFontInfo* info) {
    if (!fm || !info || index < 0 || index >= static_cast<int>(fm->fonts.size())) {
        return false;
    }
    *info = fm->fonts[index].info;
    return true;
}

// Takes the first free slot, so the id of a deleted instance can come back for a new one. An xSize
// of 0 is accepted and later means the same as ySize. The purge flag is only advice to the caller:
// with a budget of 1000, it is set once more than 750 is used.
int FK_NewInstance(FKFontManager* fm, FKGlyphCache* cache, int fontIndex, const int32_t matrix[4], int xSize,
                   int ySize, uint16_t* id, bool* purgeCache) {
    *purgeCache = false;
    if (!fm || !matrix || fontIndex < 0 || fontIndex >= static_cast<int>(fm->fonts.size()) || ySize == 0) {
        return kFKBadArgument;
    }
    for (int slot = 0; slot < kFKMaxInstances; ++slot) {
        if (fm->instances[slot]) {
            continue;
        }
        auto instance = std::make_unique<Instance>();
        instance->fontIndex = fontIndex;
        instance->matrix = {matrix[0], matrix[1], matrix[2], matrix[3]};
        instance->xSize = xSize < 0 ? -xSize : xSize;
        instance->ySize = ySize < 0 ? -ySize : ySize;
        fm->instances[slot] = std::move(instance);
        ++fm->work;
        *id = static_cast<uint16_t>(slot);
        // A cache more than three quarters full is best emptied before new glyphs come.
        *purgeCache = cache && cache->used > cache->budget / 4 * 3;
        return kFKOk;
    }
    return kFKNoInstance;
}

// Destroys the instance's scalers too, so pointers to them become invalid. Their rendered glyphs
// stay in the cache, counted against its budget, until a purge.
int FK_DeleteInstance(FKFontManager* fm, uint16_t id) {
    if (!fm || id >= kFKMaxInstances || !fm->instances[id]) {
        return kFKNoInstance;
    }
    fm->instances[id].reset();
    // Otherwise a new instance put in this slot would silently become the current one.
    if (fm->current == id) {
        fm->current = kNoInstance;
    }
    return kFKOk;
}

int FK_InstanceCount(const FKFontManager* fm) {
    int count = 0;
    if (fm) {
        for (const auto& instance : fm->instances) {
            count += instance ? 1 : 0;
        }
    }
    return count;
}

bool FK_IsInstanceValid(const FKFontManager* fm, uint16_t id) {
    return fm && id < kFKMaxInstances && fm->instances[id] != nullptr;
}

// An id without a live instance clears the selection instead of keeping the previous one.
void FK_SetCurrentInstance(FKFontManager* fm, uint16_t id) {
    if (fm) {
        fm->current = FK_IsInstanceValid(fm, id) ? id : kNoInstance;
    }
}

uint16_t FK_GetCurrentInstance(const FKFontManager* fm) {
    return fm ? fm->current : kNoInstance;
}

long FK_WorkCount(const FKFontManager* fm) {
    return fm ? fm->work : 0;
}

FKScaler* FK_NewScaler(FKFontManager* fm, uint16_t id, double scale, int* error) {
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!FK_IsInstanceValid(fm, id) || !(scale > 0.0)) {
        *error = kFKNoInstance;
        return nullptr;
    }
    Instance& instance = *fm->instances[id];
    const Font& font = fm->fonts[instance.fontIndex];
    // Held by unique_ptr until it is stored, so each early return below closes the face.
    auto scaler = std::make_unique<FKScaler>();
    if (FT_New_Memory_Face(fm->mem->library, font.stream->bytes, font.stream->length, 0, &scaler->face) != 0) {
        *error = kFKBadFont;
        return nullptr;
    }
    double ySize = instance.ySize * scale;
    double xSize = (instance.xSize > 0 ? instance.xSize : instance.ySize) * scale;
    // Sizes go to FreeType in 64ths: 12 pixels at scale 1.5 make 18, passed as 1152.
    auto to26_6 = [](double v) { return static_cast<FT_F26Dot6>(std::lround(v * 64.0)); };
    // At 72 dpi a point equals a pixel, so pixel sizes can be passed as they are. The floor of 1
    // matters because FreeType takes a zero dimension to mean the same as the other one.
    if (FT_Set_Char_Size(scaler->face, to26_6(xSize) > 0 ? to26_6(xSize) : 1, to26_6(ySize) > 0 ? to26_6(ySize) : 1,
                         72, 72) != 0) {
        *error = kFKEngine;
        return nullptr;
    }
    // FreeType applies this matrix to each glyph it loads, outline and advance alike, so measuring
    // and rendering need no matrix of their own.
    FT_Set_Transform(scaler->face, &instance.matrix, nullptr);
    scaler->serial = fm->nextSerial++;
    ++fm->work;
    instance.scalers.push_back(std::move(scaler));
    *error = kFKOk;
    return instance.scalers.back().get();
}

FKScaler* FK_LastScaler(FKFontManager* fm, uint16_t id) {
    if (!FK_IsInstanceValid(fm, id) || fm->instances[id]->scalers.empty()) {
        return nullptr;
    }
    return fm->instances[id]->scalers.back().get();
}

// Gives 0 for an invalid instance, which FK_GetScaler relies on to refuse every index before it
// touches the slot.
int FK_ScalerCount(FKFontManager* fm, uint16_t id) {
    return FK_IsInstanceValid(fm, id) ? static_cast<int>(fm->instances[id]->scalers.size()) : 0;
}

FKScaler* FK_GetScaler(FKFontManager* fm, uint16_t id, int index) {
    if (index < 0 || index >= FK_ScalerCount(fm, id)) {
        return nullptr;
    }
    return fm->instances[id]->scalers[index].get();
}

// Glyph index 0 is FreeType's answer for an unmapped code. An empty run counts as fully covered.
bool FK_HasGlyphs(FKScaler* scaler, const uint16_t* codes, int count) {
    if (!scaler || (!codes && count > 0)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (FT_Get_Char_Index(scaler->face, codes[i]) == 0) {
            return false;
        }
    }
    return true;
}

namespace {
// Without hinting, outlines and advances scale evenly instead of snapping to the pixel grid;
// without embedded bitmaps, the outline is what gets drawn, so the transform applies.
FT_Int32 LoadFlags(int greyLevel) {
    FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    return greyLevel == kFKGreyMono ? flags | FT_LOAD_TARGET_MONO : flags;
}
}  // namespace

// Adds the advances as vectors and takes the length of the sum. Codes without a glyph are skipped,
// matching FK_RenderGlyph, where they do not move the pen. An engine failure drops the partial sum
// and returns 0.
int32_t FK_MeasureRun(FKScaler* scaler, const uint16_t* codes, int count, int* error) {
    *error = kFKOk;
    if (!scaler || (!codes && count > 0)) {
        *error = kFKBadArgument;
        return 0;
    }
    double x = 0.0;
    double y = 0.0;
    for (int i = 0; i < count; ++i) {
        FT_UInt index = FT_Get_Char_Index(scaler->face, codes[i]);
        if (index == 0) {
            continue;
        }
        if (FT_Load_Glyph(scaler->face, index, LoadFlags(kFKGrey8)) != 0) {
            *error = kFKEngine;
            return 0;
        }
        // Advances have already passed through the transform. Text turned by 90 degrees may add up
        // to x 0 and y 640, still a width of 10 pixels, or 655360 in 16.16.
        x += scaler->face->glyph->advance.x;
        y += scaler->face->glyph->advance.y;
    }
    // 26.6 to 16.16 along the baseline, whatever its direction.
    return static_cast<int32_t>(std::lround(std::hypot(x, y) * 1024.0));
}

// Looks in the cache first, and otherwise renders, copies the pixels out of FreeType's glyph slot
// and stores them. The copy is needed because the slot is overwritten by the next glyph load on
// the same face. The bits given to the caller belong to the cache.
int FK_RenderGlyph(FKScaler* scaler, FKGlyphCache* cache, uint16_t code, int greyLevel, FKGlyphImage* image) {
    if (!scaler || !image) {
        return kFKBadArgument;
    }
    auto key = std::make_tuple(scaler->serial, code, greyLevel);
    if (cache) {
        auto found = cache->glyphs.find(key);
        if (found != cache->glyphs.end()) {
            *image = found->second.image;
            image->bits = found->second.bits.empty() ? nullptr : found->second.bits.data();
            return kFKOk;
        }
    }
    FT_Face face = scaler->face;
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) {
        // A code the font lacks draws nothing and does not move the pen.
        *image = FKGlyphImage{};
        return kFKOk;
    }
    if (FT_Load_Glyph(face, index, LoadFlags(greyLevel)) != 0 ||
        FT_Render_Glyph(face->glyph, greyLevel == kFKGreyMono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
        return kFKEngine;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    CachedGlyph glyph;
    // A negative pitch marks rows stored bottom up. The loop turns them so that stored images run
    // top down: with 3 rows and pitch -4, row 0 is read from offset 8.
    int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    size_t size = static_cast<size_t>(pitch) * bitmap.rows;
    // A blank such as a space has no pixels; its bits end up null while its advance is kept.
    if (size > 0 && bitmap.buffer) {
        glyph.bits.resize(size);
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const uint8_t* from = bitmap.pitch < 0 ? bitmap.buffer + (bitmap.rows - 1 - row) * pitch
                                                   : bitmap.buffer + row * pitch;
            std::memcpy(glyph.bits.data() + row * pitch, from, static_cast<size_t>(pitch));
        }
    }
    glyph.image = {static_cast<int>(bitmap.width),
                   static_cast<int>(bitmap.rows),
                   pitch,
                   face->glyph->bitmap_left,
                   face->glyph->bitmap_top,
                   static_cast<int32_t>(face->glyph->advance.x * 1024),
                   static_cast<int32_t>(face->glyph->advance.y * 1024),
                   nullptr};
    if (!cache) {
        return kFKEngine;
    }
    // Counting the struct as well gives blank glyphs a cost, so they cannot pile up for free.
    long cost = static_cast<long>(size + sizeof(CachedGlyph));
    // Empties the whole cache rather than picking entries: with budget 1000 and 900 used, a cost
    // of 200 leaves just the new glyph and 200 used. A glyph larger than the whole budget is still
    // stored, alone.
    if (cache->used + cost > cache->budget) {
        FK_PurgeGlyphCache(cache);
    }
    // The lookup above missed, so this adds a new entry and its cost is counted once. Map entries
    // do not move when others are added, so bits pointers hold until a purge.
    auto& stored = cache->glyphs[key];
    stored = std::move(glyph);
    cache->used += cost;
    *image = stored.image;
    image->bits = stored.bits.empty() ? nullptr : stored.bits.data();
    return kFKOk;
}
