// A whole file carried inside a document. Made from a path on disk; saved into a file, the
// record holds the file's bytes, which a reader writes out to a temporary file of its own;
// sent in a message, the record holds only the path.
#pragma once

#include <windows.h>

#include <string>

#include "object_types.h"
#include "page_object.h"

inline constexpr BYTE kPDEmbeddedPathData = 0x80;

class CPDEmbeddedFile : public CPDObject {
public:
    CPDEmbeddedFile();
    explicit CPDEmbeddedFile(const char* path);
    ~CPDEmbeddedFile() override;
    CPDEmbeddedFile(const CPDEmbeddedFile&) = delete;
    CPDEmbeddedFile& operator=(const CPDEmbeddedFile&) = delete;

    int GetDataSize() override { return static_cast<int>(m_dataSize) + 20; }
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    // The early record form cannot hold this type.
    bool ReadEarly(CPDArchive&) override { return false; }
    bool WriteEarly(CPDArchive&) override { return false; }
    bool IsEqual(const CPDObject* other) override;

    // Nothing changes when no file is found at the path.
    void SetFromPath(const char* path);
    void SetExtension(const char* text);
    void SetPathFlag(BYTE flag);
    bool HasPathData() const { return (m_flags & kPDEmbeddedPathData) != 0; }
    // A fresh name in the temporary folder, never one that exists; false when none is found.
    bool MakeTempPath();
    void DeleteTempFile();
    bool FileExists() const;

    BYTE GetFlags() const { return m_flags; }
    DWORD GetStoredSize() const { return m_dataSize; }
    // The extension's four bytes and a zero.
    const char* GetExtension() const { return m_extension; }
    const std::string& GetPath() const { return m_path; }
    bool IsTemporary() const { return m_temporary; }

private:
    bool ReadFileData(CPDArchive& ar, DWORD size);
    bool WriteFileData(CPDArchive& ar);
    void ForgetPath();

    BYTE m_flags = 0;
    DWORD m_dataSize = 0;
    BYTE m_reserved = 0;
    DWORD m_reservedValue = 0;
    char m_extension[8] = {};
    std::string m_path;
    bool m_temporary = false;
    // The path came from a peer's message: it names a file on the peer's machine, so the
    // bytes of a local file by that name are never embedded for it.
    bool m_foreignPath = false;
};
