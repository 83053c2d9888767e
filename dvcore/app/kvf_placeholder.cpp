// The placeholder panel: shared fonts and bitmaps, painting, the window and its button.
#include "kvf_placeholder.h"

#include <cstdio>
#include <cstring>

#include "../model/message_box.h"
#include "../model/resource_module.h"
#include "kvf_site.h"

namespace {

constexpr char kPhClass[] = "PDKVFPlaceholder";
constexpr UINT kPhFirstLine = 15567;
constexpr UINT kPhRemark = 15606;
constexpr UINT kPhUnsupported = 15604;
constexpr UINT kPhTooLarge = 15605;
constexpr UINT kPhCaption = 15601;
constexpr UINT kPhExplainUnsupported = 15602;
constexpr UINT kPhExplainTooLarge = 15603;
constexpr UINT kPhCorner = 15508;
constexpr UINT kPhPicture = 15509;
constexpr UINT kPhBandIcon = 15505;
constexpr size_t kPhTextMax = 63;
constexpr int kPhFontHeight = 16;
constexpr UINT kPhButtonNormal = 11510;
constexpr UINT kPhButtonFocus = 11511;
constexpr UINT kPhButtonTip = 13523;
constexpr int kPhButtonWidth = 22;
constexpr int kPhButtonHeight = 19;
// An image list of 8-bit colour.
constexpr UINT kPhColor8 = 0x0008;

struct PhShared {
    // The number of placeholders alive; the handles below are held while it is above 0.
    int live = 0;
    HFONT normal = nullptr;
    HFONT bold = nullptr;
    HBITMAP corner = nullptr;
    HBITMAP picture = nullptr;
    HBITMAP bandIcon = nullptr;
};
PhShared g_ph;

HFONT PhFont(int weight) {
    LOGFONTA font{};
    font.lfHeight = kPhFontHeight;
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(font.lfFaceName, "Times New Roman");
    return CreateFontIndirectA(&font);
}

// The first placeholder loads the fonts and bitmaps and later ones only count: a second one raises
// live from 1 to 2 and returns early. Each call needs one PhRelease.
void PhAcquire() {
    if (g_ph.live++ > 0) {
        return;
    }
    g_ph.normal = PhFont(FW_NORMAL);
    g_ph.bold = PhFont(FW_BOLD);
    g_ph.corner = PDResource::LoadBitmap(kPhCorner);
    g_ph.picture = PDResource::LoadBitmap(kPhPicture);
    g_ph.bandIcon = PDResource::LoadBitmap(kPhBandIcon);
}

void PhRelease() {
    if (--g_ph.live > 0) {
        return;
    }
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(g_ph.normal), static_cast<HGDIOBJ>(g_ph.bold),
                           static_cast<HGDIOBJ>(g_ph.corner), static_cast<HGDIOBJ>(g_ph.picture),
                           static_cast<HGDIOBJ>(g_ph.bandIcon)}) {
        if (object) {
            DeleteObject(object);
        }
    }
    // Back to null handles, so that a later placeholder loads everything anew and no deleted
    // handle is used.
    g_ph = PhShared{};
}

std::string PhString(UINT id) {
    char text[512] = {};
    PDResource::LoadString(id, text, sizeof text);
    return text;
}

SIZE PhMeasure(HFONT font, const std::string& text) {
    // Measures on the screen's device context, so it works in the constructor, before the panel
    // has a window. A failed measurement leaves the size at 0 by 0.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

// LineTo leaves out its end point: from x 0 to x 5 it paints pixels 0 to 4. Draw allows for this
// at the frame's corner.
void PhLine(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

SIZE PhBitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

void PhCopy(HDC dc, HBITMAP bitmap, int x, int y) {
    const SIZE size = PhBitmapSize(bitmap);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

}  // namespace

CPDKVFPlaceholder::CPDKVFPlaceholder(const char* typeName, int reason, const char* text, int value)
    : m_typeName(typeName ? std::string(typeName, strnlen(typeName, 255)) : ""), m_reason(reason), m_value(value) {
    // Must come before the measuring below, which uses the shared fonts.
    PhAcquire();
    // The limit covers label and text together: a 40-character label leaves 23 characters for the
    // text.
    m_firstLine = (PhString(kPhFirstLine) + (text ? text : "")).substr(0, kPhTextMax);
    m_remark = PhString(kPhRemark);
    m_reasonText = reason == kPDPlaceholderUnsupported ? PhString(kPhUnsupported)
                   : reason == kPDPlaceholderTooLarge  ? PhString(kPhTooLarge)
                                                       : std::string();
    const SIZE first = PhMeasure(g_ph.normal, m_firstLine);
    const SIZE why = PhMeasure(g_ph.bold, m_reasonText);
    // When measuring gives no height, the font's 16 stands in, so the lines keep their space.
    m_firstHeight = first.cy ? first.cy : kPhFontHeight;
    m_reasonHeight = why.cy ? why.cy : kPhFontHeight;
    m_reasonWidth = why.cx;
}

CPDKVFPlaceholder::~CPDKVFPlaceholder() {
    // The window goes first, since its painting uses the shared fonts and its user data points to
    // this object.
    DestroyWnd();
    PhRelease();
}

int CPDKVFPlaceholder::GetLiveCount() { return g_ph.live; }

// Serves the panel's own WM_PAINT and also the environment, which draws into a given device
// context without a panel window. Font, text colour, background mode and clipping are therefore
// put back afterwards.
void CPDKVFPlaceholder::Draw(HDC dc, const RECT& r) {
    const int bandTop = r.bottom - kPDPlaceholderBand;
    const RECT upper{r.left, r.top, r.right, bandTop};
    const RECT band{r.left, bandTop, r.right, r.bottom};
    FillRect(dc, &upper, GetSysColorBrush(COLOR_WINDOW));
    HBRUSH bandBrush = CreateSolidBrush(kPDPlaceholderBandColour);
    FillRect(dc, &band, bandBrush);
    DeleteObject(bandBrush);
    // The sunken double frame; right and bottom one pixel in.
    const int right = r.right - 1, bottom = r.bottom - 1;
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    PhLine(dc, shadow, r.left, bottom, r.left, r.top);
    PhLine(dc, shadow, r.left, r.top, right, r.top);
    PhLine(dc, light, r.left + 1, bottom - 1, r.left + 1, r.top + 1);
    PhLine(dc, light, r.left + 1, r.top + 1, right - 1, r.top + 1);
    PhLine(dc, shadow, right - 1, r.top + 1, right - 1, bottom - 1);
    PhLine(dc, shadow, r.left + 1, bottom - 1, right, bottom - 1);
    PhLine(dc, GetSysColor(COLOR_3DDKSHADOW), right, r.top, right, bottom);
    // Runs to right + 1 because LineTo stops short: with r.right at 100, right is 99 and the line
    // still paints the corner pixel at 99.
    PhLine(dc, GetSysColor(COLOR_3DDKSHADOW), r.left, bottom, right + 1, bottom);
    PhLine(dc, shadow, r.left + 2, bandTop, right - 1, bandTop);
    PhLine(dc, light, r.left + 3, bandTop + 1, right - 2, bandTop + 1);

    const int d = Gap();
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, g_ph.normal);
    TextOutA(dc, 52, bandTop + d, m_firstLine.c_str(), static_cast<int>(m_firstLine.size()));
    SelectObject(dc, g_ph.bold);
    // The line sits above the bottom by its height and the gap: bottom 200, height 16 and a gap of
    // 4 give 180. WM_SIZE places the button with the same sum, so the two must change together.
    const int y = r.bottom - m_reasonHeight - d;
    const COLORREF oldColour = SetTextColor(dc, RGB(255, 0, 0));
    TextOutA(dc, 80, y, m_remark.c_str(), static_cast<int>(m_remark.size()));
    const int after = 80 + PhMeasure(g_ph.bold, m_remark).cx;
    SetTextColor(dc, oldColour);
    TextOutA(dc, after, y, m_reasonText.c_str(), static_cast<int>(m_reasonText.size()));
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);

    // The corner picture is left out when the reason text needs the room: with r.right at 300 the
    // text must be narrower than 173.
    if (g_ph.corner && m_reasonWidth + 117 < r.right - 10) {
        const SIZE size = PhBitmapSize(g_ph.corner);
        PhCopy(dc, g_ph.corner, r.right - 10 - size.cx, r.bottom - 7 - size.cy);
    }
    if (g_ph.bandIcon) {
        const SIZE size = PhBitmapSize(g_ph.bandIcon);
        PhCopy(dc, g_ph.bandIcon, 5, bandTop + (kPDPlaceholderBand - size.cy) / 2);
    }
    if (g_ph.picture) {
        // Centred in the upper area, clipped to it, pure red left out.
        const SIZE size = PhBitmapSize(g_ph.picture);
        // IntersectClipRect can only narrow the clipping, so the saved state is the way back to
        // the area the caller had.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, upper.left, upper.top, upper.right, upper.bottom);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, g_ph.picture);
        // Both sizes are equal, so nothing is scaled. In an area from 0 to 200 a picture 80 wide
        // starts at 60; one wider than the area starts left of it and is clipped.
        TransparentBlt(dc, (upper.left + upper.right - size.cx) / 2, (upper.top + upper.bottom - size.cy) / 2, size.cx,
                       size.cy, memory, 0, 0, size.cx, size.cy, RGB(255, 0, 0));
        SelectObject(memory, old);
        DeleteDC(memory);
        RestoreDC(dc, saved);
    }
}

// The resource strings are the formats, so they must take what is passed: a name when unsupported;
// when too large, first a number, whose finished text is then inserted into the longer string.
// Another reason gives an empty text.
std::string CPDKVFPlaceholder::GetExplanation() const {
    char text[600] = {};
    if (m_reason == kPDPlaceholderUnsupported) {
        char name[256];
        if (!KVFGetDisplayName(m_typeName.c_str(), name)) {
            std::strcpy(name, "3D");
        }
        std::snprintf(text, sizeof text, PhString(kPhExplainUnsupported).c_str(), name);
    } else if (m_reason == kPDPlaceholderTooLarge) {
        char limit[512] = {};
        std::snprintf(limit, sizeof limit, PhString(kPhCaption).c_str(), m_value);
        std::snprintf(text, sizeof text, PhString(kPhExplainTooLarge).c_str(), limit);
    }
    return text;
}

void CPDKVFPlaceholder::MakeImageButton() {
    if (!m_button) {
        return;
    }
    // Its normal image and the one shown while it has the focus.
    HIMAGELIST images = ImageList_Create(kPhButtonWidth, kPhButtonHeight, ILC_MASK | kPhColor8, 2, 0);
    // The order matters: Subclass below names the images by index, 0 for normal and 1 for focus.
    for (UINT id : {kPhButtonNormal, kPhButtonFocus}) {
        if (HBITMAP bitmap = PDResource::LoadBitmap(id)) {
            ImageList_AddMasked(images, bitmap, RGB(255, 0, 255));
            DeleteObject(bitmap);
        }
    }
    m_imageButton = std::make_unique<CPDImageButton>();
    // One text for every placeholder, at most 127 characters.
    static char tip[128] = {};
    PDResource::LoadString(kPhButtonTip, tip, sizeof tip);
    m_imageButton->SetTooltipText(tip);
    m_imageButton->Subclass(m_button, kPDImageButtonAutoSize, images, 0, -1, 1, -1);
}

void CPDKVFPlaceholder::ShowExplanation() {
    PDMessageBoxCaptionId(GetExplanation().c_str(), kPhCaption, MB_OK | MB_ICONEXCLAMATION);
}

// The object comes in as the creation parameter and is kept in the window's user data from
// WM_CREATE on. Messages before that and after WM_NCDESTROY find no object and get the default
// handling.
LRESULT CALLBACK CPDKVFPlaceholder::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CPDKVFPlaceholder*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        self = static_cast<CPDKVFPlaceholder*>(create->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here, while CreateWindowExA is still running; Create takes its result from this
        // member.
        self->m_window = window;
        self->m_button = CreateWindowExA(0, "BUTTON", "UseCreateBtn", WS_CHILD | WS_VISIBLE, 0, 0, 22, 19, window,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPDPlaceholderButtonId)),
                                         GetModuleHandleA(nullptr), nullptr);
        self->MakeImageButton();
        return 0;
    }
    if (!self) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_SIZE: {
        RECT client{};
        GetClientRect(window, &client);
        if (self->m_button) {
            // Two pixels above the top of the reason line. Starting at 52 and 22 wide, the button
            // ends at 74, clear of the remark at 80.
            MoveWindow(self->m_button, 52, client.bottom - (self->Gap() + self->m_reasonHeight) - 2, 22, 19, TRUE);
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        self->Draw(dc, client);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_COMMAND:
        // A high word other than 0 is a button notification other than a click, so it does not
        // open the explanation.
        if (wParam <= 0xFFFF && LOWORD(wParam) == kPDPlaceholderButtonId) {
            self->ShowExplanation();
        }
        return 0;
    case WM_NCDESTROY:
        // Also runs when the parent takes the panel down with it, so no handle of a dead window
        // stays behind.
        self->m_window = nullptr;
        self->m_button = nullptr;
        self->m_imageButton.reset();
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool CPDKVFPlaceholder::Create(HWND parent, const RECT& rect) {
    WNDCLASSA cls{};
    // The class is registered for the first panel and found again by later ones.
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kPhClass, &cls)) {
        cls.lpfnWndProc = &CPDKVFPlaceholder::WindowProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = kPhClass;
        RegisterClassA(&cls);
    }
    // Each window from the parent up to the desktop stops painting over its children, so the panel
    // is not wiped when one of them redraws.
    for (HWND w = parent; w && w != GetDesktopWindow(); w = GetParent(w)) {
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    }
    m_parent = parent;
    m_rect = rect;
    CreateWindowExA(0, kPhClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, GetModuleHandleA(nullptr), this);
    return m_window && IsWindow(m_window);
}

void CPDKVFPlaceholder::DestroyWnd() {
    if (m_window && IsWindow(m_window)) {
        DestroyWindow(m_window);
    }
    m_window = nullptr;
}

void CPDKVFPlaceholder::SetParentWnd(HWND parent) {
    // An unchanged parent costs no call; without a window the new one is only remembered.
    if (parent != m_parent) {
        m_parent = parent;
        if (m_window) {
            SetParent(m_window, parent);
        }
    }
}

void CPDKVFPlaceholder::Move(const RECT& rect) {
    m_rect = rect;
    if (m_window) {
        MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }
}
