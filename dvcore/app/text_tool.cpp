// The text tool: a small multi-line editor of ANSI bytes drawn straight into the view's
// window, whose lines become text annotations when editing ends.
#include "text_tool.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../document/document.h"
#include "../document/rotation.h"
#include "../model/draw_geometry.h"
#include "../model/log.h"
#include "../model/memory.h"
#include "../model/win32_wrappers.h"
#include "../objects/annotation_objects.h"
#include "dv_app.h"
#include "page_view.h"

namespace {

// A click opens an edit: BeginDrag first commits any earlier text, then sets up a device context
// with the view's mapping, a font and a caret. Key and character messages change the byte lines
// and redraw them at once through that context. Deactivate turns each non-empty line into an
// annotation, hands it to the site and clears the state; losing focus, window destruction or the
// next click leads there. Columns count bytes rather than characters, so caret moves and deletions
// must keep lead and trail bytes together. Positions are in logical units, kept within the 16-bit
// fields of the annotation record.
constexpr int kTextCoordMin = -32768;
constexpr int kTextClickMax = 32766;
constexpr int kTextCoordLimit = 32767;
constexpr char kTextBlankFace[] = " ";

// Converts in two calls, the first only to learn the length. The count is passed explicitly, so
// the result's size excludes a terminator; an empty or unconvertible input gives an empty string,
// which callers take as nothing to draw.
std::u16string TextWide(const char* bytes, int count) {
    if (count <= 0) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes, count, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::u16string wide(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, count, reinterpret_cast<LPWSTR>(wide.data()), length);
    return wide;
}

POINT TextRotationOrigin() {
    int x = 0;
    int y = 0;
    PDGetRotationOrigin(&x, &y);
    return POINT{x, y};
}

// Every step may find nothing, so a missing site, view or document, or one of another class,
// yields null rather than a failed cast.
CDvApp* TextApp(CDvViewToolSite* site) {
    CDvWbView* view = site ? site->GetView() : nullptr;
    auto* document = view ? dynamic_cast<CPDDocument*>(view->m_document) : nullptr;
    return document ? DvAppOf(document->GetApp()) : nullptr;
}

CDvViewBase* TextActiveView(CDvApp* app) {
    auto* document = app ? dynamic_cast<CPDDocument*>(app->GetActiveDocument()) : nullptr;
    return document ? document->GetActiveView() : nullptr;
}

bool TextLayoutIsJapanese() {
    char layout[KL_NAMELENGTH] = {};
    return GetKeyboardLayoutNameA(layout) && lstrcmpiA(layout, kDvJapaneseLayout) == 0;
}

}  // namespace

CDvTextTool::CDvTextTool(int type, UINT cursorId) : CDvTool(type, cursorId) { ResetText(); }

CDvTextTool::~CDvTextTool() {
    ReleaseContext();
    FreeLines();
}

// The pointer leads into the tool's own buffer and is good only until the next edit, which may
// reallocate or free that line.
const char* CDvTextTool::GetLine(int index) const {
    return index >= 0 && index < m_lines.GetSize() ? Line(index)->bytes : nullptr;
}

// The capacity includes the terminator, and calloc's zeros make the new line an empty string. The
// list holds bare pointers, so the tool owns both the line and its bytes until FreeLines or a join
// in Delete frees them; a failed insertion frees them here.
bool CDvTextTool::AddLine(int index, int capacity) {
    auto* line = new CDvTextLine;
    line->bytes = static_cast<char*>(std::calloc(static_cast<size_t>(capacity), 1));
    line->capacity = capacity;
    if (!line->bytes || !m_lines.InsertAt(index, line)) {
        std::free(line->bytes);
        delete line;
        return false;
    }
    return true;
}

void CDvTextTool::FreeLines() {
    for (int i = 0; i < m_lines.GetSize(); ++i) {
        std::free(Line(i)->bytes);
        delete Line(i);
    }
    m_lines.RemoveAll();
}

// The editing methods use Line(m_line) without a bounds check, so they rely on one empty line
// being present with the caret at its start. The charset and face are left alone; Deactivate
// clears those separately.
void CDvTextTool::ResetText() {
    FreeLines();
    AddLine(0, kDvTextLineSize);
    m_line = 0;
    m_column = 0;
}

bool CDvTextTool::AllEmpty() const {
    for (int i = 0; i < m_lines.GetSize(); ++i) {
        if (Line(i)->bytes[0] != '\0') {
            return false;
        }
    }
    return true;
}

// The height depends on the font and mapping selected in the context at this moment, so both must
// be set before a line is placed. Without a context it is 0.
int CDvTextTool::GetLineHeight() const {
    TEXTMETRICA metrics{};
    return m_dc && GetTextMetricsA(m_dc, &metrics) ? metrics.tmHeight : 0;
}

// The face argument counts only together with the system charset; otherwise the tool set's font is
// used unchanged. The caller owns the returned font and must delete it.
HFONT CDvTextTool::MakeFont(bool systemCharset, const char* face) const {
    LOGFONTA font{};
    if (m_toolSet) {
        m_toolSet->GetTextFont(&font);
    }
    if (systemCharset) {
        font.lfCharSet = static_cast<BYTE>(PDGetSystemCharset());
        if (face && face[0]) {
            // Copies at most 31 characters and then sets the terminator, because strncpy adds none
            // when the source fills the field.
            std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
            font.lfFaceName[LF_FACESIZE - 1] = '\0';
        }
    }
    return CreateFontIndirectA(&font);
}

int CDvTextTool::Extent(const char* bytes, int count) const {
    if (count <= 0 || !m_dc) {
        return 0;
    }
    const std::u16string wide = TextWide(bytes, count);
    // The low word of the result is the width in logical units. Tabs are expanded to the default
    // stops here as in the drawing calls, so that the measured caret position matches the painted
    // text.
    return LOWORD(GetTabbedTextExtentW(m_dc, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<int>(wide.size()), 0,
                                       nullptr));
}

// Needs m_window still set, since ReleaseDC takes the window the context came from. Calling it
// again does nothing, as all handles are cleared.
void CDvTextTool::ReleaseContext() {
    if (m_dc) {
        if (m_savedState != -1) {
            // Restoring the saved state also deselects the tool's font, which must happen before
            // DeleteObject below: GDI does not delete a font that is selected in a context.
            RestoreDC(m_dc, m_savedState);
        }
        ReleaseDC(m_window, m_dc);
    }
    m_dc = nullptr;
    m_savedState = -1;
    if (m_font) {
        DeleteObject(m_font);
    }
    m_font = nullptr;
}

// Starts by assuming the message is handled; a case that breaks out of the switch falls to the
// end, where it is marked unhandled.
LRESULT CDvTextTool::OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM, BOOL* handled) {
    *handled = TRUE;
    switch (message) {
    case WM_LBUTTONDOWN: {
        POINT point = {};
        GetCursorPos(&point);
        ScreenToClient(site->GetWindow(), &point);
        BeginDrag(site, point.x, point.y);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_SETFOCUS:
        return 0;
    case WM_KEYDOWN:
        // Outside an edit, keys are passed on as unhandled.
        if (!IsEditing()) {
            break;
        }
        OnKey(static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        if (!IsEditing()) {
            break;
        }
        // Control characters are dropped here because Tab, Return and Backspace have already acted
        // through WM_KEYDOWN; inserting them again would double their effect.
        if (wParam >= ' ') {
            Insert(static_cast<BYTE>(wParam));
        }
        return 0;
    case WM_KILLFOCUS:
    case WM_DESTROY:
        Deactivate();
        return 0;
    case WM_SETCURSOR:
        if (HCURSOR cursor = GetCursor()) {
            SetCursor(cursor);
        }
        return 1;
    case kDvMessageHookKey:
        // Clears the whole text but keeps the edit open at the same origin. With nothing typed,
        // the key is left unhandled for others.
        if ((wParam == 'Z' || wParam == 'z') && !AllEmpty()) {
            ResetText();
            if (m_window) {
                InvalidateRect(m_window, nullptr, TRUE);
            }
            if (IsEditing()) {
                PlaceCaret();
            }
            return 0;
        }
        break;
    default:
        break;
    }
    *handled = FALSE;
    return 0;
}

void CDvTextTool::BeginDrag(CDvViewToolSite* site, int x, int y) {
    // Commits the text of the previous edit before its window, context and origin are overwritten.
    Deactivate();
    if (!site) {
        return;
    }
    m_window = site->GetWindow();
    m_dc = GetDC(m_window);
    if (!m_dc) {
        m_window = nullptr;
        return;
    }
    m_site = site;
    // The state is saved before the mapping and font change, so that ReleaseContext can undo both
    // in one step.
    m_savedState = SaveDC(m_dc);
    m_font = MakeFont(m_systemCharset != 0, m_face);
    site->SetDrawMapping(m_dc);
    SelectObject(m_dc, m_font);
    POINT point{x, y};
    // Works only after SetDrawMapping, since the conversion uses the mapping held by the context.
    DPtoLP(m_dc, &point, 1);
    const POINT offset = TextRotationOrigin();
    const LONG px = point.x + offset.x;
    const LONG py = point.y + offset.y;
    // The click is tested with the rotation offset added. With an offset of 100, a logical x of
    // 32666 gives 32766 and is accepted, while 32667 is refused and everything acquired so far is
    // given back.
    if (px < kTextCoordMin || px > kTextClickMax || py < kTextCoordMin || py > kTextClickMax) {
        ReleaseContext();
        m_site = nullptr;
        m_window = nullptr;
        return;
    }
    const int height = GetLineHeight();
    // The origin is the top of the first line, one line height above the click, so the text stands
    // on the clicked point. With a click at y 200 and a height of 20, it is 180.
    m_origin = POINT{point.x, point.y - height};
    // A width of 0 gives the system's standard caret width. The caret height is in device units,
    // hence the conversion from the logical line height.
    CreateCaret(m_window, nullptr, 0, PDLogicalToDeviceLength(m_dc, height, false));
    ShowCaret(m_window);
    PlaceCaret();
    SetFocus(m_window);
}

void CDvTextTool::OnKey(UINT key) {
    CDvTextLine* line = Line(m_line);
    const int length = static_cast<int>(std::strlen(line->bytes));
    switch (key) {
    case VK_BACK:
        // At column 0 the caret goes to the end of the previous line, where Delete joins the two
        // lines. Elsewhere it steps back one whole character, and Delete removes that character.
        // At the very start of the text there is nothing to do.
        if (m_column == 0) {
            if (m_line == 0) {
                return;
            }
            --m_line;
            m_column = static_cast<int>(std::strlen(Line(m_line)->bytes));
        } else {
            MoveLeft();
        }
        Delete();
        break;
    case VK_TAB:
        Insert('\t');
        break;
    case VK_RETURN:
        Split();
        break;
    case VK_END:
        m_column = length;
        PlaceCaret();
        break;
    case VK_HOME:
        m_column = 0;
        PlaceCaret();
        break;
    case VK_LEFT:
        MoveLeft();
        PlaceCaret();
        break;
    case VK_RIGHT:
        MoveRight();
        PlaceCaret();
        break;
    case VK_UP:
    case VK_DOWN: {
        // Moving up or down puts the caret at the end of the target line and does not keep the
        // column; at the first or last line the key has no effect.
        const int next = m_line + (key == VK_UP ? -1 : 1);
        if (next >= 0 && next < m_lines.GetSize()) {
            m_line = next;
            m_column = static_cast<int>(std::strlen(Line(m_line)->bytes));
            PlaceCaret();
        }
        break;
    }
    case VK_DELETE:
        Delete();
        break;
    default:
        break;
    }
}

// With a lead byte, its trail byte and then 'a', column 3 goes back to 2, and column 2 goes back
// to 0, skipping the pair.
void CDvTextTool::MoveLeft() {
    if (m_column <= 0) {
        return;
    }
    // Walk from the start: only then is a byte known to be a trail byte.
    const char* bytes = Line(m_line)->bytes;
    int at = 0;
    int previous = 0;
    while (at < m_column) {
        previous = at;
        at += IsDBCSLeadByte(static_cast<BYTE>(bytes[at])) && bytes[at + 1] ? 2 : 1;
    }
    m_column = previous;
}

// Stops at the terminator. A lead byte with no byte after it counts as one, so the column cannot
// pass the end of the line.
void CDvTextTool::MoveRight() {
    const char* bytes = Line(m_line)->bytes;
    if (bytes[m_column] == '\0') {
        return;
    }
    m_column += IsDBCSLeadByte(static_cast<BYTE>(bytes[m_column])) && bytes[m_column + 1] ? 2 : 1;
}

// Takes one byte at a time, so a double-byte character needs two calls. The first stores the lead
// byte without drawing; the second stores the trail byte and draws the complete character.
void CDvTextTool::Insert(BYTE c) {
    CDvTextLine* line = Line(m_line);
    int length = static_cast<int>(std::strlen(line->bytes));
    // Room is needed for the present text, the new byte and the terminator. With a length of 9 and
    // a capacity of 10 the buffer grows first; if that fails, the old buffer and its text stay as
    // they were.
    if (length + 1 >= line->capacity) {
        auto* grown = static_cast<char*>(std::realloc(line->bytes, static_cast<size_t>(line->capacity) + kDvTextLineGrowth));
        if (!grown) {
            MessageBeep(MB_OK);
            return;
        }
        std::memset(grown + line->capacity, 0, kDvTextLineGrowth);
        line->bytes = grown;
        line->capacity += kDvTextLineGrowth;
    }
    bool redraw = false;
    // With a Japanese layout, a single byte from 161 to 223 also needs the system charset. Testing
    // m_awaitingTrail first keeps a trail byte in that range from being taken for such a
    // character.
    if (!m_awaitingTrail && TextLayoutIsJapanese() && !IsDBCSLeadByte(c) && c > 160 && c < 224 && !m_systemCharset) {
        SwitchToSystemCharset();
        redraw = true;
    }
    if (m_awaitingTrail) {
        m_awaitingTrail = 0;
        LOGFONTA font{};
        if (m_toolSet) {
            m_toolSet->GetTextFont(&font);
        }
        // If the face in use differs from the one in the tool set, the line is repainted rather
        // than drawn over.
        if (std::strcmp(font.lfFaceName, m_face) != 0) {
            redraw = true;
        }
    } else if (IsDBCSLeadByte(c)) {
        m_awaitingTrail = 1;
        if (!m_systemCharset) {
            SwitchToSystemCharset();
        }
    }
    const char one[2] = {static_cast<char>(c), '\0'};
    const int extent = Extent(line->bytes, length) + Extent(one, 1) * (m_awaitingTrail ? 2 : 1);
    const POINT offset = TextRotationOrigin();
    if (static_cast<long long>(extent) + m_origin.x + offset.x >= kTextCoordLimit) {
        // A lead byte that cannot be placed leaves no trail to wait for.
        m_awaitingTrail = 0;
        MessageBeep(MB_OK);
        return;
    }
    // The extra byte in the count moves the terminator along with the tail, so the line stays
    // terminated.
    std::memmove(line->bytes + m_column + 1, line->bytes + m_column, static_cast<size_t>(length - m_column) + 1);
    line->bytes[m_column] = static_cast<char>(c);
    ++m_column;
    ++length;
    // Inserting before existing text shifts what is already on screen, so the old glyphs must be
    // repainted; appending at the end needs no such step.
    if (m_column < length) {
        redraw = true;
    }
    if (!m_awaitingTrail) {
        DrawLine(m_line, redraw);
        PlaceCaret();
    }
}

void CDvTextTool::Split() {
    const int height = GetLineHeight();
    const POINT offset = TextRotationOrigin();
    // This is the bottom edge after the split. With the origin at y 100, two lines and a height of
    // 20, it is 100 + 3 * 20 = 160. It is tested before AddLine, so a refused split leaves the
    // text unchanged.
    const long long bottom = static_cast<long long>(m_origin.y) + static_cast<long long>(m_lines.GetSize() + 1) * height;
    CDvTextLine* line = Line(m_line);
    const int length = static_cast<int>(std::strlen(line->bytes));
    const int rest = length - m_column;
    const int capacity = rest + 1 > kDvTextLineSize ? rest + 1 : kDvTextLineSize;
    if (bottom + offset.y >= kTextCoordLimit || !AddLine(m_line + 1, capacity)) {
        MessageBeep(MB_OK);
        return;
    }
    // The old line pointer survives AddLine because the list stores pointers, not the lines
    // themselves. No terminator is copied, as the new buffer is already zeroed.
    std::memcpy(Line(m_line + 1)->bytes, line->bytes + m_column, static_cast<size_t>(rest));
    std::memset(line->bytes + m_column, 0, static_cast<size_t>(rest));
    const int split = m_line;
    ++m_line;
    m_column = 0;
    DrawLinesFrom(split, false);
    PlaceCaret();
}

// Removes the character after the caret, or at the end of a line joins the next line to it. The
// caret column stays put, which is what lets Backspace use this after moving back.
void CDvTextTool::Delete() {
    CDvTextLine* line = Line(m_line);
    const int length = static_cast<int>(std::strlen(line->bytes));
    if (m_column < length) {
        // A double-byte character goes as a whole, so no stray trail byte is left behind.
        const int width = IsDBCSLeadByte(static_cast<BYTE>(line->bytes[m_column])) && m_column + 1 < length ? 2 : 1;
        std::memmove(line->bytes + m_column, line->bytes + m_column + width,
                     static_cast<size_t>(length - m_column - width) + 1);
        DrawLine(m_line, true);
        PlaceCaret();
        return;
    }
    if (m_line + 1 >= m_lines.GetSize()) {
        PlaceCaret();
        return;
    }
    CDvTextLine* next = Line(m_line + 1);
    const int nextLength = static_cast<int>(std::strlen(next->bytes));
    // Lines of 50 and 40 bytes need 91 with the terminator. The buffer is enlarged before anything
    // is copied or freed, so a failure leaves both lines intact.
    if (length + nextLength + 1 > line->capacity) {
        auto* grown = static_cast<char*>(std::realloc(line->bytes, static_cast<size_t>(length + nextLength + 1)));
        if (!grown) {
            MessageBeep(MB_OK);
            return;
        }
        line->bytes = grown;
        line->capacity = length + nextLength + 1;
    }
    std::memcpy(line->bytes + length, next->bytes, static_cast<size_t>(nextLength) + 1);
    std::free(next->bytes);
    delete next;
    m_lines.RemoveAt(m_line + 1);
    // The lines below have each moved up by one, so everything from here down is repainted, not
    // just the joined line.
    DrawLinesFrom(m_line, true);
    PlaceCaret();
}

void CDvTextTool::DrawLine(int index, bool invalidate) {
    if (!m_dc || !m_site) {
        return;
    }
    const int height = GetLineHeight();
    const int top = m_origin.y + index * height;
    if (invalidate) {
        POINT corner{m_origin.x, top};
        LPtoDP(m_dc, &corner, 1);
        RECT client{};
        GetClientRect(m_window, &client);
        // The band runs from the line's top to the right edge of the window and is two line
        // heights deep. The text is drawn transparently, so old glyphs would show through unless
        // the view is repainted there first.
        const RECT band{corner.x, corner.y, client.right, corner.y + 2 * PDLogicalToDeviceLength(m_dc, height, false)};
        m_site->RepaintNow(&band, false);
    }
    const CDvTextLine* line = Line(index);
    const std::u16string wide = TextWide(line->bytes, static_cast<int>(std::strlen(line->bytes)));
    // The caret is hidden while painting outside WM_PAINT, so that its blinking does not leave
    // marks. Hiding is cumulative, so each HideCaret here needs its ShowCaret below.
    HideCaret(m_window);
    const int saved = SaveDC(m_dc);
    SetBkMode(m_dc, TRANSPARENT);
    SetTextColor(m_dc, m_toolSet ? m_toolSet->m_color : kDvDefaultToolColor);
    if (!wide.empty()) {
        // Tab stops are counted from the line's own start, not from the window's edge, in keeping
        // with the widths from Extent.
        TabbedTextOutW(m_dc, m_origin.x, top, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<int>(wide.size()), 0,
                       nullptr, m_origin.x);
    }
    RestoreDC(m_dc, saved);
    ShowCaret(m_window);
}

void CDvTextTool::DrawLinesFrom(int index, bool erase) {
    if (!m_dc || !m_site) {
        return;
    }
    POINT corner{m_origin.x, m_origin.y + index * GetLineHeight()};
    LPtoDP(m_dc, &corner, 1);
    RECT client{};
    GetClientRect(m_window, &client);
    const RECT area{corner.x, corner.y, client.right, client.bottom};
    // The area is repainted once for all the lines, which is why DrawLine is then told not to
    // invalidate.
    m_site->RepaintNow(&area, erase);
    for (int i = index; i < m_lines.GetSize(); ++i) {
        DrawLine(i, false);
    }
}

// Paints the unfinished text into the caller's context. The origin is in logical units and no
// mapping is set on that context here, so the caller must have set it already.
void CDvTextTool::DrawInto(HDC dc) {
    if (!dc || !m_site || m_lines.GetSize() == 0) {
        return;
    }
    // The view's mapping may have changed since editing began (zoom, scrolling): the editing
    // context is made again under the current one.
    CDvViewToolSite* site = m_site;
    ReleaseContext();
    m_dc = GetDC(m_window);
    if (!m_dc) {
        return;
    }
    m_savedState = SaveDC(m_dc);
    m_font = MakeFont(m_systemCharset != 0, m_face);
    site->SetDrawMapping(m_dc);
    SelectObject(m_dc, m_font);
    const int height = GetLineHeight();
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_toolSet ? m_toolSet->m_color : kDvDefaultToolColor);
    SelectObject(dc, m_font);
    for (int i = 0; i < m_lines.GetSize(); ++i) {
        const CDvTextLine* line = Line(i);
        const std::u16string wide = TextWide(line->bytes, static_cast<int>(std::strlen(line->bytes)));
        if (!wide.empty()) {
            TabbedTextOutW(dc, m_origin.x, m_origin.y + i * height, reinterpret_cast<LPCWSTR>(wide.data()),
                           static_cast<int>(wide.size()), 0, nullptr, m_origin.x);
        }
    }
    // Deselects m_font from the caller's context, so that ReleaseContext can delete it later.
    RestoreDC(dc, saved);
    // The caret is a resource shared by the thread's windows, so it is made anew only while this
    // window has the focus. Its height is recomputed because zooming changes the device size of a
    // line.
    if (GetFocus() == m_window) {
        CreateCaret(m_window, nullptr, 0, PDLogicalToDeviceLength(m_dc, height, false));
        ShowCaret(m_window);
    }
    PlaceCaret();
}

void CDvTextTool::PlaceCaret() {
    if (!m_dc) {
        return;
    }
    POINT at{m_origin.x, m_origin.y + m_line * GetLineHeight()};
    if (m_column > 0) {
        // The column is a byte offset, so the caret's x comes from measuring the text before it,
        // tabs and double-byte characters included.
        at.x += Extent(Line(m_line)->bytes, m_column);
    }
    LPtoDP(m_dc, &at, 1);
    SetCaretPos(at.x, at.y);
}

void CDvTextTool::SwitchToSystemCharset() {
    if (!m_dc) {
        return;
    }
    // Once a face has been recorded it is asked for again. Otherwise a blank name replaces the
    // tool set's face, leaving the font mapper to choose one for the charset.
    HFONT font = MakeFont(true, m_face[0] ? m_face : kTextBlankFace);
    if (!font) {
        return;
    }
    SelectObject(m_dc, font);
    // The field holds 31 characters and the terminator, whatever the face is called.
    char face[kDvTextFaceSize] = {};
    // Records the face GDI really selected, so that DrawInto can rebuild the same font and
    // Deactivate can store its name in the annotations.
    GetTextFaceA(m_dc, kDvTextFaceSize, face);
    face[kDvTextFaceSize - 1] = '\0';
    std::memcpy(m_face, face, sizeof(m_face));
    // The old font can go only now that the new one has taken its place in the context.
    if (m_font) {
        DeleteObject(m_font);
    }
    m_font = font;
    m_systemCharset = 1;
    DrawLinesFrom(0, true);
}

// Ends the edit and commits its text. With no site there is no edit, so repeated calls, such as
// from a click after focus was lost, do nothing.
void CDvTextTool::Deactivate() {
    if (!m_site) {
        return;
    }
    HideCaret(m_window);
    DestroyCaret();
    CDvViewToolSite* site = m_site;
    CDvApp* app = TextApp(site);
    const int rotation = PDGetDocRotation();
    if (AllEmpty()) {
        PDDebugInfo("Reset empty text tool");
    } else {
        TEXTMETRICA metrics{};
        // The metrics must be read while the editing context still holds its font, hence before
        // ReleaseContext.
        GetTextMetricsA(m_dc, &metrics);
        LOGFONTA font{};
        if (m_toolSet) {
            m_toolSet->GetTextFont(&font);
        }
        // The annotation takes the substituted face if the charset was switched during typing,
        // otherwise the tool set's own.
        const char* faceName = m_systemCharset && m_face[0] ? m_face : font.lfFaceName;
        const std::u16string face = TextWide(faceName, static_cast<int>(std::strlen(faceName)));
        CDvViewBase* view = TextActiveView(app);
        for (int i = 0; i < m_lines.GetSize(); ++i) {
            const char* bytes = Line(i)->bytes;
            const std::u16string text = TextWide(bytes, static_cast<int>(std::strlen(bytes)));
            if (text.empty()) {
                // An empty line makes no annotation but still counts in the index, so gaps are
                // kept: with the origin at y 100 and a height of 20, the third line lands at 140
                // even if the second is empty.
                continue;
            }
            PDAnnoTextRecord record;
            const COLORREF color = m_toolSet ? m_toolSet->m_color : kDvDefaultToolColor;
            record.color[0] = GetRValue(color);
            record.color[1] = GetGValue(color);
            record.color[2] = GetBValue(color);
            POINT at{m_origin.x, i * metrics.tmHeight + m_origin.y};
            record.carried1 = static_cast<SHORT>(metrics.tmAscent);
            record.carried2 = static_cast<SHORT>(metrics.tmDescent);
            record.fontHeight = static_cast<SHORT>(font.lfHeight);
            record.carried3 = static_cast<SHORT>(metrics.tmExternalLeading);
            record.carried4 = static_cast<SHORT>(metrics.tmAveCharWidth);
            record.carried5 = static_cast<SHORT>(metrics.tmMaxCharWidth);
            record.weight = static_cast<SHORT>(font.lfWeight);
            record.style = static_cast<BYTE>((font.lfItalic ? kPDAnnoTextItalic : 0) |
                                             (font.lfUnderline ? kPDAnnoTextUnderline : 0) |
                                             (font.lfStrikeOut ? kPDAnnoTextStrikeOut : 0));
            // On a rotated document the point is turned back by the inverse rotation, so the
            // stored position refers to the unrotated page. The rotation itself goes into the
            // orientation times ten, 90 becoming 900.
            if (rotation != 0) {
                SIZE page{};
                SIZE viewSize{};
                PDGetPageAndViewSize(&page, &viewSize);
                PDRotateViewPoint(page.cx, page.cy, viewSize.cx, viewSize.cy, &at, PDInverseRotation(rotation));
            }
            record.x = static_cast<SHORT>(at.x);
            record.y = static_cast<SHORT>(at.y);
            record.orientation = static_cast<SHORT>(rotation * 10);
            auto annotation = std::make_unique<CPDAnnoText>();
            annotation->SetRecord(record);
            annotation->SetFaceName(face);
            annotation->SetText(text);
            // The annotation is drawn once into a memory context before it is handed over, so
            // nothing reaches the screen. The active view's mapping is applied if there is one,
            // and reset before the context is deleted.
            if (HDC measure = CreateCompatibleDC(nullptr)) {
                if (view) {
                    view->SetDrawMapping(measure);
                }
                annotation->Draw(&measure, 0);
                if (view) {
                    view->ResetDrawMapping(measure);
                }
                DeleteDC(measure);
            }
            // Releasing the pointer passes ownership of the annotation to the site.
            site->AddAnnotation(annotation.release());
        }
    }
    // The context is released before m_window is cleared, because ReleaseDC needs it. The
    // remaining resets leave one empty line and the tool set's own font for the next edit.
    ReleaseContext();
    m_site = nullptr;
    m_window = nullptr;
    ResetText();
    std::memset(m_face, 0, sizeof(m_face));
    m_awaitingTrail = 0;
    m_systemCharset = 0;
    if (rotation != 0) {
        if (CDvViewBase* view = TextActiveView(app); view && view->m_hWnd) {
            InvalidateRect(view->m_hWnd, nullptr, FALSE);
        }
    }
}
