// The outside import component as the application drives it: files of other types are
// announced to it, and it converts them by printing them to the capture printer.
#pragma once

#include <windows.h>

class IDvImportComponent {
public:
    virtual ~IDvImportComponent() = default;
    virtual void AnnounceFile(const char* path) = 0;
    virtual bool IsBusy() = 0;
    // Starts converting the file; the pages arrive through print capture.
    virtual bool Convert(const char* path, HWND hostWindow) = 0;
};

// A rich-media file type that components handle: its extension (with the dot), whether
// attendees may bring such files in, and the size factor in percent for the size budget.
struct CDvComponentType {
    const char* extension = nullptr;
    bool allowed = true;
    int sizeFactor = 0;
};

// The outside import component's object as "mbpdimp.dll" makes it: the viewer asks it for its
// main interface (id 1) and releases it with the application.
class IDvImportObject {
public:
    // 0 with the interface of that id in `out`.
    virtual int Query(int id, void** out) = 0;
    virtual void Release() = 0;

protected:
    ~IDvImportObject() = default;
};
inline constexpr int kDvImportMainInterface = 1;
inline constexpr char kDvImportCreateExport[] = "PDIMPCreateInstance";
// 0 with the object in `out`; `services` may be null.
using PDIMPCreateInstanceFunction = int (*)(IDvImportObject** out, void* services);
