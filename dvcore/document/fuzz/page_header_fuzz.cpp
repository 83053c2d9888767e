// Reads hostile bytes as a stored page header in both forms, then checks that what was read
// writes back and reads again the same.
#include <cstdint>
#include <vector>

#include "archive.h"
#include "encoded_record.h"
#include "fuzz_document.h"
#include "page_header.h"
#include "record_header.h"
#include "../../model/tests/turned_codec.h"

// Each version in the loop gets its own document, and the header is read and written with
// kPDModeByDocument, so the document decides the form. Input that does not read is passed over;
// input that does is written to a second archive, rewound and read into a fresh header, which must
// match the first. A last pass sends title and notes through the codec; that setting is global, so
// it is made just before the pass and taken back before the return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    int length = static_cast<int>(size);
    for (BYTE version : {BYTE{13}, kPDLatestFormatVersion}) {
        FuzzDocument doc(version);
        CPDMemArchive ar(bytes.data(), length, false);
        CPDPageHeader header;
        bool read = header.Read(ar, &doc, kPDModeByDocument);
        // Even a failed read may not leave the position past the input, so this check stands
        // before the continue.
        FuzzCheck(ar.GetPosition() <= length);
        if (!read) {
            continue;
        }
        CPDMemArchive out;
        header.Write(out, &doc, kPDModeByDocument);
        out.Seek(kPDSeekBegin, 0);
        CPDPageHeader again;
        FuzzCheck(again.Read(out, &doc, kPDModeByDocument));
        // The second read must use up exactly what was written: a field written but not read would
        // leave the position short of the end.
        FuzzCheck(out.GetPosition() == out.GetLength());
        FuzzCheck(again.GetTitle() == header.GetTitle() && again.GetNotes() == header.GetNotes() &&
                  again.GetTableRefCount() == header.GetTableRefCount() &&
                  again.m_nextHeaderOffset == header.m_nextHeaderOffset);
    }
    // Title and notes through the codec, as an encoding session's page message carries them.
    PDSetRecordCodec(&kPDTurnedCodec);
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
