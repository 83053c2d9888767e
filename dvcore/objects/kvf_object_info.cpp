// Rich-media descriptions: tagged values, the four stores and the stored forms.
#include "kvf_object_info.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "../model/archive.h"

namespace {

// Read refuses a description whose first DWORD is not this value, so changing it makes stored
// descriptions unreadable.
constexpr DWORD kKVFMarker = 1;
constexpr DWORD kKVFPiece = 1024;
// Has to match the size of m_typeName. Read accepts names of up to 255 bytes, which leaves room
// for the closing zero.
constexpr size_t kKVFTypeNameSize = 256;
constexpr size_t kKVFExtensionMax = 15;
// Widths of the fixed text fields in the oldest form. ReadOldest gives its buffers one byte more,
// so that a field filled to the last byte still ends in a zero.
constexpr size_t kKVFOldTitleSize = 256;
constexpr size_t kKVFOldFileSize = 260;
// From this document version on, the oldest form has a file name field of its own. Below it, the
// content text also serves as the file name.
constexpr int kKVFNewFileNameVersion = 9;

// The copy comes from malloc and must be released with free. Null is returned both for a null text
// and for failed memory, so a caller that has to tell them apart checks its input first.
char* KVFDup(const char* text) {
    if (!text) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

// Types 1 to 9 keep their data in the value itself and own no memory.
bool KVFIsFixed(DWORD type) { return type >= 1 && type <= 9; }
// Gives 1 byte for types 1-3, 2 for 4-5, 4 for 6-8 and 8 for 9. Ask KVFIsFixed first, because any
// other type also gets a number here.
DWORD KVFFixedSize(DWORD type) { return type <= 3 ? 1 : type <= 5 ? 2 : type <= 8 ? 4 : 8; }

// Typed reads and writes over a stream; every count is checked against what is left.
bool KVFWriteBytes(IPDKVFStream& s, const void* data, DWORD count) { return s.Write(data, count) == count; }
// The bytes go out as they lie in memory, so the stored order is that of the machine. KVFReadDWord
// takes them back the same way.
bool KVFWriteDWord(IPDKVFStream& s, DWORD value) { return KVFWriteBytes(s, &value, 4); }
// The check against Left comes first, so a field that is cut short fails before any of it is
// consumed.
bool KVFReadBytes(IPDKVFStream& s, void* out, DWORD count) {
    return count <= s.Left() && s.Read(out, count) == count;
}
bool KVFReadDWord(IPDKVFStream& s, DWORD& value) { return KVFReadBytes(s, &value, 4); }
bool KVFReadInt(IPDKVFStream& s, int& value) {
    DWORD raw = 0;
    if (!KVFReadDWord(s, raw)) {
        return false;
    }
    value = static_cast<int>(raw);
    return true;
}

// The length comes first and no closing zero is stored. A null text and an empty one both become
// length 0, so the difference is lost on reading.
bool KVFWriteString(IPDKVFStream& s, const char* text) {
    const DWORD length = text ? static_cast<DWORD>(std::strlen(text)) : 0;
    return KVFWriteDWord(s, length) && (length == 0 || KVFWriteBytes(s, text, length));
}

// A stored string; an empty one reads back as an empty text (null for *null).
bool KVFReadString(IPDKVFStream& s, std::string& out, bool* null = nullptr) {
    DWORD length = 0;
    // The length is compared with what is left before the string is sized, so a damaged length
    // cannot ask for a huge block of memory.
    if (!KVFReadDWord(s, length) || length > s.Left()) {
        return false;
    }
    out.assign(length, '\0');
    if (null) {
        *null = length == 0;
    }
    return length == 0 || KVFReadBytes(s, out.data(), length);
}

// Hands the caller a malloc copy. Length 0 gives null, and a stored "ab", zero, "c" of length 4
// gives "ab". When the read itself fails, *out is left as it was.
bool KVFReadOwnedText(IPDKVFStream& s, char** out) {
    std::string text;
    bool null = false;
    if (!KVFReadString(s, text, &null)) {
        return false;
    }
    // A text ends at its first zero byte.
    *out = null ? nullptr : KVFDup(text.c_str());
    return null || *out;
}

// Stores the type as a DWORD and then its data: a type 4 value takes 4 + 2 = 6 bytes, a text of 5
// characters 4 + 4 + 5 = 13. The reserved field is not stored. KVFReadValue must follow the same
// layout.
bool KVFWriteValue(IPDKVFStream& s, const KVFValue& v) {
    if (!KVFWriteDWord(s, v.type)) {
        return false;
    }
    if (v.type == 0) {
        return true;
    }
    if (KVFIsFixed(v.type)) {
        return KVFWriteBytes(s, &v.value, KVFFixedSize(v.type));
    }
    if (v.type == kKVFText) {
        return KVFWriteString(s, v.value.text);
    }
    if (v.type == kKVFBlob) {
        // A blob without bytes makes the write fail, matching KVFReadValue, which refuses a blob
        // of length 0.
        return v.value.blob.length > 0 && v.value.blob.data && KVFWriteDWord(s, v.value.blob.length) &&
               KVFWriteBytes(s, v.value.blob.data, v.value.blob.length);
    }
    return false;
}

// The value is emptied first and takes ownership of a blob before its bytes are read. Whatever
// step fails, the caller can and must release it with PDFreeKVFValue. Anything the value owned
// before the call is not freed here.
bool KVFReadValue(IPDKVFStream& s, KVFValue* v) {
    *v = KVFValue{};
    if (!KVFReadDWord(s, v->type)) {
        return false;
    }
    if (v->type == 0) {
        return true;
    }
    if (KVFIsFixed(v->type)) {
        return KVFReadBytes(s, &v->value, KVFFixedSize(v->type));
    }
    if (v->type == kKVFText) {
        return KVFReadOwnedText(s, &v->value.text);
    }
    if (v->type == kKVFBlob) {
        DWORD length = 0;
        if (!KVFReadDWord(s, length) || length == 0 || length > s.Left()) {
            return false;
        }
        v->value.blob.data = static_cast<BYTE*>(std::malloc(length));
        if (!v->value.blob.data) {
            return false;
        }
        v->value.blob.length = length;
        return KVFReadBytes(s, v->value.blob.data, length);
    }
    // The size of an unknown type cannot be told, so nothing after it could be found in the
    // stream. The read stops instead of skipping it.
    return false;
}

// ".ext" of at most 15 letters or digits; anything else is no extension.
std::string KVFCleanExtension(const std::string& extension) {
    if (extension.size() < 2 || extension.size() > kKVFExtensionMax + 1 || extension[0] != '.') {
        return "";
    }
    for (size_t i = 1; i < extension.size(); ++i) {
        // The cast matters: isalnum is undefined for negative values, which a plain char above 127
        // may have.
        if (!std::isalnum(static_cast<unsigned char>(extension[i]))) {
            return "";
        }
    }
    return extension;
}

std::string KVFExtensionOf(const std::string& path) {
    // A dot counts only when it comes after the last slash: "C:\a.b\clip" has no extension,
    // "C:\a.b\clip.avi" has ".avi".
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot);
}

// Copies in pieces of 1024 bytes. A failed copy can leave a partial target file behind, and
// removing it is up to the caller.
bool KVFCopyFile(const char* from, const char* to) {
    FILE* in = std::fopen(from, "rb");
    if (!in) {
        return false;
    }
    FILE* out = std::fopen(to, "wb");
    bool ok = out != nullptr;
    char piece[kKVFPiece];
    while (ok) {
        const size_t n = std::fread(piece, 1, sizeof piece, in);
        if (n == 0) {
            // A read of 0 bytes means either the end of the file or an error, and ferror tells
            // which.
            ok = !std::ferror(in);
            break;
        }
        ok = std::fwrite(piece, 1, n, out) == n;
    }
    std::fclose(in);
    // Buffered bytes may reach the disk only at fclose, so its result is part of the success of
    // the copy.
    if (out && std::fclose(out) != 0) {
        ok = false;
    }
    return ok;
}

}  // namespace

// Overwrites dest without freeing it, so dest must own nothing at the time of the call. The copy
// gets its own text or bytes, to be released with PDFreeKVFValue. A null source gives an empty
// dest and false, while a text value with a null text copies as such and succeeds.
bool PDCopyKVFValue(KVFValue* dest, const KVFValue* source) {
    *dest = KVFValue{};
    if (!source) {
        return false;
    }
    dest->type = source->type;
    if (KVFIsFixed(source->type)) {
        dest->reserved = source->reserved;
        dest->value = source->value;
    } else if (source->type == kKVFText) {
        if (source->value.text && !(dest->value.text = KVFDup(source->value.text))) {
            *dest = KVFValue{};
            return false;
        }
    } else if (source->type == kKVFBlob && source->value.blob.length) {
        if (!source->value.blob.data) {
            *dest = KVFValue{};
            return false;
        }
        dest->value.blob.data = static_cast<BYTE*>(std::malloc(source->value.blob.length));
        if (!dest->value.blob.data) {
            *dest = KVFValue{};
            return false;
        }
        std::memcpy(dest->value.blob.data, source->value.blob.data, source->value.blob.length);
        dest->value.blob.length = source->value.blob.length;
    }
    return true;
}

// The type decides which pointer is freed, so it must not be changed while the value owns memory.
// The value is emptied at the end, so freeing it twice does no harm.
void PDFreeKVFValue(KVFValue* value) {
    if (!value) {
        return;
    }
    if (value->type == kKVFText) {
        std::free(value->value.text);
    } else if (value->type == kKVFBlob) {
        std::free(value->value.blob.data);
    }
    *value = KVFValue{};
}

// The number is put in as 64 bits whatever the type. KVFWriteValue later stores just the leading
// bytes that the type calls for.
KVFValue PDMakeKVFInteger(DWORD type, uint64_t number) {
    KVFValue v{};
    v.type = type;
    v.value.qwordValue = number;
    return v;
}

// If memory runs out, the type is still kKVFText but the text is null. KVFSetText checks for that
// before it stores the value.
KVFValue PDMakeKVFText(const char* text) {
    KVFValue v{};
    v.type = kKVFText;
    v.value.text = KVFDup(text);
    return v;
}

KVFValue PDMakeKVFBlob(const BYTE* data, DWORD length) {
    KVFValue v{};
    v.type = kKVFBlob;
    // Asks for at least one byte, because malloc(0) may return null and would look like a failure.
    // The length is set only once bytes were copied, so it does not promise more than the block
    // holds.
    v.value.blob.data = static_cast<BYTE*>(std::malloc(length ? length : 1));
    if (v.value.blob.data && data) {
        std::memcpy(v.value.blob.data, data, length);
        v.value.blob.length = length;
    }
    return v;
}

// Only makes up a name and creates no file; the callers open it themselves. The extension is
// appended as given, so the file store cleans it beforehand.
std::string PDMakeKVFTempName(const char* extension) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    static std::mt19937 s_random{std::random_device{}()};
    auto number = static_cast<WORD>(s_random());
    // The WORD wraps from 65535 to 0, so 0x10000 attempts from any random start try each number
    // once. A start of 65534 goes on with 65535, 0, 1 and so forth.
    for (int attempt = 0; attempt < 0x10000; ++attempt, ++number) {
        char name[MAX_PATH * 2];
        std::snprintf(name, sizeof name, "%skvf%u%s", folder, static_cast<unsigned>(number), extension ? extension : "");
        struct stat info {};
        if (::stat(name, &info) != 0) {
            // Only a name that does not exist is used; another failure makes none.
            return errno == ENOENT ? std::string(name) : std::string();
        }
    }
    return {};
}

// A zero or negative result from the archive becomes 0, which KVFReadBytes then sees as a short
// read.
DWORD CPDKVFArchiveStream::Read(void* out, DWORD count) {
    const int read = m_archive->Read(out, static_cast<int>(count));
    return read > 0 ? static_cast<DWORD>(read) : 0;
}

DWORD CPDKVFArchiveStream::Write(const void* data, DWORD count) {
    const int written = m_archive->Write(data, static_cast<int>(count));
    return written > 0 ? static_cast<DWORD>(written) : 0;
}

// CPDKVFFileStore::Write calls this with origin 1 and offset 0 to learn the position, so the
// result has to be the position from the start.
int CPDKVFArchiveStream::Seek(int origin, int offset) { return m_archive->Seek(origin, offset); }

// A position at or beyond the end gives 0 rather than a subtraction that wraps to a huge count.
DWORD CPDKVFArchiveStream::Left() {
    const int length = m_archive->GetLength();
    const int position = m_archive->GetPosition();
    return length > position ? static_cast<DWORD>(length - position) : 0;
}

// m_position stays at or below m_size, since Read and Write move it by at most the rest and Seek
// clamps it. The subtraction here and in Left depends on that.
DWORD CPDKVFMemoryStream::Read(void* out, DWORD count) {
    const DWORD take = std::min(count, m_size - m_position);
    std::memcpy(out, m_data + m_position, take);
    m_position += take;
    return take;
}

// At the end of the block only the part that fits is written. The smaller result makes
// KVFWriteBytes report a failure.
DWORD CPDKVFMemoryStream::Write(const void* data, DWORD count) {
    const DWORD put = std::min(count, m_size - m_position);
    std::memcpy(m_data + m_position, data, put);
    m_position += put;
    return put;
}

int CPDKVFMemoryStream::Seek(int origin, int offset) {
    // Works in 64 bits so that a negative offset cannot wrap. With 100 bytes and position 10,
    // Seek(1, -20) gives -10, which is clamped to 0.
    int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : m_size;
    int64_t target = std::clamp<int64_t>(base + offset, 0, m_size);
    m_position = static_cast<DWORD>(target);
    return static_cast<int>(m_position);
}

// Searches the whole array for the id before taking a free slot, so an id that was set before is
// replaced and not doubled. The old value is freed before the new one is copied, so value must not
// share memory with the stored one. If the copy fails, the entry stays with an empty value.
LONG CPDKVFPropertyStore::Set(int id, const KVFValue* value) {
    Entry* free = nullptr;
    for (DWORD i = 0; i < m_capacity; ++i) {
        Entry& e = m_entries[i];
        if (e.used && e.id == id) {
            PDFreeKVFValue(&e.value);
            return PDCopyKVFValue(&e.value, value) ? 1 : 0;
        }
        if (!e.used && !free) {
            free = &e;
        }
    }
    if (!free) {
        // The parentheses zero the new entries, which marks them unused.
        auto* grown = new (std::nothrow) Entry[m_capacity + 4]();
        if (!grown) {
            return kKVFOutOfMemory;
        }
        DWORD used = 0;
        for (DWORD i = 0; i < m_capacity; ++i) {
            if (m_entries[i].used) {
                // Entries are copied as they are, so their texts and blobs move to the new array
                // and must not be freed with the old one.
                grown[used++] = m_entries[i];
            }
        }
        delete[] m_entries;
        // Growing happens only when no slot is free, so all old slots were in use and the first
        // new one is at m_capacity. A full array of 4 becomes 8: slots 0-3 are moved, 4 is taken,
        // 5-7 stay free.
        free = &grown[m_capacity];
        m_entries = grown;
        m_capacity += 4;
    }
    free->used = 1;
    free->id = id;
    ++m_count;
    return PDCopyKVFValue(&free->value, value) ? 1 : 0;
}

// Success is 0 here but 1 in Set. The caller gets a copy of its own and releases it with
// PDFreeKVFValue.
LONG CPDKVFPropertyStore::Get(int id, KVFValue* out) const {
    for (DWORD i = 0; i < m_capacity; ++i) {
        if (m_entries[i].used && m_entries[i].id == id) {
            return PDCopyKVFValue(out, &m_entries[i].value) ? 0 : kKVFOutOfMemory;
        }
    }
    return kKVFNoEntry;
}

// The array keeps its size, and the freed slot goes to a later Set. The order of the entries is
// therefore not the order in which they were set.
LONG CPDKVFPropertyStore::Remove(int id) {
    for (DWORD i = 0; i < m_capacity; ++i) {
        if (m_entries[i].used && m_entries[i].id == id) {
            PDFreeKVFValue(&m_entries[i].value);
            m_entries[i].used = 0;
            --m_count;
            return 0;
        }
    }
    return kKVFNoEntry;
}

void CPDKVFPropertyStore::Clear() {
    for (DWORD i = 0; i < m_capacity; ++i) {
        if (m_entries[i].used) {
            PDFreeKVFValue(&m_entries[i].value);
        }
    }
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// Stores the count and then an id and a value for each used slot, passing over free ones. m_count
// has to equal the number of used slots, or Read would lose its place in the stream.
bool CPDKVFPropertyStore::Write(IPDKVFStream& stream) const {
    if (!KVFWriteDWord(stream, m_count)) {
        return false;
    }
    for (DWORD i = 0; i < m_capacity; ++i) {
        if (m_entries[i].used &&
            !(KVFWriteDWord(stream, static_cast<DWORD>(m_entries[i].id)) && KVFWriteValue(stream, m_entries[i].value))) {
            return false;
        }
    }
    return true;
}

bool CPDKVFPropertyStore::Read(IPDKVFStream& stream) {
    Clear();
    DWORD count = 0;
    // Each entry takes at least an id and a type.
    if (!KVFReadDWord(stream, count) || count > stream.Left() / 8) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    m_entries = new (std::nothrow) Entry[count]();
    if (!m_entries) {
        return false;
    }
    m_capacity = count;
    for (DWORD i = 0; i < count; ++i) {
        Entry& e = m_entries[i];
        if (!KVFReadInt(stream, e.id) || !KVFReadValue(stream, &e.value)) {
            // The entry is not marked used yet, so Clear would pass over it. What was read of its
            // value has to be freed here.
            PDFreeKVFValue(&e.value);
            return false;
        }
        e.used = 1;
        ++m_count;
    }
    return true;
}

// For an id already present, the old temporary file gives way to a new copy. For a new id, an
// entry is added only when the copy succeeded.
LONG CPDKVFFileStore::Set(int id, const char* path) {
    if (!path) {
        return kKVFNotAvailable;
    }
    Entry* entry = m_head;
    while (entry && entry->id != id) {
        entry = entry->next;
    }
    // The name is made before anything is changed, so a failure here leaves the old entry and its
    // file in place.
    const std::string name = PDMakeKVFTempName(KVFCleanExtension(KVFExtensionOf(path)).c_str());
    if (name.empty()) {
        return kKVFOutOfMemory;
    }
    if (entry) {
        if (entry->owned && !entry->path.empty()) {
            std::remove(entry->path.c_str());
        }
        // The new name is recorded before the copy. If the copy fails, the partial file still
        // belongs to the entry and goes when the entry is removed.
        entry->path = name;
        entry->owned = true;
        return KVFCopyFile(path, name.c_str()) ? 0 : kKVFNotAvailable;
    }
    if (!KVFCopyFile(path, name.c_str())) {
        // No entry holds this name yet, so nothing else would delete the partial file.
        std::remove(name.c_str());
        return kKVFNotAvailable;
    }
    m_head = new Entry{id, name, true, m_head};
    ++m_count;
    return 0;
}

LONG CPDKVFFileStore::Get(int id, char** path) const {
    for (Entry* e = m_head; e; e = e->next) {
        if (e->id == id) {
            if (e->path.empty()) {
                return kKVFNoEntry;
            }
            *path = KVFDup(e->path.c_str());
            return *path ? 0 : kKVFOutOfMemory;
        }
    }
    return kKVFNoEntry;
}

LONG CPDKVFFileStore::Remove(int id) {
    // Walks over the links instead of the entries, so the first entry is unhooked in the same way
    // as a later one.
    for (Entry** link = &m_head; *link; link = &(*link)->next) {
        if ((*link)->id == id) {
            Entry* gone = *link;
            *link = gone->next;
            if (gone->owned && !gone->path.empty()) {
                std::remove(gone->path.c_str());
            }
            delete gone;
            --m_count;
            return 0;
        }
    }
    return kKVFNoEntry;
}

void CPDKVFFileStore::Clear() {
    while (m_head) {
        // Remove takes the first entry with the id, which is the head itself. The loop therefore
        // ends even when a stored list held the same id twice.
        Remove(m_head->id);
    }
    m_count = 0;
}

// For a memory block each entry is its id and path. For an archive it is the id, the extension, a
// length and the bytes of the file, so the document carries the file along.
bool CPDKVFFileStore::Write(IPDKVFStream& stream) const {
    if (!KVFWriteDWord(stream, m_count)) {
        return false;
    }
    for (Entry* e = m_head; e; e = e->next) {
        if (!KVFWriteDWord(stream, static_cast<DWORD>(e->id))) {
            return false;
        }
        if (stream.Kind() == 0) {
            if (!KVFWriteString(stream, e->path.c_str())) {
                return false;
            }
            continue;
        }
        const std::string extension = KVFExtensionOf(e->path);
        if (!KVFWriteString(stream, extension.c_str())) {
            return false;
        }
        // Remembers where the length goes, because it is known only after the file was copied.
        // With the length at 100 and a file of 2500 bytes, pieces of 1024, 1024 and 452 follow and
        // the end is 2604. The stream then goes back to 100, writes 2500 and returns to 2604,
        // where the next entry starts.
        const int placeholder = stream.Seek(1, 0);
        if (!KVFWriteDWord(stream, 0)) {
            return false;
        }
        DWORD written = 0;
        // A file that cannot be opened does not stop the write; its entry is stored with length 0.
        if (FILE* in = std::fopen(e->path.c_str(), "rb")) {
            char piece[kKVFPiece];
            size_t n = 0;
            bool ok = true;
            while (ok && (n = std::fread(piece, 1, sizeof piece, in)) > 0) {
                ok = KVFWriteBytes(stream, piece, static_cast<DWORD>(n));
                written += static_cast<DWORD>(n);
            }
            std::fclose(in);
            if (!ok) {
                return false;
            }
        }
        const int end = stream.Seek(1, 0);
        stream.Seek(0, placeholder);
        const bool ok = KVFWriteDWord(stream, written);
        stream.Seek(0, end);
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool CPDKVFFileStore::Read(IPDKVFStream& stream) {
    Clear();
    DWORD count = 0;
    // An entry takes at least 8 bytes, 4 for the id and 4 for the length of its text. With 20
    // bytes left, a count above 2 is refused.
    if (!KVFReadDWord(stream, count) || count > stream.Left() / 8) {
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        int id = 0;
        std::string text;
        if (!KVFReadInt(stream, id) || !KVFReadString(stream, text)) {
            return false;
        }
        if (stream.Kind() == 0) {
            // The path names a file that this store did not make, so it is marked as not owned.
            // Each entry goes to the head of the list, so the entries come back in the reverse of
            // the stored order.
            m_head = new Entry{id, std::string(text.c_str()), false, m_head};
            ++m_count;
            continue;
        }
        DWORD length = 0;
        if (!KVFReadDWord(stream, length) || length > stream.Left()) {
            return false;
        }
        // The stored extension becomes part of a file name. Cleaning it keeps slashes and further
        // dots out, and one that does not qualify is dropped while the file is still restored.
        const std::string name = PDMakeKVFTempName(KVFCleanExtension(text.c_str()).c_str());
        FILE* out = name.empty() ? nullptr : std::fopen(name.c_str(), "wb");
        if (!out) {
            return false;
        }
        bool ok = true;
        char piece[kKVFPiece];
        for (DWORD left = length; ok && left > 0;) {
            const DWORD n = std::min(left, kKVFPiece);
            ok = KVFReadBytes(stream, piece, n) && std::fwrite(piece, 1, n, out) == n;
            left -= n;
        }
        // fclose stands first so that the file is closed even when ok is already false. It must be
        // closed before the remove below, since Windows does not delete a file that is still open
        // this way.
        ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::remove(name.c_str());
            return false;
        }
        m_head = new Entry{id, name, true, m_head};
        ++m_count;
    }
    return true;
}

// Counts from the head of the list, so index 0 is the entry that was read last. Either output may
// be null when it is not wanted.
LONG CPDKVFValueList::GetAt(DWORD index, int* id, KVFValue* out) const {
    Entry* e = m_head;
    for (DWORD i = 0; e && i < index; ++i) {
        e = e->next;
    }
    if (!e) {
        return kKVFNoEntry;
    }
    if (id) {
        *id = e->id;
    }
    return !out || PDCopyKVFValue(out, &e->value) ? 0 : kKVFOutOfMemory;
}

// With a null out this just tells whether the id is present.
LONG CPDKVFValueList::Get(int id, KVFValue* out) const {
    for (Entry* e = m_head; e; e = e->next) {
        if (e->id == id) {
            return !out || PDCopyKVFValue(out, &e->value) ? 0 : kKVFOutOfMemory;
        }
    }
    return kKVFNoEntry;
}

// Changes an existing entry only; an unknown id gives 0 and adds nothing. Entries enter this list
// through Read alone.
LONG CPDKVFValueList::Set(int id, const KVFValue* value) {
    for (Entry* e = m_head; e; e = e->next) {
        if (e->id == id) {
            PDFreeKVFValue(&e->value);
            return PDCopyKVFValue(&e->value, value) ? 1 : 0;
        }
    }
    return 0;
}

void CPDKVFValueList::Clear() {
    while (m_head) {
        Entry* gone = m_head;
        m_head = gone->next;
        PDFreeKVFValue(&gone->value);
        delete gone;
    }
    m_count = 0;
}

// Uses the same layout as the property store: the count, then an id and a value for each entry.
bool CPDKVFValueList::Write(IPDKVFStream& stream) const {
    if (!KVFWriteDWord(stream, m_count)) {
        return false;
    }
    for (Entry* e = m_head; e; e = e->next) {
        if (!KVFWriteDWord(stream, static_cast<DWORD>(e->id)) || !KVFWriteValue(stream, e->value)) {
            return false;
        }
    }
    return true;
}

bool CPDKVFValueList::Read(IPDKVFStream& stream) {
    Clear();
    DWORD count = 0;
    if (!KVFReadDWord(stream, count) || count > stream.Left() / 8) {
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        auto* e = new Entry{0, KVFValue{}, nullptr};
        if (!KVFReadInt(stream, e->id) || !KVFReadValue(stream, &e->value)) {
            // The entry is not linked into the list yet, so Clear could not reach it. Both the
            // value and the entry are released here.
            PDFreeKVFValue(&e->value);
            delete e;
            return false;
        }
        e->next = m_head;
        m_head = e;
        ++m_count;
    }
    return true;
}

// Reset frees both pointers, so they have to be null before it runs for the first time.
CPDKVFObjectInfo::CPDKVFObjectInfo() : m_source(nullptr), m_secondText(nullptr) { Reset(); }

CPDKVFObjectInfo::~CPDKVFObjectInfo() { Reset(); }

// Runs on construction and destruction, before each read and after a failed one. Clearing the file
// store also deletes the temporary files it owns. The numbers that may be absent start at -1, as 0
// could be a real one.
void CPDKVFObjectInfo::Reset() {
    std::memset(m_typeName, 0, sizeof m_typeName);
    m_objectNumber = 0;
    m_rect = RECT{-1, -1, -1, -1};
    m_hasSource = 0;
    std::free(m_source);
    m_source = nullptr;
    m_sourceNumber = -1;
    std::free(m_secondText);
    m_secondText = nullptr;
    m_properties.Clear();
    m_files.Clear();
    m_parameters.Clear();
    m_sharedValues.Clear();
    m_linkedObject = -1;
}

// The order of this chain is the stored layout, and Read must take the fields in the same order.
// The memory form leaves out the rectangle, the source flag and the source text. A failed write
// leaves the fields before it in the stream.
bool CPDKVFObjectInfo::Write(IPDKVFStream& s) {
    const bool full = s.Kind() != 0;
    return KVFWriteDWord(s, kKVFMarker) && KVFWriteString(s, m_typeName) &&
           KVFWriteDWord(s, static_cast<DWORD>(m_objectNumber)) &&
           (!full || (KVFWriteBytes(s, &m_rect, sizeof m_rect) && KVFWriteBytes(s, &m_hasSource, 1) &&
                      KVFWriteString(s, m_source))) &&
           KVFWriteDWord(s, static_cast<DWORD>(m_sourceNumber)) && KVFWriteString(s, m_secondText) &&
           m_properties.Write(s) && m_files.Write(s) && m_parameters.Write(s) && m_sharedValues.Write(s) &&
           KVFWriteDWord(s, static_cast<DWORD>(m_linkedObject));
}

// Either the whole description is read or the object ends up empty. The chain stops at the first
// field that fails, so nothing is read from a wrong position.
bool CPDKVFObjectInfo::Read(IPDKVFStream& s) {
    Reset();
    DWORD marker = 0;
    std::string name;
    bool ok = KVFReadDWord(s, marker) && marker == kKVFMarker && KVFReadString(s, name) &&
              name.size() < kKVFTypeNameSize && KVFReadInt(s, m_objectNumber);
    if (ok) {
        // Reset zeroed the whole array and at most 255 bytes are copied, so the name ends in a
        // zero.
        std::strncpy(m_typeName, name.c_str(), kKVFTypeNameSize - 1);
    }
    if (ok && s.Kind() != 0) {
        // Four ints take 16 bytes, the same as the RECT that Write stores.
        int rect[4] = {};
        ok = KVFReadBytes(s, rect, sizeof rect) && KVFReadBytes(s, &m_hasSource, 1) && KVFReadOwnedText(s, &m_source);
        m_rect = RECT{rect[0], rect[1], rect[2], rect[3]};
    }
    ok = ok && KVFReadInt(s, m_sourceNumber) && KVFReadOwnedText(s, &m_secondText) && m_properties.Read(s) &&
         m_files.Read(s) && m_parameters.Read(s) && m_sharedValues.Read(s) && KVFReadInt(s, m_linkedObject);
    if (!ok) {
        Reset();
    }
    return ok;
}

bool CPDKVFObjectInfo::WriteProperties(CPDArchive* archive) {
    if (!archive) {
        return false;
    }
    CPDKVFArchiveStream stream(archive);
    return Write(stream);
}

// The form picks the reader, and documentVersion matters to the oldest form alone. An unknown form
// gives false and an empty object.
bool CPDKVFObjectInfo::ReadProperties(CPDArchive* archive, int form, int documentVersion) {
    if (!archive) {
        return false;
    }
    bool ok = false;
    if (form == kKVFFormCurrent) {
        CPDKVFArchiveStream stream(archive);
        // Read empties the object itself on failure, so this path can return at once. The older
        // readers may stop halfway and rely on the Reset below.
        return Read(stream);
    }
    if (form == kKVFFormOlder || form == kKVFFormOlderNumbered) {
        ok = ReadOlder(archive, form);
    } else if (form == kKVFFormOldest) {
        ok = ReadOldest(archive, documentVersion);
    }
    if (!ok) {
        Reset();
    }
    return ok;
}

namespace {

// A u32 byte count and UTF-16 text ending in a zero unit, in the ANSI code page.
bool KVFReadWide(IPDKVFStream& s, std::string& out) {
    DWORD bytes = 0;
    if (!KVFReadDWord(s, bytes) || bytes > s.Left()) {
        return false;
    }
    std::vector<BYTE> raw(bytes);
    if (bytes && !KVFReadBytes(s, raw.data(), bytes)) {
        return false;
    }
    std::u16string wide;
    // The bound i + 1 < bytes leaves out an odd last byte. The bytes 41 00 42 00 00 00 give the
    // units 0x0041 and 0x0042, then the zero ends the text as "AB".
    for (DWORD i = 0; i + 1 < bytes; i += 2) {
        const char16_t unit = static_cast<char16_t>(raw[i] | (raw[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        wide.push_back(unit);
    }
    out.clear();
    if (wide.empty()) {
        return true;
    }
    // The first call only measures. The size is passed explicitly, so the result counts no closing
    // zero and can be used as the string's length.
    const int length = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.c_str()),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    // Text that cannot be converted counts as empty and not as an error. Its bytes are already
    // consumed, so the next field is read from the right place.
    if (length <= 0) {
        return true;
    }
    out.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.c_str()), static_cast<int>(wide.size()), out.data(),
                        length, nullptr, nullptr);
    return true;
}

// Success of Set is exactly 1; 0 and kKVFOutOfMemory are both failures. A type 1 value owns no
// memory, so there is nothing to free.
bool KVFSetFlag(CPDKVFPropertyStore& store, int id, bool on) {
    KVFValue v = PDMakeKVFInteger(1, on ? 1 : 0);
    return store.Set(id, &v) == 1;
}

// An empty text leaves the property unset and still counts as success. Set makes its own copy, so
// the local value is freed whether or not it worked.
bool KVFSetText(CPDKVFPropertyStore& store, int id, const std::string& text) {
    if (text.empty()) {
        return true;
    }
    KVFValue v = PDMakeKVFText(text.c_str());
    const bool ok = v.value.text && store.Set(id, &v) == 1;
    PDFreeKVFValue(&v);
    return ok;
}

}  // namespace

// Turns the older layout into the same property ids that ReadOldest fills: flags in 1 to 3, title
// in 4, file in 5 and content in 6, with the further text in 7. It may return false with part of
// the fields set, which ReadProperties then clears.
bool CPDKVFObjectInfo::ReadOlder(CPDArchive* archive, int form) {
    Reset();
    CPDKVFArchiveStream s(archive);
    DWORD kind = 0, flags = 0, number = 0, ignored = 0, skip = 0, contentKind = 0;
    int rect[4] = {};
    static const struct {
        DWORD code;
        const char* name;
    } kTypes[] = {{1, "OrvaneRcd"}, {2, "OrvaneFlh"}, {3, "OrvaneVdo"}, {4, "OrvaneAud"}, {6, "OrvaneWeb"}};
    if (!KVFReadDWord(s, kind)) {
        return false;
    }
    const char* type = nullptr;
    for (const auto& t : kTypes) {
        // A code without a name, such as 5, leaves type null, and the description is refused
        // below.
        type = t.code == kind ? t.name : type;
    }
    if (!type || !KVFReadBytes(s, rect, sizeof rect) || !KVFReadDWord(s, flags) || !KVFReadDWord(s, number) ||
        !KVFReadDWord(s, ignored) || !KVFReadDWord(s, ignored) || !KVFReadDWord(s, skip) || skip > s.Left()) {
        return false;
    }
    std::strcpy(m_typeName, type);
    m_rect = RECT{rect[0], rect[1], rect[2], rect[3]};
    // The number is stored in both older forms and has to be read in both to stay in step, but
    // just the numbered form keeps it.
    if (form == kKVFFormOlderNumbered) {
        m_sourceNumber = static_cast<int>(number);
    }
    // The block is read merely to move past it. Its size was checked against what is left before
    // this allocation.
    std::vector<BYTE> skipped(skip);
    // Each flag bit becomes a property of its own: flags 5 sets ids 1 and 3 to 1 and id 2 to 0.
    if ((skip && !KVFReadBytes(s, skipped.data(), skip)) || !KVFSetFlag(m_properties, 1, flags & 1) ||
        !KVFSetFlag(m_properties, 2, flags & 2) || !KVFSetFlag(m_properties, 3, flags & 4) ||
        !KVFReadDWord(s, contentKind)) {
        return false;
    }
    if (contentKind == 1) {
        std::string content;
        if (!KVFReadWide(s, content) || !KVFSetText(m_properties, 6, content)) {
            return false;
        }
    } else {
        KVFValue blob{};
        blob.type = kKVFBlob;
        DWORD length = 0;
        if (!KVFReadDWord(s, length) || length == 0 || length > s.Left()) {
            return false;
        }
        std::vector<BYTE> bytes(length);
        if (!KVFReadBytes(s, bytes.data(), length)) {
            return false;
        }
        // The value borrows the vector's bytes and Set copies them. It must not go to
        // PDFreeKVFValue, which would free memory that malloc did not give.
        blob.value.blob = KVFBuffer{length, bytes.data()};
        if (m_properties.Set(6, &blob) != 1) {
            return false;
        }
    }
    // The texts are stored as further, file, title, while their ids are 7, 5 and 4. The order of
    // the reads must stay.
    std::string further, file, title;
    if (!KVFReadWide(s, further) || !KVFSetText(m_properties, 7, further) || !KVFReadWide(s, file) ||
        !KVFSetText(m_properties, 5, file) || !KVFReadWide(s, title) || !KVFSetText(m_properties, 4, title)) {
        return false;
    }
    // The title is kept twice, as property 4 and as m_secondText.
    if (!title.empty()) {
        m_secondText = KVFDup(title.c_str());
    }
    return true;
}

bool CPDKVFObjectInfo::ReadOldest(CPDArchive* archive, int documentVersion) {
    Reset();
    CPDKVFArchiveStream s(archive);
    // The code is the index here, and the numbering differs from ReadOlder: 2 is "OrvaneVdo" in
    // this form and "OrvaneFlh" in that one. Code 1 has no type and is refused.
    static const char* const kTypes[] = {"OrvaneRcd", nullptr, "OrvaneVdo", "OrvaneFlh", "OrvaneWeb"};
    DWORD kind = 0;
    if (!KVFReadDWord(s, kind) || kind >= 5 || !kTypes[kind]) {
        return false;
    }
    std::strcpy(m_typeName, kTypes[kind]);
    char title[kKVFOldTitleSize + 1] = {};
    if (!KVFReadBytes(s, title, kKVFOldTitleSize) || !KVFSetText(m_properties, 4, title)) {
        return false;
    }
    if (title[0]) {
        m_secondText = KVFDup(title);
    }
    if (documentVersion >= kKVFNewFileNameVersion) {
        char file[kKVFOldFileSize + 1] = {};
        if (!KVFReadBytes(s, file, kKVFOldFileSize) || !KVFSetText(m_properties, 5, file)) {
            return false;
        }
    }
    // The full-screen byte comes first but goes to id 2, and the auto-start byte goes to id 1.
    // This form has no third flag, so id 3 is set to 0.
    BYTE fullScreen = 0, autoStart = 0;
    int rect[4] = {};
    DWORD ignored = 0, length = 0;
    if (!KVFReadBytes(s, &fullScreen, 1) || !KVFReadBytes(s, &autoStart, 1) ||
        !KVFSetFlag(m_properties, 2, fullScreen) || !KVFSetFlag(m_properties, 1, autoStart) ||
        !KVFSetFlag(m_properties, 3, false) || !KVFReadBytes(s, rect, sizeof rect) || !KVFReadDWord(s, ignored) ||
        !KVFReadDWord(s, length) || length > s.Left()) {
        return false;
    }
    m_rect = RECT{rect[0], rect[1], rect[2], rect[3]};
    std::string content(length, '\0');
    if (length && !KVFReadBytes(s, content.data(), length)) {
        return false;
    }
    // The text ends at its zero byte, never past the stored bytes.
    content.resize(strnlen(content.c_str(), content.size()));
    // Before version 9 no file name was read above, so the content is stored as property 5 as
    // well.
    return KVFSetText(m_properties, 6, content) &&
           (documentVersion >= kKVFNewFileNameVersion || KVFSetText(m_properties, 5, content));
}
