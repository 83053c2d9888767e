// The list box control: one or many selected items, plain or owner-drawn.
#include "control_support.h"
#include "item_list.h"

#include <algorithm>
#include <cstring>

namespace pd::user {

namespace {

constexpr int kListTextMargin = 2;

struct ListBoxState {
    ItemList items;
    UINT itemHeight = kDefaultItemHeight;
    bool measured = false;
};

bool multiple(HWND hwnd) {
    return (styleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

bool ownerDrawn(HWND hwnd) {
    return (styleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

bool keepsStrings(HWND hwnd) {
    return !ownerDrawn(hwnd) || (styleOf(hwnd) & LBS_HASSTRINGS);
}

UINT measure(HWND hwnd, int index, ULONG_PTR data, UINT fallback) {
    HWND parent = GetParent(hwnd);
    MEASUREITEMSTRUCT mis = {ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(index), 0,
                             fallback, data};
    if (parent) {
        SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    }
    return mis.itemHeight ? mis.itemHeight : fallback;
}

UINT heightOf(HWND hwnd, const ListBoxState& state, int index) {
    if ((styleOf(hwnd) & LBS_OWNERDRAWVARIABLE) && state.items.valid(index) && state.items.at(index).height) {
        return state.items.at(index).height;
    }
    return state.itemHeight;
}

RECT itemRect(HWND hwnd, const ListBoxState& state, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    int y = 0;
    for (int i = state.items.top(); i < index; ++i) {
        y += static_cast<int>(heightOf(hwnd, state, i));
    }
    return RECT{0, y, client.right, y + static_cast<int>(heightOf(hwnd, state, index))};
}

int itemAt(HWND hwnd, const ListBoxState& state, int y) {
    int top = 0;
    for (int i = state.items.top(); i < state.items.count(); ++i) {
        const int bottom = top + static_cast<int>(heightOf(hwnd, state, i));
        if (y >= top && y < bottom) {
            return i;
        }
        top = bottom;
    }
    return ItemList::kNone;
}

int addItem(HWND hwnd, ListBoxState& state, int index, LPARAM lParam, bool append) {
    std::string text;
    ULONG_PTR data = 0;
    if (keepsStrings(hwnd)) {
        text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
    } else {
        data = static_cast<ULONG_PTR>(lParam);
    }
    const int at = append ? state.items.add(text, data) : state.items.insert(index, text, data);
    if (at == ItemList::kNone) {
        return LB_ERR;
    }
    if (styleOf(hwnd) & LBS_OWNERDRAWVARIABLE) {
        state.items.at(at).height = measure(hwnd, at, data, state.itemHeight);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

void deleteNotice(HWND hwnd, int index, ULONG_PTR data) {
    if (!ownerDrawn(hwnd)) {
        return;
    }
    struct {
        UINT CtlType;
        UINT CtlID;
        UINT itemID;
        HWND hwndItem;
        ULONG_PTR itemData;
    } dis = {ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(index), hwnd, data};
    if (HWND parent = GetParent(hwnd)) {
        SendMessageA(parent, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    }
}

void userSelect(HWND hwnd, ListBoxState& state, int index) {
    if (!state.items.valid(index) || (styleOf(hwnd) & LBS_NOSEL)) {
        return;
    }
    if (styleOf(hwnd) & LBS_MULTIPLESEL) {
        state.items.at(index).selected = !state.items.at(index).selected;
    } else {
        state.items.selectOnly(index);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    if (styleOf(hwnd) & LBS_NOTIFY) {
        notifyParent(hwnd, LBN_SELCHANGE);
    }
}

void paintListBox(HWND hwnd, ListBoxState& state) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, controlBrush(hwnd, hdc, WM_CTLCOLORLISTBOX, COLOR_WINDOW));
    for (int i = state.items.top(); i < state.items.count(); ++i) {
        const RECT r = itemRect(hwnd, state, i);
        if (r.top >= client.bottom) {
            break;
        }
        const ItemList::Item& item = state.items.at(i);
        if (ownerDrawn(hwnd)) {
            UINT itemState = item.selected ? ODS_SELECTED : 0;
            itemState |= (i == state.items.current() && GetFocus() == hwnd) ? ODS_FOCUS : 0;
            ownerDraw(hwnd, ODT_LISTBOX, static_cast<UINT>(i), itemState, hdc, r, item.data);
            continue;
        }
        if (item.selected) {
            FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        RECT text = r;
        text.left += kListTextMargin;
        drawControlText(hdc, item.text, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                        GetSysColor(item.selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListBoxState* state = trackState<ListBoxState>(hwnd, message);
    if (!state) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    ItemList& items = state->items;
    const int index = static_cast<int>(wParam);
    switch (message) {
    case WM_CREATE:
        items.setSorted((styleOf(hwnd) & LBS_SORT) != 0);
        if (styleOf(hwnd) & LBS_OWNERDRAWFIXED) {
            state->itemHeight = measure(hwnd, 0, 0, state->itemHeight);
        }
        return 0;
    case LB_ADDSTRING: return addItem(hwnd, *state, -1, lParam, true);
    case LB_INSERTSTRING: return addItem(hwnd, *state, index, lParam, false);
    case LB_DELETESTRING: {
        if (!items.valid(index)) {
            return LB_ERR;
        }
        const ULONG_PTR data = items.at(index).data;
        const int left = items.remove(index);
        deleteNotice(hwnd, index, data);
        InvalidateRect(hwnd, nullptr, TRUE);
        return left;
    }
    case LB_RESETCONTENT:
        for (int i = items.count() - 1; i >= 0; --i) {
            deleteNotice(hwnd, i, items.at(i).data);
        }
        items.clear();
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT: return items.count();
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
        if (!items.valid(index)) {
            return LB_ERR;
        }
        if (!keepsStrings(hwnd)) {
            if (message == LB_GETTEXT && lParam) {
                std::memcpy(reinterpret_cast<void*>(lParam), &items.at(index).data, sizeof(ULONG_PTR));
            }
            return sizeof(ULONG_PTR);
        }
        const std::string& text = items.at(index).text;
        if (message == LB_GETTEXT && lParam) {
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        }
        return static_cast<LRESULT>(text.size());
    }
    case LB_GETITEMDATA: return items.valid(index) ? static_cast<LRESULT>(items.at(index).data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!items.valid(index)) {
            return LB_ERR;
        }
        items.at(index).data = static_cast<ULONG_PTR>(lParam);
        return 0;
    case LB_SETCURSEL:
        if (multiple(hwnd) || !items.selectOnly(index < 0 ? ItemList::kNone : index)) {
            return LB_ERR;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return index < 0 ? LB_ERR : index;
    case LB_GETCURSEL:
        if (multiple(hwnd)) {
            return items.current();
        }
        return items.valid(items.current()) && items.at(items.current()).selected ? items.current() : LB_ERR;
    case LB_SETSEL: {
        const int target = static_cast<int>(lParam);
        if (!multiple(hwnd) || (target != -1 && !items.valid(target))) {
            return LB_ERR;
        }
        for (int i = 0; i < items.count(); ++i) {
            if (target == -1 || i == target) {
                items.at(i).selected = wParam != 0;
            }
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!multiple(hwnd)) {
            return LB_ERR;
        }
        int first = message == LB_SELITEMRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
        int last = message == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
        const bool select = message == LB_SELITEMRANGE ? wParam != 0 : first <= last;
        if (first > last) {
            std::swap(first, last);
        }
        for (int i = std::max(first, 0); i <= std::min(last, items.count() - 1); ++i) {
            items.at(i).selected = select;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETSEL: return items.valid(index) ? (items.at(index).selected ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT: return multiple(hwnd) ? items.selectedCount() : LB_ERR;
    case LB_GETSELITEMS: {
        if (!multiple(hwnd)) {
            return LB_ERR;
        }
        const auto selected = items.selectedIndexes();
        const size_t n = std::min(selected.size(), static_cast<size_t>(wParam));
        auto* out = reinterpret_cast<int*>(lParam);
        for (size_t i = 0; out && i < n; ++i) {
            out[i] = selected[i];
        }
        return static_cast<LRESULT>(n);
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
        const int found = items.find(index, lParam ? reinterpret_cast<LPCSTR>(lParam) : "", message == LB_FINDSTRINGEXACT);
        if (found != ItemList::kNone && message == LB_SELECTSTRING && !multiple(hwnd)) {
            items.selectOnly(found);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return found == ItemList::kNone ? LB_ERR : found;
    }
    case LB_GETTOPINDEX: return items.top();
    case LB_SETTOPINDEX:
        if (index != 0 && !items.valid(index)) {
            return LB_ERR;
        }
        items.setTop(index);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_SETCARETINDEX: return 0;
    case LB_GETCARETINDEX: return items.current() < 0 ? 0 : items.current();
    case LB_GETITEMRECT:
        if (!items.valid(index) || !lParam) {
            return LB_ERR;
        }
        *reinterpret_cast<RECT*>(lParam) = itemRect(hwnd, *state, index);
        return 1;
    case LB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0) {
            return LB_ERR;
        }
        if ((styleOf(hwnd) & LBS_OWNERDRAWVARIABLE) && items.valid(index)) {
            items.at(index).height = LOWORD(lParam);
        } else {
            state->itemHeight = LOWORD(lParam);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT: return heightOf(hwnd, *state, index);
    case LB_ITEMFROMPOINT: {
        const int hit = itemAt(hwnd, *state, static_cast<short>(HIWORD(lParam)));
        return hit == ItemList::kNone ? MAKELONG(items.count(), 1) : hit;
    }
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        userSelect(hwnd, *state, itemAt(hwnd, *state, static_cast<short>(HIWORD(lParam))));
        return 0;
    case WM_LBUTTONDBLCLK:
        if (styleOf(hwnd) & LBS_NOTIFY) {
            notifyParent(hwnd, LBN_DBLCLK);
        }
        return 0;
    case WM_KEYDOWN: {
        if (wParam != VK_UP && wParam != VK_DOWN) {
            return 0;
        }
        const int from = items.current();
        const int to = std::clamp(from + (wParam == VK_DOWN ? 1 : -1), 0, items.count() - 1);
        if (to != from) {
            userSelect(hwnd, *state, to);
        }
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (styleOf(hwnd) & LBS_NOTIFY) {
            notifyParent(hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintListBox(hwnd, *state); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
