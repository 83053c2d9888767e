// The document file header.
#include "file_header.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <new>

#include "archive.h"
#include "archive_patch.h"
#include "encoded_record.h"
#include "record_document.h"
#include "record_header.h"

namespace {

// Fixed bytes of the header by its version's layout.
constexpr int kFixedBytesLatest = 83;
constexpr int kOffsetFieldBytes = 4;
// Written in the resource slot for versions that have the slot but not the value; ReadInt turns it
// into -1.
constexpr DWORD kNoOffset = 0xFFFFFFFF;
// The header size follows the magic and the version.
constexpr int kHeaderSizeSlot = 5;

// Smallest size of a header, without string characters or extra bytes: 83 for version 14, 79 for
// version 7, and 75 for version 5, which lacks the tag as well.
int FixedBytes(BYTE version) {
    int bytes = kFixedBytesLatest;
    if (version <= kPDVersionWithoutResourceOffset) {
        bytes -= kOffsetFieldBytes;
    }
    if (version <= kPDVersionWithoutTag) {
        bytes -= kPDFileHeaderTagSize;
    }
    return bytes;
}

// Seven bytes on disk; the spare byte is not stored, so the structure cannot be written as a
// block.
void WriteStamp(CPDArchive& ar, const PDTimeStamp& stamp) {
    ar.WriteByte(stamp.second).WriteByte(stamp.minute).WriteByte(stamp.hour).WriteByte(stamp.day);
    ar.WriteByte(stamp.month).WriteWord(stamp.year);
}

void ReadStamp(CPDArchive& ar, PDTimeStamp& stamp) {
    ar.ReadByte(stamp.second).ReadByte(stamp.minute).ReadByte(stamp.hour).ReadByte(stamp.day);
    ar.ReadByte(stamp.month).ReadWord(stamp.year);
}

// Offsets are stored unsigned; 0xFFFFFFFF comes back as -1, which marks an absent section or
// string.
void ReadInt(CPDArchive& ar, int& value) {
    DWORD raw = 0;
    ar.ReadDWord(raw);
    value = static_cast<int>(raw);
}

PDTimeStamp LocalStamp() {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    PDTimeStamp stamp;
    stamp.second = static_cast<BYTE>(now.wSecond);
    stamp.minute = static_cast<BYTE>(now.wMinute);
    stamp.hour = static_cast<BYTE>(now.wHour);
    stamp.day = static_cast<BYTE>(now.wDay);
    stamp.month = static_cast<BYTE>(now.wMonth);
    stamp.year = now.wYear;
    return stamp;
}

// The bit of encodeMask that names string index (2, 4, 8).
bool StringEncoded(int encodeMask, int index) { return (encodeMask & (2 << index)) != 0; }

// The codec's buffer, released on every path.
struct FileHeaderCodecBuffer {
    const PDRecordCodec* codec = nullptr;
    void* data = nullptr;
    int size = 0;
    ~FileHeaderCodecBuffer() {
        if (data && codec && codec->release) {
            codec->release(data);
        }
    }
};

}  // namespace

// The old text is released first, so the caller must not pass a pointer into this same string.
// Empty input or a failed allocation leaves the string with length 0; the offset is untouched
// either way.
void CPDFileHeader::SetString(int index, const WCHAR* text, int length) {
    PDFileString& s = m_strings[index];
    s.text.reset();
    s.length = 0;
    if (!text || length <= 0) {
        return;
    }
    if (length > kPDFileStringMax) {
        length = kPDFileStringMax;
    }
    s.text.reset(new (std::nothrow) WCHAR[static_cast<size_t>(length) + 1]);
    if (!s.text) {
        return;
    }
    std::memcpy(s.text.get(), text, static_cast<size_t>(length) * sizeof(WCHAR));
    s.text[static_cast<size_t>(length)] = 0;
    s.length = static_cast<WORD>(length);
}

// The text must be writable and end in a null. "kvfile" is stored as KVFI with no terminator,
// while "ab" becomes AB followed by two zeros, so m_tag must be read by its size and not as a C
// string.
void CPDFileHeader::SetTag(char* text) {
    if (!text) {
        return;
    }
    for (char* c = text; *c; ++c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    size_t length = std::strlen(text);
    std::memset(m_tag, 0, sizeof(m_tag));
    std::memcpy(m_tag, text, length < sizeof(m_tag) ? length + 1 : sizeof(m_tag));
}

// Takes the string offsets but not the texts or lengths, so this header keeps its own strings;
// Clone copies those separately. The extra-bytes id is not copied either.
void CPDFileHeader::CopyFields(const CPDFileHeader* other) {
    m_magic = other->m_magic;
    m_version = other->m_version;
    m_headerSize = other->m_headerSize;
    m_fileSize = other->m_fileSize;
    m_firstStamp = other->m_firstStamp;
    m_writeStamp = other->m_writeStamp;
    m_valueB = other->m_valueB;
    m_valueC = other->m_valueC;
    m_valueD = other->m_valueD;
    m_flags = other->m_flags;
    m_pageCount = other->m_pageCount;
    m_dataOffset = other->m_dataOffset;
    m_tableChainOffset = other->m_tableChainOffset;
    m_storeSectionOffset = other->m_storeSectionOffset;
    m_resourceSectionOffset = other->m_resourceSectionOffset;
    m_valueF = other->m_valueF;
    for (int i = 0; i < kPDFileHeaderStrings; ++i) {
        m_strings[i].offset = other->m_strings[i].offset;
    }
    m_level = other->m_level;
    std::memcpy(m_tag, other->m_tag, sizeof(m_tag));
}

CPDFileHeader* CPDFileHeader::Clone() const {
    auto* copy = new (std::nothrow) CPDFileHeader();
    if (!copy) {
        return nullptr;
    }
    copy->CopyFields(this);
    for (int i = 0; i < kPDFileHeaderStrings; ++i) {
        copy->SetString(i, m_strings[i].text.get(), m_strings[i].length);
        copy->m_strings[i].offset = m_strings[i].offset;
    }
    return copy;
}

// Writes fields whose values are not known yet with whatever they hold, and patches them later:
// string offsets here, the data offset and header size in WriteEx. Refreshes m_writeStamp with the
// local time, so a write changes the object. Returns the position of the data-offset slot.
int CPDFileHeader::WriteFields(CPDArchive& ar, int encodeMask) {
    ar.WriteDWord(m_magic).WriteByte(m_version).WriteWord(m_headerSize).WriteDWord(m_fileSize);
    WriteStamp(ar, m_firstStamp);
    m_writeStamp = LocalStamp();
    WriteStamp(ar, m_writeStamp);
    ar.WriteByte(m_valueB).WriteByte(m_valueC).WriteWord(m_valueD).WriteDWord(m_flags).WriteDWord(m_pageCount);
    int dataSlot = ar.GetPosition();
    ar.WriteDWord(static_cast<DWORD>(m_dataOffset));
    ar.WriteDWord(static_cast<DWORD>(m_tableChainOffset));
    ar.WriteDWord(static_cast<DWORD>(m_storeSectionOffset));
    if (m_version > kPDVersionWithoutResourceOffset) {
        // Every version above 7 has this slot, but one below the latest gets the empty mark, so
        // the layout stays the same.
        ar.WriteDWord(m_version < kPDLatestFormatVersion ? kNoOffset : static_cast<DWORD>(m_resourceSectionOffset));
    }
    ar.WriteDWord(m_valueF);
    int slots[kPDFileHeaderStrings];
    for (int i = 0; i < kPDFileHeaderStrings; ++i) {
        ar.WriteWord(m_strings[i].length);
        // Remembered so the offset can be patched once the characters are written; the length sits
        // two bytes before it.
        slots[i] = ar.GetPosition();
        ar.WriteDWord(static_cast<DWORD>(m_strings[i].offset));
    }
    ar.WriteDWord(m_level);
    if (m_version > kPDVersionWithoutTag) {
        ar.Write(m_tag, sizeof(m_tag));
    }
    for (int i = 0; i < kPDFileHeaderStrings; ++i) {
        PDFileString& s = m_strings[i];
        if (s.length == 0 || !s.text) {
            continue;
        }
        const PDRecordCodec* codec = StringEncoded(encodeMask, i) ? PDGetRecordCodec() : nullptr;
        if (codec && codec->encode) {
            CPDMemArchive plain;
            // The characters go unit by unit through a memory archive, so the codec gets the same
            // bytes a plain string would have on disk.
            for (int c = 0; c < s.length; ++c) {
                plain.WriteWord(static_cast<WORD>(s.text[static_cast<size_t>(c)]));
            }
            FileHeaderCodecBuffer encoded{codec};
            const int lengthSlot = slots[i] - 2;
            // The stored length is 16-bit and counts units, so an encoding of up to 131071 bytes
            // fits. On failure the length is patched to 0 on disk only; the text in memory stays.
            if (!codec->encode(plain.GetData(), plain.GetLength(), &encoded.data, &encoded.size) || !encoded.data ||
                encoded.size <= 0 || encoded.size / 2 > 0xFFFF) {
                PDPatchAt(ar, lengthSlot, static_cast<WORD>(0));
                continue;
            }
            // The stored length counts characters: encoded bytes over two.
            PDPatchAt(ar, lengthSlot, static_cast<WORD>(encoded.size / 2));
            s.offset = ar.GetPosition();
            PDPatchAt(ar, slots[i], static_cast<DWORD>(s.offset));
            ar.Write(encoded.data, encoded.size / 2 * 2);
            continue;
        }
        s.offset = ar.GetPosition();
        PDPatchAt(ar, slots[i], static_cast<DWORD>(s.offset));
        for (int c = 0; c < s.length; ++c) {
            ar.WriteWord(static_cast<WORD>(s.text[static_cast<size_t>(c)]));
        }
    }
    return dataSlot;
}

bool CPDFileHeader::Write(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode) { return WriteEx(ar, doc, mode, 0); }

// Header size and data offset are known only after the strings and extra bytes are out, so both
// are patched. A header of version 14 from position 0 with one plain string of three characters
// and no extra bytes takes 83 + 6 = 89 bytes, and both become 89.
bool CPDFileHeader::WriteEx(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, int encodeMask) {
    int start = ar.GetPosition();
    int dataSlot = WriteFields(ar, encodeMask);
    if (!PDUsesEarlyForm(mode, doc)) {
        WriteExtraBytes(ar, doc);
    }
    m_dataOffset = ar.GetPosition();
    PDPatchAt(ar, dataSlot, static_cast<DWORD>(m_dataOffset));
    int written = ar.GetPosition() - start;
    if (written != m_headerSize) {
        m_headerSize = static_cast<WORD>(written);
        PDPatchAt(ar, start + kHeaderSizeSlot, m_headerSize);
    }
    return true;
}

bool CPDFileHeader::ReadFields(CPDArchive& ar, int encodeMask) {
    int start = ar.GetPosition();
    ar.ReadDWord(m_magic).ReadByte(m_version);
    // Magic and version are already consumed, so version 14 needs 78 more bytes here. The check
    // comes before the other fields, since the version decides how many there are.
    if (PDRemainingBytes(ar) < FixedBytes(m_version) - (ar.GetPosition() - start)) {
        return false;
    }
    ar.ReadWord(m_headerSize).ReadDWord(m_fileSize);
    ReadStamp(ar, m_firstStamp);
    ReadStamp(ar, m_writeStamp);
    ar.ReadByte(m_valueB).ReadByte(m_valueC).ReadWord(m_valueD).ReadDWord(m_flags).ReadDWord(m_pageCount);
    ReadInt(ar, m_dataOffset);
    ReadInt(ar, m_tableChainOffset);
    ReadInt(ar, m_storeSectionOffset);
    if (m_version > kPDVersionWithoutResourceOffset) {
        int resource = -1;
        ReadInt(ar, resource);
        if (m_version >= kPDLatestFormatVersion) {
            m_resourceSectionOffset = resource;
        }
    }
    ar.ReadDWord(m_valueF);
    for (PDFileString& s : m_strings) {
        ar.ReadWord(s.length);
        ReadInt(ar, s.offset);
    }
    ar.ReadDWord(m_level);
    if (m_version > kPDVersionWithoutTag) {
        ar.Read(m_tag, sizeof(m_tag));
    }
    // The strings come last because their reading moves the archive to the stored offsets.
    ReadStrings(ar, encodeMask);
    return true;
}

// A string whose characters do not lie wholly within the archive is not read.
void CPDFileHeader::ReadStrings(CPDArchive& ar, int encodeMask) {
    int length = ar.GetLength();
    bool stopped = false;
    for (int index = 0; index < kPDFileHeaderStrings; ++index) {
        PDFileString& s = m_strings[index];
        // ReadFields left the stored unit count in s.length; it is taken out here and set again
        // only when the characters are held.
        WORD count = s.length;
        // A string without its characters is held as none.
        s.text.reset();
        s.length = 0;
        if (count == 0 || s.offset == -1) {
            continue;
        }
        // In 64 bits, since a large offset plus up to 131070 bytes could exceed int in the range
        // check.
        int64_t bytes = static_cast<int64_t>(count) * sizeof(WCHAR);
        if (s.offset < 0 || s.offset + bytes > length) {
            continue;
        }
        const PDRecordCodec* codec = StringEncoded(encodeMask, index) ? PDGetRecordCodec() : nullptr;
        // The loop runs on after a failed decode so that the remaining strings are still emptied.
        if (stopped) {
            continue;
        }
        if (codec && codec->decode) {
            // A string that does not decode ends the strings read.
            std::unique_ptr<BYTE[]> stored(new (std::nothrow) BYTE[static_cast<size_t>(bytes)]);
            FileHeaderCodecBuffer decoded{codec};
            ar.Seek(kPDSeekBegin, s.offset);
            if (!stored || ar.Read(stored.get(), static_cast<int>(bytes)) != static_cast<int>(bytes) ||
                !codec->decode(stored.get(), static_cast<int>(bytes), &decoded.data, &decoded.size) || !decoded.data ||
                decoded.size < 2) {
                stopped = true;
                continue;
            }
            // Decoding may give more than was stored, so the limit applies to the decoded units.
            WORD units = static_cast<WORD>(std::min(decoded.size / 2, kPDFileStringMax));
            s.text.reset(new (std::nothrow) WCHAR[units + 1u]);
            if (!s.text) {
                stopped = true;
                continue;
            }
            const auto* from = static_cast<const BYTE*>(decoded.data);
            for (WORD c = 0; c < units; ++c) {
                s.text[c] = static_cast<WCHAR>(from[2 * c] | (from[2 * c + 1] << 8));
            }
            s.text[units] = 0;
            s.length = units;
            continue;
        }
        s.text.reset(new (std::nothrow) WCHAR[count + 1u]);
        if (!s.text) {
            continue;
        }
        // Characters past what a header can hold are not kept, so that a save stays readable.
        if (count > kPDFileStringMax) {
            count = kPDFileStringMax;
        }
        ar.Seek(kPDSeekBegin, s.offset);
        for (WORD c = 0; c < count; ++c) {
            WORD unit = 0;
            ar.ReadWord(unit);
            s.text[c] = static_cast<WCHAR>(unit);
        }
        s.text[count] = 0;
        s.length = count;
    }
}

bool CPDFileHeader::Read(CPDArchive& ar, IPDRecordDocument* doc) { return ReadEx(ar, doc, 0); }

// Extra bytes are what lies between the strings and the header's stated end. With start 0, header
// size 120 and the last string ending at 100, 20 bytes are handed to ReadExtraBytes. On failure
// the archive is back at the start.
bool CPDFileHeader::ReadEx(CPDArchive& ar, IPDRecordDocument* doc, int encodeMask) {
    int start = ar.GetPosition();
    if (!ReadFields(ar, encodeMask)) {
        ar.Seek(kPDSeekBegin, start);
        return false;
    }
    int end = start + m_headerSize;
    int reached = ar.GetPosition();
    int fixedEnd = start + FixedBytes(m_version);
    // String offsets come from the file and may point before the fixed fields' end; without this
    // the fields themselves would count as extra bytes.
    if (reached < fixedEnd) {
        reached = fixedEnd;
    }
    m_extraId = kPDNoExtraBytes;
    if (m_version >= kPDLatestFormatVersion && end > reached) {
        ar.Seek(kPDSeekBegin, reached);
        ReadExtraBytes(ar, doc, end - reached);
    }
    // The stated size may run past the archive, so the move stops at its end.
    ar.Seek(kPDSeekBegin, end < ar.GetLength() ? end : ar.GetLength());
    return true;
}

// As Read, but without collecting extra bytes. For a version below the latest the archive stays
// where the fields or the last string read ended, so the caller has to position it before reading
// on.
bool CPDFileHeader::ReadNoBlock(CPDArchive& ar) {
    int start = ar.GetPosition();
    if (!ReadFields(ar)) {
        ar.Seek(kPDSeekBegin, start);
        return false;
    }
    if (m_version >= kPDLatestFormatVersion) {
        int end = start + m_headerSize;
        ar.Seek(kPDSeekBegin, end < ar.GetLength() ? end : ar.GetLength());
    }
    return true;
}
