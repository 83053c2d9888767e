// The font package model: reading, writing with and without a filter, merging, the
// compact variants, and hostile packages. Written packages are checked against FreeType's
// PFR driver through the font-engine kit as an independent reader.
#include "font_package.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include "fontkit.h"
#include "package_buffer.h"
#include "package_builder.h"
#include "package_reader.h"

using pdtest::BuildPackage;
using pdtest::CharRecipe;
using pdtest::GlyphKind;
using pdtest::PackageBytes;
using pdtest::PackageRecipe;

namespace {

// Runs the model's writer into a growable buffer and hands back a copy, because the buffer dies
// with this call. Without an error pointer the write has to succeed; with one, the result goes to
// the caller and no success is demanded. A null filter with count 0 writes the whole package.
PackageBytes Write(CPDFontPackage& package, const WORD* filter = nullptr, int count = 0, int* error = nullptr) {
    CPDPackageBuffer out(1024, 1024);
    int written = 0;
    int result = package.Write(out, filter, count, &written);
    if (error) {
        *error = result;
    } else {
        EXPECT_EQ(result, kPDPackageOk);
    }
    // Holds on the failure path too: the reported length has to match what actually reached the
    // buffer.
    EXPECT_EQ(written, out.GetPosition());
    return PackageBytes(out.GetData(), out.GetData() + out.GetPosition());
}

// Returns the result instead of asserting it, so the hostile cases can compare error codes. On
// success the reported length has to cover the whole input, so a reader that stopped short of the
// last byte would show up here.
int Read(CPDFontPackage& package, const PackageBytes& bytes) {
    int length = 0;
    int result = package.Read(bytes.data(), static_cast<int>(bytes.size()), &length);
    if (result == kPDPackageOk) {
        EXPECT_EQ(length, static_cast<int>(bytes.size()));
    }
    return result;
}

// Keeps the order of the records as stored, so comparing against a literal list checks the sorting
// as well as the membership.
std::vector<int> Codes(const CPDFontPackage& package) {
    std::vector<int> codes;
    for (const CPDCharRecord& record : package.physFont.chars) {
        codes.push_back(record.code);
    }
    return codes;
}

// The codes that FreeType finds in a package.
std::set<int> CodesSeenByFreeType(const PackageBytes& bytes, const std::vector<int>& probe) {
    // Drives the whole font kit from raw package bytes, so what it finds doesn't depend on the
    // model under test.
    int error = 0;
    FKMemHandler* mem = FK_NewMemHandler(0, &error);
    FKFontManager* fm = FK_NewFontManager(mem, &error);
    FKGlyphCache* cache = FK_NewGlyphCache(mem, 1 << 20, &error);
    FKStream* stream = FK_NewMemoryStream(mem, bytes.data(), static_cast<long>(bytes.size()), &error);
    std::set<int> seen;
    int index = FK_AddFont(fm, stream, &error);
    // A negative index means the package was refused as a font. The set then stays empty and the
    // caller's comparison fails, without a separate error path.
    if (index >= 0) {
        // Identity matrix in 16.16 fixed point: 0x10000 is 1.0.
        const int32_t identity[4] = {0x10000, 0, 0, 0x10000};
        uint16_t id = 0;
        bool purge = false;
        FK_NewInstance(fm, cache, index, identity, 20, 20, &id, &purge);
        FKScaler* scaler = FK_NewScaler(fm, id, 1.0, &error);
        for (int code : probe) {
            uint16_t c = static_cast<uint16_t>(code);
            FKGlyphImage image{};
            // Having the code isn't enough, it must also render. A record whose glyph program
            // can't be drawn counts as not seen, and a null scaler short-circuits to the same
            // outcome.
            if (scaler && FK_HasGlyphs(scaler, &c, 1) && FK_RenderGlyph(scaler, cache, c, kFKGrey8, &image) == kFKOk) {
                seen.insert(code);
            }
        }
    }
    // The font manager goes before the cache and the stream it was given, and the memory handler
    // goes last because all the others were created from it.
    FK_DeleteFontManager(fm);
    FK_DeleteGlyphCache(cache);
    FK_DeleteStream(stream);
    FK_DeleteMemHandler(mem);
    return seen;
}

PackageRecipe Letters(const std::u16string& codes) {
    PackageRecipe recipe;
    recipe.chars = pdtest::Boxes(codes);
    return recipe;
}

}  // namespace

TEST(FontPackage, ReadWriteReproducesThePackage) {
    PackageRecipe recipe = Letters(u"AHelo");
    // The indices below rely on code order: 0 is A, 1 is H, 2 is e, 3 is l, 4 is o. So H shares
    // the glyph of A, e is the compound, and l carries the differing ASCII code.
    std::sort(recipe.chars.begin(), recipe.chars.end(), [](const CharRecipe& a, const CharRecipe& b) { return a.code < b.code; });
    recipe.chars[1].kind = GlyphKind::SameAsPrevious;
    recipe.chars[2].kind = GlyphKind::Compound;
    recipe.chars[3].ascii = 'X';
    recipe.kerning = true;
    PackageBytes original = BuildPackage(recipe);
    // FreeType draws every character, the compound one included.
    ASSERT_EQ(CodesSeenByFreeType(original, {'A', 'H', 'e', 'l', 'o'}).size(), 5u);

    CPDFontPackage first;
    ASSERT_EQ(Read(first, original), kPDPackageOk);
    EXPECT_EQ(Codes(first), (std::vector<int>{'A', 'H', 'e', 'l', 'o'}));
    EXPECT_EQ(first.physFont.chars[3].asciiCode, 'X');
    // Shared glyph programs stay one glyph object.
    EXPECT_EQ(first.physFont.chars[0].glyph, first.physFont.chars[1].glyph);
    ASSERT_TRUE(first.physFont.chars[2].glyph->IsCompound());
    PackageBytes once = Write(first);
    EXPECT_EQ(once, original);

    // Starting again from the written bytes shows that writing has reached a fixed point: another
    // read and write changes nothing.
    CPDFontPackage second;
    ASSERT_EQ(Read(second, once), kPDPackageOk);
    EXPECT_EQ(Write(second), once);
}

TEST(FontPackage, LargePhysicalRecordSplitsItsSizeInTheHeader) {
    CPDFontPackage package;
    ASSERT_EQ(Read(package, BuildPackage(Letters(u"AB"))), kPDPackageOk);
    package.physFont.auxData = CPDByteBlock();
    PackageBytes small = Write(package);
    CPDFontPackage probe;
    ASSERT_EQ(Read(probe, small), kPDPackageOk);
    // Size of the physical font record with no auxiliary data. It is the base for padding the
    // record to an exact total.
    int base = probe.header.physFontMaxSize;
    // Pads the record to exactly 0x12345 bytes, which needs more than 16 bits. The size must
    // therefore be split into a low word and a separate high byte.
    std::vector<BYTE> aux(0x12345 - base, 0);
    package.physFont.auxData.Set(aux.data(), static_cast<int>(aux.size()));
    PackageBytes big = Write(package);
    // 0x12345 splits into the low word 0x2345 at bytes 22 and 23, high byte first, and the
    // remaining 0x01 at byte 41. The logical font record repeats that high byte at 58 + 7 + 18:
    // past the header, past the 7-byte directory, at the last of the record's 19 bytes.
    EXPECT_EQ(big[22], 0x23);
    EXPECT_EQ(big[23], 0x45);
    EXPECT_EQ(big[41], 0x01);
    // The logical font's size-high byte, its last byte.
    EXPECT_EQ(big[58 + 7 + 18], 0x01);
    CPDFontPackage again;
    ASSERT_EQ(Read(again, big), kPDPackageOk);
    EXPECT_EQ(again.header.physFontMaxSize, 0x12345);
    EXPECT_EQ(again.physFont.auxData.Size(), static_cast<int>(aux.size()));
    EXPECT_EQ(Write(again), big);
}

TEST(FontPackage, MergeJoinsCodesAndBoundingBoxes) {
    PackageRecipe left = Letters(u"AC");
    left.xMin = -10, left.yMin = -300, left.xMax = 900, left.yMax = 1500;
    PackageRecipe right = Letters(u"BD");
    right.xMin = 5, right.yMin = -500, right.xMax = 1200, right.yMax = 1400;
    // D is made taller than the box its package declares. The merged yMax is still expected to be
    // 1500, so merging joins the declared boxes and doesn't measure the outlines.
    right.chars[1].y1 = 1700;
    CPDFontPackage package;
    ASSERT_EQ(Read(package, BuildPackage(left)), kPDPackageOk);
    PackageBytes other = BuildPackage(right);
    ASSERT_EQ(package.Merge(other.data(), static_cast<int>(other.size())), kPDPackageOk);
    EXPECT_EQ(Codes(package), (std::vector<int>{'A', 'B', 'C', 'D'}));
    // Each side takes the outer of the two values: min(-10, 5), min(-300, -500), max(900, 1200)
    // and max(1500, 1400).
    EXPECT_EQ(package.physFont.xMin, -10);
    EXPECT_EQ(package.physFont.yMin, -500);
    EXPECT_EQ(package.physFont.xMax, 1200);
    EXPECT_EQ(package.physFont.yMax, 1500);
    // Two characters from either side with no code in common, so the maximum has to grow to the
    // combined count.
    EXPECT_EQ(package.header.maxCharacters, 4);

    PackageBytes merged = Write(package);
    EXPECT_EQ(CodesSeenByFreeType(merged, {'A', 'B', 'C', 'D'}), (std::set<int>{'A', 'B', 'C', 'D'}));
    CPDFontPackage reread;
    ASSERT_EQ(Read(reread, merged), kPDPackageOk);
    EXPECT_EQ(Codes(reread), Codes(package));

    // Merging codes already held changes nothing but the box and maxima.
    ASSERT_EQ(package.Merge(other.data(), static_cast<int>(other.size())), kPDPackageOk);
    EXPECT_EQ(Codes(package), (std::vector<int>{'A', 'B', 'C', 'D'}));
}

TEST(FontPackage, FilterWritesOnlyTheCodesAsked) {
    PackageRecipe recipe = Letters(u"ABCD");
    recipe.chars[2].kind = GlyphKind::Compound;
    CPDFontPackage package;
    ASSERT_EQ(Read(package, BuildPackage(recipe)), kPDPackageOk);

    // A filter that matches nothing isn't an error: the result is a valid package with no
    // characters and an empty glyph section.
    const WORD none[] = {'z'};
    PackageBytes empty = Write(package, none, 1);
    CPDFontPackage emptyRead;
    ASSERT_EQ(Read(emptyRead, empty), kPDPackageOk);
    EXPECT_TRUE(emptyRead.physFont.chars.empty());
    EXPECT_EQ(emptyRead.header.glyphSectionSize, 0);

    // Asked for in reverse order on purpose. The written records still come out in code order, A
    // before C.
    const WORD some[] = {'C', 'A'};
    PackageBytes two = Write(package, some, 2);
    CPDFontPackage twoRead;
    ASSERT_EQ(Read(twoRead, two), kPDPackageOk);
    EXPECT_EQ(Codes(twoRead), (std::vector<int>{'A', 'C'}));
    // The compound glyph came with its components.
    ASSERT_TRUE(twoRead.physFont.chars[1].glyph->IsCompound());
    auto& compound = static_cast<CPDCompoundGlyph&>(*twoRead.physFont.chars[1].glyph);
    ASSERT_EQ(compound.components.size(), 2u);
    // The size stated in the reference has to agree with the glyph object it resolved to,
    // otherwise the component was cut wrongly when the filtered glyph section was laid out.
    EXPECT_EQ(compound.components[0].glyph->Size(), compound.components[0].size);
    // B was in the source package but not in the filter, so FreeType must not find it.
    EXPECT_EQ(CodesSeenByFreeType(two, {'A', 'B'}), (std::set<int>{'A'}));
}

TEST(FontPackage, CompactRecordsRoundTrip) {
    for (char variant : {'1', '2'}) {
        SCOPED_TRACE(variant);
        PackageRecipe recipe;
        recipe.variant = variant;
        // Mixes neighbouring codes with jumps: 4 to 300 is a step of 296, too large for one byte.
        // The widths likewise repeat, move a little, and end at a large negative value that still
        // fits a signed 16-bit field.
        int codes[] = {3, 4, 300, 301, 1000};
        int widths[] = {1000, 1000, 1200, 900, -20000};
        for (int i = 0; i < 5; ++i) {
            CharRecipe c;
            c.code = codes[i];
            c.setWidth = widths[i];
            recipe.chars.push_back(c);
        }
        recipe.chars[3].kind = GlyphKind::SameAsPrevious;
        PackageBytes original = BuildPackage(recipe);
        CPDFontPackage package;
        ASSERT_EQ(Read(package, original), kPDPackageOk);
        // The recipe takes the variant as a digit character, the model holds it as a number.
        EXPECT_EQ(package.variant, variant - '0');
        ASSERT_EQ(package.physFont.chars.size(), 5u);
        EXPECT_EQ(package.physFont.chars[4].setWidth, -20000);
        EXPECT_EQ(package.physFont.chars[2].code, 300);
        // Code 301 was built as a repeat of 300, so both records must lead to the same glyph
        // program.
        EXPECT_EQ(package.physFont.chars[3].glyphOffset, package.physFont.chars[2].glyphOffset);
        EXPECT_EQ(Write(package), original);
    }
}

TEST(FontPackage, CompactComponentReferenceForms) {
    // Form 4 with 0x01 0x80 0x05: a component of 3 bytes at offset 5.
    const BYTE program[] = {0x81, 36 * 4, 0x01, 0x80, 0x05};
    // The leading 0x81 marks a compound with one component. The three reference bytes form
    // 0x018005: the bits above the low 15 give size 3, the low 15 give offset 5.
    CPDPackageReader in(program, sizeof program);
    CPDCompoundGlyph glyph;
    glyph.m_variant = 1;
    int length = 0;
    ASSERT_EQ(glyph.Read(in, 0, sizeof program, &length), kPDPackageOk);
    ASSERT_EQ(glyph.components.size(), 1u);
    EXPECT_EQ(glyph.components[0].size, 3);
    EXPECT_EQ(glyph.components[0].offset, 5);

    // Relative forms count back from the compound's own offset.
    const BYTE relative[] = {0x82, 0, 4, 36 * 3, 0x00, 0x80, 0x10};
    // The first reference has code 0 and size 4, so it sits directly in front of the compound: 100
    // - 4 = 96. The second is form 3 with value 0x008010, which is size 1 and distance 16. That
    // distance is taken from 96, where the first component starts, and gives 80.
    CPDPackageReader in2(relative, sizeof relative);
    CPDCompoundGlyph second;
    second.m_variant = 1;
    second.m_offset = 100;
    // The base is -100 because the reader begins at the compound itself, which lies 100 bytes into
    // its section. Base and m_offset have to agree, or relative references resolve to the wrong
    // place.
    ASSERT_EQ(second.Read(in2, -100, sizeof relative, &length), kPDPackageOk);
    ASSERT_EQ(second.components.size(), 2u);
    EXPECT_EQ(second.components[0].offset, 96);
    EXPECT_EQ(second.components[0].size, 4);
    EXPECT_EQ(second.components[1].size, 1);
    EXPECT_EQ(second.components[1].offset, 96 - 16);

    // 255 / 36 gives form 7, which the reader has to refuse.
    const BYTE badForm[] = {0x81, 255};
    CPDPackageReader in3(badForm, sizeof badForm);
    CPDCompoundGlyph third;
    third.m_variant = 1;
    EXPECT_EQ(third.Read(in3, 0, sizeof badForm, &length), kPDPackageBadValue);
}

TEST(FontPackage, BitmapStrikesSurviveARoundTrip) {
    PackageRecipe recipe = Letters(u"AB");
    recipe.bitmapStrike = true;
    CPDFontPackage package;
    ASSERT_EQ(Read(package, BuildPackage(recipe)), kPDPackageOk);
    // A negative item index would mean that no bitmap item was recognised, and the strike checks
    // below would have nothing to look at.
    ASSERT_GE(package.physFont.bitmapItem, 0);
    ASSERT_EQ(package.physFont.bitmapInfo.strikes.size(), 1u);
    const CPDBitmapStrike& strike = package.physFont.bitmapInfo.strikes[0];
    ASSERT_EQ(strike.chars.size(), 2u);
    const BYTE expected[] = {0xA5, 1, 0x5A};
    EXPECT_EQ(strike.chars[1].image, CPDByteBlock(expected, 3));

    PackageBytes written = Write(package);
    CPDFontPackage again;
    ASSERT_EQ(Read(again, written), kPDPackageOk);
    EXPECT_EQ(again.physFont.bitmapInfo.strikes[0].chars[1].image, CPDByteBlock(expected, 3));
    // Stability is checked between the first and second writes. The first write isn't compared
    // with the built package.
    EXPECT_EQ(Write(again), written);
}

TEST(FontPackage, HostilePackagesFailCleanly) {
    PackageBytes good = BuildPackage(Letters(u"AB"));
    // The last record's glyph offset ends the physical font record.
    size_t lastOffset = (size_t(good[35]) << 16 | size_t(good[36]) << 8 | good[37]) - 2;
    // Every case overwrites a few bytes in place and leaves the package length alone, so the error
    // comes from the value. The sum 58 + 7 + 19 in the offsets is header, logical font directory
    // and logical font record, which puts the physical font record at 84.
    struct Case {
        const char* name;
        size_t at;
        std::vector<BYTE> bytes;
        int error;
    } cases[] = {
        {"empty logical font section", 16, {0, 0, 0}, kPDPackageEmptyLogFonts},
        {"logical font size", 58 + 2, {0, 20}, kPDPackageBadLogFontSize},
        {"bad signature digit", 3, {'7'}, kPDPackageBadValue},
        {"identity item size", 58 + 7 + 19 + 16, {3}, kPDPackageBadItemSize},
        {"glyph offset past the end", lastOffset, {0xFF, 0xF0}, kPDPackageTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps one patch from causing the error expected of the next.
        PackageBytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.at));
        CPDFontPackage package;
        EXPECT_EQ(Read(package, bad), c.error);
    }
    // Every cut of a package fails without reading past it.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        CPDFontPackage package;
        PackageBytes part(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_NE(Read(package, part), kPDPackageOk) << cut;
    }
}

TEST(FontPackage, CompoundGlyphNamingItselfAsComponentIsNotItsOwnComponent) {
    PackageRecipe recipe = Letters(u"A");
    recipe.chars[0].kind = GlyphKind::Compound;
    PackageBytes bytes = BuildPackage(recipe);
    CPDFontPackage probe;
    ASSERT_EQ(Read(probe, bytes), kPDPackageOk);
    const CPDCharRecord& record = probe.physFont.chars[0];
    // The added 1 steps over the compound's leading byte to its first component record.
    size_t at = static_cast<size_t>(probe.header.glyphSectionOffset + record.glyphOffset) + 1;
    // The first component record: format, one-byte size, two-byte offset.
    bytes[at + 1] = static_cast<BYTE>(record.glyphSize);
    bytes[at + 2] = static_cast<BYTE>(record.glyphOffset >> 8);
    bytes[at + 3] = static_cast<BYTE>(record.glyphOffset);
    CPDFontPackage package;
    ASSERT_EQ(Read(package, bytes), kPDPackageOk);
    auto& compound = static_cast<CPDCompoundGlyph&>(*package.physFont.chars[0].glyph);
    // The package is still accepted, but the component becomes a separate, non-compound glyph over
    // the same bytes. That breaks the cycle: a compound holding itself would have no end when
    // walked.
    EXPECT_FALSE(compound.components[0].glyph->IsCompound());
    PackageBytes written = Write(package);
    CPDFontPackage again;
    EXPECT_EQ(Read(again, written), kPDPackageOk);
}

TEST(FontPackage, OlderVersionsReadAndWriteOnlyTheirHeaderFields) {
    struct Case {
        int version;
        bool stemSnapMaxima;
        int headerSize;
    } cases[] = {{4, true, 58}, {3, true, 56}, {3, false, 54}, {2, false, 43}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerSize);
        PackageRecipe recipe = Letters(u"AB");
        recipe.version = c.version;
        recipe.stemSnapMaxima = c.stemSnapMaxima;
        PackageBytes original = BuildPackage(recipe);
        ASSERT_EQ(original[4], 0);
        ASSERT_EQ(original[5], c.version);
        CPDFontPackage package;
        ASSERT_EQ(Read(package, original), kPDPackageOk);
        EXPECT_EQ(package.header.version, c.version);
        EXPECT_EQ(package.header.headerSize, c.headerSize);
        // Fields an older header doesn't carry read as 0.
        EXPECT_EQ(package.header.physFontCount, c.version >= 3 ? 1 : 0);
        EXPECT_EQ(package.header.maxCharacters, c.version >= 4 ? 2 : 0);
        EXPECT_EQ(Codes(package), (std::vector<int>{'A', 'B'}));
        // The writer keeps the version it read. Moving an old package up to version 4 would change
        // the header's length and with it the offsets.
        EXPECT_EQ(Write(package), original);
    }
}

TEST(FontPackage, CompactReferenceFormFiveSplitsSizeAndOffsetAtBit23) {
    // Form 5 (code 36 x 5): size 300 above a 23-bit offset of 0x123456.
    const DWORD value = (300u << 23) | 0x123456u;
    const BYTE program[] = {0x81, 36 * 5, BYTE(value >> 24), BYTE(value >> 16), BYTE(value >> 8), BYTE(value)};
    CPDPackageReader in(program, sizeof program);
    CPDCompoundGlyph glyph;
    glyph.m_variant = 1;
    int length = 0;
    ASSERT_EQ(glyph.Read(in, 0, sizeof program, &length), kPDPackageOk);
    ASSERT_EQ(glyph.components.size(), 1u);
    EXPECT_EQ(glyph.components[0].size, 300);
    EXPECT_EQ(glyph.components[0].offset, 0x123456);
    // An empty tail shows that the reference took all four of its bytes.
    EXPECT_TRUE(glyph.trailing.Empty());

    // Written back, the same reference comes out in the same form.
    CPDPackageBuffer out(64, 64);
    CPDGlyph* written = nullptr;
    ASSERT_EQ(glyph.Write(out, 0, &written, &length), kPDPackageOk);
    EXPECT_EQ(std::vector<BYTE>(out.GetData(), out.GetData() + out.GetPosition()),
              std::vector<BYTE>(program, program + sizeof program));
}

// A compound glyph at 0x10000 of its section referring to one component; the reference's
// form and bytes are chosen by the component's place.
TEST(FontPackage, CompactReferencesUseFifteenBitOffsetsUpTo0x7FFF) {
    // At this place an offset of 0x8000 is exactly 0x8000 from both the section start and the
    // compound, one beyond the reach of either 15-bit form. That is why the two form 5 cases share
    // one offset and differ in size.
    constexpr int kAt = 0x10000;
    struct Case {
        int offset;
        int size;
        int form;
        std::vector<BYTE> reference;
    } cases[] = {
        // Backwards from the compound's own offset, as far as 15 bits reach.
        {kAt - 0x7FFF, 5, 3, {0x02, 0xFF, 0xFF}},
        {kAt - 0x8000, 5, 5, {0x02, 0x80, 0x80, 0x00}},
        // From the start of the section, as far as 15 bits reach.
        {0x7FFF, 7, 4, {0x03, 0xFF, 0xFF}},
        {0x8000, 7, 5, {0x03, 0x80, 0x80, 0x00}},
        // Directly in front of the compound.
        {kAt - 300, 300, 1, {300 - 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        CPDCompoundGlyph glyph;
        glyph.m_variant = 1;
        CPDGlyphComponent component;
        // The stored code stands for form 0. The expected bytes carry other forms, so the writer
        // has to choose from size and offset and not repeat this code.
        const BYTE code = 0;
        component.raw.Set(&code, 1);
        component.size = c.size;
        component.offset = c.offset;
        glyph.components.push_back(component);
        CPDPackageBuffer out(64, 64);
        CPDGlyph* written = nullptr;
        int length = 0;
        // An empty buffer with base -kAt places the compound at 0x10000 of its section.
        ASSERT_EQ(glyph.Write(out, -kAt, &written, &length), kPDPackageOk);
        // Form 3 at the limit, for example: size 5 shifted left by 15 is 0x28000, and with
        // distance 0x7FFF it becomes 0x02FFFF. Form 1 stores the size less 256, so 300 becomes 44.
        std::vector<BYTE> expected = {0x81, BYTE(36 * c.form)};
        expected.insert(expected.end(), c.reference.begin(), c.reference.end());
        std::vector<BYTE> bytes(out.GetData(), out.GetData() + out.GetPosition());
        EXPECT_EQ(bytes, expected);

        CPDPackageReader in(bytes.data(), static_cast<int64_t>(bytes.size()));
        CPDCompoundGlyph again;
        again.m_variant = 1;
        // Has to be set before reading, since the backward forms are resolved against it.
        again.m_offset = kAt;
        ASSERT_EQ(again.Read(in, -kAt, static_cast<int>(bytes.size()), &length), kPDPackageOk);
        ASSERT_EQ(again.components.size(), 1u);
        EXPECT_EQ(again.components[0].size, c.size);
        EXPECT_EQ(again.components[0].offset, c.offset);
    }
}

TEST(FontPackage, BitmapTablesOutsideTheirStrikeAreRefused) {
    PackageRecipe recipe = Letters(u"AB");
    recipe.bitmapStrike = true;
    PackageBytes good = BuildPackage(recipe);
    // The strike's fields in the bitmap item of the physical font record at 84:
    // table flags, size (2), offset (2), character count.
    constexpr size_t kStrike = 84 + 25;
    // Pins the layout the patches rely on: two characters of 4 bytes make a table of 8. From
    // there, offset 1 ends at 9, three characters need 12 bytes, and two-byte codes need 5 bytes
    // per character, or 10.
    ASSERT_EQ(good[kStrike + 2], 8);
    struct Case {
        const char* name;
        size_t at;
        BYTE value;
        int error;
    } cases[] = {
        {"table runs one byte past the tables", kStrike + 4, 1, kPDPackageBadItemSize},
        {"one character more than the table holds", kStrike + 5, 3, kPDPackageBadItemSize},
        {"two-byte codes need 10 bytes for 2 characters", kStrike, 0x01, kPDPackageBadItemSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBytes bad = good;
        bad[c.at] = c.value;
        CPDFontPackage package;
        int length = 0;
        EXPECT_EQ(package.Read(bad.data(), static_cast<int>(bad.size()), &length), c.error);
    }
}
