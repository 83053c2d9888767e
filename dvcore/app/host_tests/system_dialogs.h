// The user at the system's print dialog: chooses a printer (its names block, and the
// printer's DC when the viewer asks for one), a page range and copies, and presses OK.
#pragma once

#include <windows.h>

#include <win32/common_dialogs.h>

#include <cstring>
#include <string>

struct HostPrintChoice {
    std::string printer = "Office";
    // The file the printer writes (its port).
    std::string output;
    // 0: all pages; else the range from..to.
    int from = 0;
    int to = 0;
    int copies = 1;
};

// Fills the record as the dialog does on OK: TRUE, or FALSE when the printer has no DC.
inline BOOL HostAnswerPrintDialog(PRINTDLGA& record, const HostPrintChoice& choice) {
    const std::string driver = "WINSPOOL";
    const size_t bytes = sizeof(DEVNAMES) + driver.size() + 1 + choice.printer.size() + 1 + choice.output.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block) {
        return FALSE;
    }
    auto* names = static_cast<DEVNAMES*>(GlobalLock(block));
    char* text = reinterpret_cast<char*>(names);
    size_t at = sizeof(DEVNAMES);
    names->wDriverOffset = static_cast<WORD>(at);
    std::memcpy(text + at, driver.c_str(), driver.size() + 1);
    at += driver.size() + 1;
    names->wDeviceOffset = static_cast<WORD>(at);
    std::memcpy(text + at, choice.printer.c_str(), choice.printer.size() + 1);
    at += choice.printer.size() + 1;
    names->wOutputOffset = static_cast<WORD>(at);
    std::memcpy(text + at, choice.output.c_str(), choice.output.size() + 1);
    GlobalUnlock(block);
    record.hDevNames = block;
    record.Flags &= ~static_cast<DWORD>(PD_PAGENUMS | PD_SELECTION);
    if (choice.from > 0) {
        record.Flags |= PD_PAGENUMS;
        record.nFromPage = static_cast<WORD>(choice.from);
        record.nToPage = static_cast<WORD>(choice.to);
    }
    record.nCopies = static_cast<WORD>(choice.copies);
    if (record.Flags & PD_RETURNDC) {
        record.hDC = CreateDCA(driver.c_str(), choice.printer.c_str(), choice.output.c_str(), nullptr);
        return record.hDC != nullptr;
    }
    return TRUE;
}
