// The font-engine kit: a memory handler, a glyph cache with a byte budget, a font manager
// that holds font packages and their instances, and scalers that measure and render glyphs.
// Font packages are read by FreeType's PFR driver; what it does not expose (face name,
// recorded weight, metrics items) comes from the kit's own parse of the package.
#pragma once

#include <cstdint>

struct FKMemHandler;
struct FKGlyphCache;
struct FKFontManager;
struct FKStream;
struct FKScaler;

// Kit results.
inline constexpr int kFKOk = 0;
inline constexpr int kFKNoMemory = 1;
inline constexpr int kFKBadArgument = 2;
inline constexpr int kFKBadFont = 3;
inline constexpr int kFKNoInstance = 4;
inline constexpr int kFKEngine = 5;

// Stream formats.
inline constexpr int kFKFormatUnknown = 0;
inline constexpr int kFKFormatPackage = 3;

inline constexpr int kFKMaxInstances = 128;
inline constexpr int kFKLineMetricCount = 9;
inline constexpr int kFKFaceNameMax = 80;

// Grey levels of rendering.
inline constexpr int kFKGreyMono = 0;
inline constexpr int kFKGrey8 = 3;

struct FKFontInfo {
    char name[kFKFaceNameMax + 1];
    int weight;
    bool glyphIndex;
    int unitsPerEm;
    // Ascent, descent, height, internal leading, external leading, underline position
    // (below the baseline), line thickness, strike-out position (above), strike-out size.
    int lineMetrics[kFKLineMetricCount];
};

struct FKGlyphImage {
    int width;
    int height;
    int pitch;
    // Offsets of the top-left pixel from the pen: right and up.
    int left;
    int top;
    // The pen's move in 16.16 pixels, y upward.
    int32_t advanceX;
    int32_t advanceY;
    // 8-bit coverage, or 1-bit rows (most significant bit first) for the mono grey level.
    const uint8_t* bits;
};

FKMemHandler* FK_NewMemHandler(long limit, int* error);
void FK_DeleteMemHandler(FKMemHandler* mem);
long FK_MemUsed(const FKMemHandler* mem);
long FK_MemLimit(const FKMemHandler* mem);

FKGlyphCache* FK_NewGlyphCache(FKMemHandler* mem, long budget, int* error);
int FK_DeleteGlyphCache(FKGlyphCache* cache);
int FK_PurgeGlyphCache(FKGlyphCache* cache);
void FK_SetGlyphCacheParams(FKGlyphCache* cache, int maxGlyphBytes);
long FK_GlyphCacheUsed(const FKGlyphCache* cache);

// The stream reads the caller's bytes, which must outlive it.
FKStream* FK_NewMemoryStream(FKMemHandler* mem, const uint8_t* bytes, long length, int* error);
void FK_DeleteStream(FKStream* stream);
int FK_StreamFormat(FKStream* stream);

FKFontManager* FK_NewFontManager(FKMemHandler* mem, int* error);
int FK_DeleteFontManager(FKFontManager* fm);
void FK_SetGlyphIndexMode(FKFontManager* fm, bool glyphIndex);
// The new font's index, or -1.
int FK_AddFont(FKFontManager* fm, FKStream* stream, int* error);
int FK_ReplaceFontStream(FKFontManager* fm, int index, FKStream* stream);
int FK_FontCount(const FKFontManager* fm);
bool FK_GetFontInfo(const FKFontManager* fm, int index, FKFontInfo* info);

// Makes an instance of a font; matrix in 16.16 (xx, xy, yx, yy), sizes in pixels.
int FK_NewInstance(FKFontManager* fm, FKGlyphCache* cache, int fontIndex, const int32_t matrix[4], int xSize,
                   int ySize, uint16_t* id, bool* purgeCache);
int FK_DeleteInstance(FKFontManager* fm, uint16_t id);
int FK_InstanceCount(const FKFontManager* fm);
bool FK_IsInstanceValid(const FKFontManager* fm, uint16_t id);
void FK_SetCurrentInstance(FKFontManager* fm, uint16_t id);
// 0xFFFF when none.
uint16_t FK_GetCurrentInstance(const FKFontManager* fm);
// Counts kit work done: instances and scalers made (for callers that must avoid repeats).
long FK_WorkCount(const FKFontManager* fm);

// Scalers belong to their instance and go with it.
FKScaler* FK_NewScaler(FKFontManager* fm, uint16_t id, double scale, int* error);
FKScaler* FK_LastScaler(FKFontManager* fm, uint16_t id);
int FK_ScalerCount(FKFontManager* fm, uint16_t id);
FKScaler* FK_GetScaler(FKFontManager* fm, uint16_t id, int index);
bool FK_HasGlyphs(FKScaler* scaler, const uint16_t* codes, int count);
// The run's width in 16.16 pixels.
int32_t FK_MeasureRun(FKScaler* scaler, const uint16_t* codes, int count, int* error);
// The image stays valid until the next render or a purge of the cache.
int FK_RenderGlyph(FKScaler* scaler, FKGlyphCache* cache, uint16_t code, int greyLevel, FKGlyphImage* image);
