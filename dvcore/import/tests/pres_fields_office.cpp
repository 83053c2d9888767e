// What the automation stand-in answers for header and footer places and for right-to-left
// text: the master's places hold the model's markers, which the importer replaces with each
// slide's texts, and a right-to-left range is named by the face it is drawn in.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "../../model/memory.h"
#include "pres_importer.h"
#include "pres_text_convert.h"
#include "pres_office_env.h"

namespace {

// Runs one small presentation through the automation holder of the shared office environment and
// checks what comes back. The document is written to disk and opened and its first slide selected;
// from that slide, objects are followed step by step to the master's texts and to the fonts of two
// paragraphs. The middle part asks the office nothing: it hands FormatDateTimeField hand-built
// settings and the same kind of markers the master was found to hold. Calling presOfficeEnv() in
// this initializer puts the first use of the environment ahead of the test body.
[[maybe_unused]] PresOfficeEnv* const g_fieldsEnv = presOfficeEnv();

// A master with the date, footer and slide-number places, and a slide on it with a Latin
// line and a Hebrew line whose complex-script face differs from its Western one.
const char kFieldsDoc[] =
    PRES_OFFICE_DOCUMENT_START
    "<office:automatic-styles>"
    "<style:style style:name=\"two\" style:family=\"paragraph\"><style:text-properties"
    " fo:font-family=\"Liberation Serif\" style:font-family-complex=\"DejaVu Sans\"/></style:style>"
    "<style:style style:name=\"dp1\" style:family=\"drawing-page\"><style:drawing-page-properties"
    " presentation:display-footer=\"true\" presentation:display-page-number=\"true\""
    " presentation:display-date-time=\"true\"/></style:style>"
    "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"720pt\""
    " fo:page-height=\"540pt\"/></style:page-layout>"
    "</office:automatic-styles><office:master-styles>"
    "<style:master-page style:name=\"Fields\" style:page-layout-name=\"pm1\">"
    "<draw:frame presentation:class=\"date-time\" svg:x=\"36pt\" svg:y=\"500pt\" svg:width=\"180pt\""
    " svg:height=\"30pt\"><draw:text-box><text:p><presentation:date-time/></text:p></draw:text-box></draw:frame>"
    "<draw:frame presentation:class=\"footer\" svg:x=\"252pt\" svg:y=\"500pt\" svg:width=\"180pt\""
    " svg:height=\"30pt\"><draw:text-box><text:p><presentation:footer/></text:p></draw:text-box></draw:frame>"
    "<draw:frame presentation:class=\"page-number\" svg:x=\"504pt\" svg:y=\"500pt\" svg:width=\"180pt\""
    " svg:height=\"30pt\"><draw:text-box><text:p><text:page-number>&lt;number&gt;</text:page-number></text:p>"
    "</draw:text-box></draw:frame>"
    "</style:master-page></office:master-styles><office:body><office:presentation>"
    "<presentation:footer-decl presentation:name=\"f1\">Our footer</presentation:footer-decl>"
    "<draw:page draw:name=\"page1\" draw:master-page-name=\"Fields\" draw:style-name=\"dp1\""
    " presentation:use-footer-name=\"f1\">"
    "<draw:frame svg:x=\"36pt\" svg:y=\"36pt\" svg:width=\"600pt\" svg:height=\"100pt\"><draw:text-box>"
    "<text:p text:style-name=\"two\">Hello</text:p>"
    "<text:p text:style-name=\"two\">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</text:p>"
    "</draw:text-box></draw:frame>"
    "</draw:page></office:presentation></office:body></office:document>\n";

// The three blocks share only the selected slide, and the order before them matters:
// presentations, open, slides, then the range for slide 1, since SlideRange() gives the object
// that the first and last blocks start from. A failed ASSERT in any block ends the whole test, so
// later blocks don't run on missing objects.
TEST(PresFieldsOffice, MasterPlacesHoldMarkersAndRightToLeftTextIsNamedByItsComplexFace) {
    const std::string path = presOfficeWrite("fields.fodp", kFieldsDoc);
    ASSERT_FALSE(path.empty());
    CPPTAutomation& holder = presOfficeEnv()->Holder();
    ASSERT_TRUE(holder.GetPresentations());
    ASSERT_TRUE(holder.OpenPresentation(path.c_str(), false, false));
    ASSERT_TRUE(holder.GetSlides());
    ASSERT_TRUE(holder.CallRange(1));
    IDispatch* slide = holder.SlideRange();

    // The master's places read as the markers the fields replace.
    {
        PresOfficeRef design, master, shapes;
        ASSERT_TRUE(CPPTAutomation::GetColorByName(slide, "Design", design.out()));
        ASSERT_TRUE(CPPTAutomation::GetColorByName(design.p, "SlideMaster", master.out()));
        ASSERT_TRUE(CPPTAutomation::GetShapes(master.p, shapes.out()));
        // Gathering the texts in a set makes the check independent of the order of the master's
        // shapes and of further shapes with texts of their own. Shapes without a text frame or
        // range are skipped, not counted as failures. The whole text must equal a marker for it to
        // be found.
        std::set<std::u16string> texts;
        const LONG count = CPPTAutomation::GetShapesCount(shapes.p);
        for (int i = 1; i <= count; ++i) {
            PresOfficeRef shape, frame, range;
            ASSERT_TRUE(CPPTAutomation::CallShapesItem(i, shapes.p, shape.out()));
            if (!CPPTAutomation::GetTextFrame(shape.p, frame.out()) || !frame.p) continue;
            if (!CPPTAutomation::GetTextRange(frame.p, range.out()) || !range.p) continue;
            texts.insert(presOfficeText(CPPTAutomation::GetText(range.p)));
        }
        // The failure message keeps just the low byte of each unit, so the angle marks U+2039 and
        // U+203A print as 9 and a colon: the footer's marker would read 9footer: there.
        for (const std::u16string want : {u"\u2039date/time\u203A", u"\u2039footer\u203A", u"\u2039#\u203A"})
            EXPECT_EQ(texts.count(want), 1u) << std::string(want.begin(), want.end());
    }

    // Each replaced by the slide's text.
    {
        ImportedHeadersFooters settings{};
        settings.items[1].visible = 1;
        std::u16string footer = u"Our footer";
        // The settings hold a bare pointer into footer, so that string must outlive each call
        // below and must not be changed. Item 3 gets no text, because the number comes from the
        // argument 4.
        settings.items[1].text = reinterpret_cast<WCHAR*>(footer.data());
        settings.items[3].visible = 1;
        const struct {
            LONG type;
            std::u16string marker;
            std::u16string text;
        } cases[] = {{15, u"\u2039footer\u203A", u"Our footer"}, {13, u"\u2039#\u203A", u"4"}};
        for (const auto& c : cases) {
            std::u16string marker = c.marker;
            ImportedRun run{};
            // The run first points into the local marker. After a true result the test frees
            // run.text with PDFree, so by then it must be a PD allocation and no longer the
            // string's own storage; the ASSERT keeps a failed call from reaching that line. The
            // result is compared by run.length, not up to a terminator.
            run.text = reinterpret_cast<WCHAR*>(marker.data());
            run.length = static_cast<LONG>(marker.size());
            ASSERT_TRUE(FormatDateTimeField(c.type, settings, 4, &run)) << c.type;
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(run.text), static_cast<size_t>(run.length)),
                      c.text);
            PDFree(run.text);
        }
    }

    // The Hebrew line is named by its complex-script face; the Latin line by its Western face.
    {
        PresOfficeRef shapes, box, frame, range;
        ASSERT_TRUE(CPPTAutomation::GetShapes(slide, shapes.out()));
        ASSERT_TRUE(CPPTAutomation::CallShapesItem(1, shapes.p, box.out()));
        ASSERT_TRUE(CPPTAutomation::GetTextFrame(box.p, frame.out()));
        ASSERT_TRUE(CPPTAutomation::GetTextRange(frame.p, range.out()));
        const struct {
            int paragraph;
            const char16_t* name;
        } cases[] = {{1, u"Liberation Serif"}, {2, u"DejaVu Sans"}};
        // Both paragraphs use the style "two", so the Western and complex-script names are the
        // same for each. Only the plain name tells them apart: "Hello" gives Liberation Serif, the
        // Hebrew line DejaVu Sans.
        for (const auto& c : cases) {
            PresOfficeRef paragraph, font;
            ASSERT_TRUE(CPPTAutomation::CallTextRangeByName(range.p, "Paragraphs", c.paragraph, 1, paragraph.out()));
            ASSERT_TRUE(CPPTAutomation::GetFont(paragraph.p, font.out()));
            EXPECT_EQ(presOfficeText(CPPTAutomation::GetName(font.p)), c.name) << c.paragraph;
            EXPECT_EQ(presOfficeText(CPPTAutomation::GetNameAscii(font.p)), u"Liberation Serif") << c.paragraph;
            EXPECT_EQ(presOfficeText(CPPTAutomation::GetNameComplexScript(font.p)), u"DejaVu Sans") << c.paragraph;
        }
    }
}

}  // namespace
