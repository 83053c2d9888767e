// Animation import through LibreOffice: a slide with a fly-in entrance, opened by the importer,
// reads back as one effect with its timing and behaviours, the points coming from the point
// file that the stand-in writes when the presentation is opened.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/resource_module.h"
#include "../../anim/anim_effect.h"
#include "../../anim/anim_effect_sequence.h"
#include "../../anim/anim_sequence.h"
#include "../../document/page.h"
#include "pres_importer.h"
#include "pres_office_env.h"

namespace {

// Each test writes a small flat presentation document to a temporary folder, opens it through the
// importer and compares the imported timeline with the attributes in that markup. The order
// matters: the folder is set before the file is opened, the point file is loaded before a slide
// section is sought, and the slide is selected before its timeline is read. The first test then
// runs the full import with the same importer and follows object keys from the page to its
// effects. This global is read nowhere; its initialiser makes presOfficeEnv() run before the
// tests, and the attribute silences the unused warning.
[[maybe_unused]] PresOfficeEnv* const g_presAnimEnv = presOfficeEnv();

// One slide, one red box flying in from the left a quarter second after a click, and fading out
// a second after that.
constexpr char kPresAnimSlide[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
    "xmlns:smil=\"urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0\" "
    "xmlns:anim=\"urn:oasis:names:tc:opendocument:xmlns:animation:1.0\" office:version=\"1.3\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">\n"
    "<office:automatic-styles><style:style style:name=\"red\" style:family=\"graphic\"><style:graphic-properties "
    "draw:fill=\"solid\" draw:fill-color=\"#ff0000\" draw:stroke=\"none\"/></style:style><style:page-layout "
    "style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"720pt\" fo:page-height=\"540pt\"/>"
    "</style:page-layout></office:automatic-styles>\n"
    "<office:master-styles><style:master-page style:name=\"Default\" style:page-layout-name=\"pm1\"/>"
    "</office:master-styles>\n"
    "<office:body><office:presentation>\n"
    "<draw:page draw:name=\"page1\" draw:master-page-name=\"Default\"><draw:rect draw:style-name=\"red\" "
    "draw:name=\"Box\" xml:id=\"box\" draw:id=\"box\" svg:x=\"72pt\" svg:y=\"36pt\" svg:width=\"100pt\" "
    "svg:height=\"50pt\"/><anim:par presentation:node-type=\"timing-root\"><anim:seq "
    "presentation:node-type=\"main-sequence\"><anim:par smil:begin=\"indefinite\"><anim:par smil:begin=\"0s\">"
    "<anim:par smil:begin=\"0.25s\" smil:accelerate=\"0.2\" presentation:node-type=\"on-click\" "
    "presentation:preset-class=\"entrance\" presentation:preset-id=\"ooo-entrance-fly-in\" "
    "presentation:preset-sub-type=\"from-left\"><anim:set smil:begin=\"0s\" smil:dur=\"0.001s\" "
    "smil:fill=\"hold\" smil:targetElement=\"box\" smil:attributeName=\"visibility\" smil:to=\"visible\"/>"
    "<anim:animate smil:dur=\"0.5s\" smil:fill=\"hold\" smil:targetElement=\"box\" smil:attributeName=\"x\" "
    "smil:values=\"0-width/2;x\" smil:keyTimes=\"0;1\" presentation:additive=\"base\"/><anim:animate "
    "smil:dur=\"0.5s\" smil:fill=\"hold\" smil:targetElement=\"box\" smil:attributeName=\"y\" "
    "smil:values=\"y;y\" smil:keyTimes=\"0;1\" presentation:additive=\"base\"/></anim:par></anim:par>"
    "<anim:par smil:begin=\"0.5s\"><anim:par smil:begin=\"1s\" presentation:node-type=\"after-previous\" "
    "presentation:preset-class=\"exit\" presentation:preset-id=\"ooo-exit-fade-out\"><anim:transitionFilter "
    "smil:dur=\"0.75s\" smil:targetElement=\"box\" smil:type=\"fade\" smil:subtype=\"crossfade\" "
    "smil:mode=\"out\"/><anim:set smil:begin=\"0.749s\" smil:dur=\"0.001s\" smil:fill=\"hold\" "
    "smil:targetElement=\"box\" smil:attributeName=\"visibility\" smil:to=\"hidden\"/></anim:par></anim:par>"
    "</anim:par></anim:seq></anim:par></draw:page>\n"
    "</office:presentation></office:body></office:document>\n";

// Checks one animation point, with n counting from 1, so point 1 is points[0]. The count is
// asserted first to keep the index inside the array. An ASSERT here leaves only this helper, so
// the calling test carries on after a failure, and the n in each message tells which point was
// wrong.
void presAnimPoint(const ImportedBehavior& b, int n, float time, const char* text) {
    ASSERT_GE(b.property.pointCount, n);
    const ImportedAnimPoint& p = b.property.points[n - 1];
    EXPECT_FLOAT_EQ(p.time, time) << n;
    EXPECT_EQ(p.formula, nullptr) << n;
    // The type is asserted before the text is read, so a value of another kind stops here instead
    // of being compared as a string.
    ASSERT_EQ(p.value.type, kImportedValueText) << n;
    EXPECT_STREQ(p.value.text, text) << n;
}

TEST(PresAnimOffice, AFlyInEntranceReadsAsItsEffectTimingAndBehaviours) {
    // A null module name gives the handle of the running executable, so the resources come from
    // the test program itself.
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    // The point file goes to this test's own temporary folder, where the importer looks for it.
    std::string folder = ::testing::TempDir();
    // The last argument replaces any value already set. This has to come before Open, because the
    // point file is written while the presentation is being opened.
    setenv("TMPDIR", folder.c_str(), 1);
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + "anim_slide.fodp";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(kPresAnimSlide, f);
    // Closing flushes the buffered markup to disk, so the importer finds the whole document when
    // it opens the path.
    std::fclose(f);

    PresentationImporter importer;
    CPPTImporter& engine = importer.Engine();
    ASSERT_TRUE(importer.Open(path.c_str(), 0, 0));
    ASSERT_TRUE(engine.LoadPointFile()) << "the stand-in writes the point file when it opens the file";
    ASSERT_TRUE(engine.Automation().GetSlides());
    // Slides are numbered from 1. The call selects the slide that SlideRange() then hands out, and
    // that pointer is given up through ReleaseSlide() further down, not by a Release here.
    ASSERT_TRUE(engine.Automation().CallRange(1));
    IDispatch* slide = engine.Automation().SlideRange();
    LONG boxId = -2;
    IDispatch* shapes = nullptr;
    IDispatch* box = nullptr;
    ASSERT_TRUE(CPPTAutomation::GetShapes(slide, &shapes));
    ASSERT_TRUE(CPPTAutomation::CallShapesItem(1, shapes, &box));
    // The id is taken from the live shape, so the checks below compare each effect with what the
    // automation reports and not with a fixed number.
    boxId = CPPTAutomation::GetId(box);
    box->Release();
    shapes->Release();

    // The point file must stand at this slide's section before the timeline is read, since the
    // text of the points is taken from there.
    engine.SeekSlideSection(1);
    // The timeline belongs to the caller and goes back through FreeImportedTimeline.
    ImportedTimeline* t = engine.ImportSlideTimeline(slide, nullptr, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sequenceCount, 0);
    // Only the two nodes with a preset count as effects. The plain anim:par wrappers around them
    // add none, and as both sit in the main sequence, sequenceCount stays 0.
    ASSERT_EQ(t->mainEffectCount, 2);
    const ImportedEffect* e = t->mainEffects[0];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->effectType, 2);
    EXPECT_EQ(e->exit, 0);
    EXPECT_EQ(e->shapeId, boxId);
    EXPECT_EQ(e->index, 1);
    // The sub-type "from-left" reads as direction 4.
    EXPECT_EQ(e->parameters.direction, 4);
    EXPECT_EQ(e->timing.triggerType, 1);
    EXPECT_FLOAT_EQ(e->timing.triggerDelayTime, 0.25f);
    // The effect's own node has no smil:dur, so the length has to come from its children: the set
    // lasts 0.001 s and both moves last 0.5 s, which gives 0.5.
    EXPECT_FLOAT_EQ(e->timing.duration, 0.5f);
    EXPECT_FLOAT_EQ(e->timing.accelerate, 0.2f);
    EXPECT_FLOAT_EQ(e->timing.decelerate, 0.0f);
    // Behaviours keep the order of the markup: the visibility set, then the move in x, then the
    // move in y.
    ASSERT_EQ(e->behaviorCount, 3);
    const ImportedBehavior& show = *e->behaviors[0];
    EXPECT_EQ(show.type, kImportedBehaviorSet);
    // Property 8 stands for visibility here, and the markup's "visible" arrives as a boolean 1,
    // not as text.
    EXPECT_EQ(show.set.property, 8);
    EXPECT_EQ(show.set.to.type, kImportedValueBool);
    EXPECT_EQ(show.set.to.boolean, 1);
    EXPECT_FLOAT_EQ(show.timing.duration, 0.001f);
    const ImportedBehavior& x = *e->behaviors[1];
    EXPECT_EQ(x.type, kImportedBehaviorProperty);
    EXPECT_EQ(x.property.property, 1);
    EXPECT_FLOAT_EQ(x.timing.duration, 0.5f);
    ASSERT_EQ(x.property.pointCount, 2);
    // smil:keyTimes "0;1" pairs with smil:values "0-width/2;x", so point 1 is time 0 with
    // "0-width/2" and point 2 is time 1 with "x". The expressions stay as text and are not
    // evaluated.
    presAnimPoint(x, 1, 0.0f, "0-width/2");
    presAnimPoint(x, 2, 1.0f, "x");
    const ImportedBehavior& y = *e->behaviors[2];
    EXPECT_EQ(y.property.property, 2);
    ASSERT_EQ(y.property.pointCount, 2);
    presAnimPoint(y, 1, 0.0f, "y");
    presAnimPoint(y, 2, 1.0f, "y");
    const ImportedEffect* out = t->mainEffects[1];
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->effectType, 10);
    EXPECT_NE(out->exit, 0);
    EXPECT_EQ(out->shapeId, boxId);
    EXPECT_EQ(out->index, 2);
    EXPECT_EQ(out->timing.triggerType, 3);
    // This is the node's own begin of 1s. The 0.5s on the wrapper around it is not added,
    // otherwise the delay would read 1.5.
    EXPECT_FLOAT_EQ(out->timing.triggerDelayTime, 1.0f);
    EXPECT_FLOAT_EQ(out->timing.duration, 0.75f);
    ASSERT_EQ(out->behaviorCount, 2);
    EXPECT_EQ(out->behaviors[0]->type, kImportedBehaviorFilter);
    // The markup's smil:mode="out" is what turns reveal to 0.
    EXPECT_EQ(out->behaviors[0]->filter.reveal, 0) << "a filter that hides";
    EXPECT_EQ(out->behaviors[1]->type, kImportedBehaviorSet);
    EXPECT_EQ(out->behaviors[1]->set.property, 8);
    // The hiding set starts at 0.749 s and lasts 0.001 s, so it ends at 0.75 s together with the
    // fade, and the box stays visible until the fade is practically over.
    EXPECT_FLOAT_EQ(out->behaviors[1]->timing.triggerDelayTime, 0.749f);
    // The effect and behaviour pointers and references taken above end with the timeline and must
    // not be used after this call. The point file, slide and slide collection are let go as well
    // before Import goes through the same importer.
    FreeImportedTimeline(t);
    engine.FreePointFile();
    engine.Automation().ReleaseSlide();
    engine.Automation().ReleaseSlides();

    // The whole import runs over the same slide and ends without a timeline held.
    TestApp app;
    // The document is declared after the application it points to, so it is destroyed first.
    EventDocument doc(&app);
    EXPECT_TRUE(importer.Import(path.c_str(), &doc, 0));
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(engine.Timeline(), nullptr);
    // The page carries the converted sequence: both effects, the entrance aimed at a shape of the
    // page.
    CPDPage* page = doc.LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    CPDAnimSequence* sequence = page->GetAnimationSequence();
    ASSERT_NE(sequence, nullptr);
    // The page stores its animation objects under keys, so each step is a lookup followed by a
    // cast. The cast gives null both for a missing object and for one of another class, and the
    // assertion after it catches either case.
    auto* main = dynamic_cast<CPDAnimEffectSequence*>(page->GetObjectByKey(static_cast<int>(sequence->GetMainKey())));
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->GetEffectKeys().size(), 2u);
    auto* entrance = dynamic_cast<CPDAnimEffect*>(page->GetObjectByKey(static_cast<int>(main->GetEffectKeys()[0])));
    ASSERT_NE(entrance, nullptr);
    EXPECT_NE(entrance->GetTiming().target, kPDNoKey);
    // The target is a key within the page, not the presentation's shape id, so it is checked by
    // finding an object under it.
    EXPECT_NE(page->GetObjectByKey(static_cast<int>(entrance->GetTiming().target)), nullptr);
    importer.Shutdown();
    unsetenv("TMPDIR");
}

// Two unnamed boxes: the second fades in on a click, then the first wipes in from the right.
constexpr char kPresAnimUnnamed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
    "xmlns:smil=\"urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0\" "
    "xmlns:anim=\"urn:oasis:names:tc:opendocument:xmlns:animation:1.0\" office:version=\"1.3\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">\n"
    "<office:body><office:presentation>\n"
    "<draw:page draw:name=\"page1\"><draw:rect draw:id=\"first\" svg:x=\"36pt\" svg:y=\"36pt\" "
    "svg:width=\"100pt\" svg:height=\"50pt\"/><draw:rect draw:id=\"second\" svg:x=\"236pt\" svg:y=\"136pt\" "
    "svg:width=\"100pt\" svg:height=\"50pt\"/><anim:par presentation:node-type=\"timing-root\"><anim:seq "
    "presentation:node-type=\"main-sequence\"><anim:par smil:begin=\"indefinite\"><anim:par smil:begin=\"0s\">"
    "<anim:par smil:begin=\"0s\" smil:fill=\"hold\" presentation:node-type=\"on-click\" "
    "presentation:preset-class=\"entrance\" presentation:preset-id=\"ooo-entrance-fade-in\"><anim:set "
    "smil:begin=\"0s\" smil:dur=\"0.001s\" smil:fill=\"hold\" smil:targetElement=\"second\" "
    "smil:attributeName=\"visibility\" smil:to=\"visible\"/><anim:transitionFilter smil:dur=\"1s\" "
    "smil:targetElement=\"second\" smil:type=\"fade\" smil:subtype=\"crossfade\"/></anim:par></anim:par>"
    "<anim:par smil:begin=\"1s\"><anim:par smil:begin=\"0s\" smil:fill=\"hold\" "
    "presentation:node-type=\"after-previous\" presentation:preset-class=\"entrance\" "
    "presentation:preset-id=\"ooo-entrance-wipe\" presentation:preset-sub-type=\"from-right\"><anim:set "
    "smil:begin=\"0s\" smil:dur=\"0.001s\" smil:fill=\"hold\" smil:targetElement=\"first\" "
    "smil:attributeName=\"visibility\" smil:to=\"visible\"/><anim:transitionFilter smil:dur=\"0.5s\" "
    "smil:targetElement=\"first\" smil:type=\"barWipe\" smil:subtype=\"leftToRight\" "
    "smil:direction=\"reverse\"/></anim:par></anim:par></anim:par></anim:seq></anim:par></draw:page>\n"
    "</office:presentation></office:body></office:document>\n";

// Each effect names the shape it animates even where the shapes have no names, plays once unless
// told to repeat, and its filter comes as the program numbers its filter effects.
TEST(PresAnimOffice, UnnamedShapesKeepTheirOwnEffectsPlayedOnceWithTheProgramsFilters) {
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    std::string folder = ::testing::TempDir();
    setenv("TMPDIR", folder.c_str(), 1);
    // The file name differs from the other test's, so the two documents do not overwrite each
    // other in the shared folder.
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + "anim_unnamed.fodp";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(kPresAnimUnnamed, f);
    std::fclose(f);

    PresentationImporter importer;
    CPPTImporter& engine = importer.Engine();
    ASSERT_TRUE(importer.Open(path.c_str(), 0, 0));
    ASSERT_TRUE(engine.LoadPointFile());
    ASSERT_TRUE(engine.Automation().GetSlides());
    ASSERT_TRUE(engine.Automation().CallRange(1));
    IDispatch* slide = engine.Automation().SlideRange();
    IDispatch* shapes = nullptr;
    ASSERT_TRUE(CPPTAutomation::GetShapes(slide, &shapes));
    // Ids are kept in slide order: ids[0] is the box marked "first" and ids[1] the one marked
    // "second".
    LONG ids[2] = {-2, -2};
    for (int i = 0; i < 2; ++i) {
        IDispatch* shape = nullptr;
        ASSERT_TRUE(CPPTAutomation::CallShapesItem(i + 1, shapes, &shape));
        ids[i] = CPPTAutomation::GetId(shape);
        shape->Release();
    }
    shapes->Release();
    // With equal ids the shape checks below could not tell whether an effect had landed on the
    // wrong box.
    EXPECT_NE(ids[0], ids[1]) << "two shapes, two numbers";

    engine.SeekSlideSection(1);
    ImportedTimeline* t = engine.ImportSlideTimeline(slide, nullptr, 0);
    ASSERT_NE(t, nullptr);
    // Rows follow the order of the effects, not of the shapes, so the second box comes first. The
    // wipe is a leftToRight barWipe with its direction reversed, which makes it come from the
    // right and read as subtype 24.
    struct Case {
        int shape;  // from 1
        LONG filterType, filterSubtype;
    } cases[] = {
        {2, 8, 0},    // fade
        {1, 18, 24},  // wipe, from the right
    };
    ASSERT_EQ(t->mainEffectCount, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ImportedEffect* e = t->mainEffects[i];
        ASSERT_NE(e, nullptr);
        // The table counts shapes from 1, so effect 0 with shape 2 must carry ids[1], and effect 1
        // with shape 1 must carry ids[0].
        EXPECT_EQ(e->shapeId, ids[cases[i].shape - 1]);
        // The markup gives no repeat count anywhere, so this 1 is the default, expected on the
        // effect and on both of its behaviours.
        EXPECT_EQ(e->timing.repeatCount, 1);
        ASSERT_EQ(e->behaviorCount, 2);
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(e->behaviors[b]->timing.repeatCount, 1) << b;
        }
        // Index 0 is the set that makes the box visible; the transition filter follows it in the
        // markup.
        const ImportedBehavior& filter = *e->behaviors[1];
        ASSERT_EQ(filter.type, kImportedBehaviorFilter);
        EXPECT_EQ(filter.filter.type, cases[i].filterType);
        EXPECT_EQ(filter.filter.subtype, cases[i].filterSubtype);
        // These filters carry no smil:mode, and without one a filter reveals its shape.
        EXPECT_NE(filter.filter.reveal, 0) << "a filter that shows";
    }
    FreeImportedTimeline(t);
    engine.FreePointFile();
    engine.Automation().ReleaseSlide();
    engine.Automation().ReleaseSlides();
    importer.Shutdown();
    unsetenv("TMPDIR");
}

}  // namespace
