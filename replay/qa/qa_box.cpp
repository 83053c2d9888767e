/*
 * Shows the entries kept by CQaListModel in an owner-drawn list box and turns mouse and keyboard
 * input into copy and selection commands. InitializeUI attaches the object to a list box of the
 * given dialog, after which messages run through ListProc to HandleListMessage. The model calls
 * OnInserted, OnRemoved and OnCleared when its entries change; item i of the control stands for
 * m_entries[i], so the two must change together. MeasureEntry and DrawEntry lay out an entry by
 * the same arithmetic, and a change in one needs its match in the other.
 */
#include <algorithm>
#include <cstring>

#include "qa_list.h"
#include "res_text.h"

namespace {

constexpr char kQaUiLibrary[] = "mborvui6.dll";
constexpr char kQaListProp[] = "QaListBox";

// The character set the user-interface library gives its texts; the default without it.
constexpr WORD kQaUiDrawItem = 1248;
constexpr WORD kQaUiMeasureItem = 1356;
using QaUiItemFn = LRESULT(WINAPI*)(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled);

// Gives DEFAULT_CHARSET when the module is null or lacks export 5. The constructor makes its fonts
// before the library is loaded and so gets the default; InitializeUI makes them again with the
// library's answer.
BYTE QaCharset(HMODULE ui) {
    using CharsetFn = int (*)();
    auto charset = ui ? reinterpret_cast<CharsetFn>(reinterpret_cast<void (*)()>(
                            GetProcAddress(ui, MAKEINTRESOURCEA(5))))
                      : nullptr;
    return charset ? static_cast<BYTE>(charset()) : static_cast<BYTE>(DEFAULT_CHARSET);
}

bool QaKoreanSystem() {
    const LANGID lang = GetSystemDefaultLangID();
    return lang == 0x0412 || lang == 0x0812;
}

// The caller must delete the font. A negative height asks GDI for character height without
// internal leading. Size, weight and style are set after either branch, so the system font lends
// its face and charset but not its size.
HFONT QaFont(int height, int weight, BYTE charset, bool korean) {
    LOGFONTA lf{};
    // On a Korean system the texts need the system's GUI font, which carries Hangul.
    if (!korean || !GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf)) {
        lf = LOGFONTA{};
        lf.lfCharSet = charset;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH;
        std::strncpy(lf.lfFaceName, "Microsoft Sans Serif", LF_FACESIZE - 1);
    }
    lf.lfHeight = height;
    lf.lfWidth = 0;
    lf.lfWeight = weight;
    lf.lfItalic = lf.lfUnderline = lf.lfStrikeOut = FALSE;
    return CreateFontIndirectA(&lf);
}

constexpr int kQaMargin = 5;

}  // namespace

CQaListBox::CQaListBox() {
    const RVPTexts texts;
    m_am = texts.Get(3205, 100, "AM");
    m_pm = texts.Get(3206, 100, "PM");
    m_qLabel = texts.Get(3213, 100, "Q: ");
    m_aLabel = texts.Get(3214, 100, "A: ");
    CreateFonts();
}

// DestroyWindow sends WM_DESTROY before it returns, so OnDestroy runs while the members are still
// alive. The library is freed last because messages up to that point may call into it. DeleteFonts
// can run twice, since it nulls what it deletes.
CQaListBox::~CQaListBox() {
    m_entries.clear();
    if (IsWindow(m_window))
        DestroyWindow(m_window);
    DeleteFonts();
    if (m_uiLibrary)
        FreeLibrary(m_uiLibrary);
}

LRESULT CALLBACK CQaListBox::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedure is static, so the object comes from the window property. A window without one,
    // or one that is not the object's m_window, gets default handling.
    auto* self = static_cast<CQaListBox*>(GetPropA(window, kQaListProp));
    if (!self || self->m_window != window)
        return DefWindowProcA(window, message, wParam, lParam);
    return self->HandleListMessage(message, wParam, lParam);
}

LRESULT CQaListBox::HandleListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Both are copied first because OnDestroy nulls m_window, while WM_DESTROY still has to be
    // passed on with the handle.
    HWND window = m_window;
    const WNDPROC previous = m_previous;
    switch (message) {
    case WM_RBUTTONDOWN:
        OnContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), wParam);
        return 0;
    case WM_KEYDOWN:
        if (OnKeyDown(wParam))
            return 0;
        break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
        // The library has the first say; the list box draws or measures what it declines.
        const WORD ordinal = message == WM_DRAWITEM ? kQaUiDrawItem : kQaUiMeasureItem;
        auto offer = m_uiLibrary ? reinterpret_cast<QaUiItemFn>(reinterpret_cast<void (*)()>(
                                       GetProcAddress(m_uiLibrary, MAKEINTRESOURCEA(ordinal))))
                                 : nullptr;
        // A library function that leaves this flag alone counts as having handled the message; it
        // must write FALSE to hand the item back.
        BOOL handled = TRUE;
        const LRESULT result = offer ? offer(message, wParam, lParam, &handled) : 0;
        if (offer && handled)
            return result;
        if (OnOwnerMessage(message, wParam, lParam))
            return TRUE;
        break;
    }
    case WM_SIZE: {
        const LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        OnResize();
        return result;
    }
    case WM_DESTROY:
        OnDestroy();
        break;
    default: break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

std::vector<int> CQaListBox::SelectedIndexes() const {
    const LRESULT count = SendMessageA(m_window, LB_GETSELCOUNT, 0, 0);
    if (count <= 0)
        return {};
    std::vector<int> indexes(static_cast<size_t>(count));
    const LRESULT got = SendMessageA(m_window, LB_GETSELITEMS, indexes.size(), reinterpret_cast<LPARAM>(indexes.data()));
    indexes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return indexes;
}

void CQaListBox::OnContextMenu(int x, int y) {
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const RVPTexts texts;
    const bool selected = SendMessageA(m_window, LB_GETSELCOUNT, 0, 0) > 0;
    const bool any = SendMessageA(m_window, LB_GETCOUNT, 0, 0) > 0;
    AppendMenuA(menu, MF_STRING | (selected ? MF_ENABLED : MF_GRAYED), kCmdCopy, texts.Get(3208, 100, "Copy").c_str());
    AppendMenuA(menu, MF_STRING | (selected ? MF_ENABLED : MF_GRAYED), kCmdUnselect,
                texts.Get(3216, 100, "Unselect").c_str());
    AppendMenuA(menu, MF_STRING | (any ? MF_ENABLED : MF_GRAYED), kCmdSelectAll,
                texts.Get(3215, 100, "Select All").c_str());
    POINT at{x, y};
    ClientToScreen(m_window, &at);
    // The choice comes back to the list box as WM_COMMAND.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_window, nullptr);
    DestroyMenu(menu);
}

void CQaListBox::OnCommand(UINT id, WPARAM wParam) {
    switch (id) {
    case kCmdCopy: CopySelected(); break;
    case kCmdUnselect:
        if (!m_entries.empty()) {
            SendMessageA(m_window, LB_SETSEL, FALSE, -1);
            InvalidateRect(m_window, nullptr, TRUE);
        }
        break;
    case kCmdSelectAll:
        // LB_SELITEMRANGE packs both ends of the range into 16-bit halves, so the upper end is
        // held at 0xFFFF; 65536 would wrap to 0.
        if (!m_entries.empty())
            SendMessageA(m_window, LB_SELITEMRANGE, TRUE, static_cast<LPARAM>(MAKELONG(0, std::min<size_t>(m_entries.size(), 0xFFFF))));
        break;
    case kCmdRestoreSelection: {
        // The indexes are kept here rather than passed in the message, so that nothing
        // sent from outside is taken for an array.
        std::vector<int> restore;
        // The swap empties m_restore, so a stored selection is applied once. If the command
        // arrives with nothing stored, count is 0 and the selection is just cleared.
        restore.swap(m_restore);
        const size_t count = std::min<size_t>(restore.size(), HIWORD(wParam));
        SendMessageA(m_window, WM_SETREDRAW, FALSE, 0);
        SendMessageA(m_window, LB_SETSEL, FALSE, -1);
        // Entries may have gone between the posting of this command and its arrival, so an index
        // is checked against the present size.
        for (size_t i = 0; i < count; ++i)
            if (restore[i] >= 0 && static_cast<size_t>(restore[i]) < m_entries.size())
                SendMessageA(m_window, LB_SETSEL, TRUE, restore[i]);
        SendMessageA(m_window, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(m_window, nullptr, TRUE);
        break;
    }
    default: break;
    }
}

bool CQaListBox::OnKeyDown(WPARAM key) {
    if (GetKeyState(VK_CONTROL) >= 0)
        return false;
    if (key == 'A' || key == 'a') {
        PostMessageA(m_window, WM_COMMAND, kCmdSelectAll, 0);
        return true;
    }
    // The copy is sent and so done at once; the restore is posted and waits behind messages
    // already queued, such as the WM_CHAR made from the same key press. Whatever those do to the
    // selection, it is then put back. Ctrl+C is consumed even with nothing selected.
    if (key == 'C' || key == 'c') {
        std::vector<int> selected = SelectedIndexes();
        if (!selected.empty()) {
            SendMessageA(m_window, WM_COMMAND, kCmdCopy, 0);
            // The count travels in the high word of wParam, the command in the low word. The DWORD
            // cast below keeps a count of 0x8000 or more from being sign-extended into a 64-bit
            // WPARAM.
            const size_t count = std::min<size_t>(selected.size(), 0xFFFF);
            m_restore = std::move(selected);
            PostMessageA(m_window, WM_COMMAND, static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(kCmdRestoreSelection, count))), 0);
        }
        return true;
    }
    return false;
}

void CQaListBox::CopySelected() {
    const std::string text = SelectedText();
    // CF_TEXT needs a terminating null, and the clipboard needs movable memory. The block is
    // zero-filled, so if the lock fails it still holds a valid empty text.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, text.size() + 1);
    if (!block) {
        ShowQaMessage(3202, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    }
    if (!OpenClipboard(m_window)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    // On success the system owns the block and it must not be freed here.
    if (!SetClipboardData(CF_TEXT, block))
        GlobalFree(block);
    CloseClipboard();
}

// Wrapping depends on the width, so a new size means new heights. For a window 300 wide and a
// scroll bar of 17, the width is 300 - 17 - 3 - 7 - 5 + 10 = 278, and MeasureEntry lays out in 268
// of it.
void CQaListBox::OnResize() {
    RECT rc{};
    GetWindowRect(m_window, &rc);
    // Text runs over the window less its scroll bar, frame and margins; MeasureEntry takes
    // off a margin on each side of the width it is given.
    const int width = rc.right - rc.left - GetSystemMetrics(SM_CXVSCROLL) - 3 - 7 - kQaMargin + 2 * kQaMargin;
    SendMessageA(m_window, WM_SETREDRAW, FALSE, 0);
    HDC dc = GetDC(m_window);
    // An entry without a name measures 0, hence the lower bound of 1; a list box item can be at
    // most 255 high.
    for (size_t i = 0; i < m_entries.size(); ++i)
        SendMessageA(m_window, LB_SETITEMHEIGHT, i, std::max(1, std::min(255, MeasureEntry(dc, i, width))));
    ReleaseDC(m_window, dc);
    SendMessageA(m_window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_window, nullptr, TRUE);
}

// The original procedure goes back before the property is removed, as ListProc cannot find its
// object without it. m_window is nulled last, after the calls that need it, and from then on
// InitializeUI can attach again.
void CQaListBox::OnDestroy() {
    DeleteFonts();
    // The control goes with its items; only the entries are freed here.
    ClearEntries(false);
    m_restore.clear();
    SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
    RemovePropA(m_window, kQaListProp);
    m_window = nullptr;
}

int ShowQaMessage(UINT textId, UINT flags) {
    const RVPTexts texts;
    return MessageBoxA(nullptr, texts.Get(textId, 260).c_str(), texts.Get(3201, 260).c_str(), flags);
}

void CQaListBox::CreateFonts() {
    DeleteFonts();
    const BYTE charset = QaCharset(m_uiLibrary);
    const bool korean = QaKoreanSystem();
    m_bold = QaFont(-11, 700, charset, korean);
    m_small = QaFont(-9, 500, charset, korean);
    m_normal = QaFont(-11, 400, charset, korean);
    m_eventFont = QaFont(-11, 700, charset, korean);
}

void CQaListBox::DeleteFonts() {
    for (HFONT* font : {&m_bold, &m_small, &m_normal, &m_eventFont}) {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}

// Returns 1 even when the dialog lacks the control; m_window then stays null, the list hooks do
// nothing, and a later call tries again. If the library fails to load, the default charset and the
// list box's own drawing are used.
int CQaListBox::InitializeUI(HWND dialog) {
    if (m_window)
        return 1;
    m_notifyWindow = dialog;
    if (!m_uiLibrary)
        m_uiLibrary = LoadLibraryA(kQaUiLibrary);
    // The list box of the container's template.
    m_window = GetDlgItem(dialog, kControlId);
    if (m_window) {
        // The property must be in place before the procedure is swapped, since ListProc looks for
        // its object from the first message on.
        SetPropA(m_window, kQaListProp, this);
        m_previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CQaListBox::ListProc)));
        CreateFonts();
        SetFocus(m_window);
        SendMessageA(m_window, WM_SETREDRAW, TRUE, 0);
    }
    return 1;
}

std::string CQaListBox::Label(const QaListEntry& entry) const {
    return QaTimeLabel(entry.absTime, entry.kind == 'Q', m_am, m_pm);
}

// Stores the height in the entry and returns it; passing it to the list box is up to the caller.
// An index out of range gives 0. The old font is selected again at the end, so that the member
// fonts can be deleted later.
int CQaListBox::MeasureEntry(HDC dc, size_t index, int width) {
    if (index >= m_entries.size())
        return 0;
    QaListEntry& e = *m_entries[index];
    if (e.name.empty())
        return e.height = 0;
    const int avail = width - 2 * kQaMargin;
    HGDIOBJ old = SelectObject(dc, m_bold);
    SIZE name{};
    GetTextExtentPoint32A(dc, e.name.c_str(), static_cast<int>(e.name.size()), &name);
    int height = 0;
    if (e.kind == 'E') {
        SelectObject(dc, m_eventFont);
        SIZE text{};
        GetTextExtentPoint32A(dc, e.text.c_str(), static_cast<int>(e.text.size()), &text);
        height = text.cy + 10;
    } else {
        const std::string& labelText = e.kind == 'Q' ? m_qLabel : m_aLabel;
        SIZE label{};
        GetTextExtentPoint32A(dc, labelText.c_str(), static_cast<int>(labelText.size()), &label);
        // A question has its name on a line of its own: with a name 13 pixels high, its label
        // starts at 5 + 13 + 1 = 19. An answer's label starts at 5.
        const int labelTop = e.kind == 'Q' ? kQaMargin + name.cy + 1 : kQaMargin;
        // DrawEntry builds the same string; if the two differed, lines would break elsewhere and
        // the height would not fit the drawing.
        const std::string body = e.kind == 'Q' ? e.text : "(" + e.name + "-" + Label(e) + ") " + e.text;
        SelectObject(dc, m_normal);
        const std::vector<QaLine> lines = QaWrapText(dc, body, std::max(1, avail - label.cx - 1));
        int block = 0;
        for (const QaLine& line : lines)
            block += line.height;
        // Holds the text block within the 255 limit. Twenty lines of 13 pixels make 260, cut to
        // 244 - 13 = 231; a question whose label starts at 19 then comes to 19 + 231 + 5 = 255.
        if (!lines.empty())
            block = std::min(block, 244 - lines.back().height);
        height = std::max(labelTop + label.cy, labelTop + block) + kQaMargin;
    }
    SelectObject(dc, old);
    return e.height = std::min(height, 255);
}

void CQaListBox::DrawEntry(HDC dc, size_t index, const RECT& rc, bool selected) {
    if (index >= m_entries.size())
        return;
    const QaListEntry& e = *m_entries[index];
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    HBRUSH back = CreateSolidBrush(selected ? highlight : RGB(255, 255, 255));
    FillRect(dc, &rc, back);
    DeleteObject(back);
    const COLORREF textColor = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, m_bold);
    const int left = rc.left + kQaMargin;
    const int right = rc.right - kQaMargin;
    const auto out = [&](int x, int y, const std::string& s, size_t from, size_t to) {
        TextOutA(dc, x, y, s.c_str() + from, static_cast<int>(to - from));
    };
    if (e.kind == 'E') {
        SelectObject(dc, m_eventFont);
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kLeadColor);
        RECT line = rc;
        DrawTextA(dc, e.text.c_str(), static_cast<int>(e.text.size()), &line,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectObject(dc, old);
        return;
    }
    int top = rc.top + kQaMargin;
    SIZE label{};
    const std::string& labelText = e.kind == 'Q' ? m_qLabel : m_aLabel;
    if (e.kind == 'Q') {
        const std::string name = e.name + "-";
        SIZE nameSize{};
        GetTextExtentPoint32A(dc, name.c_str(), static_cast<int>(name.size()), &nameSize);
        SetTextColor(dc, kNameColor);
        RECT nameRect{left, top, right, top + nameSize.cy};
        DrawTextA(dc, name.c_str(), static_cast<int>(name.size()), &nameRect,
                  DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectObject(dc, m_small);
        const std::string time = Label(e);
        SIZE timeSize{};
        GetTextExtentPoint32A(dc, time.c_str(), static_cast<int>(time.size()), &timeSize);
        SetTextColor(dc, RGB(0, 0, 0));
        out(left + nameSize.cx + 2, top + nameSize.cy - timeSize.cy, time, 0, time.size());
        top += nameSize.cy + 1;
        SelectObject(dc, m_bold);
        SetTextColor(dc, kQuestionLabelColor);
    } else {
        SetTextColor(dc, kNameColor);
    }
    // Both branches arrive here with m_bold selected, the font MeasureEntry uses for the label, so
    // the text gets the same width in both methods.
    GetTextExtentPoint32A(dc, labelText.c_str(), static_cast<int>(labelText.size()), &label);
    out(left, top, labelText, 0, labelText.size());
    const std::string lead = e.kind == 'A' ? "(" + e.name + "-" + Label(e) + ") " : "";
    const std::string body = lead + e.text;
    SelectObject(dc, m_normal);
    const int x0 = left + label.cx + 1;
    const std::vector<QaLine> lines = QaWrapText(dc, body, std::max(1, right - x0));
    int y = top;
    for (size_t row = 0; row < lines.size(); ++row) {
        const QaLine& line = lines[row];
        // The text can be taller than the item, whose height is capped; a line that would cross
        // the bottom is left out whole.
        if (y + line.height > rc.bottom)
            break;
        size_t from = static_cast<size_t>(line.start);
        const size_t to = static_cast<size_t>(line.end);
        int x = x0;
        // The lead is coloured on the first row alone. For "(Ann-02:05:09 PM) " that is the first
        // 18 bytes; a lead that wraps goes on below in the text colour.
        if (row == 0 && !lead.empty()) {
            const size_t leadEnd = std::min(to, lead.size());
            SetTextColor(dc, selected ? textColor : kLeadColor);
            out(x, y, body, from, leadEnd);
            SIZE size{};
            GetTextExtentPoint32A(dc, body.c_str() + from, static_cast<int>(leadEnd - from), &size);
            x += size.cx;
            from = leadEnd;
        }
        SetTextColor(dc, textColor);
        if (from < to)
            out(x, y, body, from, to);
        y += line.height;
    }
    SelectObject(dc, old);
}

// Joins the texts in list order with one space between them, without names or times. An error from
// LB_GETSEL is negative and counts as not selected.
std::string CQaListBox::SelectedText() const {
    std::string out;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_window || SendMessageA(m_window, LB_GETSEL, i, 0) <= 0)
            continue;
        if (!out.empty())
            out += ' ';
        out += m_entries[i]->text;
    }
    return out;
}

// Returns 0 for another control's message, which HandleListMessage then passes on. An itemID of
// -1, as an empty list box can send, is past the end as an unsigned index, so nothing is drawn.
LRESULT CQaListBox::OnOwnerMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (!mis || mis->CtlID != kControlId)
            return 0;
        RECT rc{};
        GetClientRect(m_window, &rc);
        HDC dc = GetDC(m_window);
        mis->itemHeight = static_cast<UINT>(std::max(1, MeasureEntry(dc, mis->itemID, rc.right - rc.left)));
        ReleaseDC(m_window, dc);
        return 1;
    }
    if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (!dis || dis->CtlID != kControlId)
            return 0;
        DrawEntry(dis->hDC, dis->itemID, dis->rcItem, (dis->itemState & ODS_SELECTED) != 0);
        return 1;
    }
    return 0;
}

// The model calls this after the entry is in m_entries, so MeasureEntry finds it by index. The
// item string is a mere placeholder, since drawing reads the entry.
void CQaListBox::OnInserted(size_t index, bool followEnd) {
    if (!IsWindow(m_window))
        return;
    const int oldTop = static_cast<int>(SendMessageA(m_window, LB_GETTOPINDEX, 0, 0));
    SendMessageA(m_window, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>("."));
    RECT rc{};
    GetClientRect(m_window, &rc);
    HDC dc = GetDC(m_window);
    const int height = MeasureEntry(dc, index, rc.right - rc.left);
    ReleaseDC(m_window, dc);
    SendMessageA(m_window, LB_SETITEMHEIGHT, index, std::max(1, height));
    if (followEnd) {
        // The last page: the first item from which the rest fits the list.
        int top = static_cast<int>(SendMessageA(m_window, LB_GETCOUNT, 0, 0)) - 1;
        int used = top >= 0 ? static_cast<int>(SendMessageA(m_window, LB_GETITEMHEIGHT, top, 0)) : 0;
        // In a list 100 high whose last items measure 50, 30 and 40, this adds 40 and 30, stops
        // because 50 more would make 120, and puts the item of 30 on top.
        while (top > 0) {
            const int above = static_cast<int>(SendMessageA(m_window, LB_GETITEMHEIGHT, top - 1, 0));
            if (used + above > rc.bottom - rc.top)
                break;
            used += above;
            --top;
        }
        SendMessageA(m_window, LB_SETTOPINDEX, std::max(top, 0), 0);
    } else if (index != 0 && static_cast<int>(index) <= oldTop) {
        SendMessageA(m_window, LB_SETTOPINDEX, oldTop + 1, 0);  // the same item stays on top
    }
}

// True when the bottom of the last item is in view, and also for an empty list or without a
// window. It must be asked before an insertion, which may add a new last item out of view.
bool CQaListBox::ScrolledToEnd() const {
    const LRESULT count = IsWindow(m_window) ? SendMessageA(m_window, LB_GETCOUNT, 0, 0) : 0;
    if (count <= 0)
        return true;
    RECT item{};
    RECT client{};
    if (SendMessageA(m_window, LB_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&item)) ==
        LB_ERR)
        return true;
    GetClientRect(m_window, &client);
    return item.bottom <= client.bottom;
}

// The entry at the top stays there when one above it goes.
void CQaListBox::OnRemoved(size_t index) {
    if (!IsWindow(m_window))
        return;
    // Read before the deletion, which may itself shift the top. With item 4 on top and item 1
    // removed, the same entry is now item 3.
    const LRESULT top = SendMessageA(m_window, LB_GETTOPINDEX, 0, 0);
    SendMessageA(m_window, LB_DELETESTRING, index, 0);
    if (top > 0 && static_cast<LRESULT>(index) < top)
        SendMessageA(m_window, LB_SETTOPINDEX, static_cast<WPARAM>(top - 1), 0);
}

void CQaListBox::OnCleared(bool emptyControl) {
    if (emptyControl && IsWindow(m_window))
        SendMessageA(m_window, LB_RESETCONTENT, 0, 0);
}

void CQaListBox::OnRefilled(size_t) {
    if (IsWindow(m_window))
        InvalidateRect(m_window, nullptr, TRUE);
}

// Turning drawing back on does not repaint by itself, so the list is invalidated to show what
// changed meanwhile.
void CQaListBox::SetRedraw(bool on) {
    if (IsWindow(m_window)) {
        SendMessageA(m_window, WM_SETREDRAW, on ? TRUE : FALSE, 0);
        if (on)
            InvalidateRect(m_window, nullptr, TRUE);
    }
}
