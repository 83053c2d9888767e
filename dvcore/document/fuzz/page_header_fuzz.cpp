// Reads hostile bytes as a stored page header in both forms, then checks that what was read
// writes back and reads again the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive.h"
#include "encoded_record.h"
#include "fuzz_document.h"
#include "page_header.h"
#include "record_header.h"

namespace {

// The session's codec as a sharing message's reader meets it: every byte turned.
bool TurnBytes(const void* data, int size, void** out, int* outSize) {
    auto* buffer = static_cast<BYTE*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!buffer) {
        return false;
    }
    for (int i = 0; i < size; ++i) {
        buffer[i] = static_cast<const BYTE*>(data)[i] ^ 0x5A;
    }
    *out = buffer;
    *outSize = size;
    return true;
}
void ReleaseBytes(void* buffer) { std::free(buffer); }
const PDRecordCodec kTurnCodec{TurnBytes, TurnBytes, ReleaseBytes};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    int length = static_cast<int>(size);
    for (BYTE version : {BYTE{13}, kPDLatestFormatVersion}) {
        FuzzDocument doc(version);
        CPDMemArchive ar(bytes.data(), length, false);
        CPDPageHeader header;
        bool read = header.Read(ar, &doc, kPDModeByDocument);
        FuzzCheck(ar.GetPosition() <= length);
        if (!read) {
            continue;
        }
        CPDMemArchive out;
        header.Write(out, &doc, kPDModeByDocument);
        out.Seek(kPDSeekBegin, 0);
        CPDPageHeader again;
        FuzzCheck(again.Read(out, &doc, kPDModeByDocument));
        FuzzCheck(out.GetPosition() == out.GetLength());
        FuzzCheck(again.GetTitle() == header.GetTitle() && again.GetNotes() == header.GetNotes() &&
                  again.GetTableRefCount() == header.GetTableRefCount() &&
                  again.m_nextHeaderOffset == header.m_nextHeaderOffset);
    }
    // Title and notes through the codec, as an encoding session's page message carries them.
    PDSetRecordCodec(&kTurnCodec);
    {
        FuzzDocument doc(kPDLatestFormatVersion);
        CPDMemArchive ar(bytes.data(), length, false);
        CPDPageHeader header;
        const int mask = kPDEncodedTitle | kPDEncodedNotes;
        if (header.ReadEx(ar, &doc, kPDModeByDocument, mask)) {
            FuzzCheck(ar.GetPosition() <= length);
            CPDMemArchive out;
            header.WriteEx(out, &doc, kPDModeByDocument, mask);
            out.Seek(kPDSeekBegin, 0);
            CPDPageHeader again;
            FuzzCheck(again.ReadEx(out, &doc, kPDModeByDocument, mask));
            FuzzCheck(again.GetTitle() == header.GetTitle() && again.GetNotes() == header.GetNotes());
        }
    }
    PDSetRecordCodec(nullptr);
    return 0;
}
