// The text body: the steps of a text build (paragraph groups by level, words, letters, either
// direction), their bounds, placement, drawing and dimming; its whole text; the notes layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../platform/win32/gdi/surface_dc.h"
#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "composite_object.h"
#include "composite_settings.h"
#include "effect_formats.h"
#include "fill_format.h"
#include "line_format.h"
#include "shape_objects.h"
#include "../../anim/build_effect.h"
#include "../../document/view_base.h"
#include "drawing_surface.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_test_support.h"

namespace {

// Tests a text body inside a real page, shape and composite: which paragraphs each build step
// takes, how sub-steps count words or letters, and what bounds, ink, dimming and hiding follow.
// Make assembles the chain from texts up to the composite; a test then sets the step on the
// composite and questions the body, or lets it draw on a white bitmap where ink is counted in one
// band per paragraph. The notes tests share this fixture but attach their paragraphs to a second
// body, and check how stored runs are measured, wrapped into lines and stacked.
constexpr int kBodySurfaceWidth = 400;
constexpr int kBodySurfaceHeight = 200;
// The surface holds five such bands, 200 / 40. A paragraph placed at 40i + 5 keeps its ink in band
// i, so a count per band tells which paragraphs were drawn.
constexpr int kBandHeight = 40;
constexpr COLORREF kBodyDim = RGB(255, 0, 0);

// A 32-bit white surface read back as COLORREF values.
class BodySurface {
public:
    BodySurface() { m_canvas.Clear(); }
    HDC* Dc() { return m_canvas.DcAddress(); }
    COLORREF At(int x, int y) const {
        // GDI may still hold drawing calls in its batch; they must be carried out before the
        // bitmap's memory is read directly.
        GdiFlush();
        // Rows run from the top down with one DWORD per pixel. Red is in bits 16 to 23 here but in
        // the low byte of a COLORREF, so the channels are taken apart and packed again.
        const DWORD p = reinterpret_cast<const DWORD*>(m_canvas.Bits())[y * kBodySurfaceWidth + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Pixels of the colour in paragraph band i (rows 40i to 40i + 39).
    int InBand(int band, COLORREF color) const {
        int n = 0;
        for (int y = band * kBandHeight; y < (band + 1) * kBandHeight && y < kBodySurfaceHeight; ++y) {
            for (int x = 0; x < kBodySurfaceWidth; ++x) {
                n += At(x, y) == color;
            }
        }
        return n;
    }
    // Leftmost column holding the colour in band i; -1 when there is none.
    int LeftInk(int band, COLORREF color) const {
        // Columns form the outer loop, so the first hit is the leftmost one whatever its row.
        for (int x = 0; x < kBodySurfaceWidth; ++x) {
            // This loop has no stop at the surface's lower edge, so the band must be 0 to 4.
            for (int y = band * kBandHeight; y < (band + 1) * kBandHeight; ++y) {
                if (At(x, y) == color) {
                    return x;
                }
            }
        }
        return -1;
    }

private:
    MemoryCanvas m_canvas{kBodySurfaceWidth, kBodySurfaceHeight};
};

// The surface written as a PNG and read back by ImageMagick as RGB rows; empty when either
// step fails.
std::vector<BYTE> BodyPngPixels(BodySurface& surface) {
    char path[] = "/tmp/text_body_XXXXXX.png";
    // The 4 is the length of the ".png" suffix, which stays in place while the six X characters
    // before it are overwritten; that is why path is a writable array.
    const int fd = mkstemps(path, 4);
    if (fd < 0) {
        return {};
    }
    // Only the unique name is needed; the picture is written by path below.
    close(fd);
    std::vector<BYTE> pixels(static_cast<size_t>(kBodySurfaceWidth) * kBodySurfaceHeight * 3);
    bool read = false;
    if (PdSaveDcPng(*surface.Dc(), path)) {
        const std::string command = std::string("/usr/bin/convert '") + path + "' -depth 8 rgb:-";
        // pclose is the deleter, so the process is waited for when the pointer goes out of scope.
        // A failed popen gives null, for which unique_ptr calls no deleter.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        // A short read counts as failure: a converter that stops early delivers fewer than the 400
        // * 200 * 3 = 240000 bytes expected.
        read = pipe && fread(pixels.data(), 1, pixels.size(), pipe.get()) == pixels.size();
    }
    // Reached whether or not saving and converting worked, so no temporary file is left behind.
    std::remove(path);
    return read ? pixels : std::vector<BYTE>{};
}

int PngInBand(const std::vector<BYTE>& pixels, int band, COLORREF color) {
    int n = 0;
    for (int y = band * kBandHeight; y < (band + 1) * kBandHeight && y < kBodySurfaceHeight; ++y) {
        for (int x = 0; x < kBodySurfaceWidth; ++x) {
            // The raw RGB rows have no padding, so pixel (x, y) starts at byte (400y + x) * 3.
            const BYTE* p = &pixels[(static_cast<size_t>(y) * kBodySurfaceWidth + x) * 3];
            n += RGB(p[0], p[1], p[2]) == color;
        }
    }
    return n;
}

// Holds the four bytes that Make copies into textBuild, in this order. The level decides which
// paragraphs open a step, or asks for the whole text at once. The unit is 0 for undivided steps, 1
// for words and 2 for letters. A reverse of 1 starts from the last paragraph, and a background of
// 1 gives a visibly filled shape a step of its own.
struct BodyBuild {
    BYTE level = 1;
    BYTE unit = 0;
    BYTE reverse = 0;
    BYTE background = 0;
};

// A composite on the page holding one shape whose text body names paragraphs of the given
// levels; paragraph i shows "Ab cd" at (20, 40i + 5) in a 30-high face.
class TextBodyBuilds : public TextPage {
protected:
    // Plain pointers to the objects Make created and handed to the page, so a test must not delete
    // them. The frames are in paragraph order.
    struct Built {
        CPDCompositeObject* composite = nullptr;
        CPDPlainAutoShape* shape = nullptr;
        CPDTextBody* body = nullptr;
        std::vector<CPDTextFrame*> frames;
    };

    DWORD AddBodyFill() {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 0, 0, 255, 0};
        fill->SetRecord(record);
        return Add(fill);
    }
    DWORD AddBodyLine() {
        auto* line = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {1, 1, 1};
        line->SetRecord(record);
        return Add(line);
    }

    // Works from the bottom up, because each object names the one below it by page key: texts go
    // into frames, the frame keys into the body, the body's key into the shape and the shape into
    // the composite. Each call adds a new set to the same page.
    Built Make(const std::vector<BYTE>& levels, BodyBuild b, bool filled = false,
               const std::u16string& text = u"Ab cd") {
        Built out;
        CPDTextFormatObject* format = AddFormat(30);
        std::vector<DWORD> keys;
        for (size_t i = 0; i < levels.size(); ++i) {
            std::vector<std::unique_ptr<CPDTextObject>> texts;
            texts.push_back(MakeText(format, text, 20, static_cast<SHORT>(kBandHeight * i + 5)));
            std::unique_ptr<CPDTextFrame> frame = FrameOf(std::move(texts), kPDNoKey);
            // The frame's info is copied, changed and set again, so the fields other than the
            // level keep what FrameOf gave them.
            CPDTextFrameInfo info = *frame->GetFrameInfo();
            info.level = levels[i];
            frame->SetFrameInfo(info);
            // The plain pointer is noted before release() hands the frame over to the page on the
            // next line.
            out.frames.push_back(frame.get());
            keys.push_back(static_cast<DWORD>(m_page->AddObject(frame.release(), kTestPageKind, false)));
        }
        out.body = new CPDTextBody();
        BYTE record[kPDTextBodyRecordSize] = {};
        // The count in the record has to agree with the number of keys given to the body below.
        PDSetU16(record, kPDTextBodyCount, static_cast<WORD>(keys.size()));
        out.body->SetRecord(record);
        out.body->SetItemKeys(keys);
        const DWORD bodyKey = Add(out.body);

        out.shape = new CPDPlainAutoShape();
        BYTE type = 1;
        out.shape->SetShapeType(&type);
        out.shape->SetSize(MAKELONG(kBodySurfaceWidth, kBodySurfaceHeight));
        if (filled) {
            out.shape->SetFillKey(AddBodyFill());
            out.shape->SetLineKey(AddBodyLine());
        }
        out.shape->SetTextKey(bodyKey);
        Add(out.shape);
        // These three calls hand the shape the page on which the keys set above can be looked up;
        // their results are not needed here.
        out.shape->GetFill(m_page);
        out.shape->GetLine(m_page);
        out.shape->GetTextBody(m_page);

        PDBuildRecord build;
        build.textBuild[0] = b.level;
        build.textBuild[1] = b.unit;
        build.textBuild[2] = b.reverse;
        build.textBuild[3] = b.background;
        // Each composite made here dims to the same colour afterwards, whatever the four build
        // bytes say.
        build.afterEffect = kPDAfterDim;
        build.dimColor[0] = GetRValue(kBodyDim);
        build.dimColor[1] = GetGValue(kBodyDim);
        build.dimColor[2] = GetBValue(kBodyDim);
        out.composite = new CPDCompositeObject();
        CPDCompositePlacement p;
        p.width = kBodySurfaceWidth;
        p.height = kBodySurfaceHeight;
        // The build settings are linked into the placement before the composite receives it.
        LinkCompositeSettings(p, m_doc, *m_page, &build, nullptr);
        out.composite->SetPlacement(p);
        // The child entry carries the shape's key, which is why the shape was added to the page
        // first.
        CPDCompositeChild child{0, 0, out.shape, out.shape->GetKey()};
        out.composite->AddChild(&child);
        Add(out.composite);
        return out;
    }

    static std::vector<DWORD> Listed(CPDTextBody* body) { return body->GetBuildList(); }
};

using Lists = std::vector<std::vector<DWORD>>;

TEST_F(TextBodyBuilds, LevelStepsGroupParagraphsForwardAndFromTheEnd) {
    struct Case {
        BYTE level;
        BYTE reverse;
        Lists steps;
    } cases[] = {
        {1, 0, {{0, 1, 2}, {3}}},
        {1, 1, {{3}, {0, 1, 2}}},
        {2, 0, {{0}, {1}, {2}, {3}}},
        {2, 1, {{3}, {2}, {1}, {0}}},
        // A first paragraph below the level still opens the first (or, reversed, last) step.
        {1, 1, {{3}, {2}, {0, 1}}},
    };
    // Entry n goes with cases[n]. With levels {1, 2, 2, 1} a build at level 1 opens a step at
    // paragraphs 0 and 3, so paragraphs 1 and 2 join the first; at level 2 each of the four opens
    // its own. With {2, 2, 1, 1} steps open at 0, 2 and 3.
    const std::vector<BYTE> levels[] = {{1, 2, 2, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}, {2, 2, 1, 1}};
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(n);
        Built b = Make(levels[n], {c.level, 0, c.reverse, 0});
        ASSERT_EQ(b.composite->GetTotalBuildSteps(), static_cast<int>(c.steps.size()));
        for (size_t k = 0; k < c.steps.size(); ++k) {
            // Steps count from 1, while the expected lists are indexed from 0.
            b.composite->SetBuildStep(static_cast<int>(k + 1));
            ASSERT_TRUE(b.body->PrepareBuild());
            EXPECT_EQ(Listed(b.body), c.steps[k]) << "step " << k + 1;
            EXPECT_EQ(b.body->GetFirstStepItem(true), static_cast<int>(c.steps[k].front()));
            EXPECT_EQ(b.body->GetLastStepItem(true), static_cast<int>(c.steps[k].back()));
            EXPECT_EQ(b.body->GetFirstStepItem(false), static_cast<int>(c.steps[k].front()));
            EXPECT_EQ(b.body->GetLastStepItem(false), static_cast<int>(c.steps[k].back()));
        }
        // The same four bytes as in the composite's build record, passed directly so that the body
        // can be asked for a step the composite is not at.
        BYTE info[4] = {c.level, 0, c.reverse, 0};
        EXPECT_FALSE(b.body->CollectStepItems(static_cast<int>(c.steps.size()) + 1, info));
        EXPECT_FALSE(b.body->CollectStepItems(0, info));
        // Step 0 stands before the first step, so no paragraph belongs to it.
        b.composite->SetBuildStep(0);
        EXPECT_EQ(b.body->GetFirstStepItem(true), kPDNoStepItem);
        EXPECT_EQ(b.body->GetLastStepItem(true), kPDNoStepItem);
    }
}

TEST_F(TextBodyBuilds, AFilledShapeWithTheBackgroundFlagBuildsItselfFirst) {
    Built b = Make({1, 2, 2, 1}, {1, 1, 0, 1}, true);
    ASSERT_TRUE(b.shape->HasVisibleFillOrLine());
    // The filled shape is one step, and the groups {0, 1, 2} and {3} are the other two.
    EXPECT_EQ(b.composite->GetTotalBuildSteps(), 3);
    b.composite->SetBuildStep(1);
    b.composite->SetSubStep(1);
    ASSERT_TRUE(b.body->PrepareBuild());
    // Step 1 brings in the shape alone, so it lists no paragraph, has no current word and counts a
    // single sub-step.
    EXPECT_TRUE(Listed(b.body).empty());
    EXPECT_EQ(b.body->GetStepWordIndex(), kPDNoStepItem);
    EXPECT_EQ(b.body->GetFirstStepItem(true), kPDNoStepItem);
    EXPECT_EQ(b.composite->GetBuildStepCount(), 1);
    // The rectangle starts out filled with ones, so a call that left it untouched would fail the
    // check below.
    RECT none{1, 1, 1, 1};
    b.body->GetAnimatedBounds(&none);
    EXPECT_TRUE(none.left == 0 && none.top == 0 && none.right == 0 && none.bottom == 0);

    // Step 2 is the first paragraph group, built word by word: two words in each of three.
    b.composite->SetBuildStep(2);
    // Drops the list prepared for step 1; asking for the list afterwards gives the one for step 2.
    b.body->ClearBuild();
    EXPECT_EQ(Listed(b.body), (std::vector<DWORD>{0, 1, 2}));
    EXPECT_EQ(b.composite->GetBuildStepCount(), 6);
    b.composite->SetSubStep(3);
    // Sub-steps count from 1 and words from 0, so sub-step 3 is word 2.
    EXPECT_EQ(b.body->GetStepWordIndex(), 2);

    // Without a visible fill the text's first group is step 1.
    Built plain = Make({1, 2, 2, 1}, {1, 1, 0, 1}, false);
    EXPECT_EQ(plain.composite->GetTotalBuildSteps(), 2);
    plain.composite->SetBuildStep(1);
    ASSERT_TRUE(plain.body->PrepareBuild());
    EXPECT_EQ(Listed(plain.body), (std::vector<DWORD>{0, 1, 2}));
}

TEST_F(TextBodyBuilds, WholeTextBuildsCountAndBoundTheCurrentWordOrLetter) {
    struct Case {
        BYTE unit;
        // Three paragraphs of "Ab cd" make one undivided step, 3 * 2 = 6 words or 3 * 4 = 12
        // letters; the space is not counted as a letter.
        int steps;
    } cases[] = {{0, 1}, {1, 6}, {2, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        Built b = Make({1, 1, 1}, {kPDBuildWholeText, c.unit, 0, 0});
        EXPECT_EQ(b.composite->GetTotalBuildSteps(), 1);
        EXPECT_EQ(b.composite->GetBuildStepCount(), c.steps);
        // An undivided build has no current word or letter, so the checks below do not apply to
        // it.
        if (c.unit == 0) {
            continue;
        }
        // Sub-step 4 is the second word (or fourth letter), held by paragraph 1 (or 0).
        b.composite->SetBuildStep(1);
        b.composite->SetSubStep(4);
        // Index 3 counts through the whole text. With two words a paragraph it is word 1 of
        // paragraph 1; with four letters a paragraph it is letter 3 of paragraph 0, the "d".
        EXPECT_EQ(b.body->GetCurrentWordIndex(), 3);
        RECT got{};
        b.body->GetAnimatedBounds(&got);
        RECT want{};
        if (c.unit == 1) {
            b.frames[1]->GetWordBounds(&want, 1);
        } else {
            b.frames[0]->GetLetterBounds(&want, 3);
        }
        // Two empty rectangles would also compare equal, so the expected one must have a width.
        EXPECT_GT(want.right, want.left);
        EXPECT_EQ(std::vector<LONG>({got.left, got.top, got.right, got.bottom}),
                  std::vector<LONG>({want.left, want.top, want.right, want.bottom}));
        // Outside the units there is nothing to bound.
        for (int index : {-1, c.steps}) {
            // The indexes tried are the one before the first unit and the one just past the last.
            // The rectangle still holds the earlier result, so the zeros show that the call clears
            // it.
            if (c.unit == 1) {
                b.body->GetWordBoundsAt(&got, index);
            } else {
                b.body->GetLetterBoundsAt(&got, index);
            }
            EXPECT_EQ(std::vector<LONG>({got.left, got.top, got.right, got.bottom}), std::vector<LONG>(4, 0)) << index;
        }
    }
}

TEST_F(TextBodyBuilds, StepBoundsTurnAboutTheRotationCentreAndTakeTheShadow) {
    struct Case {
        SHORT rotation;
        BYTE shadowType;
    } cases[] = {{0, 0}, {900, 0}, {0, 1}, {0, 3}, {900, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + "/" + std::to_string(c.shadowType));
        Built b = Make({1, 1}, {1, 0, 0, 0});
        b.shape->SetRotation(c.rotation);
        b.shape->SetRotationCenter(MAKELONG(100, 150));
        if (c.shadowType) {
            auto* shadow = new CPDShadowFormat();
            BYTE record[kPDShadowRecordSize] = {};
            record[kPDShadowType] = c.shadowType;
            PDSetU16(record, kPDShadowOffsetX, 30);
            // The negative offset is stored as its 16-bit two's complement pattern.
            PDSetU16(record, kPDShadowOffsetY, static_cast<WORD>(-20));
            shadow->SetRecord(record);
            b.shape->SetEffectKey(Add(shadow));
            b.shape->SetFlags(kPDShapeShadowEffect);
            b.shape->GetShadow(m_page);
        }
        // Both paragraphs have level 1 and each opens a step, so step 2 is the second paragraph
        // alone.
        b.composite->SetBuildStep(2);
        RECT got{};
        b.body->GetAnimatedBounds(&got);
        RECT r{};
        b.frames[1]->GetTextBounds(&r);
        ASSERT_GT(r.right, r.left);
        // About the centre (100, 150) a point at x = 20 goes to y = 150 + (20 - 100) = 70, and one
        // at y = 45 goes to x = 100 - (45 - 150) = 205. The old bottom therefore becomes the new
        // left edge and the old top the new right edge.
        if (c.rotation == 900) {
            // A quarter turn: x' = cx - dy, y' = cy + dx.
            r = RECT{100 - (r.bottom - 150), 150 + (r.left - 100), 100 - (r.top - 150), 150 + (r.right - 100)};
        }
        // Types 1 and 14 add a copy moved by (30, -20), so the union reaches 30 further right and
        // 20 further up; type 3 leaves the bounds alone. The offset is applied after the turn, not
        // turned with the text.
        if (c.shadowType == 1 || c.shadowType == 14) {
            r = RECT{r.left, r.top - 20, r.right + 30, r.bottom};
        }
        EXPECT_EQ(std::vector<LONG>({got.left, got.top, got.right, got.bottom}),
                  std::vector<LONG>({r.left, r.top, r.right, r.bottom}));
        // The build list was made for the question only.
        EXPECT_EQ(b.body->GetFirstStepItem(false), 0);
    }
}

TEST_F(TextBodyBuilds, BuiltStepsDrawUpToTheCurrentStepInTheBuildsDirection) {
    struct Case {
        BYTE reverse;
        int step;
        // One flag for each paragraph's band. Ink adds up over the steps: reversed, step 1 draws
        // {3} and step 2 adds {0, 1, 2}, so all four bands show.
        std::vector<bool> inked;
    } cases[] = {
        {0, 0, {false, false, false, false}},
        {0, 1, {true, true, true, false}},
        {1, 0, {false, false, false, false}},
        {1, 1, {false, false, false, true}},
        {1, 2, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reverse) + "/" + std::to_string(c.step));
        Built b = Make({1, 2, 2, 1}, {1, 0, c.reverse, 0});
        b.composite->SetBuildStep(c.step);
        ASSERT_TRUE(b.composite->HasTextBuild());
        BodySurface surface;
        b.body->Draw(surface.Dc(), 0);
        for (int band = 0; band < 4; ++band) {
            // Only pure black pixels are counted, and more than 20 of them must be present before
            // a band counts as drawn.
            EXPECT_EQ(surface.InBand(band, RGB(0, 0, 0)) > 20, c.inked[static_cast<size_t>(band)]) << band;
        }
    }
}

TEST_F(TextBodyBuilds, DimmingAtAStepRecoloursOnlyTheParagraphsBuiltSoFar) {
    Built b = Make({1, 2, 2, 1}, {1, 0, 0, 0});
    b.composite->SetBuildStep(1);
    // Step 1 holds paragraphs 0 to 2, so the colour goes to those frames. The body as a whole does
    // not count as dimmed while a paragraph is outstanding.
    b.body->ApplyDimColor(kBodyDim);
    EXPECT_FALSE(b.body->HasDimColor());  // the last paragraph is still to come
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b.frames[i]->IsDimmed(), i < 3) << i;
    }
    // With the build marked as finished all four paragraphs are drawn, so the undimmed last one
    // shows up in black beside the three dimmed ones.
    b.composite->MarkBuildFinished();
    BodySurface surface;
    b.body->Draw(surface.Dc(), 0);
    for (int band = 0; band < 4; ++band) {
        EXPECT_EQ(surface.InBand(band, kBodyDim) > 20, band < 3) << band;
        EXPECT_EQ(surface.InBand(band, RGB(0, 0, 0)) > 20, band == 3) << band;
    }
    // The comparison with the written file runs only where the converter is installed; elsewhere
    // the rest of the test still counts.
    if (std::filesystem::exists("/usr/bin/convert")) {
        // The picture as written holds the same colours in the same bands.
        const std::vector<BYTE> png = BodyPngPixels(surface);
        ASSERT_FALSE(png.empty());
        for (int band = 0; band < 4; ++band) {
            EXPECT_EQ(PngInBand(png, band, kBodyDim), surface.InBand(band, kBodyDim)) << band;
            EXPECT_EQ(PngInBand(png, band, RGB(0, 0, 0)), surface.InBand(band, RGB(0, 0, 0))) << band;
        }
    }
    b.body->ClearDimColor();
    for (CPDTextFrame* frame : b.frames) {
        EXPECT_FALSE(frame->IsDimmed());
    }

    // Hiding follows the same steps; the last step hides the whole text.
    b.composite->SetBuildStep(2);
    // Step 2 is the last one, so the hidden flag is set on the body as well as on each of its
    // frames.
    b.body->HideByEffect();
    EXPECT_TRUE(b.body->GetHiddenFlag());
    for (CPDTextFrame* frame : b.frames) {
        EXPECT_TRUE(frame->IsHidden());
    }
}

TEST_F(TextBodyBuilds, EffectStatePlacesOnlyTheRunningStepsParagraphs) {
    Built b = Make({1, 2, 2, 1}, {1, 0, 0, 0});
    BodySurface before;
    // The first picture is the baseline: all four paragraphs drawn where Make put them, before an
    // effect has touched them.
    b.composite->MarkBuildFinished();
    b.body->Draw(before.Dc(), 0);
    // Resets both build flags after the finished state that the baseline needed, so that step 2
    // can be the running step.
    b.composite->SetBuildFlags(false, false);

    b.composite->SetBuildStep(2);
    // Step 2 holds paragraph 3 alone, so the horizontal shift of 100 may appear in band 3 and
    // nowhere else.
    b.body->ApplyEffectState(1, 1, 100, 0, 1.0f, 1.0f);
    b.composite->MarkBuildFinished();
    BodySurface after;
    b.body->Draw(after.Dc(), 0);
    for (int band = 0; band < 4; ++band) {
        const int shift = band == 3 ? 100 : 0;
        // LeftInk answers -1 for a blank band, and two blank bands would pass as unmoved; each
        // band must have ink before the positions are compared.
        ASSERT_GE(before.LeftInk(band, RGB(0, 0, 0)), 0) << band;
        EXPECT_NEAR(after.LeftInk(band, RGB(0, 0, 0)), before.LeftInk(band, RGB(0, 0, 0)) + shift, 2) << band;
    }
}

TEST_F(TextBodyBuilds, PlayingStepsUsesTheBodysOwnCounts) {
    Built b = Make({1, 2, 2, 1}, {1, 1, 1, 0});
    DrawingSurface surface(32, 32);
    struct Seen {
        int step;
        int subSteps;
    };
    // The drawer below has no captures, so that it can convert to a plain function pointer, and
    // can therefore reach only static storage. The vector is cleared because it would keep its
    // entries if the test ran again in the same process.
    static std::vector<Seen> seen;
    seen.clear();
    PDSetBuildEffectDrawer([](CPDCompositeObject* c, int, HDC*, IPDObjectPage*, CDvViewBase*) {
        // The drawer is called for the sub-steps of a step; noting only the first leaves one entry
        // for each step played.
        if (c->GetSubStep() == 1) {
            seen.push_back({c->GetBuildStep(), c->GetBuildStepCount()});
        }
        return 1;
    });
    CDvViewBase view;
    b.composite->PlayBuildStep(surface.Dc(), m_page, &view);
    b.composite->PlayBuildStep(surface.Dc(), m_page, &view);
    // The drawer is installed globally, so it is taken out before the assertions, which could
    // leave the test early.
    PDSetBuildEffectDrawer(nullptr);
    // Reversed: the last paragraph's two words, then the first group's six.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].subSteps, 2);
    EXPECT_EQ(seen[1].subSteps, 6);
    EXPECT_TRUE(b.composite->IsBuildFinished());
}

// ---- Whole text and notes ----

class TextBodyNotes : public TextBodyBuilds {
protected:
    // A paragraph on the page whose runs start at the given character (1-based) with gaps
    // given by spaces in the paragraph text; runs are (offset, text) pairs.
    CPDTextFrame* Paragraph(CPDTextFormatObject* format, const std::u16string& text,
                            const std::vector<std::pair<int, int>>& runs, int firstChar) {
        std::vector<PDTextRunRecord> records;
        for (auto [offset, count] : runs) {
            auto object = MakeText(format, text.substr(static_cast<size_t>(offset), static_cast<size_t>(count)));
            DWORD key = static_cast<DWORD>(m_page->AddObject(object.release(), kTestPageKind, false));
            // Character numbers count from 1 across the whole notes text: a run at offset 3 in a
            // paragraph that starts at character 5 begins at character 8.
            records.push_back({static_cast<DWORD>(firstChar + offset), static_cast<DWORD>(count), 0, key});
        }
        auto* frame = new CPDTextFrame();
        frame->SetDocument(&m_doc);
        CPDTextFrameInfo info;
        info.textLength = static_cast<DWORD>(text.size());
        frame->SetFrameInfo(info);
        // The last argument is a length in bytes, two for each UTF-16 unit, whereas textLength
        // counts characters.
        frame->SetItems(records.data(), static_cast<int>(records.size()), CopyText(text), info.textLength * 2);
        m_page->AddObject(frame, kTestPageKind, false);
        // The frame is released from the base fixture's body before it joins m_notes, so that it
        // does not belong to both.
        m_body.UnbindFrame(frame);
        frame->AttachToBody(&m_notes, m_page);
        return frame;
    }
    void SetUp() override {
        TextBodyBuilds::SetUp();
        m_notes.SetDocument(&m_doc);
    }
    void TearDown() override {
        // The loop walks a copy of the frame list and runs before the base fixture's tear-down,
        // while the page's frames still exist.
        for (CPDTextFrame* frame : std::vector<CPDTextFrame*>(m_notes.GetFrames())) {
            frame->DeleteOwnedTextObjects();
        }
        TextBodyBuilds::TearDown();
    }
    struct Line {
        std::u16string text;
        int x;
        int y;
        // The first entry of the advance table, or -1 when the text has no table. For a wrapped
        // line this is the width of the whole line, such as 90 for three characters of 30.
        LONG advance;
        bool operator==(const Line&) const = default;
    };
    static std::vector<Line> Lines(CPDTextFrame* frame) {
        std::vector<Line> out;
        for (CPDTextObject* t : frame->GetTextObjects()) {
            const auto* chars = static_cast<const char16_t*>(t->GetText());
            // The length comes from the record's count, so the text does not need to end with a
            // zero.
            out.push_back({std::u16string(chars, t->GetRecord().count), t->GetRecord().x, t->GetRecord().y,
                           t->GetCharAdvances() ? t->GetCharAdvances()[0] : -1});
        }
        return out;
    }
    CPDTextBody m_notes;
};

// Narrows each UTF-16 unit to one char, which is correct for ASCII only; the texts passed to it
// here are all ASCII.
std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST_F(TextBodyNotes, TheWholeTextJoinsParagraphsByTheChosenBreak) {
    Built b = Make({1, 1}, {1, 0, 0, 0}, false, u"a");
    // Paragraph 1 now has no runs, only the stored text "b" of 2 bytes, and its text must still
    // appear in the joined result.
    b.frames[1]->SetItems(nullptr, 0, CopyText(u"b"), 2);
    for (auto [lineBreak, expected] : {std::pair{true, "a\r\nb"}, {false, "a#xd#xab"}}) {
        char* text = b.shape->GetText(lineBreak);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, expected);
        // The returned buffer belongs to the caller and has to be freed with PDFree.
        PDFree(text);
        // A composite's text comes from its shapes.
        text = b.composite->GetText(lineBreak, &m_doc);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, expected);
        PDFree(text);
    }
    CPDPlainAutoShape bare;
    // A shape without a text body answers null, not an empty string.
    EXPECT_EQ(bare.GetText(true), nullptr);
}

TEST_F(TextBodyNotes, LineFactorFollowsCharsetFaceAndWeight) {
    struct Case {
        BYTE charset;
        std::u16string face;
        SHORT weight;
        // Charsets 128, 129, 134 and 136 give 1.0 whatever the face and weight. For the others in
        // the table, bold Times New Roman gives 1.14, another bold face 1.27 and regular weight
        // 1.23.
        double factor;
    } cases[] = {
        {128, u"Times New Roman", 700, 1.0}, {129, u"Test Sans", 400, 1.0},   {134, u"Test Sans", 700, 1.0},
        {136, u"Test Sans", 400, 1.0},       {0, u"Times New Roman", 700, 1.14}, {0, u"times new roman", 400, 1.23},
        {0, u"Test Sans", 700, 1.27},        {0, u"Test Sans", 400, 1.23},     {130, u"Test Sans", 400, 1.23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.face) + " " + std::to_string(c.charset));
        CPDTextFormatObject* format = AddFormat(30, 0, c.face);
        format->Record().charset = c.charset;
        format->Record().weight = c.weight;
        auto text = MakeText(format, u"x");
        EXPECT_DOUBLE_EQ(TextLineFactor(text.get()), c.factor);
    }
    // Without a text the factor is the neutral 1.0.
    EXPECT_DOUBLE_EQ(TextLineFactor(nullptr), 1.0);
}

TEST_F(TextBodyNotes, WrappingCutsRunsToTheUsableWidth) {
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<std::pair<int, int>> runs;
        int width;       // every character
        // A character too wide for the line still gets a line of its own, as with 200 in a usable
        // 100. The same holds when the usable width is negative, 10 - 15 = -5; otherwise the
        // wrapping could not move on.
        LONG right;      // notes rectangle right; usable width is right - 15
        BYTE charset;    // 128: factor 1.0
        // Each line's text, x, y and width. A right edge of 115 leaves 100 to use, so three
        // characters of 30 fit and a fourth does not. A space at a cut goes to the start of the
        // next line, as in " cd".
        std::vector<Line> lines;
        // Lines are 18 apart and endY is 18 below the last, so three lines from 100 end at 154.
        // Fractions are dropped in the x values and widths: a gap of one character ends at 60 + 30
        // * 1.23 = 96.9, giving 96, and a scaled run measures 60 * 1.23 = 73.8, giving 73.
        int endY;
    } cases[] = {
        {"three a line", u"abcdefg", {{0, 7}}, 30, 115, 128,
         {{u"abc", 0, 100, 90}, {u"def", 0, 118, 90}, {u"g", 0, 136, 30}}, 154},
        {"cut before a space", u"ab cdefgh", {{0, 9}}, 30, 115, 128,
         {{u"ab", 0, 100, 60}, {u" cd", 0, 118, 90}, {u"efg", 0, 136, 90}, {u"h", 0, 154, 30}}, 172},
        {"gap at 1.23", u"ab cd", {{0, 2}, {3, 2}}, 30, 1015, 128, {{u"ab", 0, 100, 60}, {u"cd", 96, 100, 60}}, 118},
        {"scaled run", u"ab", {{0, 2}}, 30, 1015, 0, {{u"ab", 0, 100, 73}}, 118},
        {"wider than a line", u"ab", {{0, 2}}, 200, 115, 128, {{u"a", 0, 100, 200}, {u"b", 0, 118, 200}}, 154},
        {"line start past the width", u"ab", {{0, 2}}, 30, 10, 128, {{u"a", 0, 100, 30}, {u"b", 0, 118, 30}}, 154},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPDTextFormatObject* format = AddFormat(30);
        format->Record().charset = c.charset;
        CPDTextFrame* frame = Paragraph(format, c.text, c.runs, 1);
        m_notes.SetEditState(0, 0, c.right, 500);
        std::vector<int> widths(c.text.size() + 1, c.width);
        SHORT pos[2] = {0, 100};
        // As the layout does: the stored runs are set aside and the lines are the paragraph's.
        frame->KeepOriginalTextObjects();
        // The runs must be set aside before this call, because the wrapping reads them from the
        // original list while it adds its lines to the current one.
        frame->DeleteOwnedTextObjects();
        // Marks the lines about to be created as the frame's own, so that DeleteOwnedTextObjects
        // in the tear-down frees them.
        frame->SetOwnsTextObjects(true);
        m_notes.WrapNotesText(frame, widths.data(), static_cast<int>(widths.size()), pos);
        std::vector<Line> lines = Lines(frame);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Utf8(lines[i].text), Utf8(c.lines[i].text)) << i;
            EXPECT_EQ(lines[i].x, c.lines[i].x) << i;
            EXPECT_EQ(lines[i].y, c.lines[i].y) << i;
            EXPECT_EQ(lines[i].advance, c.lines[i].advance) << i;
        }
        // The position comes back at the start of a line, with y just below the last one, ready
        // for the next paragraph.
        EXPECT_EQ(pos[0], 0);
        EXPECT_EQ(pos[1], c.endY);
    }
}

TEST_F(TextBodyNotes, ARunPastTheParagraphTextStopsTheWrapping) {
    CPDTextFormatObject* format = AddFormat(30);
    format->Record().charset = 128;
    // The second run claims characters 40-41 of a five-character paragraph.
    CPDTextFrame* frame = Paragraph(format, u"ab cd", {{0, 2}, {3, 2}}, 1);
    frame->KeepOriginalTextObjects();
    frame->DeleteOwnedTextObjects();
    frame->SetOwnsTextObjects(true);
    // The change is made to the set-aside run, since that is the list the wrapping reads.
    // Character 40 lies far beyond the six widths supplied, so the run has to be turned down
    // before its widths are looked up.
    frame->GetOriginalTextObjects()[1]->SetFirstChar(40);
    // A right edge of 1015 leaves 1000 to use, so the single line found below is not a matter of
    // width.
    m_notes.SetEditState(0, 0, 1015, 500);
    std::vector<int> widths(6, 30);  // exactly the measured text and its zero
    SHORT pos[2] = {0, 0};
    m_notes.WrapNotesText(frame, widths.data(), static_cast<int>(widths.size()), pos);
    std::vector<Line> lines = Lines(frame);
    ASSERT_EQ(lines.size(), 1u);  // the first run's line only
    EXPECT_EQ(Utf8(lines[0].text), "ab");
    // A first character below 1 lays nothing out.
    frame->GetOriginalTextObjects()[0]->SetFirstChar(0);
    // A fresh position makes the refusal visible: y stays 0, and the frame still has only the line
    // from the first call.
    SHORT again[2] = {0, 0};
    m_notes.WrapNotesText(frame, widths.data(), static_cast<int>(widths.size()), again);
    EXPECT_EQ(Lines(frame).size(), 1u);
    EXPECT_EQ(again[1], 0);
}

TEST_F(TextBodyNotes, MeasuringNeedsInitialTextAndLeavesTheContextAsItWas) {
    BodySurface surface;
    CPDTextFormatObject* format = AddFormat(30);
    CPDTextFrame empty;
    const WCHAR text[] = u"Hello world";
    int widths[11] = {};
    // A frame without text, a missing context and a length of 0 are each refused.
    EXPECT_FALSE(MeasureTabbedWidths(surface.Dc(), &empty, text, 11, widths));
    CPDTextFrame* frame = Paragraph(format, u"Hello world", {{0, 11}}, 1);
    EXPECT_FALSE(MeasureTabbedWidths(nullptr, frame, text, 11, widths));
    EXPECT_FALSE(MeasureTabbedWidths(surface.Dc(), frame, text, 0, widths));
    // SaveDC returns the level it saved at, so saving and restoring at once reads the depth
    // without changing it. The same number after the measurement means that no saved state was
    // left on the stack.
    const int depth = SaveDC(*surface.Dc());
    RestoreDC(*surface.Dc(), depth);
    HGDIOBJ font = GetCurrentObject(*surface.Dc(), OBJ_FONT);
    ASSERT_TRUE(MeasureTabbedWidths(surface.Dc(), frame, text, 11, widths));
    EXPECT_EQ(GetCurrentObject(*surface.Dc(), OBJ_FONT), font);
    const int again = SaveDC(*surface.Dc());
    RestoreDC(*surface.Dc(), again);
    EXPECT_EQ(again, depth);
    // The widths add up to the extent of the whole text in the same font.
    int sum = 0;
    for (int w : widths) {
        EXPECT_GT(w, 0);
        sum += w;
    }
    LOGFONTA lf{};
    // This has to match the font the measurement uses, which is 16 high although the format was
    // made with 30; otherwise the sum would differ from the extent.
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "Test Sans");
    HFONT same = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(*surface.Dc(), same);
    // GetTabbedTextExtentW packs the width into the low word and the height into the high word.
    EXPECT_EQ(sum, static_cast<int>(LOWORD(GetTabbedTextExtentW(*surface.Dc(), text, 11, 0, nullptr))));
    // A font must not be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(*surface.Dc(), old);
    DeleteObject(same);
}

TEST_F(TextBodyNotes, RelayoutStacksParagraphsAndLeavesBlankLinesForSkippedCharacters) {
    BodySurface surface;
    CPDTextFormatObject* format = AddFormat(30);
    // Paragraph 1 holds characters 1-3; paragraph 2 starts at 5, one line further down.
    CPDTextFrame* one = Paragraph(format, u"abc", {{0, 3}}, 1);
    CPDTextFrame* two = Paragraph(format, u"de fg", {{0, 2}, {3, 2}}, 5);
    // Kept to identify the stored run later: the layout must put new texts in its place and leave
    // this object alive.
    CPDTextObject* stored = one->GetTextObjects()[0];
    // A right edge of 5000 is wide enough that neither paragraph wraps.
    m_notes.SetEditState(0, 0, 5000, 500);
    // The second round starts from a frame that already holds laid-out lines. Equal results show
    // that the layout works from the stored runs and not from its own earlier output.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SHORT pos[2] = {10, 0};
        m_notes.Relayout(surface.Dc(), pos);
        std::vector<Line> first = Lines(one);
        std::vector<Line> second = Lines(two);
        ASSERT_EQ(first.size(), 1u);
        // Two runs give two texts on one line. The space between them belongs to neither run, so
        // it appears only as the gap in x.
        ASSERT_EQ(second.size(), 2u);
        EXPECT_EQ(Utf8(first[0].text), "abc");
        EXPECT_EQ(first[0].x, 10);
        EXPECT_EQ(first[0].y, 0);
        EXPECT_EQ(Utf8(second[0].text + second[1].text), "defg");
        // Paragraph 1 takes the line at 0, and character 4, which neither paragraph holds, leaves
        // the line at 18 blank.
        EXPECT_EQ(second[0].y, 36);  // one line for paragraph 1, one blank line
        EXPECT_EQ(second[1].y, 36);
        EXPECT_GT(second[1].x, second[0].x);
        // One line of 18 below paragraph 2: 36 + 18 = 54.
        EXPECT_EQ(pos[1], 54);
        // The stored runs are kept aside, not deleted.
        EXPECT_NE(one->GetTextObjects()[0], stored);
        EXPECT_EQ(one->GetOriginalTextObjects()[0], stored);
        EXPECT_EQ(stored->GetRecord().count, 3u);
    }
}

}  // namespace
