// Menus and popup menus whose choice a test scripts.
#include "headless_driver.h"
#include "menu_template.h"
#include "module_resources.h"
#include "text_convert.h"
#include "window_table.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace pd::user {

namespace {

// Keeps menus in memory and answers popup tracking from a script or a handler, without drawing
// anything. A menu handle is the address of its Menu and is resolved through the map under the
// state mutex, so a destroyed handle is not found. Calls that read or edit an item locate it with
// findItem, by position or by command. Stored templates are turned into menus through the same
// append path that programs use. Tracking sends the window its menu messages, picks a choice,
// checks it against the menu and then returns or posts it.
struct MenuItem {
    UINT flags = 0;
    // Stays 0 for a popup entry, whose handle makeItem puts in submenu instead.
    UINT_PTR id = 0;
    std::string text;
    HMENU submenu = nullptr;
};

struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
    UINT defaultItem = static_cast<UINT>(-1);
};

// The mutex is recursive because locked calls nest: DeleteMenu calls RemoveMenu and GetMenuState
// calls GetMenuItemCount. The map holds pointers so that a Menu keeps its address, which is its
// handle.
struct MenuState {
    std::recursive_mutex mutex;
    std::map<HMENU, std::unique_ptr<Menu>> menus;
    // Taken from the front, one for each tracking call made while no handler is set.
    std::deque<UINT> choices;
    std::function<UINT(HMENU)> handler;
};

// Allocated once and not freed, so menu calls made during static destruction still find it.
MenuState& state() {
    static auto* s = new MenuState;
    return *s;
}

constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
// All bits set: as a position it means append, as a result it is the -1 for a missing item.
constexpr UINT kNotFound = static_cast<UINT>(-1);

// The caller holds the state mutex; the pointer is good until the menu is erased.
Menu* findMenu(HMENU menu) {
    auto it = state().menus.find(menu);
    return it == state().menus.end() ? nullptr : it->second.get();
}

HMENU newMenu(bool popup) {
    auto menu = std::make_unique<Menu>();
    menu->popup = popup;
    // Read before the move below; moving the unique_ptr leaves the Menu at the same address, so
    // the handle still names it.
    auto handle = reinterpret_cast<HMENU>(menu.get());
    std::lock_guard lock(state().mutex);
    state().menus.emplace(handle, std::move(menu));
    return handle;
}

// The item by position or by command (searching submenus), with the menu that holds it.
MenuItem* findItem(HMENU handle, UINT position, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
    Menu* menu = findMenu(handle);
    if (!menu) {
        return nullptr;
    }
    // A position counts within this one menu and does not descend. MF_BYCOMMAND is 0, so a command
    // search is simply the absence of this bit. On failure owner and index are left as they were.
    if (flags & MF_BYPOSITION) {
        if (position >= menu->items.size()) {
            return nullptr;
        }
        if (owner) {
            *owner = menu;
        }
        if (index) {
            *index = position;
        }
        return &menu->items[position];
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        MenuItem& item = menu->items[i];
        // The search is depth first and the first match wins. A popup entry is searched through
        // but does not match itself, hence the continue.
        if (item.submenu) {
            if (MenuItem* inner = findItem(item.submenu, position, flags, owner, index)) {
                return inner;
            }
            continue;
        }
        // Separators commonly carry id 0, so without this test a search for command 0 would stop
        // at one.
        if (!(item.flags & MF_SEPARATOR) && item.id == position) {
            if (owner) {
                *owner = menu;
            }
            if (index) {
                *index = i;
            }
            return &item;
        }
    }
    return nullptr;
}

void destroyTree(HMENU handle) {
    Menu* menu = findMenu(handle);
    if (!menu) {
        return;
    }
    // The child handles are copied out first because the erase frees the items that hold them.
    // Erasing before the recursion also means a handle met a second time is not found and ends
    // there.
    std::vector<HMENU> children;
    for (const MenuItem& item : menu->items) {
        if (item.submenu) {
            children.push_back(item.submenu);
        }
    }
    state().menus.erase(handle);
    for (HMENU child : children) {
        destroyTree(child);
    }
}

MenuItem makeItem(UINT flags, UINT_PTR id, LPCSTR text) {
    MenuItem item;
    // MF_BYPOSITION says how to find an item and is not part of its state, so it is not stored.
    item.flags = flags & ~static_cast<UINT>(MF_BYPOSITION);
    if (flags & MF_POPUP) {
        item.submenu = reinterpret_cast<HMENU>(id);
    } else {
        item.id = id;
    }
    // For separators, bitmaps and owner-drawn items the argument need not point to a string, so it
    // is not read as one.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) {
        item.text = text;
    }
    return item;
}

bool isChoosable(HMENU menu, UINT id) {
    std::lock_guard lock(state().mutex);
    // A handler may have destroyed the menu before this check; the lookup then finds nothing and
    // the choice is refused.
    MenuItem* item = findItem(menu, id, MF_BYCOMMAND);
    return item && !(item->flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP));
}

// Reads a stored menu level (see the resource compiler) into the menu; false when malformed.
bool readMenuLevel(resources::ByteReader& reader, HMENU menu, int depth) {
    constexpr int kMaxDepth = 8;
    // Bounds the recursion on bad data: the top level is depth 0, so nine nested levels are
    // accepted and a tenth fails.
    if (depth > kMaxDepth) {
        return false;
    }
    for (;;) {
        uint16_t flags = 0;
        uint16_t id = 0;
        std::string text;
        if (!reader.u16(flags) || !reader.u16(id) || !reader.text(text)) {
            return false;
        }
        const UINT common = (flags & resources::kMenuSeparator) ? MF_SEPARATOR : MF_STRING;
        if (flags & resources::kMenuPopup) {
            HMENU sub = newMenu(true);
            if (!readMenuLevel(reader, sub, depth + 1)) {
                // The submenu is not attached to its parent yet, so destroying the parent later
                // would not reach it.
                DestroyMenu(sub);
                return false;
            }
            AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else {
            AppendMenuA(menu, common, id, text.c_str());
        }
        // The end mark sits on the last item of a level, so it is tested after that item is added;
        // a level therefore has at least one item.
        if (flags & resources::kMenuEnd) {
            return true;
        }
    }
}

}  // namespace

HMENU menuFromTemplate(std::span<const uint8_t> bytes) {
    HMENU menu = CreateMenu();
    resources::ByteReader reader(bytes);
    // Bytes left over after the top level also count as malformed. Whatever was already attached
    // goes with the menu.
    if (!readMenuLevel(reader, menu, 0) || !reader.atEnd()) {
        DestroyMenu(menu);
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return menu;
}

void scriptMenuChoices(std::vector<UINT> choices) {
    std::lock_guard lock(state().mutex);
    // Replaces choices left over from an earlier script instead of adding to them.
    state().choices.assign(choices.begin(), choices.end());
}

void setMenuChoiceHandler(std::function<UINT(HMENU)> handler) {
    std::lock_guard lock(state().mutex);
    // An empty function switches tracking back to the scripted choices.
    state().handler = std::move(handler);
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

HMENU WINAPI CreateMenu() {
    return newMenu(false);
}

HMENU WINAPI CreatePopupMenu() {
    return newMenu(true);
}

BOOL WINAPI DestroyMenu(HMENU hMenu) {
    std::lock_guard lock(state().mutex);
    if (!findMenu(hMenu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    destroyTree(hMenu);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU hMenu) {
    std::lock_guard lock(state().mutex);
    return findMenu(hMenu) ? TRUE : FALSE;
}

HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
    // Menus are found by number only: MAKEINTRESOURCE(101) looks up id 101, while a name string
    // fails here.
    if (!IS_INTRESOURCE(lpMenuName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto id = static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(lpMenuName));
    auto found = findModuleResource(hInstance, pd::resources::kMenu, id);
    return found ? menuFromTemplate(*found) : nullptr;
}

BOOL WINAPI InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    std::lock_guard lock(state().mutex);
    Menu* menu = findMenu(hMenu);
    if (!menu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // For a popup the id argument is a menu handle, and it has to exist already.
    if ((uFlags & MF_POPUP) && !findMenu(reinterpret_cast<HMENU>(uIDNewItem))) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    Menu* target = menu;
    size_t index = menu->items.size();
    if (uPosition != kNotFound) {
        // By command the match may lie in a submenu, and target then becomes that submenu. A miss
        // appends to the menu itself: with three items, position 1 inserts before the second, and
        // position 9 gives index 3, the end.
        if (!findItem(hMenu, uPosition, uFlags, &target, &index)) {
            target = menu;
            index = menu->items.size();
        }
    }
    target->items.insert(target->items.begin() + static_cast<ptrdiff_t>(index), makeItem(uFlags, uIDNewItem, lpNewItem));
    return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    return InsertMenuA(hMenu, kNotFound, uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    std::lock_guard lock(state().mutex);
    MenuItem* item = findItem(hMnu, uPosition, uFlags);
    if (!item) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    *item = makeItem(uFlags, uIDNewItem, lpNewItem);
    return TRUE;
}

BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    std::lock_guard lock(state().mutex);
    Menu* owner = nullptr;
    size_t index = 0;
    if (!findItem(hMenu, uPosition, uFlags, &owner, &index)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Detaches the entry only: a submenu it held stays in the map and its handle keeps working,
    // unlike with DeleteMenu.
    owner->items.erase(owner->items.begin() + static_cast<ptrdiff_t>(index));
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    std::lock_guard lock(state().mutex);
    MenuItem* item = findItem(hMenu, uPosition, uFlags);
    if (!item) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Read before RemoveMenu, which erases the item this pointer refers to.
    HMENU sub = item->submenu;
    RemoveMenu(hMenu, uPosition, uFlags);
    if (sub) {
        destroyTree(sub);
    }
    return TRUE;
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
    std::lock_guard lock(state().mutex);
    Menu* menu = findMenu(hMenu);
    if (!menu) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(menu->items.size());
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
    std::lock_guard lock(state().mutex);
    // A negative position is refused before the cast would turn it into a huge unsigned one.
    MenuItem* item = nPos < 0 ? nullptr : findItem(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    if (!item || item->submenu) {
        return kNotFound;
    }
    return static_cast<UINT>(item->id);
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
    std::lock_guard lock(state().mutex);
    MenuItem* item = nPos < 0 ? nullptr : findItem(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    return item ? item->submenu : nullptr;
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    std::lock_guard lock(state().mutex);
    MenuItem* item = findItem(hMenu, uId, uFlags);
    if (!item) {
        return kNotFound;
    }
    if (item->submenu) {
        const int count = GetMenuItemCount(item->submenu);
        // A popup packs its item count above the low flag byte: three items and no other flags
        // give 0x0300 | 0x10 = 0x0310.
        return (static_cast<UINT>(count) << 8) | (item->flags & 0xFF) | MF_POPUP;
    }
    return item->flags & (kStateFlags | MF_SEPARATOR | MF_POPUP | MF_BITMAP | MF_OWNERDRAW);
}

int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
    std::lock_guard lock(state().mutex);
    MenuItem* item = findItem(hMenu, uIDItem, flags);
    if (!item) {
        return 0;
    }
    // Without a usable buffer the result is the text's length without the terminator, so "Open"
    // gives 4.
    if (!lpString || cchMax <= 0) {
        return static_cast<int>(item->text.size());
    }
    return copyText(item->text, lpString, cchMax);
}

DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    std::lock_guard lock(state().mutex);
    // uCheck carries both the way to find the item and its new state; each is masked out where it
    // is needed.
    MenuItem* item = findItem(hMenu, uIDCheckItem, uCheck);
    if (!item) {
        return kNotFound;
    }
    const DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
    return old;
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    std::lock_guard lock(state().mutex);
    MenuItem* item = findItem(hMenu, uIDEnableItem, uEnable);
    if (!item) {
        return static_cast<BOOL>(kNotFound);
    }
    const BOOL old = static_cast<BOOL>(item->flags & (MF_GRAYED | MF_DISABLED));
    // MF_ENABLED is 0, so passing it clears both bits and sets neither.
    item->flags = (item->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL WINAPI CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags) {
    for (UINT i = first; i <= last; ++i) {
        // Ids in the range that the menu lacks are skipped, as the result is ignored. With 10 to
        // 12 and check 11, items 10 and 12 are cleared and 11 is checked.
        CheckMenuItem(hmenu, i, (flags & MF_BYPOSITION) | (i == check ? MF_CHECKED : MF_UNCHECKED));
    }
    return TRUE;
}

BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) {
    std::lock_guard lock(state().mutex);
    Menu* menu = findMenu(hMenu);
    if (!menu) {
        return FALSE;
    }
    // The old mark goes before the lookup, so a failed lookup leaves this menu's own items without
    // a default.
    for (auto& item : menu->items) {
        item.flags &= ~static_cast<UINT>(MF_DEFAULT);
    }
    if (uItem == kNotFound) {
        return TRUE;
    }
    MenuItem* item = findItem(hMenu, uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!item) {
        return FALSE;
    }
    item->flags |= MF_DEFAULT;
    return TRUE;
}

HMENU WINAPI GetMenu(HWND hWnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hWnd);
    // In Win32 a child window's menu argument is its control id, so no menu is reported for one.
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hWnd);
    if (!w || (w->style & WS_CHILD)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The previous menu is not destroyed; whoever created it still has to.
    w->menu = hMenu;
    return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hWnd) {
    return IsWindow(hWnd);
}

BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int, int, HWND hwnd, LPTPMPARAMS) {
    if (!IsMenu(hMenu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool notify = !(uFlags & TPM_NONOTIFY);
    if (notify) {
        SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
        // Sent before the choice is tested, so items the window enables or greys here count in
        // isChoosable.
        SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
    }
    UINT choice = 0;
    std::function<UINT(HMENU)> handler;
    {
        std::lock_guard lock(state().mutex);
        // Copied so that it runs without the mutex held; other threads can go on using menus
        // meanwhile. While a handler is set the scripted choices stay untouched.
        handler = state().handler;
        if (!handler && !state().choices.empty()) {
            choice = state().choices.front();
            state().choices.pop_front();
        }
    }
    if (handler) {
        choice = handler(hMenu);
    }
    if (choice && !isChoosable(hMenu, choice)) {
        // A refused choice acts like a dismissed menu, though a scripted one has been used up all
        // the same.
        choice = 0;
    }
    if (notify) {
        SendMessageA(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
        SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
    }
    // Here 0 means that nothing was chosen. Without this flag the return value is TRUE even then,
    // and the command arrives as a message.
    if (uFlags & TPM_RETURNCMD) {
        return static_cast<BOOL>(choice);
    }
    if (choice) {
        // Posted, not sent, so the window handles it after tracking has returned.
        PostMessageA(hwnd, WM_COMMAND, choice, 0);
    }
    return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
    return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL WINAPI EndMenu() {
    // Tracking does not wait for a user, so there is no open menu to close.
    return TRUE;
}

}  // extern "C"
