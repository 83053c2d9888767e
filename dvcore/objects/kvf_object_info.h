// The description a rich-media object carries: its component type, place, source, and the
// properties, files and values its component keeps, with their stored forms.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "kvf_component.h"

class CPDArchive;

// Deep copy; false when memory ran out (dest is then empty). A type outside 1-11 copies
// only the type.
bool PDCopyKVFValue(KVFValue* dest, const KVFValue* source);
void PDFreeKVFValue(KVFValue* value);
KVFValue PDMakeKVFInteger(DWORD type, uint64_t number);
// Copies of the text or bytes.
KVFValue PDMakeKVFText(const char* text);
KVFValue PDMakeKVFBlob(const BYTE* data, DWORD length);

// What the stored forms are written to and read from: a document archive (kind 2) or a
// block of memory (kind 0, files stored by path).
class IPDKVFStream {
public:
    virtual ~IPDKVFStream() = default;
    virtual int Kind() = 0;
    virtual DWORD Read(void* out, DWORD count) = 0;
    virtual DWORD Write(const void* data, DWORD count) = 0;
    virtual int Seek(int origin, int offset) = 0;
    // Bytes that can still be read; a count or length beyond them is refused.
    virtual DWORD Left() = 0;
};

class CPDKVFArchiveStream : public IPDKVFStream {
public:
    explicit CPDKVFArchiveStream(CPDArchive* archive) : m_archive(archive) {}
    int Kind() override { return 2; }
    DWORD Read(void* out, DWORD count) override;
    DWORD Write(const void* data, DWORD count) override;
    int Seek(int origin, int offset) override;
    DWORD Left() override;

private:
    CPDArchive* m_archive;
};

// Over a caller's block: reads and writes stop at its end.
class CPDKVFMemoryStream : public IPDKVFStream {
public:
    CPDKVFMemoryStream(BYTE* data, DWORD size) : m_data(data), m_size(size) {}
    int Kind() override { return 0; }
    DWORD Read(void* out, DWORD count) override;
    DWORD Write(const void* data, DWORD count) override;
    int Seek(int origin, int offset) override;
    DWORD Left() override { return m_size - m_position; }
    DWORD GetPosition() const { return m_position; }

private:
    BYTE* m_data;
    DWORD m_size;
    DWORD m_position = 0;
};

class CPDKVFPropertyStore {
public:
    ~CPDKVFPropertyStore() { Clear(); }
    // 1 copied, 0 the copy failed, kKVFOutOfMemory when the array could not grow.
    LONG Set(int id, const KVFValue* value);
    LONG Get(int id, KVFValue* out) const;
    LONG Remove(int id);
    void Clear();
    DWORD GetCount() const { return m_count; }
    DWORD GetCapacity() const { return m_capacity; }
    bool Write(IPDKVFStream& stream) const;
    bool Read(IPDKVFStream& stream);

private:
    struct Entry {
        BYTE used;
        int id;
        KVFValue value;
    };
    DWORD m_count = 0;
    DWORD m_capacity = 0;
    Entry* m_entries = nullptr;
};

class CPDKVFFileStore {
public:
    ~CPDKVFFileStore() { Clear(); }
    // Copies the file at path into a temporary file of its own: 0, kKVFOutOfMemory or
    // kKVFNotAvailable (the copy failed).
    LONG Set(int id, const char* path);
    // A copy of the temporary file's path (free it with free()).
    LONG Get(int id, char** path) const;
    LONG Remove(int id);
    void Clear();
    DWORD GetCount() const { return m_count; }
    bool Write(IPDKVFStream& stream) const;
    bool Read(IPDKVFStream& stream);

private:
    struct Entry {
        int id;
        std::string path;
        // Entries read by path name a file of the user's: it is not deleted.
        bool owned;
        Entry* next;
    };
    DWORD m_count = 0;
    Entry* m_head = nullptr;
};

class CPDKVFValueList {
public:
    ~CPDKVFValueList() { Clear(); }
    LONG GetAt(DWORD index, int* id, KVFValue* out) const;
    LONG Get(int id, KVFValue* out) const;
    LONG Set(int id, const KVFValue* value);
    void Clear();
    DWORD GetCount() const { return m_count; }
    bool Write(IPDKVFStream& stream) const;
    bool Read(IPDKVFStream& stream);

private:
    struct Entry {
        int id;
        KVFValue value;
        Entry* next;
    };
    DWORD m_count = 0;
    Entry* m_head = nullptr;
};

// Forms a stored description is read in.
inline constexpr int kKVFFormCurrent = 16;
inline constexpr int kKVFFormOldest = 0x1000000;
inline constexpr int kKVFFormOlder = 0x02020719;
inline constexpr int kKVFFormOlderNumbered = 0x03030630;

class CPDKVFObjectInfo {
public:
    CPDKVFObjectInfo();
    ~CPDKVFObjectInfo();
    CPDKVFObjectInfo(const CPDKVFObjectInfo&) = delete;
    CPDKVFObjectInfo& operator=(const CPDKVFObjectInfo&) = delete;

    // The current form through the archive.
    bool WriteProperties(CPDArchive* archive);
    bool ReadProperties(CPDArchive* archive, int form, int documentVersion);
    bool Write(IPDKVFStream& stream);
    bool Read(IPDKVFStream& stream);
    // Empties the stores and sets every field to its new value.
    void Reset();

    char m_typeName[256];
    int m_objectNumber;
    RECT m_rect;
    BYTE m_hasSource;
    char* m_source;
    int m_sourceNumber;
    char* m_secondText;
    CPDKVFPropertyStore m_properties;
    CPDKVFFileStore m_files;
    CPDKVFValueList m_parameters;
    CPDKVFValueList m_sharedValues;
    int m_linkedObject;

private:
    bool ReadOlder(CPDArchive* archive, int form);
    bool ReadOldest(CPDArchive* archive, int documentVersion);
};

// A new temporary file name "<temp>kvf<n><extension>" that no file has; empty when none.
std::string PDMakeKVFTempName(const char* extension);
