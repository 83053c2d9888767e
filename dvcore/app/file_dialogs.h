// The application's file and print dialogs: wrappers of the system's open, save and print
// dialogs, which the user answers.
#pragma once

#include <windows.h>

#include <win32/common_dialogs.h>

#include "../model/module_globals.h"
#include "../model/resource_module.h"
#include "dv_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// One line of a file-type list: its description comes from the string table on first use.
struct PDFileFilterEntry {
    std::string description;
    std::string pattern;
    UINT stringId = 0;
};

// The save or open dialog: what the application asks, and the user's choice.
class CDvFileDialog {
public:
    CDvFileDialog() {
        char folder[MAX_PATH] = {};
        if (GetCurrentDirectoryA(sizeof folder, folder) < sizeof folder) {
            m_initialFolder = folder;
        }
    }

    // From the text module, else from the fallback module; empty when neither has it.
    std::string LoadText(UINT id) const {
        char text[128] = {};
        if (!(m_textModule && LoadStringA(m_textModule, id, text, sizeof text) > 0) && m_fallbackModule) {
            LoadStringA(m_fallbackModule, id, text, sizeof text);
        }
        return text;
    }

    // Fills the descriptions not yet set (from the string id, when it has one), then builds the
    // list the system dialogs take: "description (pattern)", the pattern, each ended by a
    // zero byte, and one more zero byte at the end.
    bool BuildFilter(std::vector<PDFileFilterEntry>& entries) {
        std::string filter;
        for (PDFileFilterEntry& entry : entries) {
            if (entry.description.empty() && entry.stringId != 0) {
                entry.description = LoadText(entry.stringId);
            }
            if (entry.description.empty()) {
                continue;
            }
            filter += entry.description + " (" + entry.pattern + ")";
            filter.push_back('\0');
            filter += entry.pattern;
            filter.push_back('\0');
        }
        filter.push_back('\0');
        m_systemFilter = std::move(filter);
        return true;
    }

    // Replaces the filter by a string of the text modules (at most 259 characters), whose
    // '|' separators become the zero bytes the system dialogs take.
    void SetFilterFromString(UINT id) {
        char text[MAX_PATH] = {};
        if (!(m_textModule && LoadStringA(m_textModule, id, text, sizeof text) > 0) && m_fallbackModule) {
            LoadStringA(m_fallbackModule, id, text, sizeof text);
        }
        SetFilterText(text);
    }

    // Replaces the filter by pairs of description and pattern separated by '|'.
    void SetFilterText(const std::string& text) {
        std::string filter(text);
        for (char& c : filter) {
            if (c == '|') {
                c = '\0';
            }
        }
        // Always ended by two zero bytes, however the string ends.
        filter.append(2, '\0');
        while (filter.size() > 2 && filter[filter.size() - 3] == '\0') {
            filter.pop_back();
        }
        m_systemFilter = std::move(filter);
    }

    // Runs the system's open (or save) dialog over the top-level window of owner: 1 when the
    // user confirmed (m_fileName and m_path hold the file), else 0. A cancelled open empties
    // the file name.
    int Run(HINSTANCE module, HWND owner, const char* title, DWORD flags, bool open) {
        m_inDialog = true;
        while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD)) {
            HWND parent = GetParent(owner);
            if (!parent) {
                break;
            }
            owner = parent;
        }
        if (!m_initialFolder.empty()) {
            const DWORD attributes = GetFileAttributesA(m_initialFolder.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                CreateDirectoryA(m_initialFolder.c_str(), nullptr);
            }
        }
        char file[MAX_PATH] = {};
        m_fileName.copy(file, sizeof file - 1);
        OPENFILENAMEA record{};
        record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
        record.hwndOwner = owner;
        record.hInstance = module;
        record.lpstrFilter = m_systemFilter.empty() ? nullptr : m_systemFilter.c_str();
        record.nFilterIndex = static_cast<DWORD>(m_filterIndex);
        record.lpstrFile = file;
        record.nMaxFile = sizeof file;
        record.lpstrInitialDir = m_initialFolder.empty() ? nullptr : m_initialFolder.c_str();
        record.lpstrTitle = title;
        record.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK;
        record.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
        record.lCustData = reinterpret_cast<LPARAM>(this);
        record.lpfnHook = &CDvFileDialog::Hook;
        BOOL ok = open ? GetOpenFileNameA(&record) : GetSaveFileNameA(&record);
        if (ok) {
            m_fileName = file;
            m_path = file;
            m_displayName = open ? TakeTypedName(owner) : m_fileName;
        } else if (open) {
            m_fileName.clear();
        }
        m_filterIndex = static_cast<int>(record.nFilterIndex);
        s_openWindow = nullptr;
        s_typeList = nullptr;
        m_inDialog = false;
        return ok ? 1 : 0;
    }

    // Ends an open file dialog with 0: true when one was open.
    static bool EndOpenDialog() {
        HWND window = s_openWindow;
        if (!window) {
            return false;
        }
        EndDialog(window, 0);
        return true;
    }

    bool InDialog() const { return m_inDialog; }

    // Setters that keep each text within the dialog's buffers; null empties.
    void SetFileName(const char* text) { m_fileName = text ? std::string(text).substr(0, MAX_PATH - 1) : ""; }
    void SetInitialFolder(const char* text) {
        m_initialFolder = text ? std::string(text).substr(0, MAX_PATH - 1) : "";
    }
    void SetDefaultExtension(const char* text) { m_defaultExtension = text ? std::string(text).substr(0, 255) : ""; }

    // The list built by BuildFilter, zero bytes included.
    const std::string& SystemFilter() const { return m_systemFilter; }

    HINSTANCE m_textModule = nullptr;
    HINSTANCE m_fallbackModule = nullptr;
    std::string m_initialFolder;
    std::string m_fileName;
    std::string m_defaultExtension;
    // 1-based, as the dialog reports it.
    int m_filterIndex = 1;
    std::string m_path;
    // The name the user typed when it differs from the resolved file.
    std::string m_displayName;

private:
    static UINT_PTR CALLBACK Hook(HWND window, UINT message, WPARAM, LPARAM lParam) {
        if (message != WM_NOTIFY || !lParam) {
            return 0;
        }
        const auto* notice = reinterpret_cast<const OFNOTIFYA*>(lParam);
        auto* self = notice->lpOFN ? reinterpret_cast<CDvFileDialog*>(notice->lpOFN->lCustData) : nullptr;
        if (!self) {
            return 0;
        }
        HWND dialog = GetParent(window);
        switch (notice->hdr.code) {
        case CDN_INITDONE:
            s_openWindow = dialog;
            PDSkin::CenterWindow(dialog, true);
            s_typeList = FindSecondComboBox(dialog);
            break;
        case CDN_SELCHANGE:
            if (s_typeList) {
                const LRESULT selected = SendMessageA(s_typeList, CB_GETCURSEL, 0, 0);
                if (selected >= 0) {
                    self->m_filterIndex = static_cast<int>(selected) + 1;
                }
            }
            break;
        case CDN_TYPECHANGE:
            self->m_filterIndex = static_cast<int>(notice->lpOFN->nFilterIndex);
            break;
        case CDN_FOLDERCHANGE: {
            const std::string folder = AskDialog(dialog, CDM_GETFOLDERPATH);
            if (!folder.empty()) {
                self->SetInitialFolder(folder.c_str());
            }
            break;
        }
        case CDN_FILEOK:
            RememberTypedName(*notice->lpOFN, AskDialog(dialog, CDM_GETSPEC), AskDialog(dialog, CDM_GETFOLDERPATH));
            break;
        default:
            break;
        }
        return 0;
    }

    // A text the dialog answers (empty when it has none or it does not fit).
    static std::string AskDialog(HWND dialog, UINT question) {
        char text[MAX_PATH] = {};
        const LRESULT needed = SendMessageA(dialog, question, sizeof text, reinterpret_cast<LPARAM>(text));
        return needed > 0 && needed <= static_cast<LRESULT>(sizeof text) ? std::string(text) : std::string();
    }

    static HWND FindSecondComboBox(HWND dialog) {
        int seen = 0;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char name[16] = {};
            GetClassNameA(child, name, sizeof name);
            if (lstrcmpiA(name, "ComboBox") == 0 && ++seen == 2) {
                return child;
            }
        }
        return nullptr;
    }

    static std::string BaseName(const std::string& path) {
        const size_t cut = path.find_last_of("\\/");
        return cut == std::string::npos ? path : path.substr(cut + 1);
    }

    // A typed name that is not the file it resolved to (an address, say) is kept for the
    // owner as a global atom, replacing an earlier one.
    static void RememberTypedName(const OPENFILENAMEA& record, const std::string& spec, const std::string& folder) {
        if (!record.hwndOwner || spec.empty() || !record.lpstrFile) {
            return;
        }
        std::string typed = spec;
        if (!folder.empty() && typed.size() > folder.size() && typed.compare(0, folder.size(), folder) == 0 &&
            (typed[folder.size()] == '\\' || typed[folder.size()] == '/')) {
            typed.erase(0, folder.size() + 1);
        }
        if (lstrcmpiA(typed.c_str(), BaseName(record.lpstrFile).c_str()) == 0) {
            return;
        }
        const ATOM atom = GlobalAddAtomA(typed.c_str());
        if (!atom) {
            return;
        }
        if (HANDLE earlier = GetPropA(record.hwndOwner, kDisplayNameProperty)) {
            GlobalDeleteAtom(static_cast<ATOM>(reinterpret_cast<uintptr_t>(earlier)));
        }
        SetPropA(record.hwndOwner, kDisplayNameProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(atom)));
    }

    // The typed name kept for the owner, taken out of its property; empty when none.
    static std::string TakeTypedName(HWND owner) {
        if (!owner) {
            return std::string();
        }
        const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(RemovePropA(owner, kDisplayNameProperty)));
        if (!atom) {
            return std::string();
        }
        char name[MAX_PATH] = {};
        GlobalGetAtomNameA(atom, name, sizeof name);
        GlobalDeleteAtom(atom);
        return name;
    }

    static constexpr char kDisplayNameProperty[] = "Display name when open url files";

    std::string m_systemFilter;
    bool m_inDialog = false;
    static inline HWND s_openWindow = nullptr;
    // The file-type list of the open dialog.
    static inline HWND s_typeList = nullptr;
};

// The print dialog: the page range offered and the printer chosen.
class CDvPrintDialog {
public:
    CDvPrintDialog() = default;
    ~CDvPrintDialog() { FreeBlocks(); }
    CDvPrintDialog(const CDvPrintDialog&) = delete;
    CDvPrintDialog& operator=(const CDvPrintDialog&) = delete;

    // Runs the system's print dialog; its answer. The choice lands in the members below: on
    // OK the printer's DC (owned by the caller afterwards) and its device name.
    BOOL Show(HINSTANCE module, HWND owner, int minPage, int maxPage, int fromPage, int toPage, DWORD flags) {
        FreeBlocks();
        m_minPage = minPage;
        m_maxPage = maxPage;
        PRINTDLGA record{};
        // The record's size as older callers pass it.
        record.lStructSize = 66;
        record.hwndOwner = owner;
        record.hInstance = module;
        record.Flags = flags | PD_ENABLEPRINTHOOK;
        record.nMinPage = static_cast<WORD>(minPage);
        record.nMaxPage = static_cast<WORD>(maxPage);
        record.nFromPage = static_cast<WORD>(fromPage);
        record.nToPage = static_cast<WORD>(toPage);
        record.lpfnPrintHook = &CDvPrintDialog::Hook;
        PDSetActiveDialog(nullptr);
        BOOL answer = PrintDlgA(&record);
        PDSetActiveDialog(nullptr);
        m_flags = record.Flags;
        m_pageRange = (record.Flags & PD_PAGENUMS) != 0;
        m_selection = (record.Flags & PD_SELECTION) != 0;
        m_fromPage = record.nFromPage;
        m_toPage = record.nToPage;
        m_copies = record.nCopies;
        m_dc = answer ? record.hDC : nullptr;
        // The blocks are the caller's whatever the answer.
        m_deviceNames = record.hDevNames;
        m_deviceMode = record.hDevMode;
        m_deviceName = answer ? GetDeviceName() : std::string();
        return answer;
    }

    // The chosen printer's names block, locked (null without one); UnlockDeviceData ends it.
    const DEVNAMES* LockDeviceData() const {
        return m_deviceNames ? static_cast<const DEVNAMES*>(GlobalLock(m_deviceNames)) : nullptr;
    }
    void UnlockDeviceData() const {
        if (m_deviceNames) {
            GlobalUnlock(m_deviceNames);
        }
    }

    // The device name of the names block (at most 64 bytes of it); empty without a block or
    // when its offset lies outside it.
    std::string GetDeviceName() const {
        const DEVNAMES* names = LockDeviceData();
        if (!names) {
            return std::string();
        }
        const size_t size = GlobalSize(m_deviceNames);
        const char* bytes = reinterpret_cast<const char*>(names);
        std::string device;
        if (names->wDeviceOffset >= sizeof(DEVNAMES) && names->wDeviceOffset < size) {
            const size_t room = std::min<size_t>(size - names->wDeviceOffset, kDeviceNameLimit);
            device.assign(bytes + names->wDeviceOffset, strnlen(bytes + names->wDeviceOffset, room));
        }
        UnlockDeviceData();
        return device;
    }

    // True while the print dialog is shown.
    static bool IsOpen() { return PDGetActiveDialog() != nullptr; }

    int GetCopies() const { return m_copies; }
    // Neither a page range nor a selection was chosen.
    bool IsPrintAll() const { return !m_pageRange && !m_selection; }
    // The first and last page of the range; -1 without a page range.
    int GetFromPage() const { return m_pageRange ? m_fromPage : -1; }
    int GetToPage() const { return m_pageRange ? m_toPage : -1; }

    // The user chose the selection rather than all pages.
    bool m_selection = false;
    int m_minPage = 1;
    int m_maxPage = 1;
    int m_fromPage = 1;
    int m_toPage = 1;
    DWORD m_flags = 0;
    int m_copies = 1;
    // The user chose a page range rather than all pages.
    bool m_pageRange = false;
    std::string m_deviceName;
    HDC m_dc = nullptr;
    // The printer's names and settings blocks the dialog handed back, freed with the object.
    HGLOBAL m_deviceNames = nullptr;
    HGLOBAL m_deviceMode = nullptr;

private:
    static constexpr size_t kDeviceNameLimit = 64;

    void FreeBlocks() {
        if (m_deviceNames) {
            GlobalFree(m_deviceNames);
            m_deviceNames = nullptr;
        }
        if (m_deviceMode) {
            GlobalFree(m_deviceMode);
            m_deviceMode = nullptr;
        }
    }

    static UINT_PTR CALLBACK Hook(HWND window, UINT message, WPARAM, LPARAM) {
        if (message == WM_INITDIALOG) {
            // Kept module-wide: a withdrawn print privilege or a closed document ends it.
            PDSetActiveDialog(window);
            PDSkin::CenterWindow(window, true);
        }
        return 0;
    }
};

// Ends an open file dialog with 0: true when one was open.
inline bool PDEndFileDialog() {
    return CDvFileDialog::EndOpenDialog();
}

// The texts of the viewer's document filter: the whole filter, and the descriptions of the
// table used without it.
inline constexpr UINT kDvDocumentFilterText = 30140;
inline constexpr UINT kDvAllFilesText = 30101;
inline constexpr UINT kDvDocumentFilesText = 30102;

// The application's open and save dialogs take their texts from the resource module, else
// from the viewer's own, and list the viewer's documents by the filter text; without that
// text, by the table of viewer documents, then all files.
inline void PDPrepareDocumentDialog(CDvFileDialog& dialog) {
    dialog.m_textModule = PDResource::GetResourceDll();
    dialog.m_fallbackModule = PDGetModuleInstance();
    dialog.SetFilterFromString(kDvDocumentFilterText);
    if (dialog.SystemFilter().find_first_not_of('\0') == std::string::npos) {
        std::vector<PDFileFilterEntry> table = {{"", "*.kvf", kDvDocumentFilesText}, {"", "*.*", kDvAllFilesText}};
        dialog.BuildFilter(table);
    }
}

// True while the print dialog is shown.
inline bool PDIsPrintDialogOpen() {
    return CDvPrintDialog::IsOpen();
}
