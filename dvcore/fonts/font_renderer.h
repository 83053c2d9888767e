// The embedded-font renderer: the font-engine kit's objects, fonts loaded from package
// bytes, device and scale settings, font instances with a small cache, measuring, and the
// drawing of text runs (font_renderer_draw.cpp).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "pd_base.h"
#include "run_description.h"

struct FKMemHandler;
struct FKGlyphCache;
struct FKFontManager;
struct FKStream;
struct FKScaler;
struct FKGlyphImage;

// Results of the renderer.
inline constexpr int kPDRendererOk = 0;
inline constexpr int kPDRendererNoFont = 1;
inline constexpr int kPDRendererCacheError = 2;
inline constexpr int kPDRendererMemoryError = 3;
inline constexpr int kPDRendererManagerError = 4;
inline constexpr int kPDRendererPurgeFailed = 5;
inline constexpr int kPDRendererNoScaler = 6;
inline constexpr int kPDRendererShortRead = 48;

// Sources of LoadFontFromPackage.
inline constexpr int kPDFontSourceFile = 1;
inline constexpr int kPDFontSourceMemory = 2;

inline constexpr WORD kPDNoInstance = 0xFFFF;
inline constexpr int kPDInstanceSlots = 128;
inline constexpr int kPDLineMetricCount = 9;
inline constexpr int kPDGreyScreen = 3;
inline constexpr int kPDGreyPrinter = 0;

// What the renderer needs of the document it draws.
struct PDRendererDocument {
    bool active = true;
    BYTE formatVersion = 14;
    int kind = 0;
    char fileTag[16] = {};
};

// A run to draw: reference point in device pixels, codes, optional advances in hundredths
// of a pixel (one per code, refitted in place), and where the pen ends.
struct PDTextRun {
    int x = 0;
    int y = 0;
    const WORD* codes = nullptr;
    int count = 0;
    int* advances = nullptr;
    POINT pen = {0, 0};
};

// The key colour that a printer run is composed over for a text colour.
COLORREF PDPrinterKeyColour(COLORREF text);

class CPDFontRenderer : public CPDBase {
public:
    CPDFontRenderer();
    ~CPDFontRenderer() override;
    CPDFontRenderer(const CPDFontRenderer&) = delete;
    CPDFontRenderer& operator=(const CPDFontRenderer&) = delete;

    int InitEngine();
    int ShutdownEngine();
    bool ReleaseEngine();
    bool EnsureEngine();

    // A font handle (1-based position in the font list), or 0.
    int LoadFontFromPackage(int kind, void* source, long offsetOrLength, long length);
    bool ReloadFontFromPackage(int kind, void* source, long offsetOrLength, int handle);
    bool SetGlyphIndexMode(bool glyphIndex);
    // The character set a loaded font's package was recorded for: of two fonts of one name,
    // weight and glyph mode (a face used in two sets), a run takes the one of its own set.
    void SetFontCharSet(int handle, int charSet);

    void SetDC(HDC dc);
    void SetYDirection(SHORT value) { m_yDirection = value <= 0 ? -1 : 1; }
    void SetScaleFactor(double scale) { m_scale = scale; }
    void SetGreyLevel(int level) { m_greyLevel = level; }
    void SetDocument(const PDRendererDocument& doc) { m_doc = doc; }

    int SelectFontInstance(PDRunDescription& run);
    int MeasureText(const WORD* codes, int count, const int* advances);
    int MeasureGlyphs(const WORD* codes, int count, const int* advances);

    // Drawing (font_renderer_draw.cpp).
    bool DrawGlyphRun(PDTextRun& run, const PDRunDescription& desc, POINT centre, bool transformedGlyphs);
    bool BlitGlyphRun(PDTextRun& run);
    bool DrawTextRun(PDTextRun& run, const PDRunDescription& desc, POINT centre);
    static bool DrawTextFallback(HDC dc, int x, int y, const WCHAR* text, int length, const INT* advances,
                                 bool glyphIndex);
    // Fills the pixels of a composed top-down image that differ from the key, one row at a
    // time, with the image's top-left corner at origin.
    static void FillRunBackground(HDC dc, const BYTE* image, int width, int height, int rowStep, COLORREF key,
                                  COLORREF text, POINT origin);
    static RECT RotatedRunBounds(const RECT& box, POINT centre, double angleDegrees);

    WORD GetCurrentInstance() const { return m_currentInstance; }
    const int* GetLineMetrics() const { return m_lineMetrics; }
    double GetPixelsPerPointX() const { return m_pixelsPerPointX; }
    double GetPixelsPerPointY() const { return m_pixelsPerPointY; }
    int GetFontCount() const { return static_cast<int>(m_fonts.size()); }
    FKFontManager* GetFontManager() const { return m_fontManager; }
    int GetInstanceCount() const;

private:
    // The character set recorded for the font at a font-manager index, -1 when unknown.
    int FontCharSetOf(int managerIndex) const;
    struct FontRecord;
    struct InstanceRecord {
        PDRunDescription run;
        WORD id = kPDNoInstance;
        int fontIndex = -1;
    };
    struct UseCounter {
        WORD id = kPDNoInstance;
        int count = 0;
    };

    void ResetState();
    void DeleteAllInstances();
    bool EvictInstance();
    int OpenFontStream(FontRecord& font, int kind, void* source, long offsetOrLength, long length);
    bool IsPresentation() const;
    void ComputeLineMetrics(int fontIndex, const PDRunDescription& run);

    // Drawing helpers.
    struct Layout;
    bool PrepareRun(PDTextRun& run, Layout& layout);
    void FitAdvances(PDTextRun& run);
    void DrawLines(HDC dc, const Layout& layout, const PDRunDescription& desc, POINT centre, bool rotate);
    bool ComposeRun(PDTextRun& run, const PDRunDescription& desc, POINT centre, bool printer);

    FKMemHandler* m_memHandler = nullptr;
    FKGlyphCache* m_glyphCache = nullptr;
    FKFontManager* m_fontManager = nullptr;
    FKScaler* m_currentScaler = nullptr;
    WORD m_currentInstance = kPDNoInstance;
    PDRunDescription m_currentRun;
    std::unique_ptr<InstanceRecord> m_instances[kPDInstanceSlots];
    UseCounter m_useCounters[kPDInstanceSlots];
    std::vector<std::unique_ptr<FontRecord>> m_fonts;
    bool m_engineReleased = false;
    bool m_glyphIndexMode = false;
    int m_greyLevel = kPDGreyScreen;
    HDC m_dc = nullptr;
    double m_pixelsPerPointX = 0.0;
    double m_pixelsPerPointY = 0.0;
    int m_yDirection = -1;
    double m_scale = 1.0;
    double m_lastScale = 1.0;
    double m_sin = 0.0;
    double m_cos = 1.0;
    int32_t m_sin16 = 0;
    int32_t m_cos16 = 0x10000;
    int32_t m_sin15 = 0;
    int32_t m_cos15 = 0x8000;
    int m_lineMetrics[kPDLineMetricCount] = {};
    PDRendererDocument m_doc;
};
