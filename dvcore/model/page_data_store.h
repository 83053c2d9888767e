// The document's page-data store: length-prefixed byte records addressed by offset, held
// in a memory window that spills into a temporary file when it fills.
#pragma once

#include <windows.h>

#include "byte_buffer.h"
#include "record_document.h"

class CPDArchive;

// Bytes of records one window holds before it spills.
inline constexpr int kPDPageStoreWindowSize = 5140000;
// Memory a window takes at first; it grows as records come, up to the window size (most
// documents keep a few kilobytes of preserved bytes, and a document is opened per file).
inline constexpr unsigned kPDPageStoreFirstReserve = 4096;

// Window flags.
inline constexpr BYTE kPDWindowClean = 0x01;
inline constexpr BYTE kPDWindowDirty = 0x02;
inline constexpr BYTE kPDWindowPlaced = 0x10;
inline constexpr BYTE kPDWindowEmpty = 0x20;

class CPDPageStore : public IPDExtraStore {
public:
    explicit CPDPageStore(IPDRecordDocument* owner);
    virtual ~CPDPageStore();
    CPDPageStore(const CPDPageStore&) = delete;
    CPDPageStore& operator=(const CPDPageStore&) = delete;

    int AddRecord(CPDArchive& ar, int n) override;
    const BYTE* GetRecord(int offset, DWORD* size) override;

    bool Flush();
    bool LoadWindow(int offset, int n);
    bool Reset();
    bool ReleaseBuffer() {
        Reset();
        return true;
    }
    bool SpillFileExists() const;

    const char* GetSpillPath() const { return m_path; }
    int GetStoreEnd() const { return m_storeEnd; }
    int GetWindowStart() const { return m_windowStart; }
    BYTE GetWindowFlags() const { return m_windowFlags; }

private:
    void MakeSpillFileName();
    bool EnsureBuffer();
    // Room for needed bytes, growing by doubling so that many small records copy little.
    bool EnsureRoom(unsigned needed);
    void EmptyWindow(int start);
    // The record at offset when it lies wholly in the window; null otherwise.
    const BYTE* RecordInWindow(int offset, DWORD* size) const;

    BYTE m_windowFlags = 0;
    int m_windowStart = -1;
    int m_windowUsed = 0;
    CPDByteBuffer m_window;
    int m_storeEnd = 0;
    IPDRecordDocument* m_owner = nullptr;
    char* m_path = nullptr;
};
