// Reads hostile bytes as a document file header, then checks that what was read writes
// back and reads again the same.
#include <cstdint>
#include <vector>

#include "archive.h"
#include "encoded_record.h"
#include "file_header.h"
#include "fuzz_document.h"
#include "record_header.h"
#include "../../model/tests/turned_codec.h"

namespace {

// The strings through the codec, as an encoding session's document message carries them.
void ReadEncoded(std::vector<BYTE>& bytes, FuzzDocument& doc) {
    // The bits add up to 14 and go unchanged to both the read and the write, so the two agree on
    // which strings are encoded.
    constexpr int kAllStrings = 2 | 4 | 8;
    PDSetRecordCodec(&kPDTurnedCodec);
    CPDMemArchive ar(bytes.data(), static_cast<int>(bytes.size()), false);
    CPDFileHeader header;
    if (header.ReadEx(ar, &doc, kAllStrings)) {
        FuzzCheck(ar.GetPosition() <= static_cast<int>(bytes.size()));
        CPDMemArchive out;
        header.WriteEx(out, &doc, kPDModeLatest, kAllStrings);
        out.Seek(kPDSeekBegin, 0);
        CPDFileHeader again;
        FuzzCheck(again.ReadEx(out, &doc, kAllStrings));
        for (int i = 0; i < kPDFileHeaderStrings; ++i) {
            FuzzCheck(again.GetStringLength(i) == header.GetStringLength(i));
        }
    }
    // The codec is global, so it is taken out again before the plain reads that follow in the same
    // run.
    PDSetRecordCodec(nullptr);
}

}  // namespace

// Reads the same bytes in three ways, each from the start through its own archive: encoded,
// without the block, and plain. Only the plain read decides whether the run goes on to the write.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    int length = static_cast<int>(size);
    FuzzDocument doc(kPDLatestFormatVersion);
    ReadEncoded(bytes, doc);
    {
        CPDMemArchive ar(bytes.data(), length, false);
        CPDFileHeader header;
        // The result is not looked at; the check is that the position stays within the input.
        header.ReadNoBlock(ar);
        FuzzCheck(ar.GetPosition() <= length);
    }
    CPDMemArchive ar(bytes.data(), length, false);
    CPDFileHeader header;
    // A refused header is a normal end for hostile bytes.
    if (!header.Read(ar, &doc)) {
        return 0;
    }
    FuzzCheck(ar.GetPosition() <= length);
    CPDMemArchive out;
    header.Write(out, &doc, kPDModeLatest);
    out.Seek(kPDSeekBegin, 0);
    CPDFileHeader again;
    FuzzCheck(again.Read(out, &doc));
    FuzzCheck(again.m_version == header.m_version && again.m_pageCount == header.m_pageCount &&
              again.m_headerSize == header.m_headerSize);
    // Compares the lengths of the strings, not their contents.
    for (int i = 0; i < kPDFileHeaderStrings; ++i) {
        FuzzCheck(again.GetStringLength(i) == header.GetStringLength(i));
    }
    return 0;
}
