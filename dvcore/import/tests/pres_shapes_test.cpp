// Shape classification and shape records against scripted presentation objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

#include "../../model/image_module.h"
#include "../../model/memory.h"
#include "../pres_importer.h"
#include "../pres_shape_convert.h"
#include "page_resources.h"
#include "office_script.h"
#include "pres_script_tree.h"
#include "pres_clipboard_copy.h"
#include "wmf_test_support.h"
#include "dib_test_support.h"
#include "../pres_shape_convert.h"
#include "../pres_text_convert.h"

namespace {

// One row of the classification table. The fields before kind describe the scripted shape and the
// engine, and the last two are what ClassifyShape should report. Rows are filled by position, so a
// field added in the middle shifts the values of every row here and of the single cases other
// tests build.
struct PresShapeCase {
    const char* name;
    // presShapeBuild reads neither version nor option. A test that builds a shape from a case has
    // to pass both to its engine itself, or the row describes one program version while the engine
    // runs as another.
    int version;
    // Goes to SetOption and decides whether groups and six-node freeforms are taken apart. A type
    // 6 shape on version 10 gives kind 32 with option 0 and kind 6 with option 1.
    BYTE option;
    LONG type;
    // A value of -2 is the program's mixed type. The connector rows use it because their real form
    // stands in ConnectorFormat rather than in AutoShapeType.
    LONG autoShape;       // 0: not set
    LONG connectorType;   // 0: no connector
    // Zero is a real adjustment and differs from -1: "elbow flat" with 0.0 gets an Adjustments
    // object, "elbow without adjustments" gets none. Both come out as kind 31, while 0.5 gives 32.
    float adjustment2;    // of a connector, -1 none
    // Zero gives a collection that counts no nodes, which is not the same as having no collection.
    // The fallback test for version 9 needs the empty collection.
    LONG nodes;           // -1 no node collection
    LONG placeholder;     // 0: none
    LONG textFrame;       // 0 none, 1 empty, 2 with text
    LONG fillVisible;
    const char16_t* progId;
    // Expected twice over, as the return value of ClassifyShape and as info.kind. Tests that build
    // a shape from a case without comparing this field ignore what stands here.
    LONG kind;
    LONG pictureMode;
};

// Turns a row into a scripted shape. Properties whose column says "not set" are left off the
// object altogether, so the importer meets a property that is absent rather than one answering 0.
// Callers use the returned pointer while the tree is in scope and never delete it.
OfficeScriptObject* presShapeBuild(PresScriptTree& tree, const PresShapeCase& c) {
    OfficeScriptObject* shape = tree.Make();
    shape->SetLong("Type", c.type);
    // Office automation uses -1 for true in its tri-state properties and 0 for false, which is why
    // the flags here are numbers rather than booleans.
    shape->SetLong("Visible", -1);
    shape->SetFloat("Width", 100);
    shape->SetFloat("Height", 50);
    if (c.autoShape) shape->SetLong("AutoShapeType", c.autoShape);
    // The connector flag and ConnectorFormat are set together, with both ends unattached. Rows
    // with connectorType 0 get neither, so they also show what happens when the properties cannot
    // be read.
    if (c.connectorType) {
        shape->SetLong("Connector", -1);
        OfficeScriptObject* format = tree.Make();
        format->SetLong("Type", c.connectorType);
        format->SetLong("BeginConnected", 0);
        format->SetLong("EndConnected", 0);
        shape->SetObject("ConnectorFormat", format);
        if (c.adjustment2 >= 0) {
            OfficeScriptObject* adjustments = tree.Make();
            // The value is stored under Item without an index, so the same number answers
            // whichever adjustment is asked for. A row with 0.5 therefore reads 0.5 for adjustment
            // 1 as well as for adjustment 2.
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_R4;
            v.fltVal = c.adjustment2;
            adjustments->Set("Item", v);
            shape->SetObject("Adjustments", adjustments);
        }
    }
    if (c.nodes >= 0) {
        OfficeScriptObject* nodes = tree.Make();
        nodes->SetLong("Count", c.nodes);
        shape->SetObject("Nodes", nodes);
    }
    if (c.placeholder) {
        OfficeScriptObject* format = tree.Make();
        format->SetLong("Type", c.placeholder);
        shape->SetObject("PlaceholderFormat", format);
    }
    // An empty frame (1) and a filled one (2) differ in HasText alone; the range says "Title" in
    // both cases. Code that went by the range's text instead of HasText would see no difference
    // between them.
    if (c.textFrame) {
        shape->SetLong("HasTextFrame", -1);
        OfficeScriptObject* frame = tree.Make();
        frame->SetLong("HasText", c.textFrame == 2 ? -1 : 0);
        OfficeScriptObject* range = tree.Make();
        range->SetText("Text", u"Title");
        frame->SetObject("TextRange", range);
        shape->SetObject("TextFrame", frame);
    } else {
        // Answered as an explicit 0, so a shape without a frame says so instead of leaving the
        // property unknown.
        shape->SetLong("HasTextFrame", 0);
    }
    // Each shape has a Fill object, visible or not. The two object placeholder rows on version 10
    // without a frame differ in this visibility alone: a visible fill gives kind 32, a hidden one
    // kind 13 with picture mode 255.
    OfficeScriptObject* fill = tree.Make();
    fill->SetLong("Visible", c.fillVisible);
    fill->SetLong("Type", 1);
    shape->SetObject("Fill", fill);
    // A type 7 shape without a ProgID still gets an OLEFormat, an empty one. The "unknown object"
    // rows thus cover an object whose ProgID cannot be read, not an object without any OLE data.
    if (c.progId) {
        OfficeScriptObject* ole = tree.Make();
        ole->SetText("ProgID", c.progId);
        shape->SetObject("OLEFormat", ole);
    } else if (c.type == 7) {
        shape->SetObject("OLEFormat", tree.Make());
    }
    return shape;
}

// Runs the whole table through ClassifyShape. Kind and picture mode depend on several columns at
// once, so many rows come in pairs that change one column; when a rule is altered, the pair that
// breaks names the column.
TEST(PresShapes, ClassificationGivesEachShapeItsKind) {
    // Pairs worth reading together: a freeform of six nodes gives 32 without the option, while
    // five nodes give 5 and six with the option also give 5. A line gives 9 on version 10 but 32
    // on version 9. A bare title on 11 gives 32, whereas a bare body gives 13 with mode 255. A
    // table gives 32 on both versions, but picture mode 16 on 10 and 0 on 9.
    const PresShapeCase cases[] = {
        {"rectangle", 10, 0, 1, 1, 0, -1, -1, 0, 0, -1, nullptr, 1, 0},
        {"straight connector", 10, 0, 1, -2, 1, -1, -1, 0, 0, 0, nullptr, 31, 0},
        {"elbow bent", 10, 0, 1, -2, 2, 0.5f, -1, 0, 0, 0, nullptr, 32, 0},
        {"elbow flat", 10, 0, 1, -2, 2, 0.0f, -1, 0, 0, 0, nullptr, 31, 0},
        {"elbow without adjustments", 10, 0, 1, -2, 2, -1, -1, 0, 0, 0, nullptr, 31, 0},
        {"curved connector on 11", 11, 0, 1, -2, 3, 0.5f, -1, 0, 0, 0, nullptr, 32, 16},
        {"mixed autoshape on 9", 9, 0, 1, -2, 1, -1, -1, 0, 0, 0, nullptr, 32, 0},
        {"block arc", 10, 0, 1, 137, 0, -1, -1, 0, 0, 0, nullptr, 32, 0},
        {"freeform six nodes", 10, 0, 5, 0, 0, -1, 6, 0, 0, 0, nullptr, 32, 0},
        {"freeform six nodes with option", 10, 1, 5, 0, 0, -1, 6, 0, 0, 0, nullptr, 5, 0},
        {"freeform five nodes", 10, 0, 5, 0, 0, -1, 5, 0, 0, 0, nullptr, 5, 0},
        {"group", 10, 0, 6, 0, 0, -1, -1, 0, 0, 0, nullptr, 32, 0},
        {"group with option", 10, 1, 6, 0, 0, -1, -1, 0, 0, 0, nullptr, 6, 0},
        {"line on 10", 10, 0, 9, 0, 0, -1, 2, 0, 0, 0, nullptr, 9, 0},
        {"line on 9", 9, 0, 9, 0, 0, -1, 2, 0, 0, 0, nullptr, 32, 0},
        {"media", 10, 0, 16, 0, 0, -1, -1, 0, 0, 0, nullptr, 13, 0},
        {"picture", 10, 0, 13, 0, 0, -1, -1, 0, 0, 0, nullptr, 13, 0},
        {"ink", 11, 0, 22, 0, 0, -1, -1, 0, 0, 0, nullptr, 13, 255},
        {"table on 10", 10, 0, 19, 0, 0, -1, -1, 0, 0, 0, nullptr, 32, 16},
        {"table on 9", 9, 0, 19, 0, 0, -1, -1, 0, 0, 0, nullptr, 32, 0},
        {"callout", 10, 0, 2, 0, 0, -1, -1, 0, 0, 0, nullptr, 32, 0},
        {"text box", 10, 0, 17, 0, 0, -1, -1, 0, 2, 0, nullptr, 1, 0},
        {"object placeholder with fill", 10, 0, 14, 1, 0, -1, -1, 7, 0, -1, nullptr, 32, 0},
        {"object placeholder bare on 10", 10, 0, 14, 1, 0, -1, -1, 7, 0, 0, nullptr, 13, 255},
        {"object placeholder with frame", 10, 0, 14, 1, 0, -1, -1, 7, 1, 0, nullptr, 1, 0},
        {"body placeholder fill only", 10, 0, 14, 1, 0, -1, -1, 2, 0, -1, nullptr, 32, 0},
        {"title placeholder", 10, 0, 14, 1, 0, -1, -1, 1, 2, 0, nullptr, 1, 0},
        {"bare title on 11", 11, 0, 14, 1, 0, -1, -1, 1, 0, 0, nullptr, 32, 0},
        {"bare body on 11", 11, 0, 14, 1, 0, -1, -1, 2, 0, 0, nullptr, 13, 255},
        {"chart placeholder on 11", 11, 0, 14, 1, 0, -1, -1, 8, 1, 0, nullptr, 32, 16},
        {"own object", 10, 0, 7, 0, 0, -1, -1, 0, 0, 0, u"OrvaneObj.OrvaneObj.1", 33, 0},
        {"own video object", 10, 0, 7, 0, 0, -1, -1, 0, 0, 0, u"orvanekvfobject.orvanekvfobject.2", 35, 0},
        {"sheet", 10, 0, 7, 0, 0, -1, -1, 0, 0, 0, u"Excel.Sheet.12", 32, 0},
        {"unknown object on 11", 11, 0, 7, 0, 0, -1, -1, 0, 0, 0, nullptr, 13, 255},
        {"unknown object on 10", 10, 0, 7, 0, 0, -1, -1, 0, 0, 0, nullptr, 32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine is made anew for each row because classification leaves state behind: one
        // empty freeform on version 9 changes how later freeforms are classified. With a shared
        // engine the result of a row would depend on the rows before it.
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(c.version);
        engine.SetOption(c.option);
        PresScriptTree tree;
        OfficeScriptObject* shape = presShapeBuild(tree, c);
        // Starts zeroed and is filled by the classification, including references to objects of
        // the shape such as the node collection.
        ShapeImportInfo info{};
        EXPECT_EQ(engine.ClassifyShape(shape, nullptr, &info), c.kind);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.pictureMode, c.pictureMode);
        // The program's own type number survives whatever kind was chosen, so a callout classified
        // as 32 still reports type 2.
        EXPECT_EQ(info.shapeType, c.type);
        // Gives back the references the classification took and clears the pointers, which the
        // next check reads. It must run while the tree that made the objects is still there.
        CPPTImporter::ReleaseShapeInfo(&info);
        EXPECT_EQ(info.nodes, nullptr);
    }
}

// All these objects have the same kind, 32, and differ in oleKind. The number at the end of a
// ProgID counts too: Excel.Sheet.8 gives 7 but Excel.Sheet.12 gives 5. Flash is the one row here
// whose actions are not read.
TEST(PresShapes, ObjectKindsFollowTheProgId) {
    struct {
        const char16_t* progId;
        LONG oleKind;
        LONG readActions;
    } const cases[] = {
        {u"Excel.Sheet.8", 7, 1},           {u"Excel.Sheet.12", 5, 1}, {u"Word.Document.8", 4, 1},
        {u"PowerPoint.Show.8", 6, 1},       {u"ShockwaveFlash.ShockwaveFlash.1", 2, 0},
        {u"Paint.Picture", 1, 1},
    };
    for (const auto& c : cases) {
        // Traced by the expected number, since a char16_t ProgID does not print as text through
        // gtest's message stream.
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.oleKind));
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        PresScriptTree tree;
        PresShapeCase shapeCase{"object", 10, 0, 7, 0, 0, -1, -1, 0, 0, 0, c.progId, 32, 0};
        ShapeImportInfo info{};
        EXPECT_EQ(engine.ClassifyShape(presShapeBuild(tree, shapeCase), nullptr, &info), 32);
        EXPECT_EQ(info.oleKind, c.oleKind);
        EXPECT_EQ(info.readActions, c.readActions);
    }
}

// The order of the three calls is the point. The same three-node shape is classified first and
// last, and what changes its kind from 5 to 32 is the state that the empty freeform in between
// left in the engine.
TEST(PresShapes, AFreeformWithoutNodesOnNineDrawsLaterFreeformsAsPictures) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(9);
    // With the option on, freeforms keep kind 5 regardless of the six-node rule, so a 32 further
    // down can be put down to the fallback.
    engine.SetOption(1);
    PresScriptTree tree;
    ShapeImportInfo info{};
    PresShapeCase three{"three nodes", 9, 1, 5, 0, 0, -1, 3, 0, 0, 0, nullptr, 5, 0};
    EXPECT_EQ(engine.ClassifyShape(presShapeBuild(tree, three), nullptr, &info), 5);
    EXPECT_EQ(info.nodeCount, 3);
    // A freeform whose nodes could be counted must not switch the fallback on; otherwise the first
    // drawing of a presentation would turn the rest into pictures.
    EXPECT_FALSE(engine.FreeformFallback());
    PresShapeCase none{"no nodes", 9, 1, 5, 0, 0, -1, 0, 0, 0, 0, nullptr, 32, 0};
    EXPECT_EQ(engine.ClassifyShape(presShapeBuild(tree, none), nullptr, &info), 32);
    // The flag belongs to the engine, not to the shape, and stays set for what it classifies
    // afterwards.
    EXPECT_TRUE(engine.FreeformFallback());
    EXPECT_EQ(engine.ClassifyShape(presShapeBuild(tree, three), nullptr, &info), 32);
    CPPTImporter::ReleaseShapeInfo(&info);
}

// Three conditions are compared with one info record: a plain rectangle, the same rectangle with
// the first shape mode on, and a placeholder with the modes off again. Only the first has its
// actions read.
TEST(PresShapes, NotesAndPlaceholdersReadNoActions) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresScriptTree tree;
    ShapeImportInfo info{};
    PresShapeCase rect{"rectangle", 10, 0, 1, 1, 0, -1, -1, 0, 0, -1, nullptr, 1, 0};
    // The two trailing arguments are the build animation of the shape and land unchanged in
    // info.animate (1) and info.entryEffect (3).
    engine.ClassifyShape(presShapeBuild(tree, rect), nullptr, &info, 1, 3);
    EXPECT_EQ(info.readActions, 1);
    EXPECT_EQ(info.animate, 1);
    EXPECT_EQ(info.entryEffect, 3);
    engine.SetShapeModes(true, false);
    engine.ClassifyShape(presShapeBuild(tree, rect), nullptr, &info);
    EXPECT_EQ(info.readActions, 0);
    // This call leaves the trailing arguments out and gets -2. The record still held 3 from the
    // call before, so the check also shows that a reused record is written over rather than added
    // to.
    EXPECT_EQ(info.entryEffect, -2);
    // Both modes are switched off first, so the 0 that follows comes from the shape being a
    // placeholder and not from the mode set above.
    engine.SetShapeModes(false, false);
    PresShapeCase title{"title", 10, 0, 14, 1, 0, -1, -1, 1, 2, 0, nullptr, 1, 0};
    engine.ClassifyShape(presShapeBuild(tree, title), nullptr, &info);
    EXPECT_EQ(info.readActions, 0);
    EXPECT_EQ(info.placeholderType, 1);
    EXPECT_EQ(info.textFound, 1);
    EXPECT_NE(info.textRange, nullptr);
    // Text frame and range are references held by the record. Releasing clears both pointers, so
    // nothing reachable through the record outlives its reference.
    CPPTImporter::ReleaseShapeInfo(&info);
    EXPECT_EQ(info.textRange, nullptr);
    EXPECT_EQ(info.textFrame, nullptr);
}

TEST(PresShapes, GroupsAreOpenedBelowTheirVersionsLimit) {
    // Each limit is tested on both sides: version 9 opens 35 items but not 36, version 10 opens 74
    // but not 75. Version 11 also opens 74, and version 8 refuses 36.
    struct {
        int version;
        LONG count;
        bool itemByItem;
    } const cases[] = {{9, 35, true}, {9, 36, false}, {10, 74, true}, {10, 75, false}, {11, 74, true}, {8, 36, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.count);
        EXPECT_EQ(CPPTImporter::GroupReadItemByItem(c.version, c.count), c.itemByItem);
    }
}

// The answer is about the items, not the group: it goes from 1 (no collection to ask) to 0 (both
// items hidden) and back to 1 once a single item is shown.
TEST(PresShapes, AGroupIsShownWhenOneItemIsVisible) {
    PresScriptTree tree;
    OfficeScriptObject* group = tree.Make();
    EXPECT_EQ(CPPTImporter::GroupHasVisibleItem(group), 1);  // no item collection
    OfficeScriptObject* items = tree.Make();
    OfficeScriptObject* a = tree.Make();
    OfficeScriptObject* b = tree.Make();
    a->SetLong("Visible", 0);
    b->SetLong("Visible", 0);
    items->SetLong("Count", 2);
    items->SetItems("Item", {a, b});
    // From here on the group has a collection, so the default of "shown" no longer applies and the
    // items decide.
    group->SetObject("GroupItems", items);
    EXPECT_EQ(CPPTImporter::GroupHasVisibleItem(group), 0);
    // The last item is the one switched on, so a search that stopped at the first hidden item
    // would fail here.
    b->SetLong("Visible", -1);
    EXPECT_EQ(CPPTImporter::GroupHasVisibleItem(group), 1);
}

// A rectangle of version 10, 100 x 50 at (72, 36), filled solid red (0x0000FF in the model's
// order of colour bytes).
OfficeScriptObject* presRedRectangle(PresScriptTree& tree) {
    // The base shape comes from the common builder, whose Fill has no ForeColor. The Fill set
    // further down replaces it with one that carries the colour.
    PresShapeCase rect{"rectangle", 10, 0, 1, 1, 0, -1, -1, 0, 0, -1, nullptr, 1, 0};
    OfficeScriptObject* shape = presShapeBuild(tree, rect);
    shape->SetFloat("Left", 72);
    shape->SetFloat("Top", 36);
    OfficeScriptObject* fill = tree.Make();
    OfficeScriptObject* fore = tree.Make();
    fore->SetLong("RGB", 0x0000FF);
    fill->SetLong("Visible", -1);
    fill->SetLong("Type", 1);
    fill->SetObject("ForeColor", fore);
    shape->SetObject("Fill", fill);
    return shape;
}

// Follows one shape from classification to its record, then changes the kind by hand to show that
// ReadShapeRecord goes by info.kind, not by the shape, when it decides how much to read.
TEST(PresShapes, ARedRectangleReadsItsBoxFillAndLine) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresScriptTree tree;
    OfficeScriptObject* shape = presRedRectangle(tree);
    shape->SetFloat("Rotation", 30);
    shape->SetLong("HorizontalFlip", -1);
    ShapeImportInfo info{};
    ASSERT_EQ(engine.ClassifyShape(shape, nullptr, &info), 1);
    // The record stores the address of info instead of a copy, as the check on record->info shows,
    // so info has to live as long as the record.
    ImportedShape* record = engine.ReadShapeRecord(shape, nullptr, &info);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->importKind, 1);
    EXPECT_EQ(record->autoShapeType, 1);
    EXPECT_EQ(record->version, 10);
    EXPECT_EQ(record->hidden, 0);
    EXPECT_EQ(record->fill.kind, 1);
    EXPECT_EQ(record->fill.fore.color, 0x0000FFu);
    EXPECT_EQ(record->left, 72.0f);
    EXPECT_EQ(record->top, 36.0f);
    EXPECT_EQ(record->width, 100.0f);
    EXPECT_EQ(record->height, 50.0f);
    EXPECT_EQ(record->rotation, 30.0f);
    EXPECT_EQ(record->horizontalFlip, -1);
    // The scripted shape has no Shadow object; -2 is what the record holds when there is none to
    // read.
    EXPECT_EQ(record->shadow.type, -2);
    EXPECT_EQ(record->info, &info);
    EXPECT_EQ(record->text.present, 0);
    // Frees the record and leaves info alone: the same info is used for two more records below and
    // is released once at the end.
    CPPTImporter::FreeShapeRecord(record);

    // A metafile picture keeps its box and nothing else; in background mode the box is the slide.
    info.kind = 32;
    // Rotation, flip and fill are still on the shape, set above to 30, -1 and red. Their zeros in
    // this record mean that they were not read for kind 32, not that the shape lacks them.
    record = engine.ReadShapeRecord(shape, nullptr, &info);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->rotation, 0.0f);
    EXPECT_EQ(record->horizontalFlip, 0);
    EXPECT_EQ(record->fill.kind, 0);
    EXPECT_EQ(record->left, 72.0f);
    // A record of kind 32 has read just its box here, so the block itself is all there is to free.
    PDFree(record);
    // The first reader mode moves the box to the slide's origin: left was 72 a moment ago and is 0
    // now, with the same shape and the same info.
    engine.SetReaderModes(true, false);
    record = engine.ReadShapeRecord(shape, nullptr, &info);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->left, 0.0f);
    EXPECT_EQ(record->top, 0.0f);
    PDFree(record);
    CPPTImporter::ReleaseShapeInfo(&info);
}

// A run as the run reader leaves it, with every name set.
ImportedRun presTextRun(const char16_t* text, LONG start) {
    ImportedRun run{};
    size_t n = std::char_traits<char16_t>::length(text);
    // Room for the terminator is included: "one two three" has 13 characters and takes 14 units.
    // The copy counts in WCHAR but reads char16_t, so it relies on both having the same width.
    run.text = static_cast<WCHAR*>(PDAlloc(static_cast<unsigned>((n + 1) * sizeof(WCHAR))));
    std::memcpy(run.text, text, (n + 1) * sizeof(WCHAR));
    run.start = start;
    run.length = static_cast<LONG>(n);
    run.color = 0x111111;
    run.font.color = 0x111111;
    // Charset -1 means none chosen. The split tests use it to tell the pieces that were given a
    // charset from those that were left as they were.
    run.font.charset = -1;
    // Each name gets a block of its own, never a shared one, since the names are freed one by one
    // with the run. The six bytes are "Arial" and its terminator.
    for (char** name : {&run.font.name, &run.font.asciiName, &run.font.complexScriptName, &run.font.farEastName,
                        &run.font.otherName}) {
        *name = static_cast<char*>(PDAlloc(6));
        std::memcpy(*name, "Arial", 6);
    }
    return run;
}

// Reads up to the terminator and ignores run.length. Tests therefore check the length separately,
// and a piece with a right length but a missing terminator would show up here.
std::u16string presTextOf(const ImportedRun& run) { return run.text ? std::u16string(run.text) : std::u16string(); }

// "one two three" starts at character 1 and the link covers 5 to 7, so the run falls into "one "
// (1 to 4), "two" (5 to 7) and " three" (8 to 13). The linked piece alone is underlined and takes
// the scheme's link colour.
TEST(PresText, AHyperlinkedMiddleWordMakesThreeRuns) {
    CPPTImporter engine;
    ImportedColorScheme scheme{};
    scheme.valid = 1;
    // Gives the eight colours different values, 0x010101 up to 0x080808, so the expected 0x070707
    // shows that the colour at index 6 was used.
    for (int i = 0; i < 8; ++i) scheme.colors[i] = 0x010101u * static_cast<DWORD>(i + 1);
    engine.SetSchemeInForce(scheme);
    std::u16string box = u"Box 2", other = u"Box 3";
    // The first range covers the whole run but belongs to another shape. If names were not
    // compared, it would underline everything.
    ImportedHyperlinkRange ranges[] = {{other.data(), 1, 20}, {box.data(), 5, 3}};
    engine.SetHyperlinkRanges(ranges, 2);
    // The split uses the name set here to pick the ranges that count. Without a call for the
    // current shape, the ranges of the previous one would still apply.
    engine.SetCurrentShapeName(u"Box 2");
    ImportedRun run = presTextRun(u"one two three", 1);
    PresScriptTree tree;
    OfficeScriptObject* range = tree.Make();
    OfficeScriptObject* characters = tree.Make();
    // The same object answers for any stretch of characters, so all three pieces report a left
    // edge of 40. What tells them apart is the start and length they ask with, checked after the
    // loop.
    characters->SetFloat("BoundLeft", 40);
    range->SetObject("Characters", characters);
    int count = 0;
    ImportedRun* parts = engine.SplitRunByHyperlinks(range, run, &count);
    ASSERT_EQ(count, 3);
    const struct {
        const char16_t* text;
        LONG start;
        LONG underline;
        DWORD color;
    } expected[] = {{u"one ", 1, 0, 0x111111}, {u"two", 5, 1, 0x070707}, {u" three", 8, 0, 0x111111}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presTextOf(parts[i]), expected[i].text);
        EXPECT_EQ(parts[i].start, expected[i].start);
        EXPECT_EQ(parts[i].length, static_cast<LONG>(std::char_traits<char16_t>::length(expected[i].text)));
        EXPECT_EQ(parts[i].font.underline, expected[i].underline);
        EXPECT_EQ(parts[i].color, expected[i].color);
        EXPECT_EQ(parts[i].left, 40.0f);
        // Each piece owns its text and names and is freed on its own; the array that holds them is
        // a separate block, freed after the loop.
        CPPTImporter::FreeImportedRun(&parts[i]);
    }
    PDFree(parts);
    // The characters of the last piece were asked for from its own offset.
    const auto* call = range->LastCall("Characters");
    // The arguments are start and length. The last piece asks for 6 characters from 8, counted in
    // the text of the shape and not from the start of the run.
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->args.size(), 2u);
    EXPECT_EQ(call->args[0].iVal, 8);
    EXPECT_EQ(call->args[1].iVal, 6);

    engine.SetCurrentShapeName(u"Box 9");  // no range of that shape
    // No matching range gives a null pointer and sets count back to 0, although it still held 3.
    // The caller then keeps its original run.
    EXPECT_EQ(engine.SplitRunByHyperlinks(range, run, &count), nullptr);
    EXPECT_EQ(count, 0);
    // The link covers characters 5 to 7. A run of 4 from 7 shares character 7, which is enough
    // when the last argument is true but not when it is false. A run from 8 shares nothing.
    EXPECT_TRUE(engine.RunOverlapsHyperlink(u"Box 2", 7, 4, true));
    EXPECT_FALSE(engine.RunOverlapsHyperlink(u"Box 2", 7, 4, false));
    EXPECT_FALSE(engine.RunOverlapsHyperlink(u"Box 2", 8, 4, true));
    CPPTImporter::FreeImportedRun(&run);
}

// Two neighbouring symbol characters make one piece, not two. The run starts at 10, so the pieces
// begin at 10, 12 and 14, and the middle one alone gets charset 2, the Windows symbol set.
TEST(PresText, SymbolCharactersAreCutOutWithTheSymbolCharset) {
    ImportedRun run = presTextRun(u"ab\uF041\uF0FCc", 10);
    int count = 0;
    // Works without a range object; this split needs the run's text alone and leaves the measuring
    // out.
    ImportedRun* parts = CPPTImporter::SplitRunByPrivateUse(nullptr, run, &count);
    ASSERT_EQ(count, 3);
    const struct {
        const char16_t* text;
        LONG start;
        LONG charset;
    } expected[] = {{u"ab", 10, -1}, {u"\uF041\uF0FC", 12, 2}, {u"c", 14, -1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presTextOf(parts[i]), expected[i].text);
        EXPECT_EQ(parts[i].start, expected[i].start);
        EXPECT_EQ(parts[i].font.charset, expected[i].charset);
        // The pieces keep the main face but lose the ASCII and Far East names, even in the plain
        // text around the symbols.
        ASSERT_NE(parts[i].font.name, nullptr);
        EXPECT_STREQ(parts[i].font.name, "Arial");
        EXPECT_EQ(parts[i].font.asciiName, nullptr);
        EXPECT_EQ(parts[i].font.farEastName, nullptr);
        CPPTImporter::FreeImportedRun(&parts[i]);
    }
    PDFree(parts);
    // The character lies in the private use area, yet outside the part that is treated as symbols.
    // Null means that there is nothing to cut, and the caller goes on with the run it has.
    ImportedRun plain = presTextRun(u"plain \uE000", 1);  // U+E000 is not a symbol character
    EXPECT_EQ(CPPTImporter::SplitRunByPrivateUse(nullptr, plain, &count), nullptr);
    CPPTImporter::FreeImportedRun(&plain);
    CPPTImporter::FreeImportedRun(&run);
}

// Offers 25 stops to show where reading ends, and pairs type with position so that a stop read
// from the wrong index is noticed.
TEST(PresText, RulerKeepsTwentyTabStops) {
    PresScriptTree tree;
    OfficeScriptObject* frame = tree.Make();
    OfficeScriptObject* ruler = tree.Make();
    OfficeScriptObject* stops = tree.Make();
    OfficeScriptObject* levels = tree.Make();
    std::vector<IDispatch*> stopItems;
    for (int i = 0; i < 25; ++i) {
        OfficeScriptObject* stop = tree.Make();
        // Types run 1, 2, 3, 1 and so on, and positions 10, 20, 30 up to 250. The last stop kept
        // has index 19, type 2 and position 200.
        stop->SetLong("Type", 1 + i % 3);
        stop->SetFloat("Position", 10.0f * static_cast<float>(i + 1));
        stopItems.push_back(stop);
    }
    stops->SetLong("Count", 25);
    stops->SetFloat("DefaultSpacing", 72);
    stops->SetItems("Item", stopItems);
    OfficeScriptObject* level = tree.Make();
    level->SetFloat("FirstMargin", 4);
    level->SetFloat("LeftMargin", 18);
    levels->SetLong("Count", 1);
    levels->SetItems("Item", {level});
    ruler->SetObject("TabStops", stops);
    ruler->SetObject("Levels", levels);
    frame->SetObject("Ruler", ruler);
    CPPTImporter engine;
    ImportedRuler r = engine.ImportRuler(frame);
    // The stops after the twentieth are dropped without an error, and the first twenty keep their
    // order.
    ASSERT_EQ(r.tabStopCount, 20);
    EXPECT_EQ(r.defaultSpacing, 72.0f);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(r.tabStops[i].type, 1 + i % 3);
        EXPECT_EQ(r.tabStops[i].position, 10.0f * static_cast<float>(i + 1));
    }
    ASSERT_EQ(r.levelCount, 1);
    EXPECT_EQ(r.levels[0].firstMargin, 4.0f);
    EXPECT_EQ(r.levels[0].leftMargin, 18.0f);
    // Clears the pointer as well as freeing it, so the same variable can be filled again by the
    // next read.
    CPPTImporter::FreeRuler(&r);
    EXPECT_EQ(r.tabStops, nullptr);
    stops->SetLong("Count", -3);  // a count below zero gives no stop
    r = engine.ImportRuler(frame);
    EXPECT_EQ(r.tabStopCount, 0);
    EXPECT_EQ(r.tabStops, nullptr);
    CPPTImporter::FreeRuler(&r);
}

// Four static helpers without any presentation objects: charset by language, line by character
// position, and the trimming of a run's trailing blanks, once with a tab in it and once with
// nothing else in it.
TEST(PresText, LanguagesLinesAndTrailingSpaces) {
    // 1033 and 7177 are both English and share the low ten bits, which hold the primary language.
    // That is not enough for Chinese: 2052 and 1028 share theirs too but need 134 and 136.
    // Languages without an entry, such as 1044 and 0 here, give 1, the default charset.
    const struct {
        LONG language;
        LONG charset;
    } charsets[] = {{1033, 0}, {7177, 0}, {1041, 128}, {1042, 129}, {2052, 134}, {1028, 136}, {1032, 161},
                    {1055, 162}, {1037, 177}, {1065, 178}, {1062, 204}, {3098, 238}, {1044, 1}, {0, 1}};
    for (const auto& c : charsets) EXPECT_EQ(CPPTImporter::CharsetForLanguage(c.language), c.charset) << c.language;

    // Three lines of 5, 3 and 4 characters from position 1 cover 1 to 5, 6 to 8 and 9 to 12. Line
    // numbers count from 1; positions before the first or after the last character give -1.
    const LONG lengths[] = {5, 3, 4};
    const struct {
        LONG position;
        LONG line;
    } lines[] = {{1, 1}, {5, 1}, {6, 2}, {8, 2}, {9, 3}, {12, 3}, {13, -1}, {0, -1}};
    for (const auto& c : lines) EXPECT_EQ(CPPTImporter::FindLineIndex(1, lengths, 3, c.position), c.line) << c.position;

    // The text ends in a space, a tab and a space, and all three go. The tab's record goes with
    // them, since a tab entry without its character would put later tabs out of step.
    ImportedRun run = presTextRun(u"ab \t ", 1);
    run.left = 10;
    run.width = 50;
    run.tabCount = 1;
    run.tabs = static_cast<ImportedBounds*>(PDAlloc(sizeof(ImportedBounds)));
    // The tab begins at 30 and the run at 10, so the trimmed width is 20. The old width of 50
    // still included the tab and the spaces.
    run.tabs[0] = {30, 0, 8, 12};
    CPPTImporter::TrimTrailingSpaces(&run, 1);
    EXPECT_EQ(presTextOf(run), u"ab");
    EXPECT_EQ(run.length, 2);
    EXPECT_EQ(run.tabCount, 0);
    EXPECT_EQ(run.width, 20.0f);  // ends where its tab began
    CPPTImporter::FreeImportedRun(&run);
    // A run that is nothing but a space is kept whole, so trimming never leaves this run without
    // text.
    ImportedRun lone = presTextRun(u" ", 1);
    CPPTImporter::TrimTrailingSpaces(&lone, 1);
    EXPECT_EQ(lone.length, 1);
    CPPTImporter::FreeImportedRun(&lone);
}

// One font object serves the text and the bullet. The paragraph is then read three times with the
// bullet changed in between: a picture bullet, a numbered one and a hidden one.
TEST(PresText, FontsBulletsAndParagraphFormats) {
    PresScriptTree tree;
    OfficeScriptObject* range = tree.Make();
    OfficeScriptObject* font = tree.Make();
    OfficeScriptObject* color = tree.Make();
    color->SetLong("RGB", 0x00FF00);
    font->SetObject("Color", color);
    font->SetLong("Bold", -1);
    font->SetLong("Underline", 0);
    font->SetFloat("Size", 24);
    font->SetText("Name", u"Wingdings");
    font->SetText("NameFarEast", u"MS Mincho");
    range->SetObject("Font", font);
    OfficeScriptObject* format = tree.Make();
    OfficeScriptObject* bullet = tree.Make();
    bullet->SetLong("Visible", -1);
    // Type 3 is a picture bullet, which the import cannot keep as such: it comes out as type 1, a
    // character bullet, with U+2022 standing for the picture.
    bullet->SetLong("Type", 3);
    bullet->SetObject("Font", font);
    format->SetObject("Bullet", bullet);
    format->SetLong("TextDirection", 2);
    format->SetLong("Alignment", 3);
    format->SetFloat("SpaceBefore", 6);
    range->SetObject("ParagraphFormat", format);
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    ImportedFont f = engine.ImportFontFormat(range);
    EXPECT_EQ(f.bold, 1);
    EXPECT_EQ(f.underline, 0);
    EXPECT_EQ(f.size, 24.0f);
    EXPECT_EQ(f.color, 0x00FF00u);
    EXPECT_EQ(f.charset, -1);
    ASSERT_NE(f.name, nullptr);
    EXPECT_STREQ(f.name, "Wingdings");
    ASSERT_NE(f.farEastName, nullptr);
    EXPECT_STREQ(f.farEastName, "MS Mincho");
    // No ASCII name is scripted, and a name that cannot be read stays null instead of borrowing
    // the main face.
    EXPECT_EQ(f.asciiName, nullptr);
    CPPTImporter::FreeFont(&f);

    ImportedParagraphFormat p = engine.ImportParagraphFormat(range);
    // The direction is kept in the engine, not in the returned format, and belongs to the
    // paragraph read last. Code that needs it has to use it before the next paragraph is read.
    EXPECT_TRUE(engine.RightToLeft());
    EXPECT_EQ(p.alignment, 3);
    EXPECT_EQ(p.spaceBefore, 6.0f);
    EXPECT_EQ(p.bullet.type, 1);  // a picture bullet
    EXPECT_EQ(p.bullet.character, 0x2022);
    EXPECT_EQ(p.bullet.useTextFont, 1);
    // No number was read for a bullet that is not numbered; -1 keeps that apart from a real style
    // number such as the 4 used below.
    EXPECT_EQ(p.bullet.number, -1);
    // The rest of the format is plain values; the bullet's font holds the allocated names. It has
    // to be freed before p is assigned again, or the names are lost.
    CPPTImporter::FreeFont(&p.bullet.font);

    bullet->SetLong("Type", 2);
    bullet->SetLong("Number", 4);
    bullet->SetLong("StartValue", 3);
    // Set back to left-to-right to show that the engine's direction follows each paragraph instead
    // of staying on once it was set.
    format->SetLong("TextDirection", 1);
    p = engine.ImportParagraphFormat(range);
    EXPECT_FALSE(engine.RightToLeft());
    EXPECT_EQ(p.bullet.type, 2);
    EXPECT_EQ(p.bullet.number, 4);
    EXPECT_EQ(p.bullet.startValue, 3);
    CPPTImporter::FreeFont(&p.bullet.font);
    bullet->SetLong("Visible", 0);
    p = engine.ImportParagraphFormat(range);
    // Visibility wins over the type, which still says 2 at this point. The font is not read
    // either, so there is nothing to free this time.
    EXPECT_EQ(p.bullet.type, 0);
    EXPECT_EQ(p.bullet.font.name, nullptr);
}

// A font of the face and size, given to the owner as its "Font".
OfficeScriptObject* presTextFont(PresScriptTree& tree, OfficeScriptObject* owner, const char16_t* name, float size) {
    // Replaces any Font the owner had. The font is returned so that a test can add flags or
    // further names to it after it has been attached.
    OfficeScriptObject* font = tree.Make();
    font->SetText("Name", name);
    font->SetFloat("Size", size);
    owner->SetObject("Font", font);
    return font;
}

// The left edge is derived from the start, 10 points a character, so a run read from the right
// object can be recognised by its position: start 7 gives 70.
OfficeScriptObject* presTextRunObject(PresScriptTree& tree, const char16_t* text, LONG start, LONG language) {
    OfficeScriptObject* run = tree.Make();
    run->SetText("Text", text);
    run->SetLong("Start", start);
    run->SetLong("LanguageID", language);
    // Only the left edge is scripted. The tests that use these runs do not compare their top,
    // width or height.
    run->SetFloat("BoundLeft", 10.0f * static_cast<float>(start));
    OfficeScriptObject* font = tree.Make();
    font->SetText("Name", u"Arial");
    run->SetObject("Font", font);
    return run;
}

// Reads a whole text frame through ClassifyShape and ReadShapeRecord. Characters count through the
// frame: the first paragraph has 12 with its line end, the empty one takes 13, and "End" starts at
// 14.
TEST(PresText, TextFrameKeepsParagraphsWithTextAndPlacesRunsOnLines) {
    PresScriptTree tree;
    OfficeScriptObject* range = nullptr;
    OfficeScriptObject* frame = nullptr;
    OfficeScriptObject* shape = presScriptTextShape(tree, 17, u"TextBox 4", &range, &frame);
    shape->SetFloat("Rotation", 0);
    frame->SetFloat("MarginLeft", 7.2f);

    OfficeScriptObject* first = tree.Make();
    first->SetText("Text", u"Hello there\r");
    first->SetLong("Length", 12);
    // The lines split the first paragraph into 1 to 6 and 7 to 12, which match its two runs. Each
    // run gets its line by looking up its start among these lengths.
    OfficeScriptObject* line1 = tree.Make();
    line1->SetLong("Start", 1);
    line1->SetLong("Length", 6);
    OfficeScriptObject* line2 = tree.Make();
    line2->SetLong("Start", 7);
    line2->SetLong("Length", 6);
    presScriptItems(tree, first, "Lines", {line1, line2});
    // The Hebrew run's face serves the Hebrew set among others.
    OfficeScriptObject* hebrew = presTextRunObject(tree, u"there\r", 7, 1037);
    // Replaces the Arial that the builder attached. The text of the run is Latin; it counts as
    // Hebrew by its language 1037 alone.
    OfficeScriptObject* hebrewFont = tree.Make();
    hebrewFont->SetText("Name", u"DejaVu Sans");
    hebrew->SetObject("Font", hebrewFont);
    presScriptItems(tree, first, "Runs", {presTextRunObject(tree, u"Hello ", 1, 1033), hebrew});
    // A paragraph with nothing but its line end is dropped from the record, but its number,
    // counted from 1, is remembered by the engine so that the gap can be accounted for.
    OfficeScriptObject* empty = tree.Make();
    empty->SetText("Text", u"\r");
    empty->SetLong("Length", 1);
    OfficeScriptObject* last = tree.Make();
    last->SetText("Text", u"End");
    last->SetLong("Length", 3);
    presScriptItems(tree, last, "Runs", {presTextRunObject(tree, u"End", 14, 1033)});
    presScriptItems(tree, range, "Paragraphs", {first, empty, last});

    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    ShapeImportInfo info{};
    ASSERT_EQ(engine.ClassifyShape(shape, nullptr, &info), 1);
    ImportedShape* record = engine.ReadShapeRecord(shape, nullptr, &info);
    ASSERT_NE(record, nullptr);
    // A reference into the record: it and the run references taken from it below are dead once the
    // record is freed.
    const ImportedTextFrame& text = record->text;
    EXPECT_EQ(text.present, 1);
    EXPECT_EQ(text.marginLeft, 7.2f);
    // A shape that is not turned reports -360, not 0.
    EXPECT_EQ(text.textAngle, -360.0f);
    ASSERT_EQ(text.paragraphCount, 2);
    EXPECT_EQ(engine.DroppedParagraphs(), std::vector<LONG>{2});
    // The paragraph's text keeps the line end while the text of its last run loses it, so the two
    // lengths cannot be compared directly.
    EXPECT_EQ(std::u16string(text.paragraphs[0].text), u"Hello there\r");
    ASSERT_EQ(text.paragraphs[0].runCount, 2);
    const ImportedRun& hello = text.paragraphs[0].runs[0];
    const ImportedRun& there = text.paragraphs[0].runs[1];
    EXPECT_EQ(presTextOf(hello), u"Hello ");
    EXPECT_EQ(hello.lineIndex, 1);
    // English text leaves the charset unset. The Hebrew run beside it gets 177, so the language of
    // each run is looked at and not that of the paragraph.
    EXPECT_EQ(hello.font.charset, -1);
    EXPECT_EQ(presTextOf(there), u"there");  // the line end is not counted
    EXPECT_EQ(there.length, 5);
    EXPECT_EQ(there.lineIndex, 2);
    EXPECT_EQ(there.font.charset, 177);  // Hebrew
    EXPECT_EQ(there.left, 70.0f);
    ASSERT_NE(there.font.name, nullptr);
    EXPECT_STREQ(there.font.name, "DejaVu Sans");
    ASSERT_EQ(text.paragraphs[1].runCount, 1);
    EXPECT_EQ(presTextOf(text.paragraphs[1].runs[0]), u"End");
    EXPECT_EQ(text.paragraphs[1].runs[0].lineIndex, -1);  // no lines given
    CPPTImporter::FreeShapeRecord(record);

    // A turned shape turns its text back, within one turn.
    const struct {
        float rotation;
        float angle;
    } turns[] = {{30, 330}, {-30, 30}, {390, 330}, {0.25f, -360}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.rotation);
        shape->SetFloat("Rotation", t.rotation);
        // The shape is read again with the info of the first classification. Only the rotation has
        // changed, and that is read from the shape each time.
        record = engine.ReadShapeRecord(shape, nullptr, &info);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->text.textAngle, t.angle);
        CPPTImporter::FreeShapeRecord(record);
    }
    CPPTImporter::ReleaseShapeInfo(&info);
}

// The value of the last put of an object's Type, -1 without one.
LONG presLastPut(OfficeScriptObject* object) {
    LONG value = -1;
    for (const auto& call : object->Calls())
        if (call.name == "Type" && (call.flags & DISPATCH_PROPERTYPUT) && call.args.size() == 1) value = call.args[0].lVal;
    return value;
}

// The first shape with text makes the program's defaults for new shapes, its bullets switched
// off for the moment and put back; later shapes leave the defaults alone.
struct PresDefaultsWatch {
    OfficeScriptObject* bullet = nullptr;
    int calls = 0;
    LONG typeThen = -1;
    // A hook gets a plain function and a context pointer, hence a static function that takes its
    // own object from the context. It sees calls to other members too and drops those by name.
    static void Hook(void* context, const char* name, WORD) {
        auto* w = static_cast<PresDefaultsWatch*>(context);
        if (std::string(name) != "SetShapesDefaultProperties") return;
        ++w->calls;
        // The value is noted during the call. Looking at the log afterwards would show 1 again,
        // since the bullet is put back by then.
        w->typeThen = presLastPut(w->bullet);
    }
};

// Two equal shapes, each with a bulleted and a plain paragraph, are read by one engine. The state
// that says the defaults have been made is held by the engine, so a new engine for the second
// shape would make them again.
TEST(PresText, TheFirstShapeWithTextSetsTheDefaultsOnceWithoutItsBullets) {
    PresScriptTree tree;
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(12);
    PresDefaultsWatch watch;
    std::vector<OfficeScriptObject*> bullets;
    std::vector<OfficeScriptObject*> shapes;
    for (int s = 0; s < 2; ++s) {
        OfficeScriptObject* shape = tree.Make();
        shape->SetLong("Type", 17);
        shape->SetLong("Visible", -1);
        shape->SetLong("HasTextFrame", -1);
        shape->SetFloat("Rotation", 0);
        // Gives the method an answer so that the call succeeds and is logged; the hook does the
        // observing.
        shape->SetLong("SetShapesDefaultProperties", 0);
        OfficeScriptObject* frame = tree.Make();
        frame->SetLong("HasText", -1);
        shape->SetObject("TextFrame", frame);
        OfficeScriptObject* range = tree.Make();
        frame->SetObject("TextRange", range);
        std::vector<IDispatch*> paragraphs;
        // The first paragraph of each shape has a bullet and the second has none, so the bullets
        // end up in the list as first shape 1 and 0, then second shape 1 and 0.
        for (LONG type : {1, 0}) {
            OfficeScriptObject* para = tree.Make();
            para->SetText("Text", u"Point");
            para->SetLong("Length", 5);
            presScriptItems(tree, para, "Runs", {presTextRunObject(tree, u"Point", 1, 1033)});
            OfficeScriptObject* format = tree.Make();
            OfficeScriptObject* bullet = tree.Make();
            bullet->SetLong("Type", type);
            format->SetObject("Bullet", bullet);
            para->SetObject("ParagraphFormat", format);
            paragraphs.push_back(para);
            bullets.push_back(bullet);
        }
        presScriptItems(tree, range, "Paragraphs", paragraphs);
        shapes.push_back(shape);
    }
    // Watches the one bullet that has to be switched off: the bulleted paragraph of the first
    // shape.
    watch.bullet = bullets[0];
    // Both shapes report to the same watch, so a call made for the second shape would raise the
    // count above 1.
    for (OfficeScriptObject* shape : shapes) shape->SetHook(PresDefaultsWatch::Hook, &watch);
    for (OfficeScriptObject* shape : shapes) {
        ShapeImportInfo info{};
        ASSERT_EQ(engine.ClassifyShape(shape, nullptr, &info), 1);
        ImportedShape* record = engine.ReadShapeRecord(shape, nullptr, &info);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->text.paragraphCount, 2);
        CPPTImporter::FreeShapeRecord(record);
        CPPTImporter::ReleaseShapeInfo(&info);
    }
    // The watch is a local of the test and the shapes live in the tree declared before it, so the
    // hooks are taken off before the watch goes.
    for (OfficeScriptObject* shape : shapes) shape->SetHook(nullptr, nullptr);
    // Once, on the first shape, while its bulleted paragraph had no bullet.
    EXPECT_EQ(watch.calls, 1);
    EXPECT_NE(shapes[0]->LastCall("SetShapesDefaultProperties"), nullptr);
    EXPECT_EQ(shapes[1]->LastCall("SetShapesDefaultProperties"), nullptr);
    EXPECT_EQ(watch.typeThen, 0);
    // Its bullet is back; a paragraph without one and the later shape's bullets are not touched.
    int puts = 0;
    for (const auto& call : bullets[0]->Calls()) puts += (call.flags & DISPATCH_PROPERTYPUT) ? 1 : 0;
    // One write switches the bullet off and one puts its type back. A third would mean that it had
    // been touched again for the second shape.
    EXPECT_EQ(puts, 2);
    EXPECT_EQ(presLastPut(bullets[0]), 1);
    for (size_t i = 1; i < bullets.size(); ++i)
        for (const auto& call : bullets[i]->Calls()) EXPECT_FALSE(call.flags & DISPATCH_PROPERTYPUT) << i;
}

// Covers the count of adjustments by type, the geometry read with it, and connectors, where the
// type and the line weight are worked out further.
TEST(PresShapes, GeometryReadsTheAdjustmentsItsTypeHas) {
    // The counts follow no formula, and neighbours differ: 91 has one adjustment while 90 and 92
    // have none. Types of 0 and below give 0, so the mixed value -2 needs its connector type
    // before it can have any.
    const struct {
        LONG type;
        int count;
    } counts[] = {{1, 0},   {0, 0},   {-1, 0},  {2, 1},  {4, 0},   {20, 2},   {39, 3},  {53, 4},  {61, 0},
                  {90, 0},  {91, 1},  {92, 0},  {108, 2}, {111, 6}, {112, 8}, {124, 8}, {137, 1}, {138, 0}};
    for (const auto& c : counts) EXPECT_EQ(CPPTImporter::AdjustmentCount(c.type), c.count) << c.type;

    PresScriptTree tree;
    OfficeScriptObject* shape = tree.Make();
    OfficeScriptObject* adjustments = tree.Make();
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R4;
    v.fltVal = 0.25f;
    // A single answer serves all indexes, so the last index asked for has to be checked separately
    // to show that both adjustments were read.
    adjustments->Set("Item", v);
    shape->SetObject("Adjustments", adjustments);
    ImportedShape record{};
    record.autoShapeType = 20;
    ImportedGeometry* g = CPPTImporter::ImportAutoShapeGeometry(shape, &record);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->valid, 1);
    EXPECT_EQ(g->autoShapeType, 20);
    ASSERT_EQ(g->adjustmentCount, 2);
    EXPECT_EQ(g->adjustments[1], 0.25f);
    const auto* last = adjustments->LastCall("Item");
    ASSERT_NE(last, nullptr);
    // The program counts adjustments from 1. The second one is asked for with 2 and stored at
    // index 1.
    EXPECT_EQ(last->args[0].lVal, 2);
    // The adjustments are a block of their own inside the geometry and have to be freed before the
    // geometry that points to them.
    PDFree(g->adjustments);
    PDFree(g);

    // A connector keeps its type in the second byte of the mixed value.
    OfficeScriptObject* format = tree.Make();
    format->SetLong("Type", 2);
    shape->SetObject("ConnectorFormat", format);
    shape->SetLong("Connector", -1);
    record.autoShapeType = -2;
    g = CPPTImporter::ImportAutoShapeGeometry(shape, &record);
    ASSERT_NE(g, nullptr);
    // The mixed type -2 is 0xFFFFFFFE. Putting connector type 2 in its second byte gives
    // 0xFFFF02FE, which keeps the value negative as a signed number while carrying both facts.
    EXPECT_EQ(static_cast<DWORD>(g->autoShapeType), 0xFFFF02FEu);
    EXPECT_EQ(g->adjustmentCount, 1);
    PDFree(g->adjustments);
    PDFree(g);

    // Reading a connector also changes the record it is given: the line weight goes from 0.75 to
    // 1.5. Calling it twice on one record is therefore not the same as calling it once.
    record.line.weight = 0.75f;
    ImportedConnector* c = CPPTImporter::ImportConnector(shape, &record);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->connector, 1);
    EXPECT_EQ(c->connectorType, 2);
    EXPECT_EQ(c->firstAdjustment, 0.25f);
    EXPECT_EQ(record.line.weight, 1.5f);
    PDFree(c);
    // ConnectorFormat is still on the shape. The flag alone decides, and a shape that is no
    // connector gives null.
    shape->SetLong("Connector", 0);
    EXPECT_EQ(CPPTImporter::ImportConnector(shape, &record), nullptr);
}

// A stretch of characters that has bounds and no text. It suits code that measures, which takes
// its text from the run it was given.
OfficeScriptObject* presTextBounds(PresScriptTree& tree, float left, float top, float width, float height) {
    OfficeScriptObject* b = tree.Make();
    b->SetFloat("BoundLeft", left);
    b->SetFloat("BoundTop", top);
    b->SetFloat("BoundWidth", width);
    b->SetFloat("BoundHeight", height);
    return b;
}

// Three runs pass through MeasureRtlRun: one whose letters and period are measured separately, one
// measured character by character, and one without Hebrew that keeps its bounds.
TEST(PresText, RightToLeftRunsCoverTheirLettersAndPunctuation) {
    PresScriptTree tree;
    OfficeScriptObject* range = tree.Make();
    // Characters are picked by their start: the letters (from 2, after a space) and the period.
    OfficeScriptObject* letters = presTextBounds(tree, 100, 20, 30, 18);
    OfficeScriptObject* period = presTextBounds(tree, 92, 22, 5, 18);
    // Indexed by start: 1 is the leading space, 2 the letters and 5 the period. The others are
    // bare objects without bounds, so a request that started at the wrong place would give a
    // different box.
    range->SetItems("Characters", {tree.Make(), letters, tree.Make(), tree.Make(), period});
    ImportedRun run = presTextRun(u" \u05E9\u05DC\u05DD. ", 1);
    // Bounds as the program first gave them, wrong on purpose. All four values of the box are
    // expected to be replaced by the measured ones.
    run.left = 300;
    run.width = 10;
    CPPTImporter::MeasureRtlRun(range, &run, 1);
    // Both outer spaces are cut off. The leading one moves the start from 1 to 2; the length drops
    // from 6 to 4.
    EXPECT_EQ(presTextOf(run), u"\u05E9\u05DC\u05DD.");
    EXPECT_EQ(run.length, 4);
    EXPECT_EQ(run.start, 2);
    // The box joins the two pieces. The letters span 100 to 130 and the period 92 to 97, so left
    // is 92 and width 38. The heights join the same way: 20 to 38 and 22 to 40 give top 20 and
    // height 20.
    EXPECT_EQ(run.left, 92.0f);
    EXPECT_EQ(run.width, 38.0f);
    EXPECT_EQ(run.top, 20.0f);
    EXPECT_EQ(run.height, 20.0f);
    const auto* last = range->LastCall("Characters");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->args[0].iVal, 5);
    EXPECT_EQ(last->args[1].iVal, 1);
    CPPTImporter::FreeImportedRun(&run);

    // A comma between Hebrew words stays with them: one stretch, measured a character at a time.
    OfficeScriptObject* whole = tree.Make();
    std::vector<IDispatch*> chars;
    // The characters run from right to left, at 50, 40, 30, 20 and 10, each 8 wide. Together they
    // reach from 10 to 58, which is the width of 48 expected below.
    for (int i = 0; i < 5; ++i) chars.push_back(presTextBounds(tree, 50.0f - 10.0f * static_cast<float>(i), 0, 8, 12));
    whole->SetItems("Characters", chars);
    ImportedRun mixed = presTextRun(u"\u05D0\u05D1,\u05D2\u05D3", 1);
    CPPTImporter::MeasureRtlRun(whole, &mixed, 1);
    EXPECT_EQ(mixed.left, 10.0f);
    EXPECT_EQ(mixed.width, 48.0f);
    // Counts the requests as well as checking each for a length of 1; one request for the whole
    // stretch would give the count 1 instead of 5.
    int asked = 0;
    for (const auto& call : whole->Calls()) {
        if (call.name != "Characters") continue;
        ++asked;
        EXPECT_EQ(call.args[1].iVal, 1);
    }
    EXPECT_EQ(asked, 5);
    CPPTImporter::FreeImportedRun(&mixed);

    // Tabs without Hebrew become spaces and the bounds stay.
    ImportedRun tabbed = presTextRun(u"a\tb", 1);
    tabbed.left = 7;
    tabbed.tabCount = 1;
    tabbed.tabs = static_cast<ImportedBounds*>(PDAlloc(sizeof(ImportedBounds)));
    // The tab record is written out in full, since memory from PDAlloc is not assumed to be
    // cleared.
    tabbed.tabs[0] = {};
    // The range still holds the Hebrew characters from above. The left edge staying at 7 shows
    // that they were not asked for this run.
    CPPTImporter::MeasureRtlRun(whole, &tabbed, 1);
    EXPECT_EQ(presTextOf(tabbed), u"a b");
    EXPECT_EQ(tabbed.left, 7.0f);
    CPPTImporter::FreeImportedRun(&tabbed);
}


// A rectangle to put into groups.
OfficeScriptObject* presEntryRectangle(PresScriptTree& tree, float left) {
    // Without a Top, since the group tests look at the left edge. The edge doubles as the item's
    // number, which lets them check the order.
    OfficeScriptObject* shape = tree.Make();
    shape->SetLong("Type", 1);
    shape->SetLong("AutoShapeType", 1);
    shape->SetLong("Visible", -1);
    shape->SetFloat("Left", left);
    shape->SetFloat("Width", 10);
    shape->SetFloat("Height", 10);
    return shape;
}

// A group of `count` rectangles whose ungrouped range regroups into a group with Id 99.
OfficeScriptObject* presEntryGroup(PresScriptTree& tree, LONG count, std::vector<IDispatch*>* members) {
    // The items are reachable two ways, through GroupItems and through the range that Ungroup
    // answers, and both lead to the same objects. Copy is left out; a test that expects the group
    // as a picture adds it.
    OfficeScriptObject* group = tree.Make();
    group->SetLong("Type", 6);
    group->SetLong("Visible", -1);
    group->SetFloat("Left", 5);
    group->SetFloat("Top", 6);
    group->SetFloat("Width", 700);
    group->SetFloat("Height", 80);
    group->SetLong("ZOrderPosition", 3);
    // Left equals the index, so item 5 stands at 5 and an item stored in the wrong place is seen
    // at once.
    for (LONG i = 0; i < count; ++i) members->push_back(presEntryRectangle(tree, static_cast<float>(i)));
    OfficeScriptObject* items = tree.Make();
    items->SetLong("Count", count);
    items->SetItems("Item", *members);
    group->SetObject("GroupItems", items);
    OfficeScriptObject* range = tree.Make();
    range->SetItems("Item", *members);
    OfficeScriptObject* regrouped = tree.Make();
    // Regrouping makes a new group with an identity of its own. The number 99 lets a test see
    // whether the caller was told about it.
    regrouped->SetLong("Id", 99);
    range->SetObject("Regroup", regrouped);
    group->SetObject("Ungroup", range);
    return group;
}

std::vector<BYTE> presBackgroundMetafile(DWORD sizeImage);

// The same limits as GroupReadItemByItem, seen through the whole import. Below the limit the group
// is opened, read and put together again; at the limit it is left closed and copied as one
// picture.
TEST(PresShapeEntry, SmallGroupsAreReadItemByItemAndLargeOnesAsOnePicture) {
    const struct {
        int version;
        LONG count;
        bool itemByItem;
    } cases[] = {{9, 35, true}, {9, 36, false}, {10, 74, true}, {10, 75, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.count);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(c.version);
        // Needed for groups to be opened at all: without the option a group is classified as a
        // picture whatever its size.
        engine.SetOption(1);
        PresScriptTree tree;
        std::vector<IDispatch*> members;
        OfficeScriptObject* group = presEntryGroup(tree, c.count, &members);
        group->SetLong("Copy", 0);
        // Present in both branches. A group that is opened does not need it, so the copy count is
        // checked in the picture branch alone.
        PresClipboardCopy copy;
        copy.picture = presBackgroundMetafile(0);
        group->SetHook(PresClipboardCopy::Hook, &copy);
        // In and out: an opened group gets a new identity when it is regrouped, and the caller's
        // number becomes 99. A group taken as a picture keeps the 7.
        LONG id = 7;
        // The entry belongs to the engine. Tests read through the pointer and drop the contents
        // with ClearShapeEntry instead of freeing anything themselves.
        const ImportedShapeEntry* entry = engine.ImportShape(group, nullptr, &id, nullptr, false, 0, 0);
        group->SetHook(nullptr, nullptr);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->zOrder, 3);
        if (c.itemByItem) {
            EXPECT_EQ(entry->kind, kImportedEntryGroup);
            ASSERT_EQ(entry->itemCount, c.count);
            EXPECT_EQ(entry->width, 700.0f);
            EXPECT_EQ(entry->top, 6.0f);
            for (LONG i = 0; i < c.count; ++i) {
                ASSERT_NE(entry->shapes[i], nullptr);
                EXPECT_EQ(entry->shapes[i]->importKind, 1);
                EXPECT_EQ(entry->shapes[i]->left, static_cast<float>(i));  // in the group's order
                // Items of a group carry no classification record, unlike the placeholder read as
                // a single shape further down, whose record stays attached.
                EXPECT_EQ(entry->shapes[i]->info, nullptr);
                // The contents are untyped, and the kind of the shape at the same index tells what
                // they are: kind 1 has an ImportedGeometry, kind 32 an ImportedMetafile.
                const auto* geometry = static_cast<const ImportedGeometry*>(entry->contents[i]);
                ASSERT_NE(geometry, nullptr);
                EXPECT_EQ(geometry->valid, 1);
                EXPECT_EQ(geometry->autoShapeType, 1);
            }
            EXPECT_NE(group->LastCall("Ungroup"), nullptr);
            EXPECT_EQ(id, 99);
        } else {
            EXPECT_EQ(entry->kind, kImportedEntrySingle);
            ASSERT_EQ(entry->itemCount, 1);
            EXPECT_EQ(entry->shapes[0]->importKind, 32);
            const auto* picture = static_cast<const ImportedMetafile*>(entry->contents[0]);
            ASSERT_NE(picture, nullptr);
            // In a metafile this field is 0 even though the picture is complete. Geometry, path,
            // line and bitmap contents have 1 there, so it must not be used as a general test for
            // success.
            EXPECT_EQ(picture->valid, 0);
            EXPECT_EQ(picture->size, static_cast<LONG>(copy.picture.size()));
            EXPECT_EQ(copy.copies, 1);
            EXPECT_EQ(group->LastCall("Ungroup"), nullptr);
            EXPECT_EQ(id, 7);
        }
        engine.ClearShapeEntry();
        // Clearing leaves an empty entry with null arrays that can still be asked for, not one
        // that points to freed items.
        EXPECT_EQ(engine.ShapeEntry().itemCount, 0);
        EXPECT_EQ(engine.ShapeEntry().shapes, nullptr);
    }
}

// A flat group whose items are pictures: the group's entry, not the item, is raised to one point
// high, as a single picture's entry is.
TEST(PresShapeEntry, APictureItemRaisesTheGroupsEntryToOnePoint) {
    // The items are made callouts, which are drawn as pictures, and the group is still opened
    // since two items are below the limit. The raise to one point thus comes from an item but acts
    // on the group.
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    engine.SetOption(1);
    PresScriptTree tree;
    std::vector<IDispatch*> members;
    OfficeScriptObject* group = presEntryGroup(tree, 2, &members);
    // Lower than a point, so the raise to 1 can be seen; the width of 700 must not move.
    group->SetFloat("Height", 0.5f);
    for (IDispatch* member : members) {
        auto* callout = static_cast<OfficeScriptObject*>(member);
        callout->SetLong("Type", 2);  // drawn as a picture
        callout->SetFloat("Height", 0.25f);
    }
    LONG id = 7;
    const ImportedShapeEntry* entry = engine.ImportShape(group, nullptr, &id, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->kind, kImportedEntryGroup);
    ASSERT_EQ(entry->itemCount, 2);
    EXPECT_EQ(entry->height, 1.0f);
    EXPECT_EQ(entry->width, 700.0f);
    for (LONG i = 0; i < 2; ++i) {
        ASSERT_NE(entry->shapes[i], nullptr);
        EXPECT_EQ(entry->shapes[i]->importKind, 32);
        EXPECT_EQ(entry->shapes[i]->height, 0.25f);
    }
    engine.ClearShapeEntry();
}

// Opening goes one level deep. The outer group gives two entries, and the inner one is copied as a
// whole even though its three items would be few enough to open.
TEST(PresShapeEntry, AGroupInsideAGroupIsOnePictureAmongItsItems) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    engine.SetOption(1);
    PresScriptTree tree;
    std::vector<IDispatch*> inner;
    OfficeScriptObject* innerGroup = presEntryGroup(tree, 3, &inner);
    innerGroup->SetLong("Copy", 0);
    PresClipboardCopy copy;
    copy.picture = presBackgroundMetafile(0);
    innerGroup->SetHook(PresClipboardCopy::Hook, &copy);
    // The rectangle stands first and the inner group second, so indexes 0 and 1 of the entry are
    // of different kinds.
    std::vector<IDispatch*> members{presEntryRectangle(tree, 1), innerGroup};
    // A sparse group without box, order or regrouped identity. The import has to get by without
    // them, and with no place given to report an identity.
    OfficeScriptObject* group = tree.Make();
    group->SetLong("Type", 6);
    OfficeScriptObject* items = tree.Make();
    items->SetLong("Count", 2);
    items->SetItems("Item", members);
    group->SetObject("GroupItems", items);
    OfficeScriptObject* range = tree.Make();
    range->SetItems("Item", members);
    group->SetObject("Ungroup", range);
    const ImportedShapeEntry* entry = engine.ImportShape(group, nullptr, nullptr, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->itemCount, 2);
    EXPECT_EQ(entry->shapes[0]->importKind, 1);
    EXPECT_EQ(entry->shapes[1]->importKind, 32);
    // The inner group's own left edge, 5, from the group builder: the picture item keeps the box
    // of the group it stands for.
    EXPECT_EQ(entry->shapes[1]->left, 5.0f);
    ASSERT_NE(entry->contents[1], nullptr);
    EXPECT_EQ(static_cast<const ImportedMetafile*>(entry->contents[1])->valid, 0);
    EXPECT_EQ(innerGroup->LastCall("Ungroup"), nullptr);  // not opened
    // An item of a group keeps the scale it was allocated with.
    EXPECT_EQ(static_cast<const ImportedMetafile*>(entry->contents[1])->scale, 0.0f);
    EXPECT_EQ(copy.copies, 1);
    innerGroup->SetHook(nullptr, nullptr);
    engine.ClearShapeEntry();
}

// A single shape fills the entry from four sources: its box, its stacking order, its action
// settings and the build effect passed in. The second half shows what is left out for a
// placeholder and for an effect that does nothing.
TEST(PresShapeEntry, ASingleShapeCopiesItsBoxOrderActionsAndBuildEffect) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresScriptTree tree;
    OfficeScriptObject* shape = presRedRectangle(tree);
    shape->SetLong("ZOrderPosition", 7);
    OfficeScriptObject* settings = tree.Make();
    OfficeScriptObject* click = tree.Make();
    click->SetLong("Action", 1);
    OfficeScriptObject* over = tree.Make();
    over->SetLong("Action", 2);
    // The first setting is for a click and the second for the pointer passing over. The entry
    // keeps them in that order, at 0 and 1.
    settings->SetItems("Item", {click, over});
    shape->SetObject("ActionSettings", settings);
    // The effect comes from the caller, not from the shape, and is copied into the entry, so the
    // local can be changed below without touching what was read.
    ImportedBuildEffect effect{};
    effect.animate = 1;
    effect.entryEffect = 257;
    effect.advanceTime = 2.5f;
    effect.afterEffect = 3;
    const ImportedShapeEntry* entry = engine.ImportShape(shape, &effect, nullptr, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, kImportedEntrySingle);
    ASSERT_EQ(entry->itemCount, 1);
    EXPECT_EQ(entry->left, 72.0f);
    EXPECT_EQ(entry->top, 36.0f);
    EXPECT_EQ(entry->width, 100.0f);
    EXPECT_EQ(entry->height, 50.0f);
    EXPECT_EQ(entry->zOrder, 7);
    EXPECT_EQ(entry->shapes[0]->fill.kind, 1);
    EXPECT_EQ(entry->shapes[0]->fill.fore.color, 0x0000FFu);
    EXPECT_EQ(entry->actions[0].kind, 1);
    EXPECT_EQ(entry->actions[1].kind, 2);
    EXPECT_EQ(entry->buildEffect.animate, 1);
    EXPECT_EQ(entry->buildEffect.entryEffect, 257);
    EXPECT_EQ(entry->buildEffect.advanceTime, 2.5f);
    EXPECT_EQ(entry->buildEffect.afterEffect, 3);
    engine.ClearShapeEntry();

    // Without an entry effect nothing of the build effect is kept; a placeholder keeps its own
    // classification, without the program's objects.
    effect.entryEffect = 0;
    PresShapeCase title{"title", 10, 0, 14, 1, 0, -1, -1, 1, 2, 0, nullptr, 1, 0};
    entry = engine.ImportShape(presShapeBuild(tree, title), &effect, nullptr, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->buildEffect.animate, 0);
    EXPECT_EQ(entry->buildEffect.afterEffect, 0);
    ASSERT_NE(entry->shapes[0]->info, nullptr);
    EXPECT_EQ(entry->shapes[0]->info->placeholderType, 1);
    // The record stays attached but without its reference to the text range, so it can be kept
    // after the program's objects have been given back.
    EXPECT_EQ(entry->shapes[0]->info->textRange, nullptr);
    EXPECT_EQ(entry->actions[0].kind, 0);  // placeholders read no actions
    engine.ClearShapeEntry();
}

// A node whose first point is (x, y).
OfficeScriptObject* presEntryNode(PresScriptTree& tree, float x, float y, LONG segment) {
    // A node answers its points as an array of two floats with lower bound 1, the way the
    // program's automation hands out points.
    OfficeScriptObject* node = tree.Make();
    VARIANT points;
    VariantInit(&points);
    points.vt = VT_ARRAY | VT_R4;
    points.parray = SafeArrayCreateVector(VT_R4, 1, 2);
    const float xy[2] = {x, y};
    for (LONG i = 0; i < 2; ++i) {
        // The array counts from 1 while xy counts from 0. An index of 0 would be refused and leave
        // the point incomplete.
        LONG at = i + 1;
        float v = xy[i];
        SafeArrayPutElement(points.parray, &at, &v);
    }
    node->Set("Points", points);
    // Destroys the array made above; the variant on the stack would not do so by itself.
    VariantClear(&points);
    node->SetLong("SegmentType", segment);
    return node;
}

// Reads paths of three nodes and then a two-node line, both with the program's coordinates. The
// last part calls the two readers directly with node counts that do not fit.
TEST(PresShapeEntry, FreeformsAndLinesReadTheirNodesTurnedIntoPlace) {
    // Three nodes with four connection sites mean a closed path: the first point is added again at
    // the end, with segment type 0. In the turned case each offset (dx, dy) from the centre (50,
    // 25) becomes (dy, -dx): (0, 0) has the offset (-50, -25), which becomes (-25, 50) and gives
    // (25, 75).
    const struct {
        const char* name;
        LONG type;
        float rotation;
        LONG sites;
        std::vector<LONG> points;  // x, y pairs
        std::vector<LONG> segments;
    } cases[] = {
        {"freeform", 5, 0, 3, {0, 0, 100, 0, 100, 50}, {0, 1, 0}},
        {"closed freeform", 5, 0, 4, {0, 0, 100, 0, 100, 50, 0, 0}, {0, 1, 0, 0}},
        // Turned back about the box centre (50, 25).
        {"turned freeform", 5, 90, 3, {25, 75, 25, -25, 75, -25}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        engine.SetOption(1);
        PresScriptTree tree;
        PresShapeCase freeform{"freeform", 10, 1, 5, 0, 0, -1, 3, 0, 0, 0, nullptr, 5, 0};
        OfficeScriptObject* shape = presShapeBuild(tree, freeform);
        shape->SetFloat("Left", 0);
        shape->SetFloat("Top", 0);
        shape->SetFloat("Rotation", c.rotation);
        shape->SetLong("ConnectionSiteCount", c.sites);
        // Replaces the collection from the builder, which has a count but no items to read.
        OfficeScriptObject* nodes = tree.Make();
        nodes->SetLong("Count", 3);
        nodes->SetItems("Item", {presEntryNode(tree, 0, 0, 0), presEntryNode(tree, 100, 0, 1),
                                 presEntryNode(tree, 100, 50, 0)});
        shape->SetObject("Nodes", nodes);
        const ImportedShapeEntry* entry = engine.ImportShape(shape, nullptr, nullptr, nullptr, false, 0, 0);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->itemCount, 1);
        ASSERT_EQ(entry->shapes[0]->importKind, 5);
        const auto* path = static_cast<const ImportedPath*>(entry->contents[0]);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->valid, 1);
        ASSERT_EQ(path->nodeCount, static_cast<LONG>(c.segments.size()));
        // Points are stored as x and y by turns, so there are twice as many numbers as nodes. The
        // segment types have one entry for each node.
        EXPECT_EQ(std::vector<LONG>(path->points, path->points + 2 * path->nodeCount), c.points);
        EXPECT_EQ(std::vector<LONG>(path->segmentTypes, path->segmentTypes + path->nodeCount), c.segments);
    }

    // A flat two-node line gets a box and a weight of at least 1.
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresScriptTree tree;
    PresShapeCase line{"line", 10, 0, 9, 0, 0, -1, 2, 0, 0, 0, nullptr, 9, 0};
    OfficeScriptObject* shape = presShapeBuild(tree, line);
    // A horizontal line has no height. The entry and the shape are raised to 1, while the end
    // points below keep their true y of 20.
    shape->SetFloat("Height", 0);
    shape->SetFloat("Rotation", 0);
    shape->SetFloat("Left", 10);
    shape->SetFloat("Top", 20);
    OfficeScriptObject* nodes = tree.Make();
    nodes->SetLong("Count", 2);
    nodes->SetItems("Item", {presEntryNode(tree, 10, 20, 0), presEntryNode(tree, 110, 20, 0)});
    shape->SetObject("Nodes", nodes);
    OfficeScriptObject* lineFormat = tree.Make();
    lineFormat->SetLong("Visible", -1);
    // Thinner than the least weight kept, so it comes back as 1.
    lineFormat->SetFloat("Weight", 0.25f);
    shape->SetObject("Line", lineFormat);
    const ImportedShapeEntry* entry = engine.ImportShape(shape, nullptr, nullptr, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->shapes[0]->importKind, 9);
    EXPECT_EQ(entry->height, 1.0f);
    EXPECT_EQ(entry->shapes[0]->height, 1.0f);
    EXPECT_EQ(entry->shapes[0]->line.weight, 1.0f);
    const auto* geometry = static_cast<const ImportedLineGeometry*>(entry->contents[0]);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->valid, 1);
    EXPECT_EQ(geometry->x1, 10.0f);
    EXPECT_EQ(geometry->y1, 20.0f);
    EXPECT_EQ(geometry->x2, 110.0f);
    EXPECT_EQ(geometry->y2, 20.0f);

    // A node count no drawing has gives no path rather than a huge block.
    ShapeImportInfo info{};
    // Filled in by hand and not by classification, so the pointer is borrowed. The record is not
    // released at the end, since it holds no reference of its own.
    info.nodes = nodes;
    info.nodeCount = 0x7FFFFFFF;
    ImportedShape record{};
    record.info = &info;
    EXPECT_EQ(CPPTImporter::ImportFreeformPath(shape, &record), nullptr);
    info.nodeCount = 3;
    EXPECT_EQ(CPPTImporter::ImportLineGeometry(shape, &record), nullptr);  // a line has two
}

// Answers the shape's Export by writing a small file of the filter's kind at the given path.
void presEntryExportHook(void* context, const char* name, WORD) {
    if (strcasecmp(name, "Export") != 0) return;
    auto* shape = static_cast<OfficeScriptObject*>(context);
    const auto* call = shape->LastCall("Export");
    // Leaves without writing unless the path is a string and a filter number follows. Exports that
    // name their filter by text need the simpler hook used for backgrounds.
    if (!call || call->args.size() < 2 || call->args[0].vt != VT_BSTR) return;
    std::string path;
    // Cuts each character to one byte, which is enough for plain ASCII paths such as those of the
    // temporary folder.
    for (const WCHAR* c = call->args[0].bstrVal; *c; ++c) path += static_cast<char>(*c);
    std::vector<BYTE> bytes;
    auto put16 = [&](int v) {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
    };
    auto put32 = [&](LONG v) {
        put16(static_cast<int>(v & 0xFFFF));
        put16(static_cast<int>((static_cast<DWORD>(v) >> 16) & 0xFFFF));
    };
    // Filter 4 gets a Windows metafile and filter 5 an enhanced one. Any other number writes an
    // empty file.
    if (call->args[1].lVal == 4) {
        // Placeable: a box of 1440 x 720 at 1440 units an inch; then the header and the end.
        put32(static_cast<LONG>(0x9AC6CDD7));
        // The rest of the 22-byte placeable header: handle, left, top, right 1440, bottom 720,
        // units an inch, reserved and checksum. The checksum is left at 0.
        put16(0), put16(0), put16(0), put16(1440), put16(720), put16(1440), put32(0), put16(0);
        // An 18-byte metafile header, then the 6-byte end record: 24 bytes in all, which is the 12
        // words the header states. The largest record is the end record, 3 words.
        put16(1), put16(9), put16(0x300), put32(12), put16(0), put32(3), put16(0);
        put32(3), put16(0);
    } else if (call->args[1].lVal == 5) {
        // An enhanced-metafile header whose frame is 100 x 50 points at (36, 18).
        put32(1), put32(88), put32(0), put32(0), put32(100), put32(50);
        put32(1270), put32(635), put32(1270 + 3528), put32(635 + 1764), put32(0x464D4520);
        while (bytes.size() < 88) bytes.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// In picture-export mode (background shapes read one by one) a metafile picture is the program's
// export to a file.
TEST(PresShapeEntry, MetafilePicturesComeFromTheProgramsExport) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    engine.SetOption(1);
    engine.SetShapeModes(false, true);
    PresScriptTree tree;
    PresShapeCase callout{"callout", 10, 0, 2, 0, 0, -1, -1, 0, 0, 0, nullptr, 32, 0};
    OfficeScriptObject* shape = presShapeBuild(tree, callout);
    shape->SetLong("Export", 0);
    // The hook needs the shape to find the logged call, so the shape is its own context.
    shape->SetHook(presEntryExportHook, shape);
    const ImportedShapeEntry* entry = engine.ImportShape(shape, nullptr, nullptr, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->itemCount, 1);
    const auto* m = static_cast<const ImportedMetafile*>(entry->contents[0]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->valid, 0);
    EXPECT_EQ(m->format, 1);
    // The bytes after the placeable header: the metafile header and its end record.
    const BYTE expected[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    ASSERT_EQ(m->size, static_cast<LONG>(sizeof expected));
    EXPECT_EQ(std::memcmp(m->bits, expected, sizeof expected), 0);
    EXPECT_EQ(m->boundsRight, 1440);
    EXPECT_EQ(m->boundsBottom, 720);
    EXPECT_EQ(m->unitsPerInch, 1440);
    // Worked out from the placeable box: 1440 units at 1440 an inch are one inch, or 2540
    // hundredths of a millimetre, and 720 units are half of that.
    EXPECT_EQ(m->xExtent, 2540);
    EXPECT_EQ(m->yExtent, 1270);
    EXPECT_EQ(m->scale, 1.0f);
    // The picture's own size, an inch by half an inch, is the shape's.
    EXPECT_NEAR(entry->shapes[0]->width, 72.0f, 0.01f);
    EXPECT_NEAR(entry->shapes[0]->height, 36.0f, 0.01f);
    const auto* call = shape->LastCall("Export");
    ASSERT_NE(call, nullptr);
    // The temporary name is chosen during the import, so it is read back from the log to check
    // what became of the file.
    std::string path;
    for (const WCHAR* c = call->args[0].bstrVal; *c; ++c) path += static_cast<char>(*c);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);  // deleted once read
    shape->SetHook(nullptr, nullptr);
    engine.ClearShapeEntry();

    // A large group on version 10 is exported as an enhanced metafile and takes its frame.
    std::vector<IDispatch*> members;
    // One more than version 10 opens, so the group is taken as a single picture and not item by
    // item.
    OfficeScriptObject* group = presEntryGroup(tree, 75, &members);
    group->SetLong("Export", 0);
    group->SetHook(presEntryExportHook, group);
    entry = engine.ImportShape(group, nullptr, nullptr, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->itemCount, 1);
    m = static_cast<const ImportedMetafile*>(entry->contents[0]);
    ASSERT_NE(m, nullptr);
    // Enhanced metafiles are marked 16 and Windows metafiles 1, the only thing in the record that
    // tells which kind of bits follow.
    EXPECT_EQ(m->format, 16);
    EXPECT_EQ(m->size, 88);
    // The group's own box was (5, 6) with 700 by 80. All four values now come from the frame in
    // the file.
    EXPECT_NEAR(entry->left, 36.0f, 0.01f);
    EXPECT_NEAR(entry->top, 18.0f, 0.01f);
    EXPECT_NEAR(entry->width, 100.0f, 0.01f);
    EXPECT_NEAR(entry->height, 50.0f, 0.01f);
    group->SetHook(nullptr, nullptr);
    engine.ClearShapeEntry();

    // Without an export there are no bits, and no crash.
    entry = engine.ImportShape(presShapeBuild(tree, callout), nullptr, nullptr, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    // The entry still has a metafile record, just an empty one. That differs from a failed copy
    // outside this mode, where the content itself is null.
    m = static_cast<const ImportedMetafile*>(entry->contents[0]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bits, nullptr);
    EXPECT_EQ(m->size, 0);
}

// Outside picture-export mode a metafile picture is the program's copy of the shape: the clipboard
// picture's mapping mode, extent (the shape's size, an inch by half an inch) and metafile bits,
// the bits in locked movable memory of their own. A copy that fails, or leaves no metafile
// picture, gives no picture, even while the clipboard still holds an earlier one.
TEST(PresShapeEntry, OutsidePictureExportAMetafilePictureIsTheProgramsCopy) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    engine.SetOption(1);
    PresScriptTree tree;
    PresShapeCase callout{"callout", 10, 0, 2, 0, 0, -1, -1, 0, 0, 0, nullptr, 32, 0};
    PresClipboardCopy clipboard;
    // The records set the window origin and extent and draw a rectangle. Metafile parameters stand
    // in reverse, y before x, so {1270, 2540} is an extent of 2540 across and 1270 down.
    clipboard.picture = TestWmf().Rec(0x020B, {-36, 72}).Rec(0x020C, {1270, 2540}).Rec(0x041B, {1270, 2540, 0, 0}).Finish();
    clipboard.xExt = 2540;
    clipboard.yExt = 1270;
    OfficeScriptObject* shape = presShapeBuild(tree, callout);
    shape->SetLong("Copy", 0);
    shape->SetLong("Export", 0);
    shape->SetHook(PresClipboardCopy::Hook, &clipboard);
    const ImportedShapeEntry* entry = engine.ImportShape(shape, nullptr, nullptr, nullptr, false, 0, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->itemCount, 1);
    const auto* m = static_cast<const ImportedMetafile*>(entry->contents[0]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(clipboard.copies, 1);
    EXPECT_EQ(shape->LastCall("Export"), nullptr);
    EXPECT_EQ(m->valid, 0);
    EXPECT_EQ(m->format, 1);
    EXPECT_EQ(m->mappingMode, MM_ANISOTROPIC);
    EXPECT_EQ(m->xExtent, 2540);
    EXPECT_EQ(m->yExtent, 1270);
    // A clipboard picture has no placeable header, so there are no units to report. Its size comes
    // from the extent alone.
    EXPECT_EQ(m->unitsPerInch, 0);
    ASSERT_EQ(m->size, static_cast<LONG>(clipboard.picture.size()));
    EXPECT_EQ(std::memcmp(m->bits, clipboard.picture.data(), clipboard.picture.size()), 0);
    ASSERT_NE(m->memory, nullptr);
    // Locking a block that is already locked gives the same address, which shows that bits points
    // into it. The unlock takes back just the lock made for this check.
    EXPECT_EQ(GlobalLock(m->memory), m->bits);  // kept locked where the bits are
    GlobalUnlock(m->memory);
    // A callout takes its size from the picture's extent.
    EXPECT_NEAR(entry->shapes[0]->width, 72.0f, 0.01f);
    EXPECT_NEAR(entry->shapes[0]->height, 36.0f, 0.01f);
    engine.ClearShapeEntry();

    // The clipboard keeps that picture; copies that fail or leave none give no picture.
    struct NoPicture {
        static void Hook(void* context, const char* name, WORD) {
            // Counts after the clipboard could be opened, so the total at the end also shows that
            // the emptying took place.
            if (strcasecmp(name, "Copy") != 0 || !OpenClipboard(nullptr)) return;
            ++*static_cast<int*>(context);
            EmptyClipboard();
            CloseClipboard();
        }
    };
    int emptied = 0;
    // The failing copy goes first, while the clipboard still holds the callout's picture. In the
    // other order that picture would be gone already, and taking a stale one could not be noticed.
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails);
        OfficeScriptObject* other = presShapeBuild(tree, callout);
        if (fails) {
            other->SetFailing("Copy");
        } else {
            other->SetLong("Copy", 0);
            other->SetHook(NoPicture::Hook, &emptied);
        }
        entry = engine.ImportShape(other, nullptr, nullptr, nullptr, false, 0, 0);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->itemCount, 1);
        // The entry and its shape are still there; only the content is missing. Code that walks an
        // entry has to expect a null here for kind 32.
        EXPECT_EQ(entry->contents[0], nullptr);
        EXPECT_EQ(other->LastCall("Export"), nullptr);
        ASSERT_NE(other->LastCall("Copy"), nullptr);
        other->SetHook(nullptr, nullptr);
        engine.ClearShapeEntry();
    }
    // The failing copy never reached a hook, so the second shape alone accounts for the count.
    EXPECT_EQ(emptied, 1);
    shape->SetHook(nullptr, nullptr);
}

// The width the program's own text measure gives a run: the font at twenty units a point, at
// its own advances.
float presRtlMeasured(const char16_t* text, const char* face, float size, BYTE charset) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    LOGFONTA lf{};
    // Negative, so that GDI takes it as the height of the em and not of the whole character cell,
    // which would give a smaller font.
    lf.lfHeight = -static_cast<LONG>(size * 20);  // the em the page draws
    lf.lfWeight = 400;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    // One byte is left over, and the structure was zeroed, so the name ends properly even when it
    // is cut.
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    const int n = static_cast<int>(std::char_traits<char16_t>::length(text));
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text), n, &extent);
    // The old font goes back first: a font must not be deleted while it is selected into a device
    // context.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // The division is done in whole numbers and drops any fraction of a point. That is why tests
    // compare with a tolerance of 1.
    return static_cast<float>(extent.cx / 20);
}

// Before version 10 the widths the program reports for such runs are not used; the run is measured
// again and placed so that its right edge holds. The cases choose widths far from the real ones,
// so a missing measurement shows.
TEST(PresText, OlderRightToLeftRunsAreMeasuredAgainAndPlaced) {
    // The English run goes from 100 to 300, and its right edge moves to 292.8 to leave the margin
    // of 7.2. The Hebrew one keeps its edge at 350. The last run spans 250 to 350, and its middle
    // of 300 is that of a shape 600 wide, so nothing changes.
    const struct {
        const char* name;
        const char16_t* text;
        LONG language;
        LONG alignment;
        float left, width;
        BYTE charset;
        bool moves;       // keeps its right edge
        bool centred;     // left alone
    } cases[] = {
        {"right-aligned English", u"Hello", 1033, 3, 100, 200, 0, true, false},
        {"Hebrew", u"\u05e9\u05dc\u05d5\u05dd", 1037, 1, 50, 300, 177, true, false},
        {"centred in its shape", u"Hello", 1033, 2, 250, 100, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(9);
        ImportedRun run = presTextRun(c.text, 0);
        run.font.size = 18;
        run.lineIndex = 1;
        run.left = c.left;
        run.top = 10;
        run.width = c.width;
        run.height = 20;
        ImportedParagraph para{};
        para.languageId = c.language;
        para.format.alignment = c.alignment;
        para.runCount = 1;
        // The paragraph borrows the run from the stack. It is freed as a single run at the end,
        // and the paragraph itself is never freed.
        para.runs = &run;
        ImportedTextFrame frame{};
        frame.marginRight = 7.2f;
        frame.orientation = 1;
        ImportedShape shape{};
        shape.left = 0;
        shape.width = 600;
        engine.AdjustRtlRun(&run, 0, para, frame, shape);
        const float w = presRtlMeasured(c.text, "Arial", 18, c.charset);
        ASSERT_GT(w, 0.0f);
        if (c.centred) {
            EXPECT_EQ(run.left, c.left);
            EXPECT_EQ(run.width, c.width);
        } else {
            EXPECT_NEAR(run.width, w, 1.0f);
            // The right edge stays; a right-aligned English run also leaves the frame's margin.
            const float margin = c.language == 1033 ? 7.2f : 0.0f;
            EXPECT_NEAR(run.left + run.width, c.left + c.width - margin, 0.01f);
        }
        EXPECT_EQ(run.top, 10.0f);
        CPPTImporter::FreeImportedRun(&run);
    }
}

// Answers Export by writing `bytes` at the path given.
struct PresBackgroundExport {
    // The object whose log holds the export. It has to be the one the hook is set on, or the path
    // would be looked up in the wrong place.
    OfficeScriptObject* object;
    // Read at the time of each export, so a test can change the bytes between two reads without
    // setting the hook again.
    std::vector<BYTE> bytes;
    static void Hook(void* context, const char* name, WORD) {
        if (strcasecmp(name, "Export") != 0) return;
        auto* e = static_cast<PresBackgroundExport*>(context);
        const auto* call = e->object->LastCall("Export");
        if (!call || call->args.empty() || call->args[0].vt != VT_BSTR) return;
        std::string path;
        for (const WCHAR* c = call->args[0].bstrVal; *c; ++c) path += static_cast<char>(*c);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(e->bytes.data(), 1, e->bytes.size(), f);
            std::fclose(f);
        }
    }
};

// Gives a shape's picture both ways the program does: a Copy puts `bytes` on the clipboard as
// a metafile picture, an Export writes them at the path given. The shape keeps the hook until
// it is taken off.
struct PresPictureGiver {
    // The member that exports takes its copy of the bytes in the initialiser, before the body
    // moves the original into the clipboard picture. Moving first would leave one of the two
    // empty.
    PresPictureGiver(OfficeScriptObject* shape, std::vector<BYTE> bytes) : exported{shape, bytes} {
        copy.picture = std::move(bytes);
        shape->SetLong("Copy", 0);
        shape->SetLong("Export", 0);
        // The object's own address becomes the context, which is why copying is switched off
        // below: a copy would not be the one the shape calls.
        shape->SetHook(Hook, this);
    }
    PresPictureGiver(const PresPictureGiver&) = delete;
    PresPictureGiver& operator=(const PresPictureGiver&) = delete;
    // A shape has room for one hook, so this one passes each call to both. The export hook looks
    // at the name itself and ignores the rest.
    static void Hook(void* context, const char* name, WORD flags) {
        auto* g = static_cast<PresPictureGiver*>(context);
        PresClipboardCopy::Hook(&g->copy, name, flags);
        PresBackgroundExport::Hook(&g->exported, name, flags);
    }
    PresClipboardCopy copy;
    PresBackgroundExport exported;
};

// A fill whose parent shape gives `bytes` as its picture; the hook goes with it.
struct PresExportingFill {
    explicit PresExportingFill(std::vector<BYTE> bytes) : given(shape, std::move(bytes)) {
        fill->SetObject("Parent", shape);
    }
    // Runs before the members are destroyed, so the shape is unhooked while the giver it points to
    // is still whole.
    ~PresExportingFill() { shape->SetHook(nullptr, nullptr); }
    PresExportingFill(const PresExportingFill&) = delete;
    PresExportingFill& operator=(const PresExportingFill&) = delete;

    // The order of the members matters. They are made from top to bottom: shape and fill need the
    // tree, and the giver needs the shape.
    PresScriptTree tree;
    OfficeScriptObject* shape = tree.Make();
    OfficeScriptObject* fill = tree.Make();
    PresPictureGiver given;
};

// A Windows metafile drawing one 2 x 1 picture of 24 bits with a background-mode record before
// it; `sizeImage` as the picture's header gives it.
std::vector<BYTE> presBackgroundMetafile(DWORD sizeImage) {
    std::vector<BYTE> b;
    auto put16 = [&](unsigned v) {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
    };
    auto put32 = [&](DWORD v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The sizes are in words. The file is an 18-byte header, 8 bytes of background mode, 76 of
    // picture and 6 of end record, 108 bytes or 54 words. The largest record, the picture, has 38
    // words.
    put16(1), put16(9), put16(0x300), put32((18 + 8 + 76 + 6) / 2), put16(0), put32(38), put16(0);
    put32(4), put16(0x0102), put16(1);  // SETBKMODE
    put32(38), put16(0x0F43), put32(0x00CC0020), put16(0);
    for (int i = 0; i < 8; ++i) put16(i == 2 || i == 6 ? 2 : i == 1 || i == 5 ? 1 : 0);
    // A 40-byte bitmap header: 2 wide, 1 high, one plane, 24 bits, uncompressed. The picture size
    // is the caller's, so that a test can make it disagree with the bytes that follow.
    put32(40), put32(2), put32(1), put16(1), put16(24), put32(0), put32(sizeImage), put32(0), put32(0), put32(0),
        put32(0);
    // Two pixels of three bytes make 6, and two zeros pad the row to a multiple of four. With the
    // header that is a bitmap of 48 bytes.
    for (BYTE v : {0x80, 0x40, 0x10, 0xA0, 0x60, 0x30, 0, 0}) b.push_back(v);  // blue, green, red
    put32(3), put16(0);
    return b;
}

// Takes one master through the kinds of background: a picture, a picture that cannot be averaged,
// a solid fill, a hidden background and none at all. The last gives white, 0xFFFFFF.
TEST(PresShapeEntry, APictureBackgroundGivesTheAverageOfItsPixels) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresScriptTree tree;
    OfficeScriptObject* master = tree.Make();
    OfficeScriptObject* background = tree.Make();
    OfficeScriptObject* fill = tree.Make();
    OfficeScriptObject* parent = tree.Make();
    OfficeScriptObject* fore = tree.Make();
    // Green, unlike anything in the picture, so a picture fill that was answered with its
    // foreground colour would stand out.
    fore->SetLong("RGB", 0x00FF00);
    background->SetLong("Visible", -1);
    background->SetObject("Fill", fill);
    master->SetObject("Background", background);
    fill->SetLong("Type", 6);
    fill->SetObject("Parent", parent);
    fill->SetObject("ForeColor", fore);
    parent->SetLong("Export", 0);
    PresBackgroundExport exported{parent, presBackgroundMetafile(0)};
    parent->SetHook(PresBackgroundExport::Hook, &exported);
    // Pixels (16, 64, 128) and (48, 96, 160).
    EXPECT_EQ(engine.ReadBackgroundColor(master, nullptr), 0x905020u);
    // A header that claims rows the file does not hold gives no average.
    exported.bytes = presBackgroundMetafile(2);
    EXPECT_EQ(engine.ReadBackgroundColor(master, nullptr), 0xFFFFFFu);
    parent->SetHook(nullptr, nullptr);
    // A solid fill gives its colour; a hidden background the scheme's first colour.
    fill->SetLong("Type", 1);
    EXPECT_EQ(engine.ReadBackgroundColor(master, nullptr), 0x00FF00u);
    // Visibility is looked at before the fill, which is still solid green at this point.
    background->SetLong("Visible", 0);
    OfficeScriptObject* scheme = tree.Make();
    OfficeScriptObject* first = tree.Make();
    first->SetLong("RGB", 0x123456);
    scheme->SetItems("Colors", {first, first, first, first, first, first, first, first});
    master->SetObject("ColorScheme", scheme);
    EXPECT_EQ(engine.ReadBackgroundColor(master, nullptr), 0x123456u);
    EXPECT_EQ(engine.ReadBackgroundColor(tree.Make(), nullptr), 0xFFFFFFu);
}

// A picture the program exports as a metafile's one bitmap keeps its pixels whatever the form
// of the bitmap's header: the longer forms hold a bit-field bitmap's masks among their own
// fields, a true-colour bitmap's table for palette devices stands before its rows, and a
// top-down picture is stored the right way up.
TEST(PresShapeEntry, AnExportedPictureKeepsItsPixelsInEveryHeaderForm) {
    const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
    const DWORD masksBgr[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    const DibTestForm kinds[] = {
        DibForm(0, 8),
        DibForm(0, 8, BI_RGB, nullptr, true),
        DibForm(0, 16, BI_BITFIELDS, masks565),
        DibForm(0, 16, BI_BITFIELDS, masks565, true),
        DibForm(0, 32, BI_RGB, nullptr, true),
        DibForm(0, 32, BI_BITFIELDS, masksBgr),
        DibForm(0, 32, BI_RGB, nullptr, false, 2),
    };
    // The three sizes are those of the plain Windows bitmap header and its version 4 and 5 forms.
    // Each is combined with each kind of picture above, 21 in all.
    for (DWORD headerBytes : {40u, 108u, 124u}) {
        for (DibTestForm f : kinds) {
            f.headerBytes = headerBytes;
            SCOPED_TRACE(DescribeDibForm(f));
            std::vector<BYTE> body;
            TestWmf::Put32(&body, SRCCOPY);
            TestWmf::Put16(&body, DIB_RGB_COLORS);
            // The picture record's eight numbers: source height and width 2 and 3, its origin,
            // then the target height and width 20 and 30 and its origin. The target is ten times
            // the size, so taking the width from it would give 30 instead of 3.
            for (int v : {2, 3, 0, 0, 20, 30, 0, 0}) TestWmf::Put16(&body, v);
            const std::vector<BYTE> dib = MakeDibTestPicture(f).Packed();
            body.insert(body.end(), dib.begin(), dib.end());

            CPPTImporter engine;
            engine.Automation().SetInstalledVersion(9);
            ImportedImage picture{};
            {
                // The inner block ends the scripted fill before the pixels are looked at, so the
                // image has to stand on its own data.
                PresExportingFill exporting(TestWmf().Raw(0x0F43, body).Finish());
                picture = engine.ReadFillImage(exporting.fill, nullptr, kImportedFillPicture);
            }
            ASSERT_NE(picture.data, nullptr);
            EXPECT_EQ(picture.width, 3);
            EXPECT_EQ(picture.bitCount, f.bpp);
            std::unique_ptr<CPDDibObject> stored(BuildDibObject(picture, kPresPictureNoJpeg));
            // The colours are compared after the bitmap has been rebuilt, which covers the masks,
            // the colour table and the row order together. A mix-up of any of them changes pixels,
            // not just header fields.
            EXPECT_EQ(DibObjectColours(stored.get()), DibTestColours());
            PDFree(picture.data);
        }
    }
}

// The signature is a weighted sum, so changes can cancel out or weigh nothing. The cache therefore
// finds pictures that are equal as far as signature and dimensions go, and the cases mark where
// that ends.
TEST(PresShapeEntry, PictureSignaturesWeighEachWordByItsPlace) {
    // The image points into the vector it is given, so each image needs a vector of its own that
    // stays untouched as long as the image is used.
    auto imageOf = [](std::vector<DWORD> words, std::vector<BYTE>* store) {
        store->resize(words.size() * 4);
        std::memcpy(store->data(), words.data(), store->size());
        ImportedImage image{};
        image.data = store->data();
        image.totalSize = static_cast<DWORD>(store->size());
        image.width = 2;
        image.height = 1;
        image.bitCount = 24;
        return image;
    };
    std::vector<BYTE> a, b, c, d, e;
    ImportedImage first = imageOf({1, 2, 3, 4, 5, 6, 7, 8}, &a);
    CPPTImporter::ComputePictureSignature(&first);
    // Each sum weighs its words 0, 1, 2: the first three words 1, 2, 3 give 0 + 2 + 6 = 8, and the
    // next three 4, 5, 6 give 0 + 5 + 12 = 17.
    EXPECT_EQ(first.checksums[0], 0u * 1 + 1 * 2 + 2 * 3);
    EXPECT_EQ(first.checksums[1], 0u * 4 + 1 * 5 + 2 * 6);
    ImportedImage tiny = imageOf({9, 9, 9}, &e);
    CPPTImporter::ComputePictureSignature(&tiny);
    // Three words are too few for a sum, so both checksums are 0 and not some partial value.
    EXPECT_EQ(tiny.checksums[0], 0u);
    EXPECT_EQ(tiny.checksums[1], 0u);

    CPPTImporter engine;
    // The key is the caller's handle for a stored picture. It has to be set before the picture is
    // added, since it is what a later find is after.
    first.key = 42;
    engine.PictureCacheAdd(first);
    ImportedImage same = imageOf({1, 2, 3, 4, 5, 6, 7, 8}, &b);
    ImportedImage firstWord = imageOf({100, 2, 3, 4, 5, 6, 7, 8}, &c);  // weighs nothing
    ImportedImage secondWord = imageOf({1, 200, 3, 4, 5, 6, 7, 8}, &d);
    const ImportedImage* found = engine.PictureCacheFind(&same);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, 42);
    // Changing the first word from 1 to 100 leaves the sum at 8, because that word has weight 0,
    // and the picture is still found.
    EXPECT_NE(engine.PictureCacheFind(&firstWord), nullptr);
    // The second word has weight 1: with 200 in place of 2 the sum becomes 206 and no longer
    // matches.
    EXPECT_EQ(engine.PictureCacheFind(&secondWord), nullptr);
    // The contents, and so both checksums, are unchanged. The width alone makes it a different
    // picture.
    same.width = 3;
    EXPECT_EQ(engine.PictureCacheFind(&same), nullptr);
}

// Two caches are at work. Textures are kept by the engine and not fetched from the program again,
// while pictures are fetched each time and merely compared with earlier ones to share a key.
TEST(PresShapeEntry, TextureFillsAreExportedOnceAndPicturesTakeAnEqualOnesKey) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(9);
    PresExportingFill exporting(presBackgroundMetafile(0));
    OfficeScriptObject* shape = exporting.shape;
    OfficeScriptObject* fill = exporting.fill;
    fill->SetLong("PresetTexture", 5);
    // Counts calls by name in the shape's log, which keeps growing through the test. Later checks
    // therefore compare with earlier totals.
    auto calls = [&](const char* name) {
        int n = 0;
        for (const auto& call : shape->Calls()) n += call.name == name;
        return n;
    };
    ImportedImage texture = engine.ReadFillImage(fill, nullptr, kImportedFillTexture);
    ASSERT_NE(texture.data, nullptr);
    EXPECT_EQ(texture.width, 2);
    EXPECT_EQ(texture.height, 1);
    EXPECT_EQ(texture.bitCount, 24);
    ASSERT_EQ(texture.totalSize, 48u);
    // Byte 40 is the first after the bitmap header. The bytes of a pixel stand blue first, and
    // 0x80 is the 128 of the pixel (16, 64, 128).
    EXPECT_EQ(texture.data[40], 0x80);  // the first pixel's blue
    EXPECT_EQ(calls("Copy"), 1);
    EXPECT_EQ(calls("Export"), 0);
    ImportedImage again = engine.ReadFillImage(fill, nullptr, kImportedFillTexture);
    EXPECT_EQ(calls("Copy"), 1);  // from the cache
    ASSERT_NE(again.data, nullptr);
    // The second read gets its own block with the same bytes, so the caller frees each result
    // without harming the cache or the other one.
    ASSERT_NE(again.data, texture.data);
    EXPECT_EQ(std::memcmp(again.data, texture.data, 48), 0);

    // A picture equal to one made before passes that one's key on.
    ImportedImage picture = engine.ReadFillImage(fill, nullptr, kImportedFillPicture);
    ASSERT_NE(picture.data, nullptr);
    // A picture not seen before comes back with key -1. Giving it a key and adding it to the cache
    // is left to the caller, as the next two lines do.
    EXPECT_EQ(picture.key, -1);
    picture.key = 7;
    engine.PictureCacheAdd(picture);
    ImportedImage equal = engine.ReadFillImage(fill, nullptr, kImportedFillPicture);
    EXPECT_EQ(equal.key, 7);

    // In background mode the texture is exported. Another viewer's export holds the name a
    // fixed number would give: each export takes a file of its own.
    const int copies = calls("Copy");
    CPPTImporter background;
    background.Automation().SetInstalledVersion(9);
    background.SetReaderModes(true, false);
    char folder[MAX_PATH] = {}, taken[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    // A number other than 0 makes Windows just form the name; no file is created and none is
    // looked for.
    ASSERT_NE(GetTempFileNameA(folder, "bkwmf", 1, taken), 0u);
    // A directory of that name blocks a file from being made there. If it cannot be created,
    // because something already has the name, it is not removed afterwards either.
    const bool madeTaken = CreateDirectoryA(taken, nullptr) != 0;
    ImportedImage exported = background.ReadFillImage(fill, nullptr, kImportedFillTexture);
    if (madeTaken) RemoveDirectoryA(taken);
    // With the fixed name blocked, a reader that used it would have had no file to read, and data
    // would be null.
    ASSERT_NE(exported.data, nullptr);
    ASSERT_EQ(exported.totalSize, 48u);
    EXPECT_EQ(std::memcmp(exported.data, texture.data, 48), 0);
    EXPECT_EQ(calls("Export"), 1);
    EXPECT_EQ(calls("Copy"), copies);
    for (ImportedImage* i : {&texture, &again, &picture, &equal, &exported}) PDFree(i->data);
}

// From version 10 a fill's picture is taken unturned and without its transparency, and both
// go back into the presentation as they were, a turn of a fraction of a degree included.
TEST(PresShapeEntry, AFillsExportPutsTheShapesTurnAndTransparencyBackAsTheyWere) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresScriptTree tree;
    OfficeScriptObject* shape = tree.Make();
    OfficeScriptObject* fill = tree.Make();
    fill->SetObject("Parent", shape);
    fill->SetFloat("Transparency", -1.0f);  // mixed: put back as none
    shape->SetFloat("Rotation", 30.5f);
    PresPictureGiver given(shape, presBackgroundMetafile(0));
    ImportedImage picture = engine.ReadFillImage(fill, nullptr, kImportedFillPicture);
    ASSERT_NE(picture.data, nullptr);
    std::vector<float> turns, transparencies;
    bool exportedUnturned = false;
    for (const auto& call : shape->Calls()) {
        // The log is walked in the order of the calls, so at the Copy entry the last turn
        // collected is the one in force at that moment. It has to be 0.
        if (call.name == "Copy") exportedUnturned = !turns.empty() && turns.back() == 0.0f;
        if (call.name != "Rotation" || !(call.flags & DISPATCH_PROPERTYPUT) || call.args.size() != 1) continue;
        const VARIANT& v = call.args[0];
        // Accepts a float or a whole number. Any other type is recorded as -999, so it fails the
        // comparison instead of passing unnoticed.
        turns.push_back(v.vt == VT_R4 ? v.fltVal : v.vt == VT_I4 ? static_cast<float>(v.lVal) : -999.0f);
    }
    for (const auto& call : fill->Calls())
        if (call.name == "Transparency" && (call.flags & DISPATCH_PROPERTYPUT) && call.args.size() == 1)
            transparencies.push_back(call.args[0].fltVal);
    EXPECT_TRUE(exportedUnturned);
    // Turned to 0 for the picture, then back to 30.5. A turn put back as a whole number would lose
    // the half degree.
    EXPECT_EQ(turns, (std::vector<float>{0.0f, 30.5f}));
    EXPECT_EQ(transparencies, (std::vector<float>{0.0f, 0.0f}));
    shape->SetHook(nullptr, nullptr);
    PDFree(picture.data);
}

// From version 10 a picture fill read as an image is stored with both its flags, the factors one
// half, its transparency and marker 3.
TEST(PresShapeEntry, APictureFillFromTenOnCarriesItsFlagsAndFactors) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresScriptTree tree;
    OfficeScriptObject* shape = tree.Make();
    OfficeScriptObject* fill = tree.Make();
    fill->SetObject("Parent", shape);
    fill->SetLong("Visible", -1);
    fill->SetLong("Type", kImportedFillPicture);
    fill->SetFloat("Transparency", 0.25f);
    shape->SetFloat("Rotation", 0);
    PresPictureGiver given(shape, presBackgroundMetafile(0));
    ImportedShape record{};
    record.importKind = kImportedKindAutoShape;
    // The fill as the text reader hands it on: a reference of its own, with its type.
    ShapeImportInfo info{};
    fill->AddRef();
    info.fill = fill;
    info.fillType = kImportedFillPicture;
    ImportedFill read = engine.ImportFillFormat(shape, nullptr, &record, &info);
    shape->SetHook(nullptr, nullptr);
    EXPECT_EQ(read.kind, kImportedFillPicture10);
    ASSERT_NE(read.image.data, nullptr);
    EXPECT_EQ(read.pictureFlag, 1);
    EXPECT_EQ(read.secondFlag, 1);
    EXPECT_EQ(read.factors[0], 0.5f);
    EXPECT_EQ(read.factors[1], 0.5f);
    // The shape's own 0.25, although the transparency is set to 0 while the picture is taken. The
    // value has to come from before that step.
    EXPECT_EQ(read.transparency, 0.25f);
    EXPECT_EQ(read.marker, 3);
    PDFree(read.image.data);
}

// A slide's hyperlinks give the text ranges they are set on, by the name of their shape; one
// whose range starts at 0 or that cannot be followed to its shape is left out.
TEST(PresShapeEntry, SlideSettingsCollectTheHyperlinkRangesOfTheSlide) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(12);
    PresScriptTree tree;
    // Builds the chain that is followed upwards by Parent: hyperlink, action, text range, frame,
    // shape. Without a name the range gets no parent, and the chain ends before it reaches a
    // shape.
    auto link = [&](const char16_t* shapeName, LONG start, LONG length) {
        OfficeScriptObject* hyperlink = tree.Make();
        OfficeScriptObject* action = tree.Make();
        OfficeScriptObject* range = tree.Make();
        OfficeScriptObject* frame = tree.Make();
        OfficeScriptObject* shape = tree.Make();
        range->SetLong("Start", start);
        range->SetLong("Length", length);
        if (shapeName) {
            shape->SetText("Name", shapeName);
            frame->SetObject("Parent", shape);
            range->SetObject("Parent", frame);
        }
        action->SetObject("Parent", range);
        hyperlink->SetObject("Parent", action);
        return static_cast<IDispatch*>(hyperlink);
    };
    OfficeScriptObject* links = tree.Make();
    // Two of the four are usable, "Body" 5 to 8 and "Title 1" 1 to 7. The unusable ones stand
    // between them, so the reading has to go on past a link that it leaves out.
    const std::vector<IDispatch*> items = {link(u"Body", 5, 4), link(u"Body", 0, 3), link(nullptr, 2, 2),
                                           link(u"Title 1", 1, 7)};
    links->SetItems("Item", items);
    links->SetLong("Count", static_cast<LONG>(items.size()));
    OfficeScriptObject* slide = tree.Make();
    slide->SetObject("Hyperlinks", links);
    ImportedSlide* record = engine.ImportSlideSettings(slide, nullptr, nullptr);
    ASSERT_NE(record, nullptr);
    PDFree(record);
    EXPECT_TRUE(engine.RunOverlapsHyperlink(u"Body", 5, 4, false));
    EXPECT_TRUE(engine.RunOverlapsHyperlink(u"Title 1", 1, 7, false));
    // Characters 1 to 3 would overlap a range of 3 from 0, which covers up to 2, if that one had
    // been kept.
    EXPECT_FALSE(engine.RunOverlapsHyperlink(u"Body", 1, 3, true));  // the range from 0 is not kept
    EXPECT_FALSE(engine.RunOverlapsHyperlink(u"Body", 9, 2, true));
    // Without a slide the count is 0, and the ranges of the slide before are dropped. Otherwise
    // they would go on marking shapes of the same name on later slides.
    EXPECT_EQ(engine.ImportSlideHyperlinks(nullptr), 0);
    EXPECT_FALSE(engine.RunOverlapsHyperlink(u"Body", 5, 4, false));  // cleared
}

// An application opening a file for a meeting, with that meeting's texts.
class PresMeetingHost final : public IPDImportHost {
public:
    bool importing = true;
    // Indexed by kind, 1 to 9; place 0 is never used. The pointers are borrowed, so the strings
    // must live as long as the host, which literals do.
    const char* texts[10] = {};
    bool IsImporting() override { return importing; }
    void ReportLoadError(const char*) override {}
    const char* GetMeetingText(int kind) override { return kind >= 1 && kind <= 9 ? texts[kind] : nullptr; }
};

// A piece of text as the program answers it: its text, start (from 1) and bounds.
OfficeScriptObject* presTextPiece(PresScriptTree& tree, const char16_t* text, LONG start, float left, float top,
                                  float width, float height) {
    // The length is counted from the text, line end included, so start and length stay consistent
    // when a text is changed.
    OfficeScriptObject* r = presTextBounds(tree, left, top, width, height);
    r->SetText("Text", text);
    r->SetLong("Start", start);
    r->SetLong("Length", static_cast<LONG>(std::char_traits<char16_t>::length(text)));
    return r;
}

// "one two three four" wrapped on three lines: "one two ", "three ", "four".
struct PresWrappedParagraph {
    PresScriptTree tree;
    OfficeScriptObject* paragraphs = tree.Make();
    OfficeScriptObject* paragraph = presTextPiece(tree, u"one two three four\r", 1, 0, 0, 200, 60);
    OfficeScriptObject* line1 = presTextPiece(tree, u"one two ", 1, 0, 0, 80, 20);
    OfficeScriptObject* line2 = presTextPiece(tree, u"three ", 9, 0, 20, 60, 20);
    OfficeScriptObject* line3 = presTextPiece(tree, u"four\r", 15, 0, 40, 40, 20);
    PresWrappedParagraph() {
        presScriptItems(tree, paragraphs, "Paragraphs", {paragraph});
        presScriptItems(tree, paragraph, "Lines", {line1, line2, line3});
    }
};

// Each run is read on the lines it spans, a line outside the paragraph's box left out; the last
// part of a run that ends its line, short of the last line, loses its trailing space when the
// frame wraps its text.
TEST(PresText, ARunSpanningLinesIsReadLineByLineAndLosesTheSpaceAtItsLinesEnd) {
    for (const bool wraps : {true, false}) {
        SCOPED_TRACE(wraps);
        PresWrappedParagraph text;
        PresScriptTree& tree = text.tree;
        // "one " on line 1, short of its end; "two three " over lines 1 and 2 (and a third line
        // the program places below the paragraph); "four" on the last line.
        OfficeScriptObject* one = presTextPiece(tree, u"one ", 1, 0, 0, 40, 20);
        presScriptItems(tree, one, "Lines", {presTextPiece(tree, u"one ", 1, 0, 0, 40, 20)});
        // The run's own box is of little use, as it covers both lines. Its pieces are read from
        // its Lines, and the piece at 70 lies below the paragraph, which ends at 60.
        OfficeScriptObject* twoThree = presTextPiece(tree, u"two three ", 5, 0, 0, 80, 40);
        presScriptItems(tree, twoThree, "Lines",
                      {presTextPiece(tree, u"two ", 5, 40, 0, 40, 20), presTextPiece(tree, u"three ", 9, 0, 20, 60, 20),
                       presTextPiece(tree, u"x", 15, 0, 70, 10, 20)});
        OfficeScriptObject* four = presTextPiece(tree, u"four\r", 15, 0, 40, 40, 20);
        presScriptItems(tree, four, "Lines", {presTextPiece(tree, u"four\r", 15, 0, 40, 40, 20)});
        presScriptItems(tree, text.paragraph, "Runs", {one, twoThree, four});
        OfficeScriptObject* frame = tree.Make();
        frame->SetLong("WordWrap", wraps ? -1 : 0);
        OfficeScriptObject* range = tree.Make();
        presScriptItems(tree, range, "Paragraphs", {text.paragraph});
        frame->SetObject("TextRange", range);
        OfficeScriptObject* shape = tree.Make();
        shape->SetObject("TextFrame", frame);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        ImportedShape record{};
        ImportedTextFrame tf = engine.ImportTextFrame(shape, nullptr, &record, nullptr);
        ASSERT_EQ(tf.paragraphCount, 1);
        const ImportedParagraph& para = tf.paragraphs[0];
        const struct {
            const char16_t* text;
            LONG start, line;
            float top;
        } expected[] = {
            {u"one ", 1, 1, 0}, {u"two ", 5, 1, 0}, {wraps ? u"three" : u"three ", 9, 2, 20}, {u"four", 15, 3, 40}};
        // Three runs become four, since "two three " is split at the line change. "two " also ends
        // its line but keeps its space, because it is not the last part of its run.
        ASSERT_EQ(para.runCount, static_cast<LONG>(std::size(expected)));
        for (size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(presTextOf(para.runs[i]), expected[i].text);
            EXPECT_EQ(para.runs[i].start, expected[i].start);
            EXPECT_EQ(para.runs[i].lineIndex, expected[i].line);
            EXPECT_EQ(para.runs[i].top, expected[i].top);
        }
        CPPTImporter::FreeTextFrame(&tf);
    }
}

// The program's oldest version answers the runs of a line as they stand in the paragraph: each
// single record is fitted to the line it was read for.
TEST(PresText, OnTheOldestVersionRunsAreFittedToTheLinesTheyWereReadFor) {
    PresWrappedParagraph text;
    PresScriptTree& tree = text.tree;
    // Line 1's run answers the whole paragraph; line 2's starts on line 1; line 3's is its own.
    OfficeScriptObject* whole = presTextPiece(tree, u"one two three four", 1, 0, 0, 200, 60);
    OfficeScriptObject* early = presTextPiece(tree, u"two three ", 5, 40, 0, 80, 40);
    OfficeScriptObject* last = presTextPiece(tree, u"four", 15, 5, 45, 40, 20);
    presScriptItems(tree, text.line1, "Runs", {whole});
    presScriptItems(tree, text.line2, "Runs", {early});
    presScriptItems(tree, text.line3, "Runs", {last});
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(8);
    ImportedShape record{};
    ImportedParagraph para = engine.ImportParagraph(text.paragraphs, 1, nullptr, &record, 1);
    // Left and top are those of the lines and not of the runs: the second run was reported at (40,
    // 0) and the third at (5, 45), but they come out at (0, 20) and (0, 40).
    const struct {
        const char16_t* text;
        LONG start;
        float left, top;
    } expected[] = {{u"one two ", 1, 0, 0}, {u"three ", 9, 0, 20}, {u"four", 15, 0, 40}};
    ASSERT_EQ(para.runCount, static_cast<LONG>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presTextOf(para.runs[i]), expected[i].text);
        EXPECT_EQ(para.runs[i].length, static_cast<LONG>(std::char_traits<char16_t>::length(expected[i].text)));
        EXPECT_EQ(para.runs[i].start, expected[i].start);
        EXPECT_EQ(para.runs[i].left, expected[i].left);
        EXPECT_EQ(para.runs[i].top, expected[i].top);
    }
    CPPTImporter::FreeImportedParagraph(&para);
}

// The placeholder stands inside other text first, which splits the run in two, and then alone,
// which replaces the text in place. The host is set for the whole process, so it is reset at the
// end, before the local goes out of scope.
TEST(PresText, MeetingPlaceholdersTakeTheMeetingsTexts) {
    PresMeetingHost host;
    // Kind 1 answers for "[meeting name]" and kind 6 for "[host key]". The kinds without a text
    // are null, the host key is an empty string, and an empty text leaves its placeholder
    // standing.
    host.texts[1] = "Board review";
    host.texts[6] = "";  // no host key
    PresScriptTree tree;
    OfficeScriptObject* range = tree.Make();
    range->SetText("Text", u"Total [meeting name]\r");
    range->SetLong("Start", 1);
    range->SetFloat("BoundLeft", 10);
    range->SetFloat("BoundTop", 20);
    range->SetFloat("BoundWidth", 300);
    range->SetFloat("BoundHeight", 24);
    range->SetLong("LanguageID", 1033);
    OfficeScriptObject* font = presTextFont(tree, range, u"Arial", 18);
    for (const char* flag : {"Bold", "Italic", "Underline"}) font->SetLong(flag, 0);
    // "Total " and the placeholder's first character.
    OfficeScriptObject* before = presTextBounds(tree, 10, 20, 50, 24);
    OfficeScriptObject* mark = presTextBounds(tree, 60, 21, 9, 23);
    // Characters 1 to 6 are "Total " and character 7 is the opening bracket. The bounds of that
    // one character place the new text.
    range->SetItems("Characters", {before, before, before, before, before, before, mark});
    PDSetImportHost(&host);
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    ImportedShape record{};
    int count = 0;
    // One run comes in and a list comes out, with its length in count. The list and each run in it
    // are freed separately.
    ImportedRun* runs = engine.ImportRun(range, -1, 1, nullptr, &record, &count);
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(presTextOf(runs[0]), u"Total ");
    EXPECT_EQ(runs[0].meetingField, 0);
    EXPECT_EQ(runs[0].width, 50.0f);
    EXPECT_EQ(presTextOf(runs[1]), u"Board review");
    EXPECT_EQ(runs[1].meetingField, 1);
    EXPECT_EQ(runs[1].start, 7);
    EXPECT_EQ(runs[1].left, 60.0f);
    EXPECT_EQ(runs[1].height, 23.0f);
    // The width is that of the new text, measured in its font. The 300 reported for the range
    // belongs to the placeholder and would be wrong for "Board review".
    EXPECT_NEAR(runs[1].width, presRtlMeasured(u"Board review", "Arial", 18, 0), 1.0f);
    ASSERT_NE(runs[1].font.name, nullptr);
    EXPECT_STREQ(runs[1].font.name, "Arial");
    // The pointers are compared, not the names: each run frees its own, so a shared name would be
    // freed twice.
    EXPECT_NE(runs[1].font.name, runs[0].font.name);  // a copy of its own
    for (int i = 0; i < count; ++i) CPPTImporter::FreeImportedRun(&runs[i]);
    PDFree(runs);

    // A placeholder alone becomes the text; an empty text leaves it; no import, no change.
    const struct {
        const char16_t* text;
        bool importing;
        const char16_t* expected;
        BYTE field;
    } cases[] = {
        {u"[meeting name]", true, u"Board review", 1},
        {u"[host key]", true, u"[host key]", 0},
        {u"[meeting name]", false, u"[meeting name]", 0},
        {u"[Meeting Name]", true, u"[Meeting Name]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.importing);
        host.importing = c.importing;
        range->SetText("Text", c.text);
        runs = engine.ImportRun(range, -1, 1, nullptr, &record, &count);
        ASSERT_NE(runs, nullptr);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(presTextOf(runs[0]), c.expected);
        EXPECT_EQ(runs[0].meetingField, c.field);
        CPPTImporter::FreeImportedRun(&runs[0]);
        PDFree(runs);
    }
    PDSetImportHost(nullptr);
}

// A run whose font is shadowed and embossed is read with both switched off in the program and
// switched on again when it is done; on a master, the shape becomes a placeholder of kind 17.
TEST(PresText, ShadowAndEmbossAreOffWhileARunIsReadAndMastersMarkTheirShapes) {
    PresScriptTree tree;
    OfficeScriptObject* range = presTextPiece(tree, u"Shine\r", 1, 10, 20, 60, 24);
    OfficeScriptObject* font = presTextFont(tree, range, u"Arial", 18);
    // The placeholder type is changed to 17 only on a master, and only when the shape had none
    // (-2). On a slide it stays -2, and a master's shape that is already of type 2 keeps that.
    struct Case {
        bool master;
        LONG placeholder, expected;
    } const cases[] = {{false, -2, -2}, {true, -2, 17}, {true, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.master << " " << c.placeholder);
        // The program answers its tri-state flags as numbers (-1 on).
        font->SetLong("Shadow", -1);
        font->SetLong("Emboss", -1);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        engine.SetReaderModes(false, c.master);
        ShapeImportInfo info{};
        info.placeholderType = c.placeholder;
        ImportedShape record{};
        record.info = &info;
        // The font is shared by the rounds and its log goes on growing. Remembering the length
        // limits the check to the calls of this round.
        const size_t before = font->Calls().size();
        int count = 0;
        ImportedRun* runs = engine.ImportRun(range, -1, 1, nullptr, &record, &count);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(runs[0].font.shadow, 1);
        EXPECT_EQ(runs[0].font.emboss, 1);
        EXPECT_EQ(info.placeholderType, c.expected);
        CPPTImporter::FreeImportedRun(&runs[0]);
        PDFree(runs);
        std::vector<std::pair<std::string, bool>> puts;
        for (size_t i = before; i < font->Calls().size(); ++i) {
            const OfficeScriptObject::Call& call = font->Calls()[i];
            if (!(call.flags & DISPATCH_PROPERTYPUT) || call.args.empty()) continue;
            // The flags are read as numbers but have to be written as booleans; the test insists
            // on the type as well as the value.
            ASSERT_EQ(call.args[0].vt, VT_BOOL);
            puts.emplace_back(call.name, call.args[0].boolVal != VARIANT_FALSE);
        }
        // The order counts: both off before the run is read, both on afterwards. A failure in
        // between would leave the author's text changed in the open presentation.
        EXPECT_EQ(puts, (std::vector<std::pair<std::string, bool>>{
                            {"Shadow", false}, {"Emboss", false}, {"Shadow", true}, {"Emboss", true}}));
    }
}

// A meeting text after a tab that stops at a right tab stop ends where its placeholder ended.
TEST(PresText, AMeetingTextAtARightTabStopEndsWhereItsPlaceholderEnded) {
    PresMeetingHost host;
    host.texts[1] = "Board review";
    PDSetImportHost(&host);
    PresScriptTree tree;
    OfficeScriptObject* range = presTextPiece(tree, u"[meeting name]", 12, 160, 20, 100, 24);
    presTextFont(tree, range, u"Arial", 18);
    // The tab runs from 150 to 160, and the placeholder starts at 160. The run before holds the
    // tab, so it has to be passed along with the ruler.
    ImportedBounds tab{150, 20, 10, 24};
    ImportedRun previous{};
    previous.lineIndex = 1;
    previous.tabs = &tab;
    previous.tabCount = 1;
    const float measured = presRtlMeasured(u"Board review", "Arial", 18, 0);
    // The placeholder spans 160 to 260. With a right stop (type 3) on the tab's line, the text
    // ends at 260 and starts at 260 less its width. With a left stop, or when the run stands on
    // another line than the tab, it stays at 160.
    struct Case {
        LONG stopType;
        LONG line;
        float left;
    } const cases[] = {{3, 1, 260 - measured}, {1, 1, 160}, {3, 2, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stopType << " " << c.line);
        // Tab positions count from the shape's left (10): the tab at 140 stops at 200.
        ImportedTabStop stops[] = {{1, 100}, {c.stopType, 200}};
        ImportedRuler ruler{};
        ruler.tabStops = stops;
        ruler.tabStopCount = 2;
        ImportedRun run{};
        // Fourteen characters and the terminator. The text has to be a block of its own because it
        // is replaced, and freed, during the call.
        run.text = static_cast<WCHAR*>(PDAlloc(15 * sizeof(WCHAR)));
        std::memcpy(run.text, u"[meeting name]", 15 * sizeof(WCHAR));
        run.length = 14;
        run.left = 160;
        run.width = 100;
        run.lineIndex = c.line;
        run.font.size = 18;
        run.font.name = static_cast<char*>(PDAlloc(6));
        std::memcpy(run.font.name, "Arial", 6);
        EXPECT_EQ(CPPTImporter::ReplaceMeetingPlaceholders(range, &run, nullptr, &host, &previous, &ruler, 10), 1);
        EXPECT_EQ(presTextOf(run), u"Board review");
        EXPECT_NEAR(run.left, c.left, 0.01f);
        CPPTImporter::FreeImportedRun(&run);
    }
    PDSetImportHost(nullptr);
}

// The glyph test looks at outlines: a character the face draws with its missing glyph fails,
// spaces pass; on Windows 9x the test is whether the text encodes in the set.
TEST(PresText, TheGlyphTestComparesOutlinesAndOnOlderSystemsEncodings) {
    // The symbol row turns the other way round from the Hebrew one: U+F041 encodes in charset 2
    // but has no outline in a text face, whereas the Hebrew letter has an outline and no byte in
    // charset 0.
    struct Case {
        const char* face;
        BYTE set;
        const char16_t* text;
        bool nt, older;
    } const cases[] = {
        {"DejaVu Sans", 0, u"ab \u2022", true, true},
        {"DejaVu Sans", 0, u"a\u4E00", false, false},
        {"WenQuanYi Zen Hei", 134, u"\u4E00", true, true},
        {"DejaVu Sans", 0, u"\u05D0", true, false},  // the face has it; Windows-1252 has not
        {"DejaVu Sans", 2, u"\uF041", false, true},  // a symbol code: no outline in a text face
        {"DejaVu Sans", 0, u"\u3000 \t", true, false},  // spaces need no outline, but U+3000 no byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.face << " " << static_cast<unsigned>(c.text[0]));
        const int n = static_cast<int>(std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(FontHasGlyphs(c.face, c.set, reinterpret_cast<const WCHAR*>(c.text), n), c.nt);
        // Makes the version look like Windows 98 for the next call. It is removed again in the
        // same round, or the first check of the next row would run under the older rule.
        setenv("PD_WINDOWS_VERSION", "9x:4.10.2222 A", 1);
        EXPECT_EQ(FontHasGlyphs(c.face, c.set, reinterpret_cast<const WCHAR*>(c.text), n), c.older);
        unsetenv("PD_WINDOWS_VERSION");
    }
}

// A run whose face lacks one of its characters is cut where the program's own metafile of it
// changes fonts, each part in the face and set the program drew it in; a run the face draws
// whole is not copied at all.
TEST(PresText, ARunTheFaceCannotDrawIsCutWhereTheProgramsMetafileChangesFonts) {
    PresScriptTree tree;
    OfficeScriptObject* range = presTextPiece(tree, u"ab\u4E00c", 1, 10, 20, 80, 24);
    range->SetLong("LanguageID", 1033);
    OfficeScriptObject* font = presTextFont(tree, range, u"DejaVu Sans", 18);
    font->SetText("NameAscii", u"DejaVu Sans");
    // The copy is made of the characters of the run, not of the range, so the hook sits on the
    // object that Characters answers.
    OfficeScriptObject* whole = presTextPiece(tree, u"ab\u4E00c", 1, 10, 20, 80, 24);
    PresClipboardCopy clipboard;
    whole->SetHook(PresClipboardCopy::Hook, &clipboard);
    // Answered by start: the part from 1 is at 10, and the part from 3, where the font changes, is
    // at 30.
    whole->SetItems("Characters", {presTextBounds(tree, 10, 20, 20, 24), presTextBounds(tree, 10, 20, 20, 24),
                                   presTextBounds(tree, 30, 20, 40, 24)});
    whole->SetLong("Copy", 0);
    range->SetItems("Characters", {whole});
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    ImportedShape record{};
    int count = 0;
    ImportedRun* runs = engine.ImportRun(range, -1, 1, nullptr, &record, &count);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(clipboard.copies, 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(presTextOf(runs[0]), u"ab");
    EXPECT_EQ(runs[0].start, 1);
    ASSERT_NE(runs[0].font.name, nullptr);
    EXPECT_STREQ(runs[0].font.name, "DejaVu Sans");
    EXPECT_EQ(runs[0].font.charset, 0);
    // The cut falls where the font changes, not around the missing character alone: the "c" after
    // the ideograph stays in the second face, though the first could draw it.
    EXPECT_EQ(presTextOf(runs[1]), u"\u4E00c");
    EXPECT_EQ(runs[1].start, 3);
    ASSERT_NE(runs[1].font.name, nullptr);
    EXPECT_STREQ(runs[1].font.name, "WenQuanYi Zen Hei");
    EXPECT_EQ(runs[1].font.charset, 134);
    // The names for other scripts are dropped with the change of face. Keeping the ASCII name
    // would bring the first face back for the "c".
    EXPECT_EQ(runs[1].font.asciiName, nullptr);
    for (int i = 0; i < count; ++i) CPPTImporter::FreeImportedRun(&runs[i]);
    PDFree(runs);

    // Text the face draws stays one run, and the program is not asked for a copy.
    range->SetText("Text", u"abc");
    runs = engine.ImportRun(range, -1, 1, nullptr, &record, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(presTextOf(runs[0]), u"abc");
    EXPECT_EQ(clipboard.copies, 1);
    CPPTImporter::FreeImportedRun(&runs[0]);
    PDFree(runs);
}

// Outside background mode an object's bitmap comes from the program's own copy of it; in
// background mode, or when the copy gives no picture, from its export.
// On program version 8 a background's picture comes from a copy of its slide emptied of its
// shapes (the last first), exported as "WMF" to a file of its own and deleted again; the slide
// itself is neither exported nor changed. Later versions export the object itself.
TEST(PresShapeEntry, OnVersionEightABackgroundIsExportedThroughAnEmptiedCopyOfItsSlide) {
    for (const int version : {8, 9}) {
        SCOPED_TRACE(version);
        PresScriptTree tree;
        OfficeScriptObject* slide = tree.Make();
        OfficeScriptObject* copies = tree.Make();
        OfficeScriptObject* copy = tree.Make();
        OfficeScriptObject* shapes = tree.Make();
        OfficeScriptObject* first = tree.Make();
        OfficeScriptObject* second = tree.Make();
        slide->SetLong("Export", 0);
        // Duplicate answers a range, and the copied slide is its first item. The range is also
        // what gets deleted at the end, which is why the order list expects "copies" and not the
        // slide.
        slide->SetObject("Duplicate", copies);
        copies->SetItems("Item", {copy});
        copies->SetLong("Delete", 0);
        copy->SetObject("Shapes", shapes);
        copy->SetLong("Export", 0);
        shapes->SetLong("Count", 2);
        shapes->SetItems("Item", {first, second});
        // One list shared by three objects. Their own logs could not show the order of deletions
        // across objects.
        struct Order {
            std::vector<std::string> deleted;
        } order;
        struct Deleted {
            Order* order;
            const char* who;
            static void Hook(void* context, const char* name, WORD) {
                auto* d = static_cast<Deleted*>(context);
                if (strcasecmp(name, "Delete") == 0) d->order->deleted.push_back(d->who);
            }
        } firstDeleted{&order, "first"}, secondDeleted{&order, "second"}, copiesDeleted{&order, "copies"};
        first->SetLong("Delete", 0);
        second->SetLong("Delete", 0);
        first->SetHook(Deleted::Hook, &firstDeleted);
        second->SetHook(Deleted::Hook, &secondDeleted);
        copies->SetHook(Deleted::Hook, &copiesDeleted);
        // Copy and slide would both write the same picture, so the image cannot tell which was
        // used. The check on the Export calls does.
        PresBackgroundExport copyExport{copy, presBackgroundMetafile(0)};
        copy->SetHook(PresBackgroundExport::Hook, &copyExport);
        PresBackgroundExport slideExport{slide, presBackgroundMetafile(0)};
        slide->SetHook(PresBackgroundExport::Hook, &slideExport);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(version);
        engine.SetReaderModes(true, false);
        ImportedImage image = engine.ExportPictureDib(slide, nullptr, nullptr);
        ASSERT_NE(image.data, nullptr);
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        const auto* exported = (version == 8 ? copy : slide)->LastCall("Export");
        ASSERT_NE(exported, nullptr);
        EXPECT_EQ((version == 8 ? slide : copy)->LastCall("Export"), nullptr);
        if (version == 8) {
            // From the last to the first, since deleting an item moves those after it up. Going
            // forwards by index would skip every other shape. The duplicated slide goes last,
            // after its export.
            EXPECT_EQ(order.deleted, (std::vector<std::string>{"second", "first", "copies"}));
            // Exported by the filter's name, to a file that is gone afterwards.
            ASSERT_EQ(exported->args.size(), 4u);
            ASSERT_EQ(exported->args[1].vt, VT_BSTR);
            EXPECT_TRUE(std::u16string(exported->args[1].bstrVal) == u"WMF");
            std::string path;
            for (const WCHAR* c = exported->args[0].bstrVal; *c; ++c) path += static_cast<char>(*c);
            EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            EXPECT_TRUE(order.deleted.empty());
            EXPECT_EQ(slide->LastCall("Duplicate"), nullptr);
        }
        // The contexts are locals of the loop body, so the hooks come off before the round ends.
        for (OfficeScriptObject* o : {slide, copy, first, second, copies}) o->SetHook(nullptr, nullptr);
        PDFree(image.data);
    }
}

// A background shape drawn as a metafile picture is exported to a file; on program version 8
// through a copy of it, exported by the filter's name and deleted again, the shape itself
// neither exported nor changed. Later versions export the shape itself.
TEST(PresShapeEntry, OnVersionEightABackgroundShapesPictureIsExportedThroughACopyOfIt) {
    for (const int version : {8, 9}) {
        SCOPED_TRACE(version);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(version);
        engine.SetOption(1);
        // The second mode makes pictures come from exported files instead of the clipboard, which
        // is what leads to the duplicate on version 8.
        engine.SetShapeModes(false, true);
        PresScriptTree tree;
        PresShapeCase callout{"callout", version, 0, 2, 0, 0, -1, -1, 0, 0, 0, nullptr, 32, 0};
        OfficeScriptObject* shape = presShapeBuild(tree, callout);
        OfficeScriptObject* copies = tree.Make();
        OfficeScriptObject* copy = tree.Make();
        shape->SetLong("Export", 0);
        shape->SetObject("Duplicate", copies);
        copies->SetItems("Item", {copy});
        copies->SetLong("Delete", 0);
        copy->SetLong("Export", 0);
        const std::vector<BYTE> metafile = presBackgroundMetafile(0);
        PresBackgroundExport copyExport{copy, metafile};
        copy->SetHook(PresBackgroundExport::Hook, &copyExport);
        PresBackgroundExport shapeExport{shape, metafile};
        shape->SetHook(PresBackgroundExport::Hook, &shapeExport);
        const ImportedShapeEntry* entry = engine.ImportShape(shape, nullptr, nullptr, nullptr, false, 0, 0);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->itemCount, 1);
        ASSERT_EQ(entry->shapes[0]->importKind, 32);
        const auto* m = static_cast<const ImportedMetafile*>(entry->contents[0]);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->size, static_cast<LONG>(metafile.size()));
        EXPECT_EQ(std::memcmp(m->bits, metafile.data(), metafile.size()), 0);
        const auto* exported = (version == 8 ? copy : shape)->LastCall("Export");
        ASSERT_NE(exported, nullptr);
        EXPECT_EQ((version == 8 ? shape : copy)->LastCall("Export"), nullptr);
        // The duplicate must not stay behind in the presentation. On version 9 there is none, so a
        // deletion there would be wrong as well.
        EXPECT_EQ(copies->LastCall("Delete") != nullptr, version == 8);
        if (version == 8) {
            ASSERT_EQ(exported->args.size(), 4u);
            ASSERT_EQ(exported->args[1].vt, VT_BSTR);
            EXPECT_TRUE(std::u16string(exported->args[1].bstrVal) == u"WMF");
        } else {
            EXPECT_EQ(shape->LastCall("Duplicate"), nullptr);
        }
        // Checked for both versions, as both go through a temporary file. The file must be gone by
        // the time the import returns.
        std::string path;
        for (const WCHAR* c = exported->args[0].bstrVal; *c; ++c) path += static_cast<char>(*c);
        EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
        for (OfficeScriptObject* o : {shape, copy}) o->SetHook(nullptr, nullptr);
        engine.ClearShapeEntry();
    }
}

// Which way is taken depends on the mode, and there is no second try: a copy that gives nothing is
// not made up for by an export.
TEST(PresShapeEntry, AnObjectsBitmapComesFromItsCopyOutsideBackgroundMode) {
    struct Case {
        bool background, copyGivesPicture;
        int copies, exports;
        bool image;
    } const cases[] = {{false, true, 1, 0, true}, {true, true, 0, 1, true}, {false, false, 1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.background << " " << c.copyGivesPicture);
        PresScriptTree tree;
        OfficeScriptObject* object = tree.Make();
        object->SetLong("Export", 0);
        object->SetLong("Copy", 0);
        PresClipboardCopy clipboard;
        clipboard.picture = presBackgroundMetafile(0);
        PresBackgroundExport exported{object, presBackgroundMetafile(0)};
        // Combines the two hooks with a switch for a copy that succeeds and leaves no picture. The
        // copy is still counted then, so the test can see that it was asked for.
        struct Both {
            PresClipboardCopy* copy;
            PresBackgroundExport* exported;
            bool copyGivesPicture;
            static void Hook(void* context, const char* name, WORD flags) {
                auto* b = static_cast<Both*>(context);
                if (strcasecmp(name, "Copy") == 0) {
                    if (b->copyGivesPicture) PresClipboardCopy::Hook(b->copy, name, flags);
                    else ++b->copy->copies;
                }
                PresBackgroundExport::Hook(b->exported, name, flags);
            }
        } both{&clipboard, &exported, c.copyGivesPicture};
        object->SetHook(Both::Hook, &both);
        // Empties what earlier rounds left behind. An old picture on the clipboard could pass for
        // the result of a copy that gave none.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        engine.SetReaderModes(c.background, false);
        int bitmaps = 0;
        ImportedImage image = engine.ExportPictureDib(object, nullptr, &bitmaps);
        EXPECT_EQ(clipboard.copies, c.copies);
        int exports = 0;
        for (const auto& call : object->Calls()) exports += strcasecmp(call.name.c_str(), "Export") == 0 ? 1 : 0;
        EXPECT_EQ(exports, c.exports);
        if (!c.image) {
            // A copy that gives no picture gives no image; nothing is exported in its place.
            EXPECT_EQ(image.data, nullptr);
            EXPECT_EQ(image.width, 0);
            EXPECT_EQ(bitmaps, 0);
            continue;
        }
        ASSERT_NE(image.data, nullptr);
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.bitCount, 24);
        // Counts the bitmaps drawn in the picture; the scripted metafile has one. The last row
        // expects 0, along with an empty image.
        EXPECT_EQ(bitmaps, 1);
        PDFree(image.data);
    }
}

// A flipped or turned shape's text stands at the angle the program's own picture of the shape
// draws it at; without such a picture the shape's turn stands for it.
TEST(PresText, ATurnedShapesTextTakesTheAngleOfTheProgramsPicture) {
    // The escapement is in tenths of a degree, as in a GDI font: 1800 is 180 degrees, and -300 is
    // -30, which comes round to 330. A shape that is neither flipped nor turned gives -360 even
    // though a copy would say 180, so the picture is not used for it.
    struct Case {
        bool copies;
        float rotation;
        LONG flip;
        int escapement;
        float angle;
    } const cases[] = {
        {true, 0, 1, 1800, 180},      // upside down, as the program draws a flipped shape's text
        {false, 0, 1, 1800, 0},       // no picture: the turn (none)
        {true, 30, 0, -300, 330},     // a negative angle comes round
        {false, 30, 0, 0, 330},
        {true, 0, 0, 1800, -360},     // neither flipped nor turned: not asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copies << " " << c.rotation << " " << c.flip);
        PresScriptTree tree;
        OfficeScriptObject* shape = tree.Make();
        shape->SetObject("TextFrame", tree.Make());
        PresClipboardCopy clipboard;
        clipboard.escapement = c.escapement;
        if (c.copies) {
            shape->SetHook(PresClipboardCopy::Hook, &clipboard);
            shape->SetLong("Copy", 0);
        }
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        ImportedShape record{};
        // Turn and flip are taken from the record, which is why the scripted shape has neither
        // property.
        record.rotation = c.rotation;
        record.verticalFlip = c.flip;
        ImportedTextFrame tf = engine.ImportTextFrame(shape, nullptr, &record, nullptr);
        EXPECT_FLOAT_EQ(tf.textAngle, c.angle);
        CPPTImporter::FreeTextFrame(&tf);
    }
}

// Before version 10 a paragraph whose first run is Hebrew is adjusted like a right-to-left one,
// unless it is centred in its shape.
TEST(PresText, OlderVersionsAdjustHebrewParagraphsUnlessCentredInTheirShape) {
    // The paragraph spans 100 to 200, so its middle is 150. A shape 200 wide has the same middle
    // when its left is 50, but 100 when its left is 0. Centred text in the first is left alone,
    // and in the second it is adjusted. With alignment 1 the position does not matter.
    struct Case {
        int version;
        LONG alignment;
        float shapeLeft;
        bool adjusted;
    } const cases[] = {{9, 1, 50, true}, {10, 1, 50, false}, {9, 2, 50, false}, {9, 2, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.alignment << " " << c.shapeLeft);
        PresScriptTree tree;
        OfficeScriptObject* paragraph = presTextPiece(tree, u"\u05E9\u05DC\u05D5\u05DD\r", 1, 100, 20, 100, 24);
        paragraph->SetLong("LanguageID", 1033);
        OfficeScriptObject* format = tree.Make();
        format->SetLong("TextDirection", 1);
        format->SetLong("Alignment", c.alignment);
        paragraph->SetObject("ParagraphFormat", format);
        // The run itself stands 10 points left of the middle: the paragraph decides.
        OfficeScriptObject* run = presTextPiece(tree, u"\u05E9\u05DC\u05D5\u05DD\r", 1, 100, 20, 80, 24);
        run->SetLong("LanguageID", 1037);
        presTextFont(tree, run, u"DejaVu Sans", 18);
        presScriptItems(tree, paragraph, "Runs", {run});
        OfficeScriptObject* range = tree.Make();
        presScriptItems(tree, range, "Paragraphs", {paragraph});
        OfficeScriptObject* frame = tree.Make();
        frame->SetObject("TextRange", range);
        OfficeScriptObject* shape = tree.Make();
        shape->SetObject("TextFrame", frame);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(c.version);
        ImportedShape record{};
        record.left = c.shapeLeft;
        record.width = 200;
        ImportedTextFrame tf = engine.ImportTextFrame(shape, nullptr, &record, nullptr);
        ASSERT_EQ(tf.paragraphCount, 1);
        ASSERT_EQ(tf.paragraphs[0].runCount, 1);
        const ImportedRun& read = tf.paragraphs[0].runs[0];
        EXPECT_EQ(read.width != 80.0f, c.adjusted) << read.width;
        CPPTImporter::FreeTextFrame(&tf);
    }
}

// In a right-to-left paragraph before version 10 a tab reaches to the character after it.
TEST(PresText, OlderVersionsStretchRightToLeftTabsToTheNextCharacter) {
    for (const int version : {9, 10}) {
        SCOPED_TRACE(version);
        PresScriptTree tree;
        OfficeScriptObject* paragraph = tree.Make();
        OfficeScriptObject* format = tree.Make();
        format->SetLong("TextDirection", 2);
        paragraph->SetObject("ParagraphFormat", format);
        OfficeScriptObject* range = tree.Make();
        OfficeScriptObject* a = presTextBounds(tree, 10, 20, 10, 24);
        OfficeScriptObject* tab = presTextBounds(tree, 20, 20, 30, 24);
        OfficeScriptObject* b = presTextBounds(tree, 60, 20, 10, 24);
        range->SetItems("Characters", {a, tab, b});
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(version);
        // Has to come first. Reading the paragraph sets the engine's direction, and the tabs are
        // then read according to it.
        ImportedParagraphFormat f = engine.ImportParagraphFormat(paragraph);
        EXPECT_TRUE(engine.RightToLeft());
        ImportedRun run{};
        std::u16string text = u"a\tb";
        // The run borrows the text of a local string, so it must not be freed as a whole; only the
        // tabs belong to it.
        run.text = reinterpret_cast<WCHAR*>(text.data());
        run.length = 3;
        engine.ImportRunTabs(range, &run);
        ASSERT_EQ(run.tabCount, 1);
        EXPECT_EQ(run.tabs[0].left, 20.0f);
        EXPECT_EQ(run.tabs[0].width, version == 9 ? 40.0f : 30.0f);
        PDFree(run.tabs);
        CPPTImporter::FreeFont(&f.bullet.font);
    }
}

// A picture shape that keeps an unscaled size of its own: scaling to 100 % of it sets its size,
// and every export writes a file of the filter's kind.
struct PresPictureShape {
    OfficeScriptObject* shape;
    float fullWidth, fullHeight;
    std::vector<BYTE> png;
    PresClipboardCopy* copy = nullptr;  // what a copy of the shape puts on the clipboard
    static void Hook(void* context, const char* name, WORD flags) {
        auto* p = static_cast<PresPictureShape*>(context);
        if (p->copy && strcasecmp(name, "Copy") == 0) {
            PresClipboardCopy::Hook(p->copy, name, flags);
            return;
        }
        const bool width = strcasecmp(name, "ScaleWidth") == 0;
        // The second argument says whether the factor is relative to the original size. Only then
        // is the size set: a factor of 1.0 on an original width of 100 gives 100, whatever the
        // width was before.
        if (width || strcasecmp(name, "ScaleHeight") == 0) {
            const auto* call = p->shape->LastCall(name);
            if (call && call->args.size() >= 2 && call->args[0].vt == VT_R4 && call->args[1].lVal != 0)
                p->shape->SetFloat(width ? "Width" : "Height",
                                   call->args[0].fltVal * (width ? p->fullWidth : p->fullHeight));
            return;
        }
        if (strcasecmp(name, "Export") != 0) return;
        const auto* call = p->shape->LastCall("Export");
        if (!call || call->args.size() < 2 || call->args[0].vt != VT_BSTR) return;
        std::vector<BYTE> bytes;
        if (call->args[1].lVal == 4) {
            bytes = presBackgroundMetafile(0);
        } else if (call->args[1].lVal == 5) {
            // The start of an enhanced-metafile header whose frame is 3528 by 1764 hundredths of a
            // millimetre at the origin, 100 by 50 points. The rest of the 88 bytes stays zero from
            // the resize.
            const LONG header[] = {1, 88, 0, 0, 100, 50, 0, 0, 3528, 1764, 0x464D4520};
            bytes.resize(88);
            std::memcpy(bytes.data(), header, sizeof header);
        } else {
            bytes = p->png;
        }
        std::string path;
        for (const WCHAR* c = call->args[0].bstrVal; *c; ++c) path += static_cast<char>(*c);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
};

// A picture shape (type 13) read as the shape reader hands it over; its hook is taken off
// after the read.
void* presReadPictureShape(CPPTImporter& engine, OfficeScriptObject* shape) {
    ShapeImportInfo info{};
    ImportedShape record{};
    record.info = &info;
    record.shapeType = 13;
    void* content = engine.ImportPicture(shape, nullptr, &record, 0, 0);
    shape->SetHook(nullptr, nullptr);
    return content;
}

// A Windows metafile drawing one 2 x 1 bit-field picture of 16 bits (red, then blue, in 5-6-5)
// whose header is of `headerSize` bytes: the masks follow the 40-byte header, and lie inside the
// longer forms'.
std::vector<BYTE> presBitFieldMetafile(DWORD headerSize) {
    std::vector<BYTE> dib(headerSize, 0);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(dib.data() + at, &v, 4); };
    // Planes and bit count are two 16-bit fields written as one number, 1 in the low half and 16
    // in the high half.
    put32(0, headerSize), put32(4, 2), put32(8, 1), put32(12, 1 | 16 << 16), put32(16, BI_BITFIELDS);
    const DWORD masks[] = {0xF800, 0x07E0, 0x001F};
    // The masks need 12 bytes after the short header, which brings it to 52. In the 124-byte form
    // that place already lies inside the header.
    if (headerSize == 40) dib.resize(52);
    std::memcpy(dib.data() + 40, masks, sizeof masks);
    // Two pixels of 16 bits, low byte first: 0xF800 is red and 0x001F is blue. They fill the row's
    // four bytes, so there is no padding.
    for (BYTE v : {0x00, 0xF8, 0x1F, 0x00}) dib.push_back(v);
    std::vector<BYTE> b;
    auto put16 = [&](unsigned v) {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
    };
    // In words, rounded up: the short form has a bitmap of 56 bytes, and 28 + 56 makes 84 bytes or
    // 42 words. The long form has 128, which makes 156 bytes or 78 words.
    const DWORD recordWords = static_cast<DWORD>((28 + dib.size() + 1) / 2);
    put16(1), put16(9), put16(0x300), put16((18 + recordWords * 2 + 6) / 2 & 0xFFFF), put16((18 + recordWords * 2 + 6) / 2 >> 16);
    put16(0), put16(recordWords & 0xFFFF), put16(recordWords >> 16), put16(0);
    put16(recordWords & 0xFFFF), put16(recordWords >> 16), put16(0x0F43), put16(0x0020), put16(0x00CC), put16(0);
    for (int i = 0; i < 8; ++i) put16(i == 2 || i == 6 ? 2 : i == 1 || i == 5 ? 1 : 0);
    b.insert(b.end(), dib.begin(), dib.end());
    // Metafile records are counted in words, so an odd bitmap gets a filler byte to match the
    // rounding above.
    if (dib.size() % 2) b.push_back(0);
    put16(3), put16(0), put16(0);
    return b;
}

// A bit-field picture keeps its masks, wherever its header form holds them, in the bitmap taken
// from the program's metafile: the picture can be built from it, and its pixels read as they
// were drawn.
// A document's sizes and turns may be anything a float holds: a picture's size past the 32-bit
// range is clamped, not wrapped, and a turn that is no number leaves the box upright.
TEST(PresShapeEntry, SizesAndTurnsPastTheIntegersAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A fraction is cut off, so 40.7 gives 40. Sizes above the range stop at 2147483647, and
    // negative sizes or no number give 1. A quarter turn of the 100 by 50 frame makes it 50 wide
    // around the same middle, 50, so its left edge is 25.
    const struct {
        const char* name;
        float size;
        LONG pngSide;     // the PNG image's width and height
        float rotation;   // of the enhanced metafile's shape record
        float boxLeft;    // the record's left after the metafile's frame and the turn
    } cases[] = {
        {"plain", 40.7f, 40, 0, 0},
        {"past the range", 1e12f, 2147483647, 0, 0},
        {"far below it", -1e12f, 1, 0, 0},
        {"no number", nan, 1, nan, 0},
        {"turned a quarter", 40, 40, 90, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        PresScriptTree tree;
        OfficeScriptObject* shape = tree.Make();
        shape->SetFloat("Width", c.size);
        shape->SetFloat("Height", c.size);
        shape->SetLong("Export", 0);
        // Four bytes are no picture that could be decoded; the size reported for the image comes
        // from the shape.
        PresPictureShape picture{shape, 100, 50, {137, 80, 78, 71}};
        shape->SetHook(PresPictureShape::Hook, &picture);
        ImportedImage image = engine.ReadPngImage(shape, nullptr, 0);
        EXPECT_EQ(image.width, c.pngSide);
        EXPECT_EQ(image.height, c.pngSide);
        EXPECT_EQ(image.format, 2);
        PDFree(image.data);
        // The export's frame is 100 x 50 points at (0, 0).
        ImportedShape record{};
        record.rotation = c.rotation;
        ImportedMetafile* m = engine.ImportEmfPicture(shape, nullptr, &record);
        ASSERT_NE(m, nullptr);
        // The turn has been worked into the box and is then cleared, so it is not applied a second
        // time.
        EXPECT_EQ(record.rotation, 0.0f);
        EXPECT_NEAR(record.left, c.boxLeft, 1.0f);
        CPPTImporter::FreeMetafile(m);
    }
}

// Whatever header the metafile's bitmap had, the stored one has the short form with the masks
// behind it. That is why both rounds expect the same total.
TEST(PresShapeEntry, ABitFieldPictureKeepsItsMasks) {
    for (const DWORD headerSize : {40u, 124u}) {
        SCOPED_TRACE(headerSize);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(9);
        PresScriptTree tree;
        OfficeScriptObject* shape = tree.Make();
        OfficeScriptObject* format = tree.Make();
        shape->SetLong("Type", 13);
        shape->SetLong("Visible", -1);
        shape->SetFloat("Width", 100);
        shape->SetFloat("Height", 50);
        // All four crops are present and 0, so the picture keeps its full size and the pixels can
        // be compared byte by byte.
        for (const char* crop : {"CropLeft", "CropTop", "CropRight", "CropBottom"}) format->SetFloat(crop, 0);
        shape->SetObject("PictureFormat", format);
        PresPictureGiver given(shape, presBitFieldMetafile(headerSize));
        void* content = presReadPictureShape(engine, shape);
        ASSERT_NE(content, nullptr);
        const auto* picture = static_cast<const ImportedPicture*>(content);
        ASSERT_EQ(picture->valid, 1);
        const ImportedImage& image = picture->image;
        ASSERT_NE(image.data, nullptr);
        EXPECT_EQ(image.bitCount, 16);
        EXPECT_EQ(image.imageSize, 4u);
        // A 40-byte header, 12 bytes of masks and 4 of pixels. Even the 124-byte header is cut
        // down to this form, without losing the masks it held inside.
        ASSERT_EQ(image.totalSize, 40u + 12u + 4u);
        const std::vector<BYTE> rest(image.data + 40, image.data + image.totalSize);
        EXPECT_EQ(rest, (std::vector<BYTE>{0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00}));
        // Builds a bitmap from the stored bytes as a final check that header, masks and pixels fit
        // together; the result belongs to the test.
        CPDDibObject* built = BuildDibObject(image, 1);
        EXPECT_NE(built, nullptr);
        delete built;
        CPPTImporter::FreeShapeContent(13, content);
    }
}

// Follows a picture through scaling, hiding and restoring. What comes back depends on the version,
// on how far the size is from the original, and on whether the picture lets the page through.
TEST(PresShapeEntry, PicturesAreExportedAtASizeTheirBitmapKeeps) {
    const struct {
        const char* name;
        int version;
        float width, height;  // as displayed; unscaled 100 x 50
        float cropLeft, cropTop;
        // A negative value means that the content is a metafile, with the sign removed giving its
        // format: -16 is an enhanced metafile and -1 a Windows one. It also chooses the
        // see-through PNG for the export that tests transparency.
        LONG format;          // of the image, or -1: a metafile content of that format
        // Crops are given at the displayed size. On version 9 they are brought to that size
        // against the original: at half size, 50 of 100, crops of 8 and 4 become 4 and 2.
        float cropLeftAfter, cropTopAfter;
        bool hidden = false;  // shown for every export, hidden again after
    } cases[] = {
        {"uncropped on 9", 9, 100, 50, 0, 0, 0, 0, 0},
        {"cropped on 9 at half size", 9, 50, 25, 8, 4, 0, 4, 2},
        {"near its size on 10", 10, 110, 55, 0, 0, 2, 0, 0},
        {"twice its size on 10", 10, 200, 100, 0, 0, -16, 0, 0},
        {"twice its size on 10, hidden", 10, 200, 100, 0, 0, -16, 0, 0, true},
        {"near its size on 10, hidden", 10, 110, 55, 0, 0, 2, 0, 0, true},
        {"twice its size on 10, see-through", 10, 200, 100, 0, 0, -1, 0, 0},
    };
    // Two-pixel pictures, one opaque and one letting the page through.
    const std::vector<BYTE> opaque = {137, 80, 78, 71, 13, 10, 26, 10, 0,   0,   0,   13,  73,  72,  68,  82,  0,
                                      0,   0,  2,  0,  0,  0,  1,  8,   6,   0,   0,   0,   244, 34,  127, 138, 0,
                                      0,   0,  14, 73, 68, 65, 84, 120, 156, 99,  248, 207, 192, 0,   66,  255, 1,
                                      15,  249, 3, 253, 133, 17, 153, 118, 0,  0,   0,   0,   73,  69,  78,  68,  174,
                                      66,  96, 130};
    const std::vector<BYTE> seeThrough = {137, 80,  78,  71,  13,  10, 26, 10, 0,   0,   0,   13,  73,  72,  68, 82,
                                          0,   0,   0,   2,   0,   0,  0,  1,  8,   6,   0,   0,   0,   244, 34, 127,
                                          138, 0,   0,   0,   13,  73, 68, 65, 84,  120, 156, 99,  248, 207, 192, 0,
                                          70,  0,   14,  250, 2,   254, 245, 30, 76, 169, 0,   0,   0,   0,   73,  69,
                                          78,  68,  174, 66,  96,  130};
    // Reading the PNGs needs the image libraries, which are set up once for all rows and given
    // back after the loop; 0 means success.
    ASSERT_EQ(PDInitImageLibraries(GetModuleHandleA(nullptr)), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(c.version);
        PresScriptTree tree;
        OfficeScriptObject* shape = tree.Make();
        OfficeScriptObject* format = tree.Make();
        shape->SetLong("Type", 13);
        shape->SetLong("Visible", c.hidden ? 0 : -1);
        shape->SetFloat("Left", 10);
        shape->SetFloat("Top", 10);
        shape->SetFloat("Rotation", 12.5f);
        shape->SetFloat("Width", c.width);
        shape->SetFloat("Height", c.height);
        shape->SetLong("Export", 0);
        // The answers make the two methods callable. The change of size itself is done by the
        // hook, from the arguments in the log.
        shape->SetLong("ScaleWidth", 0);
        shape->SetLong("ScaleHeight", 0);
        format->SetFloat("CropLeft", c.cropLeft);
        format->SetFloat("CropTop", c.cropTop);
        format->SetFloat("CropRight", 0);
        format->SetFloat("CropBottom", 0);
        format->SetFloat("Brightness", 0.7f);
        format->SetLong("ColorType", 2);
        shape->SetObject("PictureFormat", format);
        // A picture's bitmap, and from version 10 a picture without an image, is the program's
        // copy of it.
        shape->SetLong("Copy", 0);
        PresClipboardCopy copy;
        copy.picture = presBackgroundMetafile(0);
        PresPictureShape picture{shape, 100, 50, c.format == -1 ? seeThrough : opaque, &copy};
        shape->SetHook(PresPictureShape::Hook, &picture);
        void* content = presReadPictureShape(engine, shape);
        ASSERT_NE(content, nullptr);
        // Every export and copy sees the shape shown; it ends as it was.
        LONG visible = c.hidden ? 0 : -1;
        int takes = 0;
        for (const auto& call : shape->Calls()) {
            if (call.name == "Visible" && (call.flags & DISPATCH_PROPERTYPUT) && !call.args.empty())
                visible = call.args[0].vt == VT_BOOL ? call.args[0].boolVal : call.args[0].lVal;
            if (call.name == "Export" || call.name == "Copy") {
                ++takes;
                EXPECT_NE(visible, 0) << call.name << " " << takes;
            }
        }
        // Without this, a picture that was never exported or copied would pass, because the check
        // inside the loop would not have run.
        EXPECT_GT(takes, 0);
        // A hidden picture has to be shown while it is taken and hidden again after, so that the
        // presentation is left as the author had it.
        EXPECT_EQ(visible, c.hidden ? 0 : -1);
        if (c.format < 0) {
            const auto* m = static_cast<const ImportedMetafile*>(content);
            EXPECT_EQ(m->valid, 0);
            EXPECT_EQ(m->format, -c.format);
            // Taken as drawn after the transparency test's export: as its enhanced-metafile
            // export, or when that lets the page through, the program's copy of it.
            EXPECT_NE(shape->LastCall("Export"), nullptr);
            // The see-through picture alone goes over the clipboard; the other metafiles come from
            // their enhanced-metafile export, with no copy made.
            EXPECT_EQ(copy.copies, c.format == -1 ? 1 : 0);
            if (c.format == -1) {
                ASSERT_EQ(m->size, static_cast<LONG>(copy.picture.size()));
                EXPECT_EQ(std::memcmp(m->bits, copy.picture.data(), copy.picture.size()), 0);
            }
            // The kind passed has to match the content, not the shape: the shape is of type 13,
            // but what was read is a metafile.
            CPPTImporter::FreeShapeContent(32, content);
        } else {
            const auto* p = static_cast<const ImportedPicture*>(content);
            EXPECT_EQ(p->valid, 1);
            ASSERT_NE(p->image.data, nullptr);
            EXPECT_EQ(p->image.format, c.format);
            EXPECT_EQ(p->cropLeft, c.cropLeftAfter);
            EXPECT_EQ(p->cropTop, c.cropTopAfter);
            EXPECT_EQ(p->colorType, 2);
            EXPECT_EQ(p->brightness, 0.7f);
            CPPTImporter::FreeShapeContent(13, content);
        }
        // The shape is left at its displayed size with its own settings.
        EXPECT_EQ(CPPTAutomation::GetWidth(shape), c.width);
        if (c.version == 9) {
            const auto* last = format->LastCall("Brightness");
            ASSERT_NE(last, nullptr);
            // The last access to the brightness is a write of the original 0.7, so whatever was
            // set for the export has been undone.
            EXPECT_EQ(last->args[0].fltVal, 0.7f);
            // Its turn too, fraction and all.
            const auto* turn = shape->LastCall("Rotation");
            ASSERT_NE(turn, nullptr);
            ASSERT_EQ(turn->args.size(), 1u);
            // The type is checked too: a turn written as a whole number would come back as 12.
            EXPECT_EQ(turn->args[0].vt, VT_R4);
            EXPECT_EQ(turn->args[0].fltVal, 12.5f);
        }
    }
    PDFreeImageLibraries();
}
}  // namespace
