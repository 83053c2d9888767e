// The embedded file's record, its temporary copy and its source.
#include "embedded_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "archive.h"
#include "record_object.h"
#include "string_helpers.h"

namespace {

// Carries a file through a document record. SetFromPath starts from a file on disk; WriteBody
// stores the path in a memory archive and the file's bytes in other archives; ReadBody takes back
// either a path or bytes, which go to a new temporary file. m_path is the shared state, with
// m_temporary marking a file this object must delete and m_foreignPath a path that came from a
// record. A new path is set only after ForgetPath has dropped the old one and its temporary file.
constexpr int kEmbeddedChunk = 64 * 1024;
// Names tried before the temporary folder is taken as full.
constexpr int kEmbeddedNameTries = 4096;

// An extension enters a file name only when it cannot reach out of the folder.
bool EmbeddedExtensionIsPlain(const char* ext) {
    if (!ext[0]) {
        return false;
    }
    for (int i = 0; i < 4 && ext[i]; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(ext[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

CPDEmbeddedFile::CPDEmbeddedFile() {
    m_header.m_type = kPDTypeEmbeddedFile;
}

// When nothing is found at the path, the object stays empty but still has its type.
CPDEmbeddedFile::CPDEmbeddedFile(const char* path) : CPDEmbeddedFile() {
    SetFromPath(path);
}

CPDEmbeddedFile::~CPDEmbeddedFile() {
    ForgetPath();
}

void CPDEmbeddedFile::ForgetPath() {
    if (!m_path.empty()) {
        // Deleting needs both m_path and m_temporary, so it comes before they are cleared.
        DeleteTempFile();
    }
    m_path.clear();
    m_temporary = false;
    m_foreignPath = false;
}

void CPDEmbeddedFile::SetFromPath(const char* path) {
    if (!path || !*path) {
        return;
    }
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path, &found);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    FindClose(find);
    // The argument may point into m_path itself, which ForgetPath clears, so the text is copied
    // first.
    std::string source = path;
    ForgetPath();
    m_path = source;
    // A first figure only: WriteBody replaces it with the number of data bytes it wrote.
    m_dataSize = found.nFileSizeLow;
    size_t name = m_path.find_last_of("/\\");
    size_t dot = m_path.find_last_of('.');
    // A dot counts only after the last separator: in "a.b/notes" the dot is at 1 and the slash at
    // 3, so there is no extension.
    bool hasDot = dot != std::string::npos && (name == std::string::npos || dot > name);
    SetExtension(hasDot ? m_path.c_str() + dot + 1 : "");
}

void CPDEmbeddedFile::SetExtension(const char* text) {
    std::memset(m_extension, 0, sizeof(m_extension));
    if (text) {
        // At most four characters enter the zeroed eight-byte buffer, so the text stays
        // terminated: "jpeg2" becomes "jpeg".
        std::strncpy(m_extension, text, 4);
    }
}

void CPDEmbeddedFile::SetPathFlag(BYTE flag) {
    // Only the path bit is taken from the argument; the other flag bits keep their values.
    m_flags = static_cast<BYTE>((m_flags & ~kPDEmbeddedPathData) | (flag & kPDEmbeddedPathData));
}

bool CPDEmbeddedFile::FileExists() const {
    return !m_path.empty() && PDFileExists(m_path.c_str());
}

bool CPDEmbeddedFile::MakeTempPath() {
    char folder[MAX_PATH + 1] = {};
    DWORD got = GetTempPathA(MAX_PATH, folder);
    // The call returns 0 on failure and the needed length when the buffer is too small, so both
    // ends are tested.
    if (got == 0 || got > MAX_PATH) {
        return false;
    }
    char prefix[8];
    // Gives the three characters GetTempFileNameA uses of a prefix: key 0x1A3 becomes "la3".
    std::snprintf(prefix, sizeof(prefix), "l%02x", static_cast<unsigned>(GetKey() & 0xFF));
    std::string suffix;
    if (EmbeddedExtensionIsPlain(m_extension)) {
        suffix = std::string(".") + std::string(m_extension, strnlen(m_extension, 4));
    }
    DWORD tick = GetTickCount();
    for (int i = 0; i < kEmbeddedNameTries; ++i) {
        // A unique number of 0 would make the call create a file; any other does not.
        UINT unique = static_cast<UINT>((tick + static_cast<DWORD>(i)) & 0xFFFF);
        if (unique == 0) {
            continue;
        }
        char name[MAX_PATH * 2] = {};
        if (GetTempFileNameA(folder, prefix, unique, name) == 0) {
            return false;
        }
        std::string candidate = std::string(name) + suffix;
        // A file already there belongs to someone else: another name is taken.
        if (PDFileExists(candidate.c_str())) {
            continue;
        }
        // The old path is dropped only once a free name is found, so a failed search leaves the
        // object as it was. The file itself is not created here.
        ForgetPath();
        m_path = candidate;
        m_temporary = true;
        return true;
    }
    return false;
}

void CPDEmbeddedFile::DeleteTempFile() {
    // A file given through SetFromPath is not marked temporary, so it is left on disk.
    if (m_temporary && FileExists()) {
        DeleteFileA(m_path.c_str());
    }
    m_temporary = false;
}

bool CPDEmbeddedFile::IsEqual(const CPDObject* other) {
    auto* file = dynamic_cast<const CPDEmbeddedFile*>(other);
    // An object without a path equals nothing, not even itself.
    if (!file || file->GetType() != GetType() || m_path.empty()) {
        return false;
    }
    return file->m_path.compare(0, m_path.size(), m_path) == 0;
}

bool CPDEmbeddedFile::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    PDFieldReader in(ar, length);
    BYTE flags = 0;
    DWORD size = 0;
    BYTE reserved = 0;
    DWORD reservedValue = 0;
    char extension[4] = {};
    // The fields take 14 bytes and go to locals first, so a short or oversized record fails before
    // the object changes.
    if (!in.Byte(flags) || !in.DWord(size) || !in.Byte(reserved) || !in.DWord(reservedValue) ||
        !in.Bytes(extension, sizeof(extension))) {
        return false;
    }
    // The size comes from the record: it must lie within it before anything is allocated.
    if (static_cast<int64_t>(size) > in.Remaining()) {
        return false;
    }
    ForgetPath();
    m_flags = flags;
    m_dataSize = size;
    m_reserved = reserved;
    m_reservedValue = reservedValue;
    std::memset(m_extension, 0, sizeof(m_extension));
    std::memcpy(m_extension, extension, sizeof(extension));
    if (size == 0) {
        return true;
    }
    if (flags & kPDEmbeddedPathData) {
        std::string path(size, '\0');
        if (!in.Bytes(path.data(), size)) {
            return false;
        }
        // The stored path ends at its first zero byte, if it has one.
        path.resize(strnlen(path.c_str(), path.size()));
        m_path = path;
        m_foreignPath = true;
        return true;
    }
    // The bytes are read from the archive itself, which must stand just past the fields.
    return ReadFileData(ar, size);
}

bool CPDEmbeddedFile::ReadFileData(CPDArchive& ar, DWORD size) {
    if (!MakeTempPath()) {
        return false;
    }
    CPDFileArchive file;
    // A new file only: the name was free a moment ago, and whatever took it since is kept.
    if (!file.Open(m_path.c_str(), kPDOpenCreateNew, kPDAccessRead | kPDAccessWrite)) {
        // The file at this name is not ours, so the mark and the path are dropped without going
        // through ForgetPath, which would delete it.
        m_temporary = false;
        m_path.clear();
        return false;
    }
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[kEmbeddedChunk]);
    if (!block) {
        // Without memory the bytes are passed over, so the records after this one still read.
        ar.Seek(kPDSeekCurrent, static_cast<int>(size));
        return true;
    }
    DWORD left = size;
    while (left > 0) {
        // For 150000 bytes the pieces are 65536, 65536 and 18928.
        int piece = left < static_cast<DWORD>(kEmbeddedChunk) ? static_cast<int>(left) : kEmbeddedChunk;
        if (ar.Read(block.get(), piece) != piece || file.Write(block.get(), piece) != piece) {
            // The partial file stays marked temporary, so the next ForgetPath or the destructor
            // removes it.
            return false;
        }
        left -= static_cast<DWORD>(piece);
    }
    return true;
}

bool CPDEmbeddedFile::WriteFileData(CPDArchive& ar) {
    CPDFileArchive file;
    if (!file.Open(m_path.c_str(), kPDOpenExisting, kPDAccessRead)) {
        return false;
    }
    int length = file.GetLength();
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[kEmbeddedChunk]);
    if (length < 0 || !block) {
        return false;
    }
    for (int left = length; left > 0;) {
        int piece = left < kEmbeddedChunk ? left : kEmbeddedChunk;
        if (file.Read(block.get(), piece) != piece) {
            return false;
        }
        ar.Write(block.get(), piece);
        left -= piece;
    }
    return true;
}

bool CPDEmbeddedFile::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, 4);
    // The flag and size are written twice: the true values are known only after the data, and they
    // sit first so that they can be overwritten in place.
    int fieldsAt = ar.GetPosition();
    ar.WriteByte(m_flags).WriteDWord(m_dataSize).WriteByte(m_reserved).WriteDWord(m_reservedValue);
    ar.Write(m_extension, 4);
    int dataAt = ar.GetPosition();
    if (!m_path.empty()) {
        if (ar.GetKind() == kPDArchiveMemory) {
            ar.Write(m_path.data(), static_cast<int>(m_path.size()));
            m_flags |= kPDEmbeddedPathData;
        } else {
            // For a foreign path no bytes are written and the record goes out with size 0.
            if (!m_foreignPath && !WriteFileData(ar)) {
                return false;
            }
            m_flags &= static_cast<BYTE>(~kPDEmbeddedPathData);
        }
    }
    int end = ar.GetPosition();
    // With no path this is 0 too. The new flag and size also stay in the object after the write.
    m_dataSize = static_cast<DWORD>(end - dataAt);
    ar.Seek(kPDSeekBegin, fieldsAt);
    ar.WriteByte(m_flags).WriteDWord(m_dataSize);
    // The archive goes back to the record's end, so whatever is written next does not land on the
    // data.
    ar.Seek(kPDSeekBegin, end);
    return true;
}
