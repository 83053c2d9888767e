// Reads hostile bytes as object tables of every form, as a page's annotation store and as a
// key list, then checks that what was read writes back and reads again with as many objects,
// and draws what was read into a small bitmap.
#include <cstdint>
#include <vector>

#include "archive.h"
#include "fuzz_document.h"
#include "object_table.h"
#include "page_object_store.h"
#include "page_object.h"
#include "record_header.h"

namespace {

// Objects draw without a page: only direct colours resolve, every other key draws as none.
void DrawObjects(CPDObjectTable& table) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(64, 64, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int i = 0; i < table.GetObjectCount(); ++i) {
        PDObjectTableEntry* entry = table.GetEntry(i);
        if (entry && entry->object) {
            entry->object->Draw(&dc, 0);
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void ReadTable(std::vector<BYTE>& bytes, BYTE version) {
    int length = static_cast<int>(bytes.size());
    FuzzDocument doc(version);
    CPDMemArchive ar(bytes.data(), length, false);
    CPDObjectTable table;
    table.SetDocument(&doc);
    bool read = table.Read(ar, nullptr, kPDModeByDocument);
    FuzzCheck(ar.GetPosition() <= length);
    if (!read || table.GetKind() == kPDTableComponents) {
        return;
    }
    DrawObjects(table);
    CPDMemArchive out;
    FuzzCheck(table.Write(out, kPDModeByDocument));
    out.Seek(kPDSeekBegin, 0);
    CPDObjectTable again;
    again.SetDocument(&doc);
    FuzzCheck(again.Read(out, nullptr, kPDModeByDocument));
    FuzzCheck(again.GetObjectCount() <= table.GetObjectCount());
}

void ReadIndexed(std::vector<BYTE>& bytes) {
    int length = static_cast<int>(bytes.size());
    FuzzDocument doc(kPDLatestFormatVersion);
    CPDMemArchive ar(bytes.data(), length, false);
    CPDObjectTable table;
    table.SetDocument(&doc);
    table.ReadIndexedTable(ar, kPDModeLatest);
    FuzzCheck(ar.GetPosition() <= length);
    CPDMemArchive keys(bytes.data(), length, false);
    CPDObjectTable list;
    list.ReadKeyList(keys);
    FuzzCheck(keys.GetPosition() <= length);
}

// Tables and loose objects each from the start of the bytes: an empty store writes
// nothing, so the two are kept apart as the document keeps them.
void ReadStore(std::vector<BYTE>& bytes, BYTE version) {
    int length = static_cast<int>(bytes.size());
    FuzzDocument doc(version);
    CPDPageObjectStore store(&doc, 0);
    CPDMemArchive tables(bytes.data(), length, false);
    store.Read(tables, kPDModeByDocument);
    FuzzCheck(tables.GetPosition() <= length);
    CPDMemArchive loose(bytes.data(), length, false);
    store.ReadLooseObjects(loose, kPDModeByDocument);
    FuzzCheck(loose.GetPosition() <= length);

    CPDMemArchive tablesOut;
    CPDMemArchive looseOut;
    store.Write(tablesOut, kPDModeByDocument);
    store.WriteLooseObjects(looseOut, kPDModeByDocument);
    tablesOut.Seek(kPDSeekBegin, 0);
    looseOut.Seek(kPDSeekBegin, 0);
    CPDPageObjectStore again(&doc, 0);
    again.Read(tablesOut, kPDModeByDocument);
    again.ReadLooseObjects(looseOut, kPDModeByDocument);
    FuzzCheck(again.GetTableCount() == store.GetTableCount());
    FuzzCheck(again.GetLooseCount() <= store.GetLooseCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    for (BYTE version : {BYTE{13}, kPDLatestFormatVersion}) {
        ReadTable(bytes, version);
        ReadStore(bytes, version);
    }
    ReadIndexed(bytes);
    return 0;
}
