// Animation import against hand-written point files and scripted timelines: the point file's
// sections and values, the readers of effects, timings and behaviours, the effect fixes, the old
// build effects and the slide loop holding the timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "../../document/tests/document_fixture.h"
#include "../../model/memory.h"
#include "../../model/resource_module.h"
#include "../pres_importer.h"
#include "../pres_point_file.h"
#include "office_script.h"
#include "pres_script_tree.h"
#include "win32/registry.h"

namespace {

// Lines joined by CR LF, the last one too unless `open` is set.
std::string animLines(const std::vector<std::string>& lines, bool open = false) {
    // Two entries "a" and "b" give six bytes closed and four with `open` set. An empty entry still
    // produces its own CR LF, which the point tests below use for a formula line with nothing on
    // it.
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || !open) out += "\r\n";
    }
    return out;
}

// The length is passed, so the text needs no terminator. Callers hand in a temporary string that
// is gone once the statement ends and then go on reading the file, so these tests depend on
// LoadBytes keeping its own bytes.
void animLoad(AnimationPointFile& file, const std::string& text) { file.LoadBytes(text.data(), text.size()); }

// A folder of this process's own under the test's temporary folder: the point file has a fixed name.
std::string animOwnFolder() {
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + "anim.XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the zero
    // is pushed by hand because the vector copies only the characters of the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    return mkdtemp(name.data()) ? std::string(name.data()) : base;
}

TEST(PresPointFile, ASlideMissingStopsAtTheNextSoThatItIsFoundAfter) {
    AnimationPointFile file;
    animLoad(file, animLines({"Begin Slide", "1", "Begin MainSequence", "End Slide", "Begin Slide", "3",
                              "Begin MainSequence", "Begin Effect", "1", "End Effect", "Begin InteractiveSequence",
                              "1", "End InteractiveSequence", "End Slide"}));
    // A successful seek leaves the cursor behind the section's number line, so the next line read
    // is the section's content.
    EXPECT_TRUE(file.SeekSlideSection(1));
    EXPECT_STREQ(file.Line(), "Begin MainSequence");
    // The search for 2 meets slide 3, whose number is already greater, and goes back to that
    // section's "Begin Slide" line. Had it stopped behind the number, the later search for slide 3
    // would miss it.
    EXPECT_FALSE(file.SeekSlideSection(2));
    EXPECT_STREQ(file.Line(), "Begin Slide");
    // Slide 2's timeline finds nothing of slide 3's.
    EXPECT_FALSE(file.SeekMainSequenceSection());
    EXPECT_FALSE(file.SeekEffectSection(1));
    EXPECT_FALSE(file.SeekInteractiveSequenceSection(1));
    EXPECT_STREQ(file.Line(), "Begin Slide");
    // The cursor is noted while it stands on slide 3's opening line. The seek that follows must
    // move it past that line and the number, which the greater-than check below confirms.
    const size_t slide3 = file.Cursor();
    EXPECT_TRUE(file.SeekSlideSection(3));
    EXPECT_GT(file.Cursor(), slide3);
    EXPECT_STREQ(file.Line(), "Begin MainSequence");
    // No slide comes after 3, so this search runs to the end of the text and answers false rather
    // than finding an earlier section again.
    EXPECT_FALSE(file.SeekSlideSection(4));
}

TEST(PresPointFile, SmallerSectionsAreSkippedToTheirEnd) {
    AnimationPointFile file;
    // Effect 1 holds a line that would pass for effect 2 if the skip did not reach its end.
    animLoad(file, animLines({"Begin Slide", "1", "Begin MainSequence", "Begin Effect", "1", "Begin Behavior", "1",
                              "Begin Effect", "End Behavior", "End Effect", "Begin Effect", "2", "Begin Behavior",
                              "1", "Begin Point", "1", "", "0.25", "Double", "7.5", "End Point", "End Behavior",
                              "End Effect", "End Slide"}));
    // The seeks go from the outer section to the inner one, each starting where the last one
    // stopped. Leaving one out would let the next search start outside the section it belongs to.
    ASSERT_TRUE(file.SeekSlideSection(1));
    ASSERT_TRUE(file.SeekMainSequenceSection());
    ASSERT_TRUE(file.SeekEffectSection(2));
    ASSERT_TRUE(file.SeekBehaviorSection(1));
    ASSERT_TRUE(file.SeekPointSection(1));
    ImportedAnimPoint point{};
    // ReadPointValue takes four lines in a fixed order: formula, time, type name and value. Here
    // they are an empty line, 0.25, Double and 7.5.
    EXPECT_EQ(file.ReadPointValue(&point), 1);
    EXPECT_FLOAT_EQ(point.time, 0.25f);
    EXPECT_EQ(point.value.type, kImportedValueReal);
    EXPECT_FLOAT_EQ(point.value.real, 7.5f);
    // An empty formula line gives a null pointer, not an empty string, so a reader can tell a
    // plain value point from a formula point by the pointer alone.
    EXPECT_EQ(point.formula, nullptr);
    EXPECT_STREQ(file.Line(), "End Point");
    // The behaviour has only one point. The failed search passes "End Point" and rests on the line
    // that closes the enclosing behaviour, so the caller can carry on from there.
    EXPECT_FALSE(file.SeekPointSection(2));
    EXPECT_STREQ(file.Line(), "End Behavior");
}

TEST(PresPointFile, SearchesStopAtTheEndOfTheirSection) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int what;  // 0 effect, 1 behaviour, 2 point, 3 colour
        const char* stopsAt;
    };
    // Each list places the wanted section behind the line that must end the search. A search that
    // ran over this boundary would find it and answer true, so a false answer proves the stop. The
    // lists begin in the middle of a section, which is enough because the searches look only at
    // the lines ahead.
    const Case cases[] = {
        {"effect at the slide's end", {"Begin Effect", "1", "End Effect", "End Slide", "Begin Effect", "2"}, 0, "End Slide"},
        {"effect at the next sequence",
         {"End Effect", "Begin InteractiveSequence", "1", "Begin Effect", "2"}, 0, "Begin InteractiveSequence"},
        {"behaviour at the effect's end", {"End Behavior", "End Effect", "Begin Behavior", "2"}, 1, "End Effect"},
        {"point at the behaviour's end", {"End Point", "End Behavior", "Begin Point", "2"}, 2, "End Behavior"},
        {"colour at the behaviour's end", {"End Behavior", "Begin Color", "1", "2", "3"}, 3, "End Behavior"},
    };
    for (const Case& c : cases) {
        AnimationPointFile file;
        animLoad(file, animLines(c.lines));
        bool found = c.what == 0   ? file.SeekEffectSection(2)
                     : c.what == 1 ? file.SeekBehaviorSection(2)
                     : c.what == 2 ? file.SeekPointSection(2)
                                   : file.SeekColorSection();
        EXPECT_FALSE(found) << c.name;
        // The cursor must rest on the boundary line itself. If it were consumed, the search for
        // the next outer section would no longer see where the present one ends.
        EXPECT_STREQ(file.Line(), c.stopsAt) << c.name;
    }
}

TEST(PresPointFile, PointValuesTakeTheTypeTheirNameGives) {
    struct Case {
        const char* type;
        const char* value;
        const char* formula;
        BYTE expectType;
        // A single LONG serves the byte, short, int and bool rows, so the short row has to spell
        // out its 16-bit pattern instead of a negative number.
        LONG expectNumber;  // of the type's field
        float expectReal;
        const char* expectText;
    };
    // Type names match in whatever case they are written. A number too large for a byte keeps its
    // low eight bits, so 300 becomes 300 - 256 = 44, and -2 as a short is 0xFFFE. A Long beyond 32
    // bits stops at 2147483647 instead of wrapping. An unset Variant becomes an empty text, not a
    // null one.
    const Case cases[] = {
        {"byte", "300", "", kImportedValueByte, 44, 0, nullptr},
        {"INTEGER", "-2", "", kImportedValueShort, 0xFFFE, 0, nullptr},
        {"lOnG", "123456", "", kImportedValueInt, 123456, 0, nullptr},
        {"SINGLE", "0.5", "", kImportedValueReal, 0, 0.5f, nullptr},
        {"double", "-1.25", "", kImportedValueReal, 0, -1.25f, nullptr},
        {"BOOLEAN", "1", "", kImportedValueBool, 1, 0, nullptr},
        {"String", "#ppt_x", "", kImportedValueText, 0, 0, "#ppt_x"},
        {"Variant", "", "", kImportedValueText, 0, 0, ""},
        {"Long", "99999999999", "", kImportedValueInt, 2147483647, 0, nullptr},
    };
    for (const Case& c : cases) {
        AnimationPointFile file;
        animLoad(file, animLines({c.formula, "0.75", c.type, c.value}));
        ImportedAnimPoint p{};
        ASSERT_EQ(file.ReadPointValue(&p), 1) << c.type;
        EXPECT_FLOAT_EQ(p.time, 0.75f) << c.type;
        EXPECT_EQ(p.value.type, c.expectType) << c.type;
        // Only the field named by the value's type is compared, since the other fields carry no
        // meaning for that type. Text is the default branch and first asserts the pointer, because
        // a string comparison is no check for an empty text against null.
        switch (c.expectType) {
        case kImportedValueByte: EXPECT_EQ(p.value.byteValue, c.expectNumber) << c.type; break;
        case kImportedValueShort: EXPECT_EQ(p.value.shortValue, c.expectNumber) << c.type; break;
        case kImportedValueInt: EXPECT_EQ(p.value.integer, c.expectNumber) << c.type; break;
        case kImportedValueBool: EXPECT_EQ(p.value.boolean, c.expectNumber) << c.type; break;
        case kImportedValueReal: EXPECT_FLOAT_EQ(p.value.real, c.expectReal) << c.type; break;
        default: ASSERT_NE(p.value.text, nullptr); EXPECT_STREQ(p.value.text, c.expectText) << c.type;
        }
        // The cursor at the end shows that the value line was consumed together with its CR LF, so
        // a following section would be read from its first character.
        EXPECT_EQ(file.Cursor(), file.Size()) << c.type;
        // Only the value can own memory here: the formula line is empty in each row, which leaves
        // the formula pointer null.
        FreeImportedAnimValue(&p.value);
    }
}

TEST(PresPointFile, AFormulaIsKeptAndTheLastLineNeedsNoLineEnd) {
    AnimationPointFile file;
    // The `open` argument leaves "42" without a line end, as in a file whose last line was not
    // closed. The number must still be read whole.
    animLoad(file, animLines({"#ppt_x+#ppt_w*$", "1", "Long", "42"}, true));
    ImportedAnimPoint p{};
    ASSERT_EQ(file.ReadPointValue(&p), 1);
    ASSERT_NE(p.formula, nullptr);
    EXPECT_STREQ(p.formula, "#ppt_x+#ppt_w*$");
    EXPECT_FLOAT_EQ(p.time, 1.0f);
    EXPECT_EQ(p.value.type, kImportedValueInt);
    EXPECT_EQ(p.value.integer, 42);
    FreeImportedAnimValue(&p.value);
    // Freeing the value does not cover the formula, which is a separate allocation of the point,
    // so a caller owes two frees for a point that has one.
    PDFree(p.formula);
}

TEST(PresPointFile, APointCutShortStopsAtTheTextsEnd) {
    // Each prefix of a whole point: the read never passes the text; a point whose value line is
    // cut keeps what was read and answers 0, one that reaches into the value line is whole.
    const std::string whole = animLines({"f", "0.5", "String", "value"}, true);
    const size_t valueAt = whole.find("value");
    // The whole text is 21 bytes and "value" starts at 16. With n = 16 the type line is complete
    // but the value line has no character yet, so the answer is 0. With n = 17 the value is "v"
    // and the answer is 1.
    for (size_t n = 0; n <= whole.size(); ++n) {
        AnimationPointFile file;
        // The vector holds exactly n bytes with no terminator behind them, so a read that relied
        // on a closing zero would leave the buffer.
        std::vector<char> bytes(whole.begin(), whole.begin() + static_cast<long>(n));
        file.LoadBytes(bytes.data(), bytes.size());
        ImportedAnimPoint p{};
        const int got = file.ReadPointValue(&p);
        // Whatever the cut, the cursor ends exactly at the size. Neither an early stop nor a step
        // past the end is accepted, including for n = 0.
        EXPECT_EQ(file.Cursor(), file.Size()) << n;
        if (n <= valueAt) {
            // Even when the type name was read in full, as for n = 16, a point without its value
            // line must keep the type unset and the text null. A type set without a value would
            // make later code read a field nobody filled.
            EXPECT_EQ(got, 0) << n;
            EXPECT_EQ(p.value.type, kImportedValueNotSet) << n;
            EXPECT_EQ(p.value.text, nullptr) << n;
        } else {
            EXPECT_EQ(got, 1) << n;
            ASSERT_NE(p.value.text, nullptr) << n;
            EXPECT_EQ(std::string(p.value.text), whole.substr(valueAt, n - valueAt)) << n;
        }
        // From n = 3 on the first line is there with its CR LF. For shorter prefixes the test
        // makes no demand on the formula.
        if (n > 2) {
            EXPECT_STREQ(p.formula, "f") << n;
        }
        FreeImportedAnimValue(&p.value);
        PDFree(p.formula);
    }
}

TEST(PresPointFile, ColoursAreThreeLinesAndNothingLoadedGivesZeros) {
    AnimationPointFile file;
    ImportedAnimPoint p{};
    // With no text loaded the reads and seeks must answer with 0, zeros or false. The importer
    // meets this state whenever there is no point file, so it may not count as an error.
    EXPECT_EQ(file.ReadPointValue(&p), 0);
    ColorTriple none = file.ReadPointColor();
    EXPECT_EQ(none.color, 0u);
    EXPECT_EQ(none.type, 0);
    EXPECT_EQ(none.schemeIndex, 0);
    EXPECT_FALSE(file.SeekSlideSection(1));
    EXPECT_FALSE(file.SeekMainSequenceSection());
    // A colour section has no number line, and its values come as triples of colour, type and
    // scheme index. The two triples here are 255, 2, 6 and 16711680, 1, -2, where 16711680 is
    // 0xFF0000.
    animLoad(file, animLines({"Begin Color", "255", "2", "6", "16711680", "1", "-2"}));
    ASSERT_TRUE(file.SeekColorSection());
    ColorTriple by = file.ReadPointColor();
    // The second read continues where the first ended, so the calls must be made in the order the
    // triples have in the file.
    ColorTriple from = file.ReadPointColor();
    EXPECT_EQ(by.color, 255u);
    EXPECT_EQ(by.type, 2);
    EXPECT_EQ(by.schemeIndex, 6);
    EXPECT_EQ(from.color, 0xFF0000u);
    EXPECT_EQ(from.type, 1);
    EXPECT_EQ(from.schemeIndex, -2);
}

TEST(PresPointFile, TheImporterLoadsTheFileOfTheTemporaryFolderAndResetDeletesIt) {
    const std::string folder = animOwnFolder();
    // The folder is named through TMPDIR before the importer exists, so the importer and the path
    // built below agree on the place.
    setenv("TMPDIR", folder.c_str(), 1);
    const std::string path = folder + "/" + kAnimationPointFileName;
    {
        CPPTImporter importer;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string text = animLines({"Begin Slide", "2", "End Slide"});
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        // The size has to match the bytes written, CR LF included, which shows that the file was
        // read as binary and no line end was changed on the way.
        ASSERT_TRUE(importer.LoadPointFile());
        EXPECT_EQ(importer.PointFile().Size(), text.size());
        EXPECT_TRUE(importer.PointFile().SeekSlideSection(2));
        // FreePointFile is checked for dropping the text in memory, ResetPointFile for removing
        // the file on disk. After the reset a new load finds nothing and answers false, so points
        // of one import cannot leak into the next.
        importer.FreePointFile();
        EXPECT_FALSE(importer.PointFile().Loaded());
        importer.ResetPointFile();
        EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
        EXPECT_FALSE(importer.LoadPointFile());
    }
    // The variable is process-wide, so it is cleared again for the tests that follow. The inner
    // block has ended by now, so the importer is gone before its folder is removed.
    unsetenv("TMPDIR");
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

// Scripted timelines.

struct AnimTree : PresScriptTree {
    // Count always equals the number of items here. A test that needs a collection promising more
    // than it can deliver sets Count and Item by hand instead.
    OfficeScriptObject* Collection(const std::vector<IDispatch*>& items) {
        OfficeScriptObject* c = Make();
        c->SetLong("Count", static_cast<LONG>(items.size()));
        c->SetItems("Item", items);
        return c;
    }
    // TriggerType is fixed at 1, so a test that finds 2 after an import knows that the importer's
    // flag replaced it and not the script.
    OfficeScriptObject* Timing(float duration, float delay = 0) {
        OfficeScriptObject* t = Make();
        t->SetFloat("Duration", duration);
        t->SetFloat("TriggerDelayTime", delay);
        t->SetLong("TriggerType", 1);
        return t;
    }
    // The default duration of 0.5 is what the effect fixes below are measured against: the flash
    // splits it into 0.499 and 0.001, and a behaviour made for a peek has to carry the same 0.5.
    OfficeScriptObject* Behavior(LONG type, float duration = 0.5f) {
        OfficeScriptObject* b = Make();
        b->SetLong("Type", type);
        b->SetLong("Additive", 1);
        b->SetLong("Accumulate", 1);
        b->SetObject("Timing", Timing(duration));
        return b;
    }
    OfficeScriptObject* Filter(LONG subtype) {
        OfficeScriptObject* b = Behavior(kImportedBehaviorFilter);
        OfficeScriptObject* f = Make();
        f->SetLong("Type", 5);
        f->SetLong("Subtype", subtype);
        f->SetLong("Reveal", -1);
        b->SetObject("FilterEffect", f);
        return b;
    }
    // Without a value the "To" member is not set at all, which is a different case for a reader
    // than a "To" holding an empty text.
    OfficeScriptObject* Set(LONG property, bool withValue) {
        OfficeScriptObject* b = Behavior(kImportedBehaviorSet);
        OfficeScriptObject* s = Make();
        s->SetLong("Property", property);
        if (withValue) s->SetText("To", u"visible");
        b->SetObject("SetEffect", s);
        return b;
    }
    // The Points list only has a Count and no items. What the points contain must therefore come
    // from the point file or remain unread, and a test sets only how many are announced. From is
    // set and To is left out, so one present and one missing value are covered together.
    OfficeScriptObject* Property(LONG property, LONG points) {
        OfficeScriptObject* b = Behavior(kImportedBehaviorProperty);
        OfficeScriptObject* p = Make();
        p->SetLong("Property", property);
        p->SetFloat("From", 0.25f);
        OfficeScriptObject* list = Make();
        list->SetLong("Count", points);
        p->SetObject("Points", list);
        b->SetObject("PropertyEffect", p);
        return b;
    }
    // The effect's own Timing lasts 2 seconds while its behaviours last 0.5, so a duration taken
    // from the wrong level shows up in the checks.
    OfficeScriptObject* Effect(LONG type, LONG exit, LONG direction, const std::vector<IDispatch*>& behaviors,
                               LONG shapeId = 7) {
        OfficeScriptObject* e = Make();
        e->SetLong("EffectType", type);
        e->SetLong("Exit", exit);
        e->SetLong("Index", 1);
        e->SetLong("Paragraph", 0);
        e->SetText("DisplayName", u"Effect");
        OfficeScriptObject* shape = Make();
        shape->SetLong("Id", shapeId);
        e->SetObject("Shape", shape);
        OfficeScriptObject* params = Make();
        params->SetLong("Direction", direction);
        e->SetObject("EffectParameters", params);
        e->SetObject("Timing", Timing(2.0f));
        e->SetObject("Behaviors", Collection(behaviors));
        return e;
    }
};

// Owns one imported effect for the length of a test, so that an ASSERT that leaves the test early
// still releases it.
struct AnimEffectHolder {
    ImportedEffect* e = nullptr;
    ~AnimEffectHolder() {
        if (!e) return;
        // FreeImportedEffects works on a list, so the single effect is wrapped in a list of one.
        // The list comes from PDAlloc because it is handed over with the effect and is not
        // released here.
        auto** list = static_cast<ImportedEffect**>(PDAlloc(sizeof(ImportedEffect*)));
        list[0] = e;
        FreeImportedEffects(list, 1);
    }
};

// Wraps the effect in a sequence of one and imports item 1 of it, since ImportEffect reads by
// position in a sequence. The effect itself comes from the caller's tree, so its recorded calls
// can still be looked at afterwards. The flag goes through unchanged.
ImportedEffect* animImportOne(CPPTImporter& importer, OfficeScriptObject* effect, BYTE flag = 0) {
    AnimTree tree;
    OfficeScriptObject* sequence = tree.Collection({effect});
    return importer.ImportEffect(1, sequence, nullptr, flag);
}

// Counts from 1, so animAt(e, 1) is behaviors[0]. The range is not checked, which is why the tests
// assert the behaviour count before they use it.
const ImportedBehavior& animAt(const ImportedEffect* e, LONG n) { return *e->behaviors[n - 1]; }

TEST(PresAnimImport, AnExitPeekGetsAPropertyBehaviourSecondAndItsFilterSubtype) {
    AnimTree tree;
    CPPTImporter importer;
    AnimEffectHolder got;
    // An effect of type 12 with exactly a filter and a set is the pattern that gets completed. The
    // new behaviour goes between the two, which moves the set from place 2 to 3, and the filter's
    // subtype changes from 3 to 11.
    got.e = animImportOne(importer, tree.Effect(12, -1, 4, {tree.Filter(3), tree.Set(8, true)}));
    ASSERT_NE(got.e, nullptr);
    ASSERT_EQ(got.e->behaviorCount, 3);
    EXPECT_EQ(animAt(got.e, 1).type, kImportedBehaviorFilter);
    EXPECT_EQ(animAt(got.e, 1).filter.subtype, 11);
    const ImportedBehavior& made = animAt(got.e, 2);
    EXPECT_EQ(made.type, kImportedBehaviorProperty);
    EXPECT_EQ(made.property.property, 1);
    ASSERT_EQ(made.property.pointCount, 2);
    ASSERT_NE(made.property.points[0].formula, nullptr);
    EXPECT_STREQ(made.property.points[0].formula, "#ppt_x-@ppt_w*$");
    // The formula stands in for a value, so the first point must have no value type. The second
    // point only marks the end at time 1 and has neither a formula nor a value of interest.
    EXPECT_EQ(made.property.points[0].value.type, kImportedValueNotSet);
    EXPECT_FLOAT_EQ(made.property.points[0].time, 0.0f);
    EXPECT_FLOAT_EQ(made.property.points[1].time, 1.0f);
    EXPECT_EQ(made.property.points[1].formula, nullptr);
    // The script gave no timing for this behaviour. It has to last as long as the filter beside
    // it, here 0.5, or the two would not move and reveal in step.
    EXPECT_FLOAT_EQ(made.timing.duration, 0.5f);
    EXPECT_EQ(animAt(got.e, 3).type, kImportedBehaviorSet);
}

TEST(PresAnimImport, PeeksTakeTheirFormulaByDirection) {
    struct Case {
        LONG exit, direction;
        LONG property, subtype, at;
        const char* formula;
    };
    // In the exit rows the new behaviour stands at place 2 and the filter subtype changes; in the
    // entry rows it is appended at place 3 and the subtype stays 3. Property 1 goes with the x
    // formulas and 2 with the y ones. With $ going from 0 to 1, an exit offset grows from nothing
    // to a full width or height, while the entry form 1-$ shrinks it to nothing.
    const Case cases[] = {
        {-1, 1, 2, 13, 2, "#ppt_y-@ppt_h*$"}, {-1, 2, 1, 10, 2, "#ppt_x+@ppt_w*$"},
        {-1, 3, 2, 12, 2, "#ppt_y+@ppt_h*$"}, {0, 1, 2, 3, 3, "#ppt_y-@ppt_h*(1-$)"},
        {0, 2, 1, 3, 3, "#ppt_x+@ppt_w*(1-$)"}, {0, 3, 2, 3, 3, "#ppt_y+@ppt_h*(1-$)"},
        {0, 4, 1, 3, 3, "#ppt_x-@ppt_w*(1-$)"},
    };
    for (const Case& c : cases) {
        AnimTree tree;
        CPPTImporter importer;
        AnimEffectHolder got;
        got.e = animImportOne(importer, tree.Effect(12, c.exit, c.direction, {tree.Filter(3), tree.Set(8, true)}));
        ASSERT_NE(got.e, nullptr);
        ASSERT_EQ(got.e->behaviorCount, 3) << c.direction;
        EXPECT_EQ(animAt(got.e, 1).filter.subtype, c.subtype) << c.exit << " " << c.direction;
        const ImportedBehavior& made = animAt(got.e, c.at);
        EXPECT_EQ(made.property.property, c.property) << c.direction;
        ASSERT_NE(made.property.points, nullptr);
        EXPECT_STREQ(made.property.points[0].formula, c.formula);
    }
    // Another direction or another count leaves the effect alone.
    AnimTree tree;
    CPPTImporter importer;
    AnimEffectHolder three, other;
    // The third behaviour makes the count 3 before anything is done, the same number a completed
    // peek has. The count alone would prove nothing here, so the unchanged subtype 3 is checked as
    // well.
    three.e = animImportOne(importer, tree.Effect(12, -1, 4, {tree.Filter(3), tree.Set(8, true), tree.Set(8, true)}));
    other.e = animImportOne(importer, tree.Effect(12, -1, 5, {tree.Filter(3), tree.Set(8, true)}));
    ASSERT_TRUE(three.e && other.e);
    EXPECT_EQ(three.e->behaviorCount, 3);
    EXPECT_EQ(animAt(three.e, 1).filter.subtype, 3);
    EXPECT_EQ(other.e->behaviorCount, 2);
}

TEST(PresAnimImport, AFlashOnceEntryEndsWithASetToFalse) {
    AnimTree tree;
    CPPTImporter importer;
    AnimEffectHolder got;
    // The single set lasts 0.5. The importer shortens it to 0.499 and appends a set that starts at
    // 0.499 and lasts 0.001, so the pair still ends at 0.5.
    got.e = animImportOne(importer, tree.Effect(11, 0, 0, {tree.Set(8, true)}));
    ASSERT_NE(got.e, nullptr);
    ASSERT_EQ(got.e->behaviorCount, 2);
    EXPECT_FLOAT_EQ(animAt(got.e, 1).timing.duration, 0.499f);
    const ImportedBehavior& last = animAt(got.e, 2);
    EXPECT_EQ(last.type, kImportedBehaviorSet);
    EXPECT_EQ(last.set.property, 8);
    EXPECT_EQ(last.set.to.type, kImportedValueBool);
    EXPECT_EQ(last.set.to.boolean, 0);
    // The first set holds the text "visible". The appended one carries a bool and must have no
    // text pointer, since a pointer shared with the first set would have two owners.
    EXPECT_EQ(last.set.to.text, nullptr);
    EXPECT_FLOAT_EQ(last.timing.duration, 0.001f);
    EXPECT_FLOAT_EQ(last.timing.triggerDelayTime, 0.499f);
    AnimEffectHolder exit;
    // The same effect as an exit keeps its single behaviour, so the rule depends on the exit flag
    // as well as on type 11.
    exit.e = animImportOne(importer, tree.Effect(11, -1, 0, {tree.Set(8, true)}));
    ASSERT_NE(exit.e, nullptr);
    EXPECT_EQ(exit.e->behaviorCount, 1);
}

TEST(PresAnimImport, TimingKeepsItsValuesAndAnEndlessDurationIsClamped) {
    AnimTree tree;
    OfficeScriptObject* object = tree.Make();
    // A duration of 1e10 stands for an endless one and comes back as 1048575. The repeat count of
    // 3 set below is then dropped to 0, while with the duration of 4 further down it stays 3.
    OfficeScriptObject* timing = tree.Timing(1e10f, 0.1f);
    timing->SetLong("RepeatCount", 3);
    // The two shares add up to 1.3, more than the whole duration. The importer passes them on as
    // they are, and whoever plays the timing has to cope with that.
    timing->SetFloat("Accelerate", 0.7f);
    timing->SetFloat("Decelerate", 0.6f);
    timing->SetFloat("Speed", 2.0f);
    timing->SetLong("AutoReverse", -1);
    OfficeScriptObject* trigger = tree.Make();
    trigger->SetLong("Id", 42);
    timing->SetObject("TriggerShape", trigger);
    object->SetObject("Timing", timing);
    ImportedTiming t = CPPTImporter::ImportTiming(object, nullptr, false);
    EXPECT_FLOAT_EQ(t.duration, 1048575.0f);
    EXPECT_EQ(t.repeatCount, 0);
    EXPECT_FLOAT_EQ(t.triggerDelayTime, 0.1f);
    EXPECT_EQ(t.triggerType, 1);
    EXPECT_EQ(t.triggerShapeId, 42);
    EXPECT_FLOAT_EQ(t.accelerate, 0.7f);
    EXPECT_FLOAT_EQ(t.decelerate, 0.6f);
    EXPECT_FLOAT_EQ(t.speed, 2.0f);
    EXPECT_EQ(t.autoReverse, -1);
    timing->SetFloat("Duration", 4.0f);
    // A trigger shape that is missing gives the id -1 and not 0, so that 0 is never mistaken for a
    // trigger.
    timing->SetObject("TriggerShape", nullptr);
    // The last argument forces the trigger type to 2 although the script still says 1. The
    // interactive sequences use this way in.
    t = CPPTImporter::ImportTiming(object, nullptr, true);
    EXPECT_FLOAT_EQ(t.duration, 4.0f);
    EXPECT_EQ(t.repeatCount, 3);
    EXPECT_EQ(t.triggerType, 2);
    EXPECT_EQ(t.triggerShapeId, -1);
    // A null object is accepted and gives zeros, except for the trigger shape id, which must still
    // say that there is none.
    t = CPPTImporter::ImportTiming(nullptr, nullptr, false);
    EXPECT_EQ(t.triggerShapeId, -1);
    EXPECT_FLOAT_EQ(t.duration, 0.0f);
}

TEST(PresAnimImport, ARandomEffectBecomesOneOfTwentyAndTheProgramGetsItBack) {
    // The type values an effect of type 24 may be turned into. 24 itself is not among them, so a
    // pick can never be random again.
    const LONG table[] = {1, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 18, 20, 21, 22, 32, 46, 47, 51};
    std::vector<LONG> first;
    // The first run records the twelve picks and the second compares against them. Each run has
    // its own importer, so the sequence can only depend on the seed and not on state left by the
    // first run.
    for (int run = 0; run < 2; ++run) {
        CPPTImporter importer;
        importer.SetAnimationSeed(1234);
        for (int i = 0; i < 12; ++i) {
            AnimTree tree;
            OfficeScriptObject* effect = tree.Effect(24, -1, 0, {tree.Set(8, true)});
            AnimEffectHolder got;
            got.e = animImportOne(importer, effect);
            ASSERT_NE(got.e, nullptr);
            const LONG chosen = got.e->effectType;
            EXPECT_NE(std::find(std::begin(table), std::end(table), chosen), std::end(table)) << chosen;
            // Written before the behaviours are read, then the random type again, an exit each time.
            std::vector<LONG> puts;
            // The recorded calls contain reads of EffectType too, so only the property puts are
            // collected. Their order matters: the pick goes in first, so that the program builds
            // the matching behaviours, and 24 follows, so that the presentation is left as it was.
            for (const auto& call : effect->Calls())
                if (call.name == "EffectType" && (call.flags & DISPATCH_PROPERTYPUT)) puts.push_back(call.args[0].lVal);
            ASSERT_EQ(puts.size(), 2u);
            EXPECT_EQ(puts[0], chosen);
            EXPECT_EQ(puts[1], 24);
            // A read of Exit has no arguments, so a last call with one argument must be a write.
            // The value has to go in as a VT_BOOL, not as a number.
            const auto* exit = effect->LastCall("Exit");
            ASSERT_NE(exit, nullptr);
            ASSERT_EQ(exit->args.size(), 1u);
            EXPECT_EQ(exit->args[0].vt, VT_BOOL);
            if (run == 0) {
                first.push_back(chosen);
            } else {
                EXPECT_EQ(chosen, first[static_cast<size_t>(i)]) << "the same seed gives the same effects";
            }
        }
    }
    // A chooser that always returned the same table entry would pass the checks above. At least
    // two different picks among the twelve rule that out.
    EXPECT_GT(std::set<LONG>(first.begin(), first.end()).size(), 1u);
}

TEST(PresAnimImport, EffectsWithoutBehavioursAreDroppedAndMissingItemsLeaveNull) {
    AnimTree tree;
    CPPTImporter importer;
    OfficeScriptObject* slide = tree.Make();
    OfficeScriptObject* timeline = tree.Make();
    OfficeScriptObject* main = tree.Make();
    OfficeScriptObject* kept = tree.Effect(10, 0, 0, {tree.Set(8, true)}, 3);
    OfficeScriptObject* empty = tree.Effect(10, 0, 0, {}, 4);
    // Count promises three items but only two exist, so fetching the third fails. The imported
    // list keeps all three slots, with null for the dropped and the missing effect, because an
    // effect's place in the list is its number in the sequence.
    main->SetLong("Count", 3);
    main->SetItems("Item", {kept, empty});
    timeline->SetObject("MainSequence", main);
    OfficeScriptObject* interactive = tree.Make();
    OfficeScriptObject* sequence = tree.Collection({tree.Effect(10, 0, 0, {tree.Set(8, true)}, 5)});
    // The same mismatch one level up: two sequences are announced and one is there. The second
    // slot must stay as null instead of ending the import.
    interactive->SetLong("Count", 2);
    interactive->SetItems("Item", {sequence});
    timeline->SetObject("InteractiveSequences", interactive);
    slide->SetObject("TimeLine", timeline);
    // The flag is 1 here, yet the main effect checked below keeps trigger type 1. Only the effect
    // of the interactive sequence turns into 2.
    ImportedTimeline* t = importer.ImportSlideTimeline(slide, nullptr, 1);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->mainEffectCount, 3);
    ASSERT_NE(t->mainEffects[0], nullptr);
    EXPECT_EQ(t->mainEffects[0]->shapeId, 3);
    EXPECT_EQ(t->mainEffects[0]->timing.triggerType, 1);
    EXPECT_EQ(t->mainEffects[1], nullptr);
    EXPECT_EQ(t->mainEffects[2], nullptr);
    ASSERT_EQ(t->sequenceCount, 2);
    ASSERT_NE(t->sequences[0], nullptr);
    ASSERT_EQ(t->sequences[0]->effectCount, 1);
    EXPECT_EQ(t->sequences[0]->effects[0]->shapeId, 5);
    EXPECT_EQ(t->sequences[0]->effects[0]->timing.triggerType, 2) << "an interactive effect takes the caller's flag";
    EXPECT_EQ(t->sequences[1], nullptr);
    FreeImportedTimeline(t);
    // A slide object without a TimeLine member gives a null timeline, so callers have to test the
    // pointer before they look at counts.
    OfficeScriptObject* still = tree.Make();
    EXPECT_EQ(importer.ImportSlideTimeline(still, nullptr, 0), nullptr);
}

TEST(PresAnimImport, EffectFieldsAndInformationFollowTheirRules) {
    struct Case {
        LONG paragraph, animateBackground, buildLevel;
        LONG expectBackground, expectLevel;
    };
    // A negative build level is raised to 0, as in the rows with -1 and -3, while 2 and 3 pass
    // through. The background turns to -1 only in the row where paragraph, background and level
    // are all 0; with level -1 it stays 0. So the rule looks at the level as read, before it is
    // raised.
    const Case cases[] = {
        {2, 0, -1, 0, 0}, {0, 1, -3, 1, 0}, {0, 0, 0, -1, 0}, {0, 0, -1, 0, 0}, {0, 0, 3, 0, 3}, {1, 0, 2, 0, 2},
    };
    for (const Case& c : cases) {
        AnimTree tree;
        CPPTImporter importer;
        OfficeScriptObject* effect = tree.Effect(10, 0, 0, {tree.Set(8, true)});
        effect->SetLong("Paragraph", c.paragraph);
        // The script gives a start and a length, the record keeps a start and an end: 4 and 6
        // become 4 and 10.
        effect->SetLong("TextRangeStart", 4);
        effect->SetLong("TextRangeLength", 6);
        OfficeScriptObject* info = tree.Make();
        info->SetLong("AnimateBackground", c.animateBackground);
        info->SetLong("BuildByLevelEffect", c.buildLevel);
        info->SetLong("AfterEffect", 2);
        info->SetLong("TextUnitEffect", 1);
        OfficeScriptObject* dim = tree.Make();
        dim->SetLong("RGB", 0x123456);
        info->SetObject("Dim", dim);
        OfficeScriptObject* play = tree.Make();
        // The program's true is -1, and the record must hold 1, so this field is converted while
        // plain numbers such as the slide count are copied.
        play->SetLong("LoopUntilStopped", -1);
        play->SetLong("StopAfterSlides", 3);
        play->SetText("ActionVerb", u"Play");
        info->SetObject("PlaySettings", play);
        OfficeScriptObject* sound = tree.Make();
        sound->SetLong("Type", 2);
        info->SetObject("SoundEffect", sound);
        effect->SetObject("EffectInformation", info);
        AnimEffectHolder got;
        got.e = animImportOne(importer, effect);
        ASSERT_NE(got.e, nullptr);
        const ImportedEffectInformation& i = got.e->information;
        EXPECT_EQ(i.animateBackground, c.expectBackground) << c.paragraph << c.animateBackground << c.buildLevel;
        EXPECT_EQ(i.buildByLevelEffect, c.expectLevel) << c.paragraph << c.animateBackground << c.buildLevel;
        EXPECT_EQ(i.afterEffect, 2);
        EXPECT_EQ(i.dimColor, 0x123456u);
        EXPECT_EQ(i.playSettings.loopUntilStopped, 1);
        EXPECT_EQ(i.playSettings.stopAfterSlides, 3);
        ASSERT_NE(i.playSettings.actionVerb, nullptr);
        EXPECT_STREQ(i.playSettings.actionVerb, "Play");
        EXPECT_EQ(i.soundEffect.type, 2);
        // The delay is not in the script. It is derived from the effect type and text unit, and
        // type 10 with unit 1 gives 0.1.
        EXPECT_FLOAT_EQ(i.textUnitDelay, 0.1f);
        EXPECT_EQ(got.e->textStart, 4);
        EXPECT_EQ(got.e->textEnd, 10);
        EXPECT_EQ(got.e->paragraph, c.paragraph);
        ASSERT_NE(got.e->displayName, nullptr);
        EXPECT_EQ(std::u16string(got.e->displayName), u"Effect");
    }
}

TEST(PresAnimImport, BehavioursReadThePartOfTheirType) {
    AnimTree tree;
    // The members left unset on purpose, such as ToX and FromY, mean that the reader has to get by
    // with a partly filled motion object.
    OfficeScriptObject* motion = tree.Behavior(kImportedBehaviorMotion);
    OfficeScriptObject* m = tree.Make();
    m->SetFloat("FromX", 0.1f);
    m->SetFloat("ToY", 0.4f);
    m->SetFloat("ByX", 0.5f);
    motion->SetObject("MotionEffect", m);
    OfficeScriptObject* path = tree.Behavior(kImportedBehaviorMotion);
    OfficeScriptObject* p = tree.Make();
    p->SetText("Path", u"M 0 0 L 1 1");
    // FromX is set next to a path to show that the path wins: the imported value must stay 0
    // instead of 0.1.
    p->SetFloat("FromX", 0.1f);
    path->SetObject("MotionEffect", p);
    OfficeScriptObject* scale = tree.Behavior(kImportedBehaviorScale);
    OfficeScriptObject* s = tree.Make();
    s->SetFloat("ByX", 150);
    s->SetFloat("ToY", 80);
    scale->SetObject("ScaleEffect", s);
    OfficeScriptObject* rotation = tree.Behavior(kImportedBehaviorRotation);
    OfficeScriptObject* r = tree.Make();
    r->SetFloat("By", 90);
    r->SetFloat("From", 10);
    r->SetFloat("To", 100);
    rotation->SetObject("RotationEffect", r);
    OfficeScriptObject* command = tree.Behavior(kImportedBehaviorCommand);
    OfficeScriptObject* c = tree.Make();
    c->SetLong("Type", 2);
    c->SetText("Command", u"play");
    command->SetObject("CommandEffect", c);
    OfficeScriptObject* filter = tree.Filter(4);
    OfficeScriptObject* set = tree.Set(9, true);
    OfficeScriptObject* property = tree.Property(7, 0);
    AnimEffectHolder got;
    CPPTImporter importer;
    // The eight behaviours are imported in one effect, so a reader that wrote into a neighbour's
    // record or lost its place would disturb the checks that follow. The numbers passed to animAt
    // are the places in this list.
    got.e = animImportOne(importer, tree.Effect(10, 0, 0, {motion, path, scale, rotation, command, filter, set, property}));
    ASSERT_NE(got.e, nullptr);
    ASSERT_EQ(got.e->behaviorCount, 8);
    const ImportedBehavior& bm = animAt(got.e, 1);
    EXPECT_EQ(bm.additive, 1);
    EXPECT_EQ(bm.accumulate, 1);
    EXPECT_FLOAT_EQ(bm.timing.duration, 0.5f);
    EXPECT_FLOAT_EQ(bm.motion.fromX, 0.1f);
    EXPECT_FLOAT_EQ(bm.motion.toY, 0.4f);
    EXPECT_FLOAT_EQ(bm.motion.byX, 0.5f);
    EXPECT_EQ(bm.motion.path, nullptr);
    const ImportedBehavior& bp = animAt(got.e, 2);
    ASSERT_NE(bp.motion.path, nullptr);
    EXPECT_STREQ(bp.motion.path, "M 0 0 L 1 1");
    EXPECT_FLOAT_EQ(bp.motion.fromX, 0.0f);
    EXPECT_FLOAT_EQ(animAt(got.e, 3).scale.byX, 150);
    EXPECT_FLOAT_EQ(animAt(got.e, 3).scale.toY, 80);
    EXPECT_FLOAT_EQ(animAt(got.e, 4).rotation.by, 90);
    EXPECT_FLOAT_EQ(animAt(got.e, 4).rotation.from, 10);
    EXPECT_FLOAT_EQ(animAt(got.e, 4).rotation.to, 100);
    EXPECT_EQ(animAt(got.e, 5).command.type, 2);
    ASSERT_NE(animAt(got.e, 5).command.command, nullptr);
    // The command stays in 16-bit characters, whereas the motion path and the set value are narrow
    // strings. Code that frees or compares these fields must not treat them alike.
    EXPECT_EQ(std::u16string(animAt(got.e, 5).command.command), u"play");
    EXPECT_EQ(animAt(got.e, 6).filter.type, 5);
    EXPECT_EQ(animAt(got.e, 6).filter.subtype, 4);
    EXPECT_EQ(animAt(got.e, 6).filter.reveal, -1);
    EXPECT_EQ(animAt(got.e, 7).set.property, 9);
    EXPECT_EQ(animAt(got.e, 7).set.to.type, kImportedValueText);
    EXPECT_STREQ(animAt(got.e, 7).set.to.text, "visible");
    EXPECT_EQ(animAt(got.e, 8).property.property, 7);
    EXPECT_EQ(animAt(got.e, 8).property.from.type, kImportedValueReal);
    EXPECT_FLOAT_EQ(animAt(got.e, 8).property.from.real, 0.25f);
    // The script object has no To member, and this must be told apart from a To of 0, so the type
    // is left unset.
    EXPECT_EQ(animAt(got.e, 8).property.to.type, kImportedValueNotSet);
}

// A point file for slide 1 whose main sequence's effect 1 has a property behaviour (points) and
// a colour behaviour (colours); the effect is read in step with it.
TEST(PresAnimImport, PointsAndColoursComeFromThePointFileInStep) {
    AnimTree tree;
    CPPTImporter importer;
    ImportedColorScheme scheme{};
    scheme.valid = 1;
    // Each slot gets a colour of its own, from 0x101010 up to 0x808080, so a wrong slot is
    // noticed. Scheme indexes count from 1: index 6 in the point file is slot 5, which holds
    // 0x606060.
    for (int i = 0; i < 8; ++i) scheme.colors[i] = 0x101010u * static_cast<DWORD>(i + 1);
    importer.SetSchemeInForce(scheme);
    animLoad(importer.PointFile(),
             animLines({"Begin Slide", "1", "Begin MainSequence", "Begin Effect", "1", "Begin Behavior", "1",
                        "Begin Point", "1", "", "0", "Long", "0", "End Point", "Begin Point", "2", "", "0.5", "Long",
                        "1", "End Point", "End Behavior", "End Effect", "Begin Effect", "2", "Begin Behavior", "1",
                        "Begin Point", "1", "#ppt_x", "0", "Double", "3.5", "End Point", "Begin Point", "2", "", "1",
                        "String", "#ppt_y", "End Point", "End Behavior", "Begin Behavior", "2", "Begin Color", "255",
                        "1", "-2", "0", "2", "6", "65280", "1", "-2", "End Behavior", "End Effect", "End Slide"}));
    // ImportSlideTimeline continues from the cursor and does not look for the slide itself, so the
    // slide's section has to be found first.
    ASSERT_TRUE(importer.PointFile().SeekSlideSection(1));
    OfficeScriptObject* slide = tree.Make();
    OfficeScriptObject* timeline = tree.Make();
    // Type 0 with a single property behaviour on property 8 whose points go from 0 to 1 at time
    // 0.5. These values exist only in the point file, so the type change below also proves that
    // they were read before the effect was fixed.
    OfficeScriptObject* flip = tree.Effect(0, 0, 0, {tree.Property(8, 2)});
    OfficeScriptObject* colour = tree.Behavior(kImportedBehaviorColor);
    OfficeScriptObject* ce = tree.Make();
    // The colour object is empty, so the colours checked below can only have come from the three
    // triples in the point file.
    colour->SetObject("ColorEffect", ce);
    OfficeScriptObject* second = tree.Effect(10, 0, 0, {tree.Property(1, 2), colour});
    timeline->SetObject("MainSequence", tree.Collection({flip, second}));
    slide->SetObject("TimeLine", timeline);
    ImportedTimeline* t = importer.ImportSlideTimeline(slide, nullptr, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->mainEffectCount, 2);
    ASSERT_TRUE(t->mainEffects[0] && t->mainEffects[1]);
    EXPECT_EQ(t->mainEffects[0]->effectType, 20001) << "a custom visibility flip at 0.5 is the viewer's own effect";
    const ImportedBehavior& points = animAt(t->mainEffects[1], 1);
    ASSERT_EQ(points.property.pointCount, 2);
    // The file says Double and 3.5 for this point, but its formula line is filled, so the type is
    // cleared. The text "#ppt_y" of the next point is a value and not a formula, because it stands
    // on the value line.
    EXPECT_EQ(points.property.points[0].value.type, kImportedValueNotSet) << "a formula point has no value type";
    EXPECT_STREQ(points.property.points[0].formula, "#ppt_x");
    EXPECT_FLOAT_EQ(points.property.points[1].time, 1.0f);
    EXPECT_EQ(points.property.points[1].value.type, kImportedValueText);
    EXPECT_STREQ(points.property.points[1].value.text, "#ppt_y");
    const ImportedBehavior& c = animAt(t->mainEffects[1], 2);
    EXPECT_EQ(c.color.by, 255u);
    EXPECT_EQ(c.color.from, scheme.colors[5]) << "a scheme colour resolves through the scheme";
    // The last triple is 65280, 1, -2. Type 1 is taken as a direct colour, so 65280 is kept as
    // 0xFF00 and no scheme slot is looked up.
    EXPECT_EQ(c.color.to, 0xFF00u);
    FreeImportedTimeline(t);
}

TEST(PresAnimImport, AColourBehaviourWithoutPointsReadsItsEffect) {
    AnimTree tree;
    CPPTImporter importer;
    // No point file is loaded in this test, which sends the reader to the ColorEffect object of
    // the script. There is no To member, so that colour counts as 0 like the given From.
    OfficeScriptObject* colour = tree.Behavior(kImportedBehaviorColor);
    OfficeScriptObject* ce = tree.Make();
    OfficeScriptObject* by = tree.Make();
    by->SetLong("RGB", 0x0000FF);
    OfficeScriptObject* from = tree.Make();
    from->SetLong("Type", 1);
    from->SetLong("RGB", 0);
    ce->SetObject("By", by);
    ce->SetObject("From", from);
    colour->SetObject("ColorEffect", ce);
    AnimEffectHolder got;
    got.e = animImportOne(importer, tree.Effect(54, 0, 0, {colour}));
    ASSERT_NE(got.e, nullptr);
    const ImportedBehavior& c = animAt(got.e, 1);
    EXPECT_EQ(c.color.by, 0xFFu) << "with from and to 0 the by colour is read";
    EXPECT_EQ(c.color.flags, 0x0C01 | 0x1000);
    // The scripted effect has no EffectInformation object at all, so this value cannot have been
    // read and must have been set by the importer.
    EXPECT_EQ(got.e->information.animateBackground, 1);
}

TEST(PresAnimImport, ColourModesFollowTheEffectType) {
    struct Case {
        LONG type;
        DWORD from;
        WORD modes[3];
        BYTE code;
    };
    // Each row lists the flags expected for the first, second and third colour behaviour. For
    // types 56 and 74 a from colour of 0 adds the 0x0800 bit: 0x0430 becomes 0x0C30 and 0x0010
    // becomes 0x0810. Types such as 64 and 70 give the first, second and third colour different
    // low bits. The last row is a type without a colour mode, which must stay at 0.
    const Case cases[] = {
        {0, 5, {0x0440, 0x0440, 0x0440}, 0},
        {56, 5, {0x0430, 0x0430, 0x0430}, 0},
        {56, 0, {0x0C30, 0x0C30, 0x0C30}, 0},
        {60, 0, {0x2D00, 0x2D00, 0x2D00}, 0},
        {64, 5, {0x1010, 0x1001, 0x1000}, 0},
        {77, 0, {0x0810, 0x0801, 0x0800}, 0},
        {70, 5, {0x0810, 0x0801, 0x0802}, 48},
        {71, 5, {0x0810, 0x0801, 0x0802}, 50},
        {72, 5, {0x0810, 0x0801, 0x0802}, 49},
        {73, 5, {0x0810, 0x0801, 0x0802}, 81},
        {78, 5, {0x0810, 0x0801, 0x0802}, 80},
        {74, 5, {0x0010, 0x0001, 0x0002}, 64},
        {74, 0, {0x0810, 0x0801, 0x0802}, 64},
        {76, 0, {0x0810, 0x0801, 0x0800}, 1},
        {9, 0, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        ImportedEffect e{};
        ImportedBehavior b[4]{};
        // The records live on the stack and the list only points at them, so this effect must not
        // be given to the functions that free imported effects.
        ImportedBehavior* list[4] = {&b[0], &b[1], &b[2], &b[3]};
        b[0].type = b[1].type = b[3].type = kImportedBehaviorColor;
        // A scale behaviour sits between the colours, so b[3] is the fourth behaviour but the
        // third colour. Its own flags must stay 0, since the modes apply to colour behaviours
        // only.
        b[2].type = kImportedBehaviorScale;
        for (ImportedBehavior& one : b) one.color.from = c.from;
        e.effectType = c.type;
        e.behaviorCount = 4;
        e.behaviors = list;
        CPPTImporter importer;
        importer.FixEffectType(&e, nullptr);
        EXPECT_EQ(b[0].color.flags, c.modes[0]) << c.type << " " << c.from;
        EXPECT_EQ(b[1].color.flags, c.modes[1]) << c.type << " " << c.from;
        EXPECT_EQ(b[3].color.flags, c.modes[2]) << c.type << " " << c.from;
        EXPECT_EQ(b[2].color.flags, 0) << c.type;
        EXPECT_EQ(b[0].color.code, c.code) << c.type;
    }
}

// Builds an effect of plain behaviours (no owned memory but points) for the rewrites.
struct AnimFixEffect {
    ImportedEffect e{};
    explicit AnimFixEffect(LONG type, LONG exit, const std::vector<LONG>& types) {
        e.effectType = type;
        e.exit = exit;
        e.behaviorCount = static_cast<LONG>(types.size());
        // The list and its records come from PDAlloc because the destructor releases them with the
        // importer's own free functions, and a rewrite may attach points that are released the
        // same way.
        e.behaviors = static_cast<ImportedBehavior**>(PDAlloc(static_cast<unsigned>(sizeof(void*) * types.size())));
        for (size_t i = 0; i < types.size(); ++i) {
            auto* b = static_cast<ImportedBehavior*>(PDAlloc(sizeof(ImportedBehavior)));
            std::memset(b, 0, sizeof *b);
            b->type = types[i];
            b->timing.duration = 1.0f;
            // Six different numbers make it visible where a rewrite moved a value. The order is
            // by, from, to, each as x and y, so byX is 10, fromX is 30 and toX is 50. The rotation
            // has the order by, from, to as well: -8, 0 and 360.
            b->scale = {10, 20, 30, 40, 50, 60};
            b->rotation = {-8, 0, 360};
            e.behaviors[i] = b;
        }
    }
    ~AnimFixEffect() {
        // The loop uses the count at the time of destruction, so behaviours that a fix added to
        // the list are released too.
        for (LONG i = 0; i < e.behaviorCount; ++i) FreeImportedBehavior(e.behaviors[i]);
        PDFree(e.behaviors);
    }
    ImportedBehavior& At(LONG n) { return *e.behaviors[n - 1]; }
};

std::string animFormula(const ImportedBehavior& b) {
    if (b.property.pointCount != 2 || !b.property.points || !b.property.points[0].formula) return "<none>";
    EXPECT_FLOAT_EQ(b.property.points[1].time, 1.0f);
    return b.property.points[0].formula;
}

TEST(PresAnimImport, RewritesChangeTheBehavioursTheirTypeNames) {
    const LONG S = kImportedBehaviorScale, P = kImportedBehaviorProperty, R = kImportedBehaviorRotation;
    {
        // As an entry, type 51 gives formulas to behaviours 2 and 3. As an exit, in the next
        // block, only behaviour 2 gets one, and it is the x formula that belongs to behaviour 3
        // here. Places count over the whole list, the scale at place 1 included.
        AnimFixEffect f(51, 0, {S, P, P, P, P});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_EQ(animFormula(f.At(2)), "#ppt_w*cos(pi*$)");
        EXPECT_EQ(animFormula(f.At(3)), "#ppt_x + #ppt_w/2*$");
        EXPECT_EQ(animFormula(f.At(4)), "<none>");
    }
    {
        AnimFixEffect f(51, -1, {S, P, P, P, P});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_EQ(animFormula(f.At(2)), "#ppt_x + #ppt_w/2*$");
        EXPECT_EQ(animFormula(f.At(3)), "<none>");
    }
    {
        // The scale's by values move to from, so 10 and 20 replace 30 and 40 and by is cleared.
        // The rotation loses its end value of 360 but keeps its by of -8, so it turns by an amount
        // and not to an angle.
        AnimFixEffect f(52, 0, {S, P, P, R});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_FLOAT_EQ(f.At(1).scale.fromX, 10);
        EXPECT_FLOAT_EQ(f.At(1).scale.fromY, 20);
        EXPECT_FLOAT_EQ(f.At(1).scale.byX, 0);
        EXPECT_EQ(animFormula(f.At(2)), "#ppt_x + #ppt_w*0.1*$");
        EXPECT_EQ(animFormula(f.At(3)), "#ppt_y - #ppt_h*0.1*$");
        EXPECT_FLOAT_EQ(f.At(4).rotation.to, 0);
        EXPECT_FLOAT_EQ(f.At(4).rotation.by, -8);
    }
    {
        // The exit form has its property behaviour at place 2 and the entry form in the next block
        // at place 3. It becomes property 20001 with plain from and to values and no points,
        // ending at 45.
        AnimFixEffect f(32, -1, {S, P, S, S});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_EQ(f.At(2).property.property, 20001);
        EXPECT_EQ(f.At(2).property.pointCount, 0);
        EXPECT_EQ(f.At(2).property.from.type, kImportedValueReal);
        EXPECT_FLOAT_EQ(f.At(2).property.to.real, 45);
    }
    {
        AnimFixEffect f(32, 0, {S, S, P, S, P});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_EQ(f.At(3).property.property, 20001);
        // In the entry form only the by value is cleared. From keeps its 30, unlike type 52, where
        // by is moved into from.
        EXPECT_FLOAT_EQ(f.At(4).scale.byX, 0);
        EXPECT_FLOAT_EQ(f.At(4).scale.fromX, 30);
        EXPECT_EQ(animFormula(f.At(5)), "#ppt_x + #ppt_w*0.3*$");
    }
    {
        // Only the property behaviours at places 2 and 3 get the two colour points and the rewind
        // mark. The scale at place 1 shows that the mark is not set on the effect as a whole.
        AnimFixEffect f(27, 0, {S, P, P, S});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        for (LONG n : {2, 3}) {
            ASSERT_EQ(f.At(n).property.pointCount, 2);
            EXPECT_EQ(f.At(n).property.points[0].value.type, kImportedValueColor);
            EXPECT_EQ(f.At(n).property.points[0].value.color, 0x993333u);
            EXPECT_EQ(f.At(n).property.points[1].value.color, 0x999900u);
            EXPECT_EQ(f.At(n).timing.rewindAtEnd, 1);
        }
        EXPECT_EQ(f.At(1).timing.rewindAtEnd, 0);
    }
    {
        // Fifteen scales, of which the last eight, places 8 to 15, get new from values in pairs of
        // 100 and a value rising from 60 to 95. Place 7 keeps its 30, which fixes where the
        // rewrite starts.
        AnimFixEffect f(26, 0, std::vector<LONG>(15, S));
        CPPTImporter::ApplyEffectFormulas(&f.e);
        const float from[8] = {100, 60, 100, 80, 100, 90, 100, 95};
        for (LONG k = 0; k < 8; ++k) {
            EXPECT_FLOAT_EQ(f.At(8 + k).scale.fromX, from[k]) << k;
            EXPECT_FLOAT_EQ(f.At(8 + k).scale.fromY, from[k]) << k;
            EXPECT_FLOAT_EQ(f.At(8 + k).scale.byY, 0) << k;
        }
        EXPECT_FLOAT_EQ(f.At(7).scale.fromX, 30);
        EXPECT_FLOAT_EQ(f.At(15 + 0).scale.fromX, 95);
    }
    {
        // The first scale runs back by itself, so its duration is halved: 0.5 there and 0.5 back
        // fill the original 1. The second swaps its direction: from takes the old to of 50, to
        // takes the old by of 10, and by is cleared.
        AnimFixEffect f(75, 0, {S, S});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_EQ(f.At(1).timing.autoReverse, 1);
        EXPECT_FLOAT_EQ(f.At(1).timing.duration, 0.5f);
        EXPECT_FLOAT_EQ(f.At(2).scale.fromX, 50);
        EXPECT_FLOAT_EQ(f.At(2).scale.toX, 10);
        EXPECT_FLOAT_EQ(f.At(2).scale.byX, 0);
    }
    {
        AnimFixEffect f(61, 0, {R});
        // A turn from 0.05 to 359.95 is close enough to a full circle to have its end value
        // cleared to 0. The second effect starts at 0.2, is outside the tolerance, and keeps 360.
        f.At(1).rotation = {0, 0.05f, 359.95f};
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_FLOAT_EQ(f.At(1).rotation.to, 0);
        AnimFixEffect g(61, 0, {R});
        g.At(1).rotation = {0, 0.2f, 360};
        CPPTImporter::ApplyEffectFormulas(&g.e);
        EXPECT_FLOAT_EQ(g.At(1).rotation.to, 360);
    }
    {
        // The first behaviour is a scale, so its rotation field keeps 360 even though the type
        // matches. With nine rotations of type 80, place 4 is untouched while 5 and 9 are cleared,
        // so there the rule goes by place.
        AnimFixEffect f(82, 0, {S, R, R, R, R});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_FLOAT_EQ(f.At(1).rotation.to, 360);
        EXPECT_FLOAT_EQ(f.At(5).rotation.to, 0);
        AnimFixEffect g(80, 0, std::vector<LONG>(9, R));
        CPPTImporter::ApplyEffectFormulas(&g.e);
        EXPECT_FLOAT_EQ(g.At(4).rotation.to, 360);
        EXPECT_FLOAT_EQ(g.At(5).rotation.to, 0);
        EXPECT_FLOAT_EQ(g.At(9).rotation.to, 0);
    }
    {
        AnimFixEffect f(68, 0, {S});
        CPPTImporter::ApplyEffectFormulas(&f.e);
        EXPECT_EQ(f.e.information.animateBackground, 1);
        AnimFixEffect g(68, 0, {S});
        // With a text unit set, the same type 68 leaves the background flag at 0, so the flag
        // applies only when the text is animated as one piece.
        g.e.information.textUnitEffect = 1;
        CPPTImporter::ApplyEffectFormulas(&g.e);
        EXPECT_EQ(g.e.information.animateBackground, 0);
    }
}

TEST(PresAnimImport, TextUnitDelaysFollowTheEffectType) {
    struct Case {
        LONG type, unit;
        float delay;
    };
    // For type 10 the text unit decides: units 1 and 2 give 0.1, units 0 and 3 give none. The rows
    // for 27, 82, 67 and 31 have a delay although their unit is 0, so there the type alone is
    // enough.
    const Case cases[] = {{10, 0, 0}, {10, 1, 0.1f}, {10, 2, 0.1f}, {10, 3, 0}, {27, 0, 0.1f}, {82, 0, 0.1f},
                          {66, 1, 0.04f}, {67, 0, 0.04f}, {31, 0, 0.05f}, {35, 2, 0.5f}};
    for (const Case& c : cases) {
        ImportedEffect e{};
        e.effectType = c.type;
        e.information.textUnitEffect = c.unit;
        CPPTImporter::SetTextUnitDelay(&e);
        EXPECT_FLOAT_EQ(e.information.textUnitDelay, c.delay) << c.type << " " << c.unit;
    }
}

TEST(PresAnimImport, OwnEffectCodesAndColourSetsNeedTheirExactPattern) {
    CPPTImporter importer;
    ImportedColorScheme scheme{};
    scheme.valid = 1;
    scheme.colors[5] = 0xABCDEF;
    importer.SetSchemeInForce(scheme);
    const LONG S = kImportedBehaviorScale, P = kImportedBehaviorProperty, R = kImportedBehaviorRotation;
    {
        // An effect of type 0 is recognised as 52 by its behaviours: scale, two properties and a
        // rotation, with these scale values and the properties 1 and 2 in that order. The
        // recognised type then goes through the same rewrite as a genuine 52, which moves 100 from
        // by to from.
        AnimFixEffect f(0, 0, {S, P, P, R});
        f.At(1).scale = {100, 100, 0, 0, 80, 100};
        f.At(2).property.property = 1;
        f.At(3).property.property = 2;
        importer.FixEffectType(&f.e, nullptr);
        EXPECT_EQ(f.e.effectType, 52);
        EXPECT_FLOAT_EQ(f.At(1).scale.fromX, 100) << "the rewrite of 52 follows";
    }
    {
        AnimFixEffect f(0, 0, {S, P, P, R});
        f.At(1).scale = {100, 100, 0, 0, 80, 100};
        f.At(2).property.property = 1;
        // One difference from the block above, property 1 twice, is enough for the effect to keep
        // type 0. A looser match would replace a user's own animation.
        f.At(3).property.property = 1;
        importer.FixEffectType(&f.e, nullptr);
        EXPECT_EQ(f.e.effectType, 0);
    }
    {
        AnimFixEffect f(0, 0, {P});
        f.At(1).property.property = 8;
        // The points must come from PDAlloc, because the fixture's destructor releases them along
        // with the behaviour.
        f.At(1).property.points = static_cast<ImportedAnimPoint*>(PDAlloc(2 * sizeof(ImportedAnimPoint)));
        std::memset(f.At(1).property.points, 0, 2 * sizeof(ImportedAnimPoint));
        f.At(1).property.pointCount = 2;
        f.At(1).property.points[0].value.type = kImportedValueInt;
        f.At(1).property.points[1].value.type = kImportedValueInt;
        f.At(1).property.points[1].value.integer = 1;
        f.At(1).property.points[1].time = 0.4f;
        importer.FixEffectType(&f.e, nullptr);
        EXPECT_EQ(f.e.effectType, 0) << "the flip must be at 0.5";
        f.At(1).property.points[1].time = 0.5f;
        // The same effect is fixed twice. This works because the first call found no match at 0.4
        // and left the record as it was, so only the time differs.
        importer.FixEffectType(&f.e, nullptr);
        EXPECT_EQ(f.e.effectType, 20001);
    }
    {
        AnimFixEffect f(10, 0, {kImportedBehaviorSet, kImportedBehaviorSet, kImportedBehaviorSet, kImportedBehaviorSet});
        // An unset target of the first three properties is filled with the scheme's sixth colour.
        // The second one is given a type below and must keep it, so only missing values are
        // filled. Property 8 is not a colour property and stays unset.
        const LONG properties[4] = {101, 1005, 1009, 8};
        for (LONG n = 1; n <= 4; ++n) {
            f.At(n).set.property = properties[n - 1];
            f.At(n).set.to.type = kImportedValueNotSet;
        }
        f.At(2).set.to.type = kImportedValueInt;
        importer.FixEffectType(&f.e, nullptr);
        EXPECT_EQ(f.At(1).set.to.type, kImportedValueColor);
        EXPECT_EQ(f.At(1).set.to.color, 0xABCDEFu);
        EXPECT_EQ(f.At(2).set.to.type, kImportedValueInt);
        EXPECT_EQ(f.At(3).set.to.color, 0xABCDEFu);
        EXPECT_EQ(f.At(4).set.to.type, kImportedValueNotSet);
    }
}

TEST(PresAnimImport, BuildEffectsAreReadOnlyForAnimatedShapes) {
    struct Case {
        LONG animate, entry;
        LONG expectAnimate, expectEntry;
    };
    // The shape counts as animated only if Animate is exactly -1 and the entry effect is above 0,
    // and the record then holds 1. The value -999 is not zero but does not mean true either, so a
    // plain non-zero test would be wrong here.
    const Case cases[] = {{-1, 3844, 1, 3844}, {-1, 0, 0, 0}, {-1, -2, 0, 0}, {0, 3844, 0, 0}, {-999, 3844, 0, 0}};
    for (const Case& c : cases) {
        AnimTree tree;
        OfficeScriptObject* shape = tree.Make();
        OfficeScriptObject* settings = tree.Make();
        settings->SetLong("Animate", c.animate);
        settings->SetLong("EntryEffect", c.entry);
        settings->SetLong("AnimateTextInReverse", -1);
        settings->SetFloat("AdvanceTime", 2.5f);
        settings->SetLong("AdvanceMode", 2);
        settings->SetLong("TextLevelEffect", 1);
        settings->SetLong("AnimationOrder", 4);
        OfficeScriptObject* dim = tree.Make();
        dim->SetLong("RGB", 0x00FF00);
        settings->SetObject("DimColor", dim);
        shape->SetObject("AnimationSettings", settings);
        ImportedBuildEffect b = CPPTImporter::ImportAnimationSettings(shape);
        EXPECT_EQ(b.animate, c.expectAnimate) << c.animate << " " << c.entry;
        EXPECT_EQ(b.entryEffect, c.expectEntry) << c.animate << " " << c.entry;
        // For a shape that is not animated the remaining fields must stay 0 although the script
        // offers values for them, so no stale settings reach the shape reader.
        const bool read = c.expectAnimate != 0;
        EXPECT_EQ(b.animateTextInReverse, read ? 1 : 0);
        EXPECT_FLOAT_EQ(b.advanceTime, read ? 2.5f : 0.0f);
        EXPECT_EQ(b.advanceMode, read ? 2 : 0);
        EXPECT_EQ(b.textLevelEffect, read ? 1 : 0);
        EXPECT_EQ(b.animationOrder, read ? 4 : 0);
        EXPECT_EQ(b.dimColor, read ? 0x00FF00u : 0u);
    }
    // One record per shape in order, stopping at the first that cannot be fetched.
    AnimTree tree;
    OfficeScriptObject* animated = tree.Make();
    OfficeScriptObject* settings = tree.Make();
    settings->SetLong("Animate", -1);
    settings->SetLong("EntryEffect", 1793);
    animated->SetObject("AnimationSettings", settings);
    OfficeScriptObject* plain = tree.Make();
    OfficeScriptObject* shapes = tree.Make();
    // Count says 4 but there are three items, so reading ends with three records. The plain shapes
    // have no AnimationSettings and still get a zeroed record, because a record is found by the
    // shape's number and a gap would shift the later ones.
    shapes->SetLong("Count", 4);
    shapes->SetItems("Item", {plain, animated, plain});
    CPPTImporter importer;
    importer.ImportShapeAnimations(shapes, nullptr);
    ASSERT_EQ(importer.BuildEffectCount(), 3);
    EXPECT_EQ(importer.BuildEffectAt(1)->animate, 0);
    EXPECT_EQ(importer.BuildEffectAt(2)->entryEffect, 1793);
    EXPECT_EQ(importer.BuildEffectAt(3)->animate, 0);
    // Numbers count from 1, and both 0 and a number past the end give null instead of reading
    // outside the list.
    EXPECT_EQ(importer.BuildEffectAt(4), nullptr);
    EXPECT_EQ(importer.BuildEffectAt(0), nullptr);
}

// A zeroed effect of one shape's paragraph and a timeline owning such effects as its main
// sequence, freed by FreeImportedTimeline.
ImportedEffect* presAnimEffect(LONG shape, LONG paragraph) {
    auto* e = static_cast<ImportedEffect*>(PDAlloc(sizeof(ImportedEffect)));
    std::memset(e, 0, sizeof *e);
    e->shapeId = shape;
    e->paragraph = paragraph;
    return e;
}

ImportedTimeline* presAnimMainTimeline(std::initializer_list<std::pair<LONG, LONG>> effects) {
    auto* t = static_cast<ImportedTimeline*>(PDAlloc(sizeof(ImportedTimeline)));
    // Zeroing leaves the sequence count at 0 and the list null, so a timeline with only main
    // effects is complete as it stands and tests may add sequences afterwards.
    std::memset(t, 0, sizeof *t);
    t->mainEffectCount = static_cast<LONG>(effects.size());
    t->mainEffects = static_cast<ImportedEffect**>(PDAlloc(effects.size() * sizeof(void*)));
    LONG i = 0;
    for (const auto& [shape, paragraph] : effects)
        t->mainEffects[i++] = presAnimEffect(shape, paragraph);
    return t;
}

TEST(PresAnimImport, DroppedParagraphsAndNewIdsReachEveryEffect) {
    ImportedTimeline* t = presAnimMainTimeline({{5, 1}, {5, 2}, {5, 3}, {6, 3}});
    for (LONG i = 0; i < t->mainEffectCount; ++i)
        t->mainEffects[i]->timing.triggerShapeId = t->mainEffects[i]->shapeId;
    t->sequenceCount = 2;
    t->sequences = static_cast<ImportedSequence**>(PDAlloc(2 * sizeof(void*)));
    // An empty slot, as the importer leaves for a sequence it could not read. The functions under
    // test and the final free all have to step over it.
    t->sequences[0] = nullptr;
    t->sequences[1] = static_cast<ImportedSequence*>(PDAlloc(sizeof(ImportedSequence)));
    t->sequences[1]->effectCount = 1;
    t->sequences[1]->effects = static_cast<ImportedEffect**>(PDAlloc(sizeof(void*)));
    t->sequences[1]->effects[0] = presAnimEffect(5, 4);
    t->sequences[1]->effects[0]->timing.triggerShapeId = 5;
    // Paragraph 2 of shape 5 was dropped, so only numbers above 2 go down by one: 3 becomes 2 and
    // 4 becomes 3. An effect on paragraph 2 itself keeps its number, and shape 6 keeps its 3.
    CPPTImporter::ShiftParagraphIndexes(t, 5, 2);
    EXPECT_EQ(t->mainEffects[0]->paragraph, 1);
    EXPECT_EQ(t->mainEffects[1]->paragraph, 2);
    EXPECT_EQ(t->mainEffects[2]->paragraph, 2);
    EXPECT_EQ(t->mainEffects[3]->paragraph, 3);
    EXPECT_EQ(t->sequences[1]->effects[0]->paragraph, 3);
    // A regrouped shape's new id replaces the old one in effects and triggers, nothing else.
    auto* behavior = static_cast<ImportedBehavior*>(PDAlloc(sizeof(ImportedBehavior)));
    std::memset(behavior, 0, sizeof *behavior);
    behavior->timing.triggerShapeId = 5;
    t->mainEffects[3]->behaviors = static_cast<ImportedBehavior**>(PDAlloc(sizeof(void*)));
    t->mainEffects[3]->behaviors[0] = behavior;
    t->mainEffects[3]->behaviorCount = 1;
    // This effect belongs to shape 6 but is started by shape 5. After the change from 5 to 9 its
    // shape id must still be 6 while its trigger and its behaviour's trigger become 9, so the ids
    // are compared field by field.
    t->mainEffects[3]->timing.triggerShapeId = 5;
    CPPTImporter::RemapTimelineShapeId(t, 5, 9);
    EXPECT_EQ(t->mainEffects[0]->shapeId, 9);
    EXPECT_EQ(t->mainEffects[2]->timing.triggerShapeId, 9);
    EXPECT_EQ(t->mainEffects[3]->shapeId, 6);
    EXPECT_EQ(t->mainEffects[3]->timing.triggerShapeId, 9);
    EXPECT_EQ(behavior->timing.triggerShapeId, 9);
    EXPECT_EQ(t->sequences[1]->effects[0]->shapeId, 9);
    FreeImportedTimeline(t);
}

OfficeScriptObject* animTextParagraph(AnimTree& tree, const char16_t* text, LONG length) {
    OfficeScriptObject* p = tree.Make();
    p->SetText("Text", text);
    p->SetLong("Length", length);
    // A paragraph of length 1 holds only its paragraph mark and gets no Runs, which is how the
    // empty paragraph in the next test differs from the ones with text.
    if (length > 1) {
        OfficeScriptObject* run = tree.Make();
        run->SetText("Text", text);
        run->SetLong("Start", 1);
        OfficeScriptObject* font = tree.Make();
        font->SetText("Name", u"Arial");
        run->SetObject("Font", font);
        presScriptItems(tree, p, "Runs", {run});
    }
    return p;
}

// A paragraph the text reader drops moves the later paragraphs' effects of its shape down one.
TEST(PresAnimImport, ADroppedParagraphMovesItsShapesLaterEffectsDown) {
    AnimTree tree;
    OfficeScriptObject* range = nullptr;
    OfficeScriptObject* shape = presScriptTextShape(tree, 17, u"TextBox 7", &range);
    shape->SetLong("Id", 7);
    // The middle paragraph is just a CR and is the one the reader drops, so "Three" moves from
    // paragraph 3 to 2. The timeline below has an effect on exactly that paragraph, and one on
    // paragraph 3 of shape 8 that must not move.
    presScriptItems(tree, range, "Paragraphs",
                       {animTextParagraph(tree, u"One\r", 4), animTextParagraph(tree, u"\r", 1),
                        animTextParagraph(tree, u"Three", 5)});
    ImportedTimeline* t = presAnimMainTimeline({{7, 1}, {7, 3}, {8, 3}});
    CPPTImporter engine;
    engine.Automation().SetInstalledVersion(10);
    // The timeline must be set before the shape is read, since the paragraph numbers are corrected
    // as a side effect of ReadShapeRecord.
    engine.SetTimeline(t);
    ShapeImportInfo info{};
    // ClassifyShape fills the info that ReadShapeRecord then works from, so the two are called in
    // this order with the same info. ReleaseShapeInfo comes last, after the record is freed.
    ASSERT_EQ(engine.ClassifyShape(shape, nullptr, &info), 1);
    ImportedShape* record = engine.ReadShapeRecord(shape, nullptr, &info);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text.paragraphCount, 2);
    EXPECT_EQ(engine.DroppedParagraphs(), std::vector<LONG>{2});
    EXPECT_EQ(engine.Timeline(), t);
    EXPECT_EQ(t->mainEffects[0]->paragraph, 1);
    EXPECT_EQ(t->mainEffects[1]->paragraph, 2);
    EXPECT_EQ(t->mainEffects[2]->paragraph, 3);
    CPPTImporter::FreeShapeRecord(record);
    CPPTImporter::ReleaseShapeInfo(&info);
}

// A shape the classification already made a picture keeps its text: only a kind the fill reader
// changed to a picture leaves the text to the picture. An autoshape whose picture is brightened
// is a picture from version 11 on; its text is read all the same.
TEST(PresShapeRecord, APictureByClassificationStillReadsItsText) {
    for (const bool pictureFill : {false, true}) {
        SCOPED_TRACE(pictureFill);
        AnimTree tree;
        OfficeScriptObject* range = nullptr;
        OfficeScriptObject* shape = presScriptTextShape(tree, 1, u"Rectangle 3", &range);
        shape->SetLong("AutoShapeType", 1);
        OfficeScriptObject* picture = tree.Make();
        // Each round has just one reason to become a picture: the brightness of 0.7 in the first,
        // the visible fill of type 6 in the second. The first is classified as 13 at once, while
        // the second is classified as 1 and changed only while the record is read.
        picture->SetFloat("Brightness", pictureFill ? 0.0f : 0.7f);
        picture->SetFloat("Contrast", 0.0f);
        shape->SetObject("PictureFormat", picture);
        presScriptItems(tree, range, "Paragraphs", {animTextParagraph(tree, u"Caption", 7)});
        // A picture fill the program cannot give as an image makes the shape a plain picture.
        OfficeScriptObject* fill = tree.Make();
        fill->SetLong("Visible", pictureFill ? -1 : 0);
        fill->SetLong("Type", 6);
        shape->SetObject("Fill", fill);
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(11);
        ShapeImportInfo info{};
        ASSERT_EQ(engine.ClassifyShape(shape, nullptr, &info), pictureFill ? 1 : 13);
        ImportedShape* record = engine.ReadShapeRecord(shape, nullptr, &info);
        ASSERT_NE(record, nullptr);
        // Both rounds end with the same kind, so the kind alone cannot tell whether text belongs
        // to the record. What decides is the kind before the fill was read.
        EXPECT_EQ(record->importKind, 13);
        EXPECT_EQ(record->hasText, pictureFill ? 0 : 1);
        EXPECT_EQ(record->text.paragraphCount, pictureFill ? 0 : 1);
        CPPTImporter::FreeShapeRecord(record);
        CPPTImporter::ReleaseShapeInfo(&info);
    }
}

// The slide loop reads each slide's timeline with the point file loaded, holds it while the
// slide's shapes are read and frees it after them; old build effects reach the shape reader.
struct AnimLoopWatch {
    CPPTImporter* engine = nullptr;
    // The -1 defaults mean that the hook never saw a timeline, which is different from a timeline
    // without effects, where the count would be 0.
    int seen = 0;
    LONG mainEffects = -1;
    LONG firstPointTime100 = -1;
};

void animLoopHook(void* context, const char* name, WORD) {
    auto* w = static_cast<AnimLoopWatch*>(context);
    // The counter goes up only for "Visible", because the name test cuts the expression short for
    // other names. The first such call has seen = 0 and continues; later ones return, so the
    // values are those of the first look at the shape.
    if (strcasecmp(name, "Visible") != 0 || w->seen++) return;
    ImportedTimeline* t = w->engine->Timeline();
    if (!t) return;
    w->mainEffects = t->mainEffectCount;
    if (t->mainEffectCount > 0 && t->mainEffects[0] && t->mainEffects[0]->behaviorCount > 0) {
        const ImportedBehavior* b = t->mainEffects[0]->behaviors[0];
        // The time is kept as whole hundredths so that 0.75 can be compared as the number 75
        // without rounding trouble.
        if (b && b->property.pointCount > 0)
            w->firstPointTime100 = static_cast<LONG>(std::lround(b->property.points[0].time * 100));
    }
}

// The creation function has no context argument, so the scripted application reaches it through
// this global. While it is null, creation fails with E_FAIL.
OfficeScriptObject* g_animLoopApp = nullptr;
HRESULT animLoopCreate(REFIID riid, void** ppv) {
    return g_animLoopApp ? g_animLoopApp->QueryInterface(riid, ppv) : E_FAIL;
}
const CLSID kAnimLoopClsid = {0x2468ace0, 0x1357, 0x9bdf, {8, 7, 6, 5, 4, 3, 2, 1}};

TEST(PresAnimLoop, EachSlidesTimelineIsHeldWhileItsShapesAreRead) {
    const std::string folder = animOwnFolder();
    const std::string registry = folder + "/registry";
    ASSERT_EQ(std::system(("mkdir -p '" + registry + "'").c_str()), 0);
    // The registry and the temporary folder both point into the test's own folder, so the version
    // found does not depend on what an earlier run or test has written.
    setenv("PD_REGISTRY_DIR", registry.c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", &key), ERROR_SUCCESS);
    const char version[] = "PowerPoint.Application.12";
    // The version is read from the end of this text, so the import works as for version 12. The
    // size is that of the array and includes the closing zero, as a REG_SZ value should.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    RegCloseKey(key);
    {
        AnimTree tree;
        OfficeScriptObject* app = tree.Make();
        OfficeScriptObject* presentations = tree.Make();
        OfficeScriptObject* presentation = tree.Make();
        app->SetLong("Visible", -1);
        app->SetObject("Presentations", presentations);
        app->SetLong("Quit", 0);
        presentations->SetLong("Count", 0);
        presentations->SetObject("Open", presentation);
        presentation->SetText("FullName", u"/talks/anim.ppt");
        OfficeScriptObject* master = tree.Make();
        master->SetFloat("Width", 720);
        master->SetFloat("Height", 540);
        presentation->SetObject("SlideMaster", master);
        // Slide 1 has no timeline; slide 2 one effect with one point, and a hidden animated shape.
        OfficeScriptObject* first = tree.Make();
        // A slide with no shapes and no TimeLine comes first, so the loop must handle a null
        // timeline and still be at the right place in the point file for slide 2.
        first->SetObject("Shapes", tree.Collection({}));
        OfficeScriptObject* second = tree.Make();
        OfficeScriptObject* timeline = tree.Make();
        // The one point is only announced here by its count. Its time of 0.75 is in the point
        // file, so the value seen by the hook proves that file and timeline were joined.
        timeline->SetObject("MainSequence", tree.Collection({tree.Effect(10, 0, 0, {tree.Property(1, 1)})}));
        second->SetObject("TimeLine", timeline);
        OfficeScriptObject* shape = tree.Make();
        // The hidden shape is the first of the slide and so has number 1. It still gets a build
        // effect record, which keeps the box's record at number 2.
        shape->SetLong("Visible", 0);
        OfficeScriptObject* settings = tree.Make();
        settings->SetLong("Animate", -1);
        settings->SetLong("EntryEffect", 257);
        shape->SetObject("AnimationSettings", settings);
        // A drawn rectangle with a build effect of its own.
        OfficeScriptObject* box = tree.Make();
        box->SetLong("Type", 1);
        box->SetLong("AutoShapeType", 1);
        box->SetLong("Visible", -1);
        box->SetLong("HasTextFrame", 0);
        box->SetFloat("Width", 100);
        box->SetFloat("Height", 50);
        OfficeScriptObject* boxFill = tree.Make();
        boxFill->SetLong("Visible", 0);
        box->SetObject("Fill", boxFill);
        OfficeScriptObject* boxSettings = tree.Make();
        boxSettings->SetLong("Animate", -1);
        boxSettings->SetLong("EntryEffect", 513);
        box->SetObject("AnimationSettings", boxSettings);
        second->SetObject("Shapes", tree.Collection({shape, box}));
        OfficeScriptObject* slides = tree.Make();
        slides->SetLong("Count", 2);
        slides->SetItems("Range", {first, second});
        presentation->SetObject("Slides", slides);
        g_animLoopApp = app;
        PDRegisterComClass("PowerPoint.Application", kAnimLoopClsid, animLoopCreate);
        TestApp testApp;
        EventDocument document{&testApp};
        PresentationImporter importer;
        AnimLoopWatch watch;
        watch.engine = &importer.Engine();
        // The hook sits on a shape of slide 2, so it fires while that slide's shapes are read.
        // That is the moment at which the timeline has to be present.
        shape->SetHook(animLoopHook, &watch);
        std::vector<LONG> entryEffects;
        // The sink is a function with a context pointer, so the lambda captures nothing and
        // receives the vector through the context. Only entries of layer 1 are recorded.
        importer.Engine().SetShapeLayerSink(
            [](void* context, const ImportedShapeEntry& entry, int layer) {
                if (layer == 1) static_cast<std::vector<LONG>*>(context)->push_back(entry.buildEffect.entryEffect);
            },
            &entryEffects);
        // Open comes before the point file is written and Import after it, so the file has to be
        // loaded during Import and not earlier.
        ASSERT_TRUE(importer.Open("/talks/anim.ppt", 0, 0));
        // The add-in wrote the file after the importer was made: slides 1 and 2, the first empty.
        const std::string text = animLines({"Begin Slide", "1", "Begin MainSequence", "End Slide", "Begin Slide",
                                            "2", "Begin MainSequence", "Begin Effect", "1", "Begin Behavior", "1",
                                            "Begin Point", "1", "", "0.75", "Long", "3", "End Point",
                                            "End Behavior", "End Effect", "End Slide"});
        const std::string path = folder + "/" + kAnimationPointFileName;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        EXPECT_TRUE(importer.Import("/talks/anim.ppt", &document, 0));
        // The hook refers to `watch`, which is destroyed before the script tree, so it is taken
        // off while both still exist.
        shape->SetHook(nullptr, nullptr);
        EXPECT_EQ(document.GetPageCount(), 2);
        EXPECT_EQ(watch.mainEffects, 1) << "version " << importer.GetVersion() << " seen " << watch.seen
                                        << " animation " << importer.Engine().AnimationImport();
        EXPECT_EQ(watch.firstPointTime100, 75);
        // After the loop the engine holds no timeline any more, although the hook saw one. The
        // check on the point file's text below covers the other half of the clean-up.
        EXPECT_EQ(importer.Engine().Timeline(), nullptr);
        // Two records remain, 257 for the hidden shape and 513 for the box. The sink got only 513,
        // so the box was matched by its number in the slide and not by its place among the shapes
        // that were passed on.
        ASSERT_EQ(importer.Engine().BuildEffectCount(), 2);
        EXPECT_EQ(importer.Engine().BuildEffectAt(1)->entryEffect, 257);
        EXPECT_EQ(entryEffects, std::vector<LONG>{513}) << "each shape takes the build effect of its number";
        EXPECT_FALSE(importer.Engine().PointFile().Loaded()) << "the text is freed after the loop";
        // The class is unregistered and the global cleared before the tree goes away, so a later
        // test cannot be given an application object that no longer exists.
        PDUnregisterComClass("PowerPoint.Application");
        g_animLoopApp = nullptr;
    }
    unsetenv("TMPDIR");
    unsetenv("PD_REGISTRY_DIR");
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

}  // namespace
