// A slide's notes written with LibreOffice, imported through the importer's entry points and
// laid out as the notes pane lays them: every paragraph on its own line, an empty line between
// two kept as a blank line.
#include <string>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/memory.h"
#include "notes_pane_testing.h"
#include "pres_importer.h"
#include "pres_office_env.h"

namespace {

[[maybe_unused]] PresOfficeEnv* const g_notesEnv = presOfficeEnv();

const char kNotesDoc[] =
    PRES_OFFICE_DOCUMENT_START
    "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties"
    " fo:page-width=\"720pt\" fo:page-height=\"540pt\"/></style:page-layout></office:automatic-styles>"
    "<office:master-styles><style:master-page style:name=\"Default\" style:page-layout-name=\"pm1\"/>"
    "</office:master-styles><office:body><office:presentation>"
    "<draw:page draw:name=\"One\" draw:master-page-name=\"Default\">"
    "<draw:frame presentation:class=\"title\" svg:x=\"36pt\" svg:y=\"18pt\" svg:width=\"648pt\" svg:height=\"54pt\">"
    "<draw:text-box><text:p>Notes below</text:p></draw:text-box></draw:frame>"
    "<presentation:notes><draw:frame presentation:class=\"notes\" svg:x=\"60pt\" svg:y=\"320pt\" svg:width=\"480pt\""
    " svg:height=\"300pt\"><draw:text-box><text:p>Open with the figures</text:p><text:p/>"
    "<text:p>Then the questions</text:p></draw:text-box></draw:frame></presentation:notes></draw:page>"
    "</office:presentation></office:body></office:document>\n";

TEST(PresNotesOffice, NotesParagraphsAreLaidOutInTheNotesPaneWithTheirBlankLine) {
    const std::string path = presOfficeWrite("notes.fodp", kNotesDoc);
    ASSERT_FALSE(path.empty());
    PresOfficeImport imported;
    ASSERT_TRUE(imported.From(path));
    imported.importer.Shutdown();
    EventDocument& doc = imported.doc;
    ASSERT_EQ(doc.GetPageCount(), 1);
    CPDPage* page = doc.LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    page->RebuildObjectLists();
    page->CollectNotesObjects();
    ASSERT_EQ(page->GetNotesList().size(), 1u);
    struct Context {
        HDC dc = CreateCompatibleDC(nullptr);
        ~Context() { DeleteDC(dc); }
    } context;
    page->SetDrawRange(&context.dc, 0, 0, 9000, 6000);
    EXPECT_GE(page->GetNotesLineCount(), 3);
    page->DrawTextBodies(&context.dc);
    const std::vector<PresNotesParagraph> shown = presNotesParagraphs(page);
    ASSERT_EQ(shown.size(), 2u);  // the empty line makes no paragraph of its own
    EXPECT_EQ(shown[0].text, u"Open with the figures");
    EXPECT_EQ(shown[1].text, u"Then the questions");
    // The first paragraph's line, then the empty one: 18 twice.
    EXPECT_EQ(shown[1].top - shown[0].top, 36);
}

}  // namespace
