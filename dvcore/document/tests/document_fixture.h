// Documents for tests: an application that records the host calls, a document that counts
// what it tells its views, and builders of pages whose objects live in every place a
// document keeps them: page tables, the fill table, the tables held in memory and the
// annotation stores.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../app/dv_app.h"
#include "../../app/save_dialogs.h"
#include "headless_driver.h"
#include "../../objects/annotation_objects.h"
#include "archive.h"
#include "document.h"
#include "file_header.h"
#include "object_factory.h"
#include "object_table.h"
#include "page.h"
#include "page_header.h"
#include "page_object_store.h"
#include "record_header.h"

class TestApp : public CDvApp {
public:
    void SendHostMessage(const char* text, int value) override {
        m_hostPath = text ? text : "";
        m_hostValue = value;
        ++m_hostMessages;
    }
    void PostLoadProgress(int, int a, int) override {
        m_progress = a;
        ++m_progressReports;
    }

    std::string m_hostPath;
    int m_hostValue = 0;
    int m_hostMessages = 0;
    int m_progress = 0;
    int m_progressReports = 0;
};

class EventDocument : public CPDDocument {
public:
    using CPDDocument::CPDDocument;
    void NotifyViews(void*, int code, int) override { m_events.push_back(code); }
    int Count(int code) const {
        int n = 0;
        for (int c : m_events) {
            n += c == code;
        }
        return n;
    }

    std::vector<int> m_events;
};

// Page-object kind of the builders' own page tables.
inline constexpr int kTestPageKind = 2;

using FileBytes = std::vector<BYTE>;

inline FileBytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const FileBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string TestPath(const std::string& name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "pd_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// A stroke of points that repeat every few steps, so that its body packs well.
inline CPDAnnoFreehand* MakeStroke(int points, int seed) {
    auto* stroke = new CPDAnnoFreehand();
    PDStrokeRecord record;
    record.penWidth = static_cast<SHORT>(seed % 7 + 1);
    record.color[0] = static_cast<BYTE>(seed);
    record.count = static_cast<DWORD>(points);
    stroke->SetRecord(record);
    std::vector<POINT> list(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        list[static_cast<size_t>(i)] = POINT{(i % 16) * 10 + seed, (i % 8) * 20};
    }
    stroke->SetPoints(list);
    return stroke;
}

// An object of a kept-body class read from a latest-form record with a body of that size.
inline CPDObject* MakeKeptObject(CPDDocument& doc, WORD type, int bodyBytes, int seed) {
    std::vector<BYTE> record = {11, 0x0F, static_cast<BYTE>(type)};
    DWORD length = static_cast<DWORD>(11 + bodyBytes);
    for (int i = 0; i < 4; ++i) {
        record.push_back(static_cast<BYTE>(length >> (8 * i)));
    }
    for (int i = 0; i < 4; ++i) {
        record.push_back(0);
    }
    for (int i = 0; i < bodyBytes; ++i) {
        record.push_back(static_cast<BYTE>((i * 7 + seed) & 0xFF));
    }
    CPDMemArchive ar;
    ar.Write(record.data(), static_cast<int>(record.size()));
    ar.Seek(kPDSeekBegin, 0);
    CPDObject* object = ReadObject(ar, &doc, kPDModeLatest);
    if (object && !object->Read(ar, kPDModeLatest)) {
        delete object;
        return nullptr;
    }
    return object;
}

struct BuiltPage {
    int sharedKey = 0;
    int loadedKey = 0;
};

// Adds a page with strokes (a long one when big), a shared brush in the fill table, a
// text format in the tables held in memory, a title and an annotation.
inline BuiltPage AddTestPage(CPDDocument& doc, int seed, bool big, bool loadedResource = true) {
    BuiltPage built;
    CPDPage* page = doc.NewPage();
    page->AddObject(MakeStroke(big ? 1500 : 20, seed), kTestPageKind, false);
    page->AddObject(MakeStroke(10, seed + 1), kTestPageKind, false);
    built.sharedKey = page->AddObject(MakeKeptObject(doc, kPDTypeBrush, 40, seed), kPDKindResource, true);
    if (loadedResource) {
        built.loadedKey =
            page->AddObject(MakeKeptObject(doc, kPDTypeTextFormat, 30, seed), kPDKindLoadedResource, true);
    }
    std::u16string title = u"Page " + std::u16string(1, static_cast<char16_t>(u'A' + seed % 26));
    page->SetTitle(title.c_str());
    CPDPageObjectStore* store = doc.FindPageObjectStore(page->GetPageNumber());
    auto* mark = MakeStroke(5, seed + 2);
    mark->SetOwnerId(doc.GetLocalUser());
    // Unbound annotations are skipped on write.
    mark->SetDocument(&doc);
    store->AddObject(mark);
    doc.SaveWorkingPage();
    return built;
}

// The bytes of a page's tables in one record form.
inline FileBytes PageTableBytes(CPDPage* page, BYTE mode) {
    CPDMemArchive ar;
    for (WORD i = 0; i < page->GetTableCount(); ++i) {
        page->GetTable(i)->Write(ar, mode);
    }
    return FileBytes(ar.GetData(), ar.GetData() + ar.GetLength());
}

// Object count, types and keys of a page's tables.
inline std::vector<DWORD> PageObjectKeys(CPDPage* page) {
    std::vector<DWORD> keys;
    for (WORD i = 0; i < page->GetTableCount(); ++i) {
        CPDObjectTable* table = page->GetTable(i);
        for (int j = 0; j < table->GetObjectCount(); ++j) {
            PDObjectTableEntry* entry = table->GetEntry(j);
            keys.push_back(entry->object ? (entry->object->GetKey() ^ (static_cast<DWORD>(entry->object->GetType()) << 24))
                                         : 0);
        }
    }
    return keys;
}

// Keys, owners and record bytes of every annotation in a page's store, table by table.
inline FileBytes StoreAnnotationBytes(CPDPageObjectStore* store) {
    CPDMemArchive ar;
    for (WORD i = 0; store && i < store->GetTableCount(); ++i) {
        CPDObjectTable* table = store->GetTable(i);
        for (int j = 0; j < table->GetObjectCount(); ++j) {
            PDObjectTableEntry* entry = table->GetEntry(j);
            ar.WriteDWord(entry->key);
            if (entry->object) {
                ar.WriteDWord(entry->object->GetOwnerId());
                entry->object->Write(ar, kPDModeLatest);
            }
        }
    }
    return FileBytes(ar.GetData(), ar.GetData() + ar.GetLength());
}

// The write time of the file header lies here; everything else of a re-save is the same.
inline constexpr size_t kWriteStampStart = 18;
inline constexpr size_t kWriteStampBytes = 7;

inline FileBytes WithoutWriteStamp(FileBytes bytes) {
    for (size_t i = kWriteStampStart; i < kWriteStampStart + kWriteStampBytes && i < bytes.size(); ++i) {
        bytes[i] = 0;
    }
    return bytes;
}

// Saves write the resource tables held in memory.
class DocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved offline, where the options are asked. The save options dialog, from the
        // resource module, is answered as a user would: with the tables, OK. Other dialogs
        // (the notice after the save) are closed with OK.
        m_app.GetContext().m_online = 0;
        m_resources = LoadLibraryA("mbres.dll");
        ASSERT_NE(m_resources, nullptr);
        m_previousResources = PDSkin::ResourceModule();
        PDSkin::ResourceModule() = m_resources;
        pd::user::setModalDialogHandler([](HWND dialog) {
            if (GetDlgItem(dialog, CDvSaveOptionsDlg::kWithTables)) {
                CheckRadioButton(dialog, CDvSaveOptionsDlg::kWithoutTables, CDvSaveOptionsDlg::kWithTables,
                                 CDvSaveOptionsDlg::kWithTables);
            }
            SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(IDOK | (BN_CLICKED << 16)),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        });
    }
    void TearDown() override {
        pd::user::setModalDialogHandler(nullptr);
        PDSkin::ResourceModule() = m_previousResources;
        if (m_resources) {
            FreeLibrary(m_resources);
        }
        for (const std::string& path : m_paths) {
            DeleteFileA(path.c_str());
        }
    }
    HMODULE m_resources = nullptr;
    HINSTANCE m_previousResources = nullptr;

    std::string Path(const std::string& name) {
        m_paths.push_back(TestPath(name));
        return m_paths.back();
    }

    TestApp m_app;
    std::vector<std::string> m_paths;
};
