// The outside import component as the application drives it: files of other types are
// announced to it, and it converts them by printing them to the capture printer.
#pragma once

#include <windows.h>

// The component driving a conversion itself: it reports the capture's steps and is pumped on
// every host timer tick.
class IDvImportSelfDrive {
public:
    // While the component drives the job that is being printed.
    virtual bool IsActive() = 0;
    virtual void DocumentStart(DWORD job) = 0;
    virtual void Page(DWORD job) = 0;
    virtual void DocumentEnd(DWORD job) = 0;
    virtual void Pump() = 0;
    // Starts driving (the main frame's request 10500).
    virtual void Start(int value) = 0;

protected:
    ~IDvImportSelfDrive() = default;
};

// What the component shows of the capture: 2 while a printed document arrives, 0 after.
class IDvImportStatus {
public:
    virtual void SetState(int state) = 0;

protected:
    ~IDvImportStatus() = default;
};

// A component need not take part in every step: the steps it leaves out do nothing.
class IDvImportComponent {
public:
    virtual ~IDvImportComponent() = default;
    virtual void AnnounceFile(const char* path) = 0;
    virtual bool IsBusy() = 0;
    // Starts converting the file; the pages arrive through print capture.
    virtual bool Convert(const char* path, HWND hostWindow) = 0;

    // Its two further interfaces; null when it has none.
    virtual IDvImportSelfDrive* GetSelfDrive() { return nullptr; }
    virtual IDvImportStatus* GetStatus() { return nullptr; }
    // The application's steps around a printed document.
    virtual void OnAppDocumentStart() {}
    virtual void OnAppDocumentEnd() {}
    // The capture job's steps.
    virtual void DocumentStart(DWORD job) { (void)job; }
    virtual void DocumentEnd() {}
    virtual void JobDone(DWORD job) { (void)job; }
    virtual void EndOfBatch() {}
    // The capture hook ends.
    virtual void Stop(HWND hostWindow) { (void)hostWindow; }
    // Every tick of the host window's timers 100, 101 and 102.
    virtual void TimerTick(HWND hostWindow) { (void)hostWindow; }
    // The work of timer 101, which the component starts on the host window itself.
    virtual void OnTimer101() {}
    // The capture printer: started in the viewer that is the process's document control, or,
    // once the capture hook is in, with the host window when the component asks for it.
    virtual void StartCapturePrinter() {}
    virtual bool WantsCapturePrinter() { return false; }
    virtual void StartCapturePrinter(HWND hostWindow) { (void)hostWindow; }
    virtual void StartRemotePrinting(HWND hostWindow) { (void)hostWindow; }
    virtual void Restart() {}
    // The viewer's window goes.
    virtual void Shutdown() {}
    // Installs the capture printer's driver; what the component answers goes to the host.
    virtual int InstallPrinter() { return 0; }
};
// The property of the viewer's property window naming the process's document control window.
inline constexpr char kDvDocViewControlProp[] = "DocViewControl";

// A rich-media file type that components handle: its extension (with the dot), whether
// attendees may bring such files in, and the size factor in percent for the size budget.
struct CDvComponentType {
    const char* extension = nullptr;
    bool allowed = true;
    int sizeFactor = 0;
};

// What the application offers the outside import component (handed to PDIMPCreateInstance),
// in the order of its table.
class CDvAppContext;
class IDvAppServices {
public:
    virtual bool InstallPrintCapture(DWORD_PTR a, DWORD_PTR b) = 0;
    virtual HWND GetHostWindow() = 0;
    // Stores the application context's address; true.
    virtual bool GetContext(CDvAppContext** out) = 0;
    // Replaces the page titles the next document takes (count texts).
    virtual void SetPageTitles(const char* const* titles, int count) = 0;
    // Call-out (4, 123, 0, value) to the host.
    virtual void HostMessage(DWORD_PTR value) = 0;
    virtual bool MakeSectionPresent(const char* name) = 0;
    virtual HMODULE LoadModule(const char* file) = 0;
    virtual int LoadString(UINT id, char* buffer, int size) = 0;
    virtual HWND GetPropertyWindow() = 0;
    virtual void CallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) = 0;
    virtual int MessageById(UINT textId, UINT flags) = 0;
    virtual int MessageByIds(UINT textId, UINT captionId, UINT flags) = 0;
    virtual int Message(const char* text, const char* caption, UINT flags) = 0;
    virtual int MessageText(const char* text, UINT flags) = 0;

protected:
    ~IDvAppServices() = default;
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
