// The progress object handed to the conversion component: a progress dialog on a thread of
// its own, driven by messages sent across threads.
#pragma once

#include <windows.h>

#include <atomic>

inline constexpr UINT kDvProgressSetFileName = WM_USER + 1;
inline constexpr UINT kDvProgressSetRange = WM_USER + 2;
inline constexpr UINT kDvProgressStep = WM_USER + 3;
inline constexpr UINT kDvProgressClose = WM_USER + 4;
inline constexpr int kDvProgressTemplate = 10811;
inline constexpr int kDvProgressBar = 11217;
// The file-name line: the template's lead-in, then the name.
inline constexpr int kDvProgressFileLine = 11218;

// The operations' order is a contract with the conversion component.
class CDvConvertProgress {
public:
    explicit CDvConvertProgress(int enabled) : m_enabled(enabled) {}
    // The dialog's thread is stopped here: it holds this object.
    virtual ~CDvConvertProgress();
    CDvConvertProgress(const CDvConvertProgress&) = delete;
    CDvConvertProgress& operator=(const CDvConvertProgress&) = delete;

    virtual int IsDisabled();
    virtual int LoadString(UINT id, char* buffer, int size);
    virtual bool Start();
    virtual bool Stop();
    virtual bool Step();
    virtual bool SetRange(int steps);
    virtual bool SetFileName(const char* text);
    virtual bool Query(int);
    virtual BYTE IsCancelled();

    HWND GetWindow() const { return m_window.load(); }
    // Set by the dialog when the user cancelled or closed it.
    void MarkCancelled() { m_cancelled.store(1); }

private:
    static DWORD WINAPI ProgressThread(LPVOID param);

    int m_enabled;
    std::atomic<BYTE> m_cancelled{0};
    std::atomic<HWND> m_window{nullptr};
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};
