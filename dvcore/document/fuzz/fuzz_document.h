// A document for fuzz targets: both format versions, a current page, and preserved bytes
// kept in memory rather than in a spill file.
#pragma once

#include "../../model/tests/fake_record_document.h"
#include "../../objects/composite_object.h"
#include "../../objects/shape.h"
#include "../../objects/text_body.h"
#include "doc_base.h"
#include "document.h"
#include "object_table.h"
#include "page.h"

class FuzzDocument : public CPDDocBase {
public:
    // Records are read into their own classes, as in a document of the viewer.
    explicit FuzzDocument(BYTE version) : m_version(version) { PDRegisterDocumentClasses(); }
    BYTE GetFormatVersion() override { return m_version; }
    int GetCurrentPageNumber() override { return 1; }
    IPDExtraStore* GetExtraStore() override { return &m_store; }

private:
    BYTE m_version;
    FakeExtraStore m_store;
};

inline void FuzzCheck(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

// Builds the text of every composite step by step, lays it out as notes and fits the page to
// a wider view twice.
inline void ExercisePageText(CPDPage* page) {
    constexpr int kStepsTried = 8;
    constexpr int kNotesWidth = 400;
    page->RebuildObjectLists();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 16, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (CPDCompositeObject* composite : page->GetObjectList()) {
        const CPDCompositeChild* child = composite->GetChildCount() ? composite->GetChildAt(WORD(0)) : nullptr;
        auto* shape = child ? dynamic_cast<CPDShape*>(child->object) : nullptr;
        CPDTextBody* body = shape && shape->HasText() ? shape->GetTextBody(page) : nullptr;
        if (!body) {
            continue;
        }
        body->EnsureItems(page);
        const int steps = composite->GetTotalBuildSteps();
        for (int step = 0; step <= steps && step < kStepsTried; ++step) {
            composite->SetBuildStep(step);
            composite->SetSubStep(1);
            body->PrepareBuild();
            composite->GetBuildStepCount();
            RECT bounds{};
            body->GetAnimatedBounds(&bounds);
            body->ApplyEffectState(1, 9, 10, 10, 0.5f, 0.5f);
            body->Draw(&dc, 0);
            body->ApplyDimColor(0x0000FF);
            body->ClearDimColor();
            body->ClearBuild();
        }
        composite->MarkBuildFinished();
        body->SetEditState(0, 0, kNotesWidth, 0);
        SHORT pos[2] = {0, 0};
        body->Relayout(&dc, pos);
        char* text = body->GetText(true, page);
        PDFree(text);
    }
    const RECT wider{0, 0, page->GetWidth() + 2000, page->GetHeight() + 1000};
    page->SnapshotObjectStates(&wider);
    page->SetTextRefresh(true);
    page->SnapshotObjectStates(&wider);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Loads what the document indexes: pages, and the shared objects of its stored tables.
inline void ExerciseDocument(CPDDocument& doc) {
    constexpr int kPagesLoaded = 16;
    constexpr int kTablesVisited = 8;
    constexpr int kObjectsVisited = 16;
    for (int i = 0; i < doc.GetPageEntryCount() && i < kPagesLoaded; ++i) {
        CPDPage* page = doc.LoadPage(doc.GetPageEntry(i)->m_pageNumber, false);
        FuzzCheck(!page || page->GetTableCount() < 0x8000);
        if (page) {
            ExercisePageText(page);
        }
    }
    for (int t = 0; t < doc.GetStoredTableCount() && t < kTablesVisited; ++t) {
        CPDObjectTable* table = doc.GetStoredTable(t);
        for (int i = 0; i < table->GetObjectCount() && i < kObjectsVisited; ++i) {
            doc.GetSharedObject(static_cast<int>(table->GetEntry(i)->key));
        }
    }
}
