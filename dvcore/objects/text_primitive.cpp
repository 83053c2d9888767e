// The text primitive: resolves a run's face and draws it with the embedded-font renderer,
// or with a system font when the renderer has no font for it.
#include "text_primitive.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw_primitives.h"
#include "font_objects.h"
#include "font_renderer.h"
#include "page_resources.h"
#include "plane_transform.h"
#include "record_object.h"
#include "text_object.h"

namespace {

constexpr double kTenthRadiansTextPrimitive = 0.00174533;
constexpr int kMapPrecision = 100;
constexpr LONG kBoldMismatch = 100;
constexpr SHORT kVerticalEscapement = -900;
constexpr BYTE kVerticalText = 0x08;
constexpr BYTE kRightToLeft = 0x80;
constexpr char kFallbackFace[] = "Arial";

// A font that is no outline font is replaced: symbol by default character set, any other
// by the stock sans face.
void ReplaceNonOutline(LOGFONTA* lf) {
    if (lf->lfCharSet == SYMBOL_CHARSET) {
        lf->lfCharSet = DEFAULT_CHARSET;
    } else {
        std::strncpy(lf->lfFaceName, kFallbackFace, LF_FACESIZE - 1);
        lf->lfCharSet = ANSI_CHARSET;
    }
}

// Whether an installed face of any character set has the name, and the font type of the
// first font the family enumeration finds for the face and character set (0 for none).
struct FaceQuery {
    bool found = false;
    DWORD firstType = 0;
};

int CALLBACK FirstFaceProc(const LOGFONTA*, const TEXTMETRICA*, DWORD type, LPARAM param) {
    auto* query = reinterpret_cast<FaceQuery*>(param);
    query->found = true;
    query->firstType = type;
    return 0;
}

FaceQuery QueryFace(const char* face, BYTE charset) {
    FaceQuery query;
    LOGFONTA wanted{};
    wanted.lfCharSet = charset;
    std::strncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExA(screen, &wanted, FirstFaceProc, reinterpret_cast<LPARAM>(&query), 0);
    ReleaseDC(nullptr, screen);
    return query;
}

// A system font without outline metrics is kept only when it is installed and no TrueType face
// answers for it; a name the system only stands in for, or a TrueType face that fails, is replaced.
bool ReplacesNonOutline(const LOGFONTA& lf) {
    if (!QueryFace(lf.lfFaceName, DEFAULT_CHARSET).found) {
        return true;
    }
    return (QueryFace(lf.lfFaceName, lf.lfCharSet).firstType & TRUETYPE_FONTTYPE) != 0;
}

}  // namespace

LOGFONTA PDFormatLogFont(const PDTextFormatRecord& f, LONG height, LONG width, LONG escapement, const char* face,
                         bool styled) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfWeight = f.weight;
    if (styled) {
        lf.lfItalic = (f.styleFlags & kPDStyleItalic) ? 1 : 0;
        lf.lfUnderline = (f.styleFlags & kPDStyleUnderline) ? 1 : 0;
        lf.lfStrikeOut = (f.styleFlags & kPDStyleStrikeOut) ? 1 : 0;
    }
    lf.lfCharSet = f.charset;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    if (face) {
        // Names longer than a LOGFONT holds are cut and always terminated.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    return lf;
}

bool PDFormatFaceName(CPDTextFormatObject* format, IPDObjectPage* page, std::string* face) {
    face->clear();
    CPDObject* object = format->GetFontObject();
    if (!object) {
        object = PDFindObjectByKey(format->GetRecord().fontKey, page, format->GetDocument());
        format->SetFontObject(object);
    }
    if (!object) {
        return false;
    }
    if (object->GetType() == kPDTypeString) {
        auto* string = static_cast<CPDStringObject*>(object);
        const void* text = string->GetText();
        for (DWORD i = 0; text && i < string->GetCount() && face->size() < kPDRunFaceNameSize - 1; ++i) {
            WORD ch = (string->GetKind() & kPDStringWide) ? static_cast<const WCHAR*>(text)[i]
                                                           : static_cast<const BYTE*>(text)[i];
            if (ch == 0) {
                break;
            }
            face->push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
        }
    } else if (object->GetType() == kPDTypeFontUsage) {
        // The importers hand the format the usage object of its font.
        *face = static_cast<CPDFontUsage*>(object)->GetFaceName().substr(0, kPDRunFaceNameSize - 1);
    } else if (object->GetType() == kPDTypeFontRef) {
        auto* ref = static_cast<CPDFontRef*>(object);
        CPDObject* usage = PDFindObjectByKey(ref->GetUsageKey(), page, ref->GetDocument());
        if (usage && usage->GetType() == kPDTypeFontUsage) {
            *face = static_cast<CPDFontUsage*>(usage)->GetFaceName().substr(0, kPDRunFaceNameSize - 1);
        }
    }
    return true;
}

bool DrawTextRecord(HDC* dcp, POINT origin, POINT centre, DWORD background, DWORD text,
                    const PDTextDrawRecord& record, BYTE rotate, IPDObjectPage* page) {
    if (!dcp || !*dcp || !record.format) {
        return false;
    }
    HDC dc = *dcp;
    const PDTextFormatRecord& f = record.format->GetRecord();
    POINT size{f.width, f.height};
    COLORREF bg = background & 0xFFFFFF;
    COLORREF fg = text & 0xFFFFFF;
    std::string named;
    if (PDFormatFaceName(record.format, page, &named)) {
        if (!named.empty()) {
            GdiDrawTextRun(dcp, origin, size, centre, bg, fg, named.c_str(), record, rotate);
        }
        return true;
    }
    // The face the font mapper picks for the format.
    LOGFONTA lf = PDFormatLogFont(f, f.height, 0, f.escapement, nullptr, true);
    HFONT made = CreateFontIndirectA(&lf);
    HGDIOBJ old = made ? SelectObject(dc, made) : nullptr;
    if (made && GetOutlineTextMetricsA(dc, 0, nullptr) == 0) {
        ReplaceNonOutline(&lf);
        SelectObject(dc, old);
        DeleteObject(made);
        made = CreateFontIndirectA(&lf);
        old = made ? SelectObject(dc, made) : nullptr;
    }
    char face[kPDRunFaceNameSize] = {};
    GetTextFaceA(dc, kPDRunFaceNameSize, face);
    face[kPDRunFaceNameSize - 1] = 0;
    if (made) {
        SelectObject(dc, old);
        DeleteObject(made);
    }
    GdiDrawTextRun(dcp, origin, size, centre, bg, fg, face, record, rotate);
    return true;
}

bool GdiDrawTextRun(HDC* dcp, POINT origin, POINT size, POINT centre, COLORREF background, COLORREF text,
                    const char* face, const PDTextDrawRecord& record, BYTE rotate) {
    if (!dcp || !*dcp || !face || !record.chars || record.count <= 0 || !record.format) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> hold(PDTextRendererLock());
    CPDFontRenderer* renderer = PDTextRendererOf(record.format->GetDocument());
    if (!renderer) {
        return false;
    }
    const PDTextFormatRecord& f = record.format->GetRecord();
    if (f.height == 0) {
        return true;
    }
    HDC dc = *dcp;
    int saved = SaveDC(dc);

    // Device sizes keep sub-pixel precision by mapping a hundredfold size.
    POINT sizePoints[2] = {{0, 0}, {size.x * kMapPrecision, size.y * kMapPrecision}};
    MapPointsRounded(dc, sizePoints, 2);
    POINT device = DividePointRounded({sizePoints[1].x - sizePoints[0].x, sizePoints[1].y - sizePoints[0].y},
                                      kMapPrecision);
    MapPointsRounded(dc, &origin, 1);
    MapPointsRounded(dc, &centre, 1);
    std::vector<int> advances;
    if (record.advances) {
        advances.resize(static_cast<size_t>(record.count));
        for (int i = 0; i < record.count; ++i) {
            POINT pair[2] = {{0, 0}, {record.advances[i] * kMapPrecision, 0}};
            MapPointsRounded(dc, pair, 2);
            advances[static_cast<size_t>(i)] = pair[1].x - pair[0].x;
        }
    }

    UINT align = ResolveTextRunAlign(record.alignment, (record.stringFlags & kRightToLeft) != 0, &origin);
    SetTextAlign(dc, align);

    SIZE window{1, 1};
    SIZE viewport{1, 1};
    GetWindowExtEx(dc, &window);
    GetViewportExtEx(dc, &viewport);
    double denominator = static_cast<double>(window.cx) * viewport.cy;
    renderer->SetScaleFactor(denominator != 0 ? static_cast<double>(window.cy) * viewport.cx / denominator : 1.0);
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    renderer->SetYDirection(-1);
    SetBkMode(dc, (record.stringFlags & kPDTextOpaque) ? OPAQUE : TRANSPARENT);
    SetTextColor(dc, text);
    SetBkColor(dc, background);
    renderer->SetDC(dc);

    bool vertical = (record.alignment & kVerticalText) != 0;
    PDRunDescription run;
    run.angle = f.escapement;
    run.verticalAngle = vertical ? kVerticalEscapement : 0;
    run.xSize = static_cast<SHORT>(std::abs(device.x));
    run.ySize = static_cast<SHORT>(device.y);
    run.weight = f.weight;
    run.styleFlags = f.styleFlags;
    run.style = f.charset;
    run.SetFaceName(face);
    run.xScale = record.xScale;
    run.yScale = record.yScale;
    run.glyphIndex = record.format->GetTrailingValue();
    // Without rotation the instance is the upright one: the run is composed upright and
    // then scaled and turned as a whole by its own angle and scales.
    PDRunDescription turned = run;
    if (rotate == 0) {
        run.angle = vertical ? kVerticalEscapement : 0;
        run.xScale = 1.0;
        run.yScale = 1.0;
    }

    std::vector<WORD> codes(static_cast<size_t>(record.count));
    for (int i = 0; i < record.count; ++i) {
        codes[static_cast<size_t>(i)] = (record.stringFlags & kPDTextWideChars)
                                            ? static_cast<const WORD*>(record.chars)[i]
                                            : static_cast<const BYTE*>(record.chars)[i];
    }

    PDTextRunPositions& positions = PDThreadTextPositions();
    if (renderer->SelectFontInstance(run) == kPDRendererOk) {
        if (rotate != 0) {
            for (int& a : advances) {
                a = static_cast<int>(a * record.xScale);
            }
        }
        PDTextRun textRun;
        textRun.x = origin.x;
        textRun.y = origin.y;
        textRun.codes = codes.data();
        textRun.count = record.count;
        textRun.advances = advances.empty() ? nullptr : advances.data();
        textRun.pen = positions.currentPosition;
        // A run whose instance is turned and scaled already is composed as it lies.
        PDRunDescription upright = run;
        upright.angle = 0;
        upright.xScale = 1.0;
        upright.yScale = 1.0;
        if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER) {
            renderer->SetGreyLevel(kPDGreyPrinter);
            renderer->DrawTextRun(textRun, rotate != 0 ? upright : turned, centre);
        } else {
            renderer->SetGreyLevel(kPDGreyScreen);
            renderer->DrawGlyphRun(textRun, rotate != 0 ? run : turned, centre, rotate != 0);
        }
        positions.currentPosition = textRun.pen;
        RestoreDC(dc, saved);
        return true;
    }

    // A system font draws the run.
    LONG escapement = f.escapement;
    if (rotate == 0 && escapement % 3600 != 0) {
        POINTS at{static_cast<SHORT>(origin.x), static_cast<SHORT>(origin.y)};
        POINTS about{static_cast<SHORT>(centre.x), static_cast<SHORT>(centre.y)};
        // The system turns the letters counter-clockwise on the device for a positive
        // escapement; their origin turns the same way.
        RotatePointAroundCenter(&at, &about, -escapement * kTenthRadiansTextPrimitive);
        origin = POINT{at.x, at.y};
    }
    if (vertical) {
        escapement = kVerticalEscapement;
    }
    // The renderer takes the height's size as the em whatever its sign (importers keep a
    // metafile font's negative height); the system font is asked for the same em.
    LOGFONTA lf = PDFormatLogFont(f, -std::abs(device.y), device.x, escapement, face, true);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // The origin is not raised by the font's internal leading: for a positive height the
    // embedded-font renderer puts this font's cell top at a top anchor, and any run's baseline at
    // a baseline anchor; the importers place their runs for that.
    auto remake = [&]() {
        if (font) {
            SelectObject(dc, old);
            DeleteObject(font);
        }
        font = CreateFontIndirectA(&lf);
        old = font ? SelectObject(dc, font) : nullptr;
        GetTextMetricsA(dc, &metrics);
    };
    // A face named "... Bold" whose weight the mapper could not meet is asked for by its family.
    const char* bold = std::strstr(lf.lfFaceName, " Bold");
    if (std::abs(lf.lfWeight - metrics.tmWeight) > kBoldMismatch && bold && bold != lf.lfFaceName) {
        lf.lfFaceName[bold - lf.lfFaceName] = 0;
        remake();
    }
    if (GetOutlineTextMetricsA(dc, 0, nullptr) == 0 && ReplacesNonOutline(lf)) {
        ReplaceNonOutline(&lf);
        remake();
    }
    float sx = static_cast<float>(record.xScale);
    float sy = static_cast<float>(record.yScale);
    if (std::fabs(sx - 1.0f) > 0.01f || std::fabs(sy - 1.0f) > 0.01f) {
        lf.lfWidth = static_cast<LONG>(metrics.tmAveCharWidth * sx);
        lf.lfHeight = static_cast<LONG>(lf.lfHeight * sy);
        remake();
    }
    std::vector<INT> deviceAdvances;
    for (int a : advances) {
        deviceAdvances.push_back(static_cast<INT>((a / kMapPrecision) * sx));
    }
    // A continuation run goes on from where the last one ended and leaves its own end there.
    const bool continued = (align & TA_UPDATECP) != 0;
    if (continued) {
        MoveToEx(dc, origin.x, origin.y, nullptr);
    }
    CPDFontRenderer::DrawTextFallback(dc, origin.x, origin.y, reinterpret_cast<const WCHAR*>(codes.data()),
                                      record.count, deviceAdvances.empty() ? nullptr : deviceAdvances.data(),
                                      run.glyphIndex != 0);
    if (continued) {
        POINT end{};
        GetCurrentPositionEx(dc, &end);
        positions.currentPosition = end;
    }
    if (font) {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    RestoreDC(dc, saved);
    return true;
}
