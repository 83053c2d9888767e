// The notes layout of 20 paragraphs of about 100 characters each, wrapped to a notes view
// 400 units wide in the notes font.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../objects/page_resources.h"
#include "../objects/text_body.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"
#include "document.h"
#include "memory.h"
#include "page.h"

namespace {

// Times Relayout on a text body that is built once, before the loop. Notes creates a document with
// one page, then a font, a format that refers to it, and a text object and a frame for each
// paragraph, tied together by the keys Add returns. The benchmark passes the body a memory DC and
// a zeroed position on each pass and reads the end position back from the same array.
constexpr int kParagraphs = 20;
constexpr char16_t kWords[] = u"Notes for the speaker run on across the width of the view and wrap at spaces ";

struct Notes {
    // Member order matters: page comes from doc, so doc is built first, and body is destroyed
    // while the document it was given still exists.
    std::unique_ptr<CPDDocument> doc = std::make_unique<CPDDocument>(nullptr);
    CPDPage* page = doc->NewPage();
    CPDTextBody body;
    int characters = 0;

    DWORD Add(CPDObject* object) {
        object->SetDocument(doc.get());
        return static_cast<DWORD>(page->AddObject(object, kPDKindResource, false));
    }

    Notes() {
        body.SetDocument(doc.get());
        auto* face = new CPDStringObject();
        face->SetHeader(kPDStringWide, 5);
        face->SetText(u"Arial", true, 5);
        const DWORD faceKey = Add(face);
        auto* format = new CPDTextFormatObject();
        PDTextFormatRecord r;
        r.height = 240;
        r.weight = 400;
        r.fontKey = faceKey;
        format->SetRecord(r);
        format->SetFontObject(face);
        const DWORD formatKey = Add(format);
        int first = 1;
        for (int i = 0; i < kParagraphs; ++i) {
            // The second part grows by one character per paragraph, so lengths run from 77 + 20 =
            // 97 to 77 + 39 = 116 characters, 2,130 in all.
            std::u16string text = std::u16string(kWords) + std::u16string(kWords).substr(0, 20 + i);
            auto* object = new CPDTextObject();
            PDTextRecord tr;
            tr.flags = kPDTextWideChars;
            tr.formatKey = formatKey;
            object->SetRecord(tr);
            object->SetFormatObject(format);
            object->SetText(text.data(), DWORD(text.size()));
            PDTextRunRecord run{DWORD(first), DWORD(text.size()), 0, Add(object)};
            auto* frame = new CPDTextFrame();
            CPDTextFrameInfo info;
            info.textLength = DWORD(text.size());
            frame->SetFrameInfo(info);
            // Sizes here are in bytes, two per character and no terminator, while the run and the
            // frame info count characters: 97 characters take 194 bytes.
            auto* chars = static_cast<WCHAR*>(PDAlloc(DWORD(text.size() * 2)));
            std::memcpy(chars, text.data(), text.size() * 2);
            frame->SetItems(&run, 1, chars, DWORD(text.size() * 2));
            Add(frame);
            frame->AttachToBody(&body, page);
            // Positions start at 1 and leave one place between paragraphs, so the first three
            // begin at 1, 99 and 198.
            first += int(text.size()) + 1;
            characters += int(text.size());
        }
        body.SetEditState(0, 0, 400, 0);
    }
};

void BM_NotesLayout(benchmark::State& state) {
    Notes notes;
    HDC dc = CreateCompatibleDC(nullptr);
    SHORT end = 0;
    for (auto _ : state) {
        SHORT pos[2] = {0, 0};
        notes.body.Relayout(&dc, pos);
        end = pos[1];
    }
    DeleteDC(dc);
    state.counters["characters"] = notes.characters;
    // Integer division drops a partial line: an end position of 370 reports 20.
    state.counters["lines"] = end / 18;
}
BENCHMARK(BM_NotesLayout)->Unit(benchmark::kMillisecond);

}  // namespace
