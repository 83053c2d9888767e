// Shape classification and shape records against scripted presentation objects.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../model/memory.h"
#include "../pres_importer.h"
#include "office_script.h"

namespace {

// The objects of one scripted shape tree, released together.
struct PresShapeTree {
    std::vector<OfficeScriptObject*> parts;
    OfficeScriptObject* Make() {
        parts.push_back(OfficeScriptObject::Create());
        return parts.back();
    }
    ~PresShapeTree() {
        for (auto* p : parts) p->Release();
    }
};

struct PresShapeCase {
    const char* name;
    int version;
    BYTE option;
    LONG type;
    LONG autoShape;       // 0: not set
    LONG connectorType;   // 0: no connector
    float adjustment2;    // of a connector, -1 none
    LONG nodes;           // -1 no node collection
    LONG placeholder;     // 0: none
    LONG textFrame;       // 0 none, 1 empty, 2 with text
    LONG fillVisible;
    const char16_t* progId;
    LONG kind;
    LONG pictureMode;
};

OfficeScriptObject* presShapeBuild(PresShapeTree& tree, const PresShapeCase& c) {
    OfficeScriptObject* shape = tree.Make();
    shape->SetLong("Type", c.type);
    shape->SetLong("Visible", -1);
    shape->SetFloat("Width", 100);
    shape->SetFloat("Height", 50);
    if (c.autoShape) shape->SetLong("AutoShapeType", c.autoShape);
    if (c.connectorType) {
        shape->SetLong("Connector", -1);
        OfficeScriptObject* format = tree.Make();
        format->SetLong("Type", c.connectorType);
        format->SetLong("BeginConnected", 0);
        format->SetLong("EndConnected", 0);
        shape->SetObject("ConnectorFormat", format);
        if (c.adjustment2 >= 0) {
            OfficeScriptObject* adjustments = tree.Make();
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
    if (c.textFrame) {
        shape->SetLong("HasTextFrame", -1);
        OfficeScriptObject* frame = tree.Make();
        frame->SetLong("HasText", c.textFrame == 2 ? -1 : 0);
        OfficeScriptObject* range = tree.Make();
        range->SetText("Text", u"Title");
        frame->SetObject("TextRange", range);
        shape->SetObject("TextFrame", frame);
    } else {
        shape->SetLong("HasTextFrame", 0);
    }
    OfficeScriptObject* fill = tree.Make();
    fill->SetLong("Visible", c.fillVisible);
    fill->SetLong("Type", 1);
    shape->SetObject("Fill", fill);
    if (c.progId) {
        OfficeScriptObject* ole = tree.Make();
        ole->SetText("ProgID", c.progId);
        shape->SetObject("OLEFormat", ole);
    } else if (c.type == 7) {
        shape->SetObject("OLEFormat", tree.Make());
    }
    return shape;
}

TEST(PresShapes, ClassificationGivesEachShapeItsKind) {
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
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(c.version);
        engine.SetOption(c.option);
        PresShapeTree tree;
        OfficeScriptObject* shape = presShapeBuild(tree, c);
        ShapeImportInfo info{};
        EXPECT_EQ(engine.ClassifyShape(shape, nullptr, &info), c.kind);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.pictureMode, c.pictureMode);
        EXPECT_EQ(info.shapeType, c.type);
        CPPTImporter::ReleaseShapeInfo(&info);
        EXPECT_EQ(info.nodes, nullptr);
    }
}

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
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.oleKind));
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        PresShapeTree tree;
        PresShapeCase shapeCase{"object", 10, 0, 7, 0, 0, -1, -1, 0, 0, 0, c.progId, 32, 0};
        ShapeImportInfo info{};
        EXPECT_EQ(engine.ClassifyShape(presShapeBuild(tree, shapeCase), nullptr, &info), 32);
        EXPECT_EQ(info.oleKind, c.oleKind);
        EXPECT_EQ(info.readActions, c.readActions);
    }
}

TEST(PresShapes, AFreeformWithoutNodesOnNineDrawsLaterFreeformsAsPictures) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(9);
    engine.SetOption(1);
    PresShapeTree tree;
    ShapeImportInfo info{};
    PresShapeCase three{"three nodes", 9, 1, 5, 0, 0, -1, 3, 0, 0, 0, nullptr, 5, 0};
    EXPECT_EQ(engine.ClassifyShape(presShapeBuild(tree, three), nullptr, &info), 5);
    EXPECT_EQ(info.nodeCount, 3);
    EXPECT_FALSE(engine.FreeformFallback());
    PresShapeCase none{"no nodes", 9, 1, 5, 0, 0, -1, 0, 0, 0, 0, nullptr, 32, 0};
    EXPECT_EQ(engine.ClassifyShape(presShapeBuild(tree, none), nullptr, &info), 32);
    EXPECT_TRUE(engine.FreeformFallback());
    EXPECT_EQ(engine.ClassifyShape(presShapeBuild(tree, three), nullptr, &info), 32);
    CPPTImporter::ReleaseShapeInfo(&info);
}

TEST(PresShapes, NotesAndPlaceholdersReadNoActions) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresShapeTree tree;
    ShapeImportInfo info{};
    PresShapeCase rect{"rectangle", 10, 0, 1, 1, 0, -1, -1, 0, 0, -1, nullptr, 1, 0};
    engine.ClassifyShape(presShapeBuild(tree, rect), nullptr, &info, 1, 3);
    EXPECT_EQ(info.readActions, 1);
    EXPECT_EQ(info.animate, 1);
    EXPECT_EQ(info.entryEffect, 3);
    engine.SetShapeModes(true, false);
    engine.ClassifyShape(presShapeBuild(tree, rect), nullptr, &info);
    EXPECT_EQ(info.readActions, 0);
    EXPECT_EQ(info.entryEffect, -2);
    engine.SetShapeModes(false, false);
    PresShapeCase title{"title", 10, 0, 14, 1, 0, -1, -1, 1, 2, 0, nullptr, 1, 0};
    engine.ClassifyShape(presShapeBuild(tree, title), nullptr, &info);
    EXPECT_EQ(info.readActions, 0);
    EXPECT_EQ(info.placeholderType, 1);
    EXPECT_EQ(info.textFound, 1);
    EXPECT_NE(info.textRange, nullptr);
    CPPTImporter::ReleaseShapeInfo(&info);
    EXPECT_EQ(info.textRange, nullptr);
    EXPECT_EQ(info.textFrame, nullptr);
}

TEST(PresShapes, GroupsAreOpenedBelowTheirVersionsLimit) {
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

TEST(PresShapes, AGroupIsShownWhenOneItemIsVisible) {
    PresShapeTree tree;
    OfficeScriptObject* group = tree.Make();
    EXPECT_EQ(CPPTImporter::GroupHasVisibleItem(group), 1);  // no item collection
    OfficeScriptObject* items = tree.Make();
    OfficeScriptObject* a = tree.Make();
    OfficeScriptObject* b = tree.Make();
    a->SetLong("Visible", 0);
    b->SetLong("Visible", 0);
    items->SetLong("Count", 2);
    items->SetItems("Item", {a, b});
    group->SetObject("GroupItems", items);
    EXPECT_EQ(CPPTImporter::GroupHasVisibleItem(group), 0);
    b->SetLong("Visible", -1);
    EXPECT_EQ(CPPTImporter::GroupHasVisibleItem(group), 1);
}

TEST(PresShapes, ARedRectangleReadsItsBoxFillAndLine) {
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    PresShapeTree tree;
    PresShapeCase rect{"rectangle", 10, 0, 1, 1, 0, -1, -1, 0, 0, -1, nullptr, 1, 0};
    OfficeScriptObject* shape = presShapeBuild(tree, rect);
    shape->SetFloat("Left", 72);
    shape->SetFloat("Top", 36);
    shape->SetFloat("Rotation", 30);
    shape->SetLong("HorizontalFlip", -1);
    OfficeScriptObject* fill = tree.Make();
    OfficeScriptObject* fore = tree.Make();
    fore->SetLong("RGB", 0x0000FF);
    fill->SetLong("Visible", -1);
    fill->SetLong("Type", 1);
    fill->SetObject("ForeColor", fore);
    shape->SetObject("Fill", fill);
    ShapeImportInfo info{};
    ASSERT_EQ(engine.ClassifyShape(shape, nullptr, &info), 1);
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
    EXPECT_EQ(record->shadow.type, -2);
    EXPECT_EQ(record->info, &info);
    PDFree(record);

    // A metafile picture keeps its box and nothing else; in background mode the box is the slide.
    info.kind = 32;
    record = engine.ReadShapeRecord(shape, nullptr, &info);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->rotation, 0.0f);
    EXPECT_EQ(record->horizontalFlip, 0);
    EXPECT_EQ(record->fill.kind, 0);
    EXPECT_EQ(record->left, 72.0f);
    PDFree(record);
    engine.SetReaderModes(true, false);
    record = engine.ReadShapeRecord(shape, nullptr, &info);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->left, 0.0f);
    EXPECT_EQ(record->top, 0.0f);
    PDFree(record);
    CPPTImporter::ReleaseShapeInfo(&info);
}

}  // namespace
