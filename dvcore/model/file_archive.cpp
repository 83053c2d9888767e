// The archive over a Win32 file.
#include "archive.h"

CPDFileArchive::CPDFileArchive() {
    m_kind = kPDArchiveFile;
}

CPDFileArchive::~CPDFileArchive() {
    Close();
}

bool CPDFileArchive::Open(const char* path, int disposition, int mode) {
    if (IsOpen()) {
        return false;
    }
    DWORD access = mode == kPDAccessRead    ? GENERIC_READ
                   : mode == kPDAccessWrite ? GENERIC_WRITE
                                            : GENERIC_READ | GENERIC_WRITE;
    DWORD creation = static_cast<DWORD>(disposition);
    switch (disposition) {
    case kPDOpenCreateNew:
        creation = CREATE_NEW;
        break;
    case kPDOpenCreateAlways:
        creation = CREATE_ALWAYS;
        break;
    case kPDOpenExisting:
        creation = OPEN_EXISTING;
        break;
    case kPDOpenAlways:
        creation = OPEN_ALWAYS;
        break;
    case kPDOpenTruncate:
        creation = TRUNCATE_EXISTING;
        break;
    case kPDOpenExistingReadOnly:
        creation = OPEN_EXISTING;
        access = GENERIC_READ;
        break;
    default:
        break;
    }
    DWORD share = (access & GENERIC_READ) ? FILE_SHARE_READ : 0;
    m_file = CreateFileA(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen();
}

void CPDFileArchive::Close() {
    if (IsOpen()) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

int CPDFileArchive::Write(const void* data, int size) {
    DWORD written = 0;
    if (!IsOpen() || !data || size <= 0 || !WriteFile(m_file, data, static_cast<DWORD>(size), &written, nullptr)) {
        return 0;
    }
    return static_cast<int>(written);
}

int CPDFileArchive::Read(void* data, int size) {
    DWORD read = 0;
    if (!IsOpen() || !data || size <= 0 || !ReadFile(m_file, data, static_cast<DWORD>(size), &read, nullptr)) {
        return 0;
    }
    return static_cast<int>(read);
}

int CPDFileArchive::Seek(int origin, int offset) {
    DWORD method;
    switch (origin) {
    case kPDSeekBegin:
        method = FILE_BEGIN;
        break;
    case kPDSeekCurrent:
        method = FILE_CURRENT;
        break;
    case kPDSeekEnd:
        method = FILE_END;
        break;
    default:
        return 0;
    }
    return static_cast<int>(SetFilePointer(m_file, offset, nullptr, method));
}

int CPDFileArchive::GetPosition() {
    return static_cast<int>(SetFilePointer(m_file, 0, nullptr, FILE_CURRENT));
}

int CPDFileArchive::GetLength() {
    int position = GetPosition();
    int end = Seek(kPDSeekEnd, 0);
    Seek(kPDSeekBegin, position);
    return end;
}

void CPDFileArchive::SetEndOfFile() {
    if (IsOpen()) {
        ::SetEndOfFile(m_file);
    }
}
