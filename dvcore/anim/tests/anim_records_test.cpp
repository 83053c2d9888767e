// The stored records of the page sequence, effect sequences, effects and nodes: both file
// forms byte for byte, linking to the page by key, and who owns the children.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../model/tests/fake_record_document.h"
#include "anim_effect.h"
#include "anim_effect_sequence.h"
#include "anim_engine_support.h"
#include "anim_objects.h"
#include "anim_sequence.h"
#include "archive.h"

namespace {

using enginetest::FakeAnimPage;

// The copy is taken because GetData points into the archive's own buffer. A returned vector can
// outlive the archive and be compared whole with ==.
std::vector<BYTE> RecordsBytes(CPDMemArchive& ar) {
    const BYTE* data = ar.GetData();
    return std::vector<BYTE>(data, data + ar.GetLength());
}

// Only target, index and duration follow the seed; the other fields set here are the same in each
// record. Seed 1 gives target 0x11223345, index 1 and duration 1501, which is how the tests tell
// effects apart. Many values have differing bytes, so a swapped byte order or a field stored in
// the wrong place changes the result. nodeCount is left to the caller, because it has to match the
// nodes actually added.
AnimEffectRecord RecordsEffectRecord(int seed) {
    AnimEffectRecord r;
    r.target = 0x11223344u + static_cast<DWORD>(seed);
    r.index = static_cast<WORD>(seed);
    r.timing.duration = 1500 + static_cast<DWORD>(seed);
    r.timing.trigger = kAnimTriggerOnClick;
    r.timing.delay = 0x01020304;
    r.timing.triggerShape = -1;
    r.timing.repeatCount = 3;
    r.timing.repeatDuration = 0x0A0B0C0D;
    r.timing.speed = 2000;
    r.timing.accelerate = 0x1234;
    r.timing.decelerate = 0x2345;
    r.timing.autoReverse = 1;
    r.timing.carried1 = 0x51;
    r.timing.carried2 = 0x52;
    r.timing.rewindAtEnd = 1;
    r.timing.restart = 0x53;
    r.effectType = 0x3456;
    r.direction = 0x61;
    r.amount = 0x6263;
    r.size = 0x6465;
    r.firstColor[0] = 1, r.firstColor[1] = 2, r.firstColor[2] = 3;
    r.secondColor[0] = 4, r.secondColor[1] = 5, r.secondColor[2] = 6;
    r.relative = 0x66;
    r.fontKey = 0x71727374;
    r.afterEffect = kAnimAfterDim;
    r.animateBackground = 1;
    r.textInReverse = 1;
    r.buildLevel = 2;
    r.dimColor[0] = 7, r.dimColor[1] = 8, r.dimColor[2] = 9;
    r.playFlags = 0x1F;
    r.soundType = 0x81;
    r.soundKey = 0x82838485;
    r.textUnit = kAnimTextUnitWord;
    r.textUnitDelay = 0x91929394;
    r.textRangeStart = 0xA1A2;
    r.textRangeEnd = 0xB1B2;
    r.paragraph = 3;
    r.exit = 1;
    return r;
}

// Compares a selection of the fields, spread from the start of the record to its end; nodeCount is
// not among them. The colors go through memcmp because EXPECT_EQ on two arrays would compare their
// addresses, not their three bytes.
void RecordsExpectEffect(const AnimEffectRecord& a, const AnimEffectRecord& b) {
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.timing.duration, b.timing.duration);
    EXPECT_EQ(a.timing.repeatCount, b.timing.repeatCount);
    EXPECT_EQ(a.timing.decelerate, b.timing.decelerate);
    EXPECT_EQ(a.timing.restart, b.timing.restart);
    EXPECT_EQ(a.effectType, b.effectType);
    EXPECT_EQ(a.amount, b.amount);
    EXPECT_EQ(0, std::memcmp(a.secondColor, b.secondColor, 3));
    EXPECT_EQ(a.fontKey, b.fontKey);
    EXPECT_EQ(a.buildLevel, b.buildLevel);
    EXPECT_EQ(0, std::memcmp(a.dimColor, b.dimColor, 3));
    EXPECT_EQ(a.soundKey, b.soundKey);
    EXPECT_EQ(a.textUnit, b.textUnit);
    EXPECT_EQ(a.textUnitDelay, b.textUnitDelay);
    EXPECT_EQ(a.textRangeEnd, b.textRangeEnd);
    EXPECT_EQ(a.paragraph, b.paragraph);
    EXPECT_EQ(a.exit, b.exit);
}

// A tree as the importer builds it: one main sequence with two effects of two nodes each,
// and one interactive sequence with one effect.
CPDAnimSequence* RecordsImportedTree(IPDRecordDocument* doc, FakeAnimPage* page) {
    // The tree comes back as a raw pointer that the caller must delete; the tests put it straight
    // into a unique_ptr. Nothing is linked to the page yet, so a caller can either link it for the
    // latest form or write it inline in the early form.
    CPDAnimSequence* sequence = CPDAnimSequence::CPDAnimSequenceForPage(page);
    sequence->SetDocument(doc);
    auto addSequence = [&](int effects, bool main) {
        auto* effectSequence = new CPDAnimEffectSequence(sequence);
        effectSequence->SetDocument(doc);
        for (int e = 0; e < effects; ++e) {
            auto* effect = new CPDAnimEffect(effectSequence);
            effect->SetDocument(doc);
            effect->AttachDocument(doc);
            // Main effects get seeds 0 and 1, interactive ones start at 10. A test can therefore
            // rebuild the expected record from an effect's place: main effect 1 is seed 1,
            // interactive effect 0 is seed 10.
            AnimEffectRecord record = RecordsEffectRecord(e + (main ? 0 : 10));
            // Must agree with the two nodes the loop below adds.
            record.nodeCount = 2;
            effect->SetTiming(record);
            for (int n = 0; n < 2; ++n) {
                auto* node = new CPDAnimBehaviorNode(effect);
                node->SetDocument(doc);
                node->AttachDocument(doc);
                AnimNodeRecord nodeRecord;
                // The two nodes differ in additive (1 and 2) and in duration (700 and 701), so a
                // swap of their order is visible after reading.
                nodeRecord.additive = static_cast<BYTE>(n + 1);
                nodeRecord.accumulate = 0x44;
                nodeRecord.timing.duration = 700 + static_cast<DWORD>(n);
                nodeRecord.timing.repeatCount = 2;
                nodeRecord.kind = kAnimBehaviorMotion;
                node->SetTiming(nodeRecord);
                // The motion record as the object machinery keeps it.
                auto* motion = new CPDAnimMotion();
                motion->SetDocument(doc);
                node->SetBehavior(motion);
                effect->AddBehaviorNode(node);
            }
            effectSequence->AddEffect(effect);
        }
        // The stored count is kept apart from the list of effects, so it is set by hand to match
        // what was added.
        effectSequence->SetEffectCount(static_cast<WORD>(effects));
        if (main) {
            sequence->SetMainSequence(effectSequence);
        } else {
            sequence->AddInteractiveSequence(effectSequence);
        }
    };
    addSequence(2, true);
    addSequence(1, false);
    // No key can be given for the main sequence here, since it has not been put into the page's
    // table.
    sequence->SetRecord(0x5A, kPDNoKey, 1);
    return sequence;
}

// Every record the page holds, in the order the page would store them, then the page
// sequence itself.
std::vector<BYTE> RecordsWriteLatest(FakeAnimPage& page, CPDAnimSequence& sequence) {
    // The children come first and the page sequence last. The reader in the latest-form test
    // depends on this order: it reads as many records as the page owns and then exactly one page
    // sequence. EXPECT is used rather than ASSERT because gtest's ASSERT macros can't be used in a
    // function that returns a value.
    CPDMemArchive ar;
    for (const auto& object : page.Owned()) {
        EXPECT_TRUE(object->Write(ar, kPDModeLatest));
    }
    EXPECT_TRUE(sequence.Write(ar, kPDModeLatest));
    return RecordsBytes(ar);
}

// Covers the four kinds of child that the imported tree puts into the page. Any other type gives
// null, which the caller has to check before use. The new object belongs to the caller until a
// page adopts it.
CPDObject* RecordsMakeByType(WORD type) {
    switch (type) {
    case kPDTypeAnimEffectSequence:
        return new CPDAnimEffectSequence();
    case kPDTypeAnimEffect:
        return new CPDAnimEffect();
    case kPDTypeAnimBehaviorNode:
        return new CPDAnimBehaviorNode();
    case kPDTypeAnimMotion:
        return new CPDAnimMotion();
    default:
        return nullptr;
    }
}

class AnimRecords : public ::testing::Test {
protected:
    // Runs before each test, so the registration is repeated when several tests run in one
    // process.
    void SetUp() override { PDRegisterAnimClasses(); }
    // A fixture member outlives the locals of the test body, so the objects that were given this
    // document are destroyed before it.
    FakeRecordDocument m_doc;
};

TEST_F(AnimRecords, LatestTreeReadsAndWritesBackByteForByte) {
    FakeAnimPage page;
    // Declared after the page, so the sequence is destroyed first, while the page it points to
    // still exists.
    std::unique_ptr<CPDAnimSequence> sequence(RecordsImportedTree(&m_doc, &page));
    // Linking hands the children over to the page. Without it RecordsWriteLatest would find an
    // empty table and write the page sequence alone.
    sequence->LinkToPage(false);
    // Every child went into the page's table: 2 sequences, 3 effects, 6 nodes, 6 motions.
    ASSERT_EQ(page.Owned().size(), 17u);
    const std::vector<BYTE> first = RecordsWriteLatest(page, *sequence);

    // Read back record by record into a second page, then linked there.
    FakeAnimPage again;
    // The archive reads straight from the vector's memory, which stays the vector's to free, so
    // the vector must outlive it. The cast is only there because the constructor takes a non-const
    // pointer.
    CPDMemArchive in(const_cast<BYTE*>(first.data()), static_cast<int>(first.size()), false);
    for (size_t i = 0; i < page.Owned().size(); ++i) {
        // The type comes from the object at the same place in the first page, so both pages must
        // run through their objects in the same order.
        CPDObject* object = RecordsMakeByType(page.Owned()[i]->GetType());
        ASSERT_NE(object, nullptr);
        object->SetDocument(&m_doc);
        object->AttachDocument(&m_doc);
        ASSERT_TRUE(object->Read(in, kPDModeLatest)) << i;
        // Adopted in reading order, so that writing the second page gives the records in the same
        // sequence as the first.
        again.Adopt(object);
    }
    auto back = std::make_unique<CPDAnimSequence>();
    back->SetDocument(&m_doc);
    back->SetPage(&again);
    ASSERT_TRUE(back->Read(in, kPDModeLatest));
    // The position must land exactly on the end: a record that reads too few bytes would shift the
    // ones after it or leave a rest here.
    EXPECT_EQ(in.GetPosition(), static_cast<int>(first.size()));
    // The latest form holds keys instead of children, so the tree can be walked only after they
    // are looked up in the new page.
    back->LinkToPage(false);
    ASSERT_NE(back->GetMainSequence(), nullptr);
    ASSERT_EQ(back->GetMainSequence()->GetListCount(), 2);
    ASSERT_EQ(back->GetInteractiveCount(), 1);
    CPDAnimEffect* effect = back->GetMainSequence()->GetEffect(1);
    ASSERT_EQ(effect->GetBehaviorNodeCount(), 2);
    // Node 1 was built with 700 + 1.
    EXPECT_EQ(effect->GetBehaviorNode(1)->GetRecord().timing.duration, 701u);
    EXPECT_EQ(effect->GetBehaviorNode(1)->GetBehavior()->GetType(), kPDTypeAnimMotion);
    AnimEffectRecord expected = RecordsEffectRecord(1);
    expected.nodeCount = 2;
    RecordsExpectEffect(effect->GetTiming(), expected);
    // The second writing also covers fields that RecordsExpectEffect does not compare: one lost in
    // reading would change these bytes.
    EXPECT_EQ(RecordsWriteLatest(again, *back), first);
}

TEST_F(AnimRecords, EarlyTreeReadsAndWritesBackByteForByte) {
    FakeAnimPage page;
    std::unique_ptr<CPDAnimSequence> sequence(RecordsImportedTree(&m_doc, &page));
    CPDMemArchive ar;
    // One call writes the whole tree, as LinkToPage was not called and the children still hang on
    // their parents.
    ASSERT_TRUE(sequence->Write(ar, kPDModeEarly));
    const std::vector<BYTE> first = RecordsBytes(ar);
    // Nothing went into the page: the early form keeps its children inline.
    EXPECT_TRUE(page.Owned().empty());

    // Declared before the sequence that uses it, so it is destroyed after it.
    FakeRecordDocument early(13);
    CPDMemArchive in(const_cast<BYTE*>(first.data()), static_cast<int>(first.size()), false);
    CPDAnimSequence back;
    back.SetDocument(&early);
    ASSERT_TRUE(back.Read(in, kPDModeEarly));
    EXPECT_EQ(in.GetPosition(), static_cast<int>(first.size()));
    ASSERT_NE(back.GetMainSequence(), nullptr);
    ASSERT_EQ(back.GetMainSequence()->GetListCount(), 2);
    ASSERT_EQ(back.GetInteractiveCount(), 1);
    CPDAnimEffect* effect = back.GetInteractiveSequence(0)->GetEffect(0);
    // Seed 10 is the first effect of the interactive sequence, so its duration is 1510.
    AnimEffectRecord expected = RecordsEffectRecord(10);
    expected.nodeCount = 2;
    RecordsExpectEffect(effect->GetTiming(), expected);
    ASSERT_EQ(effect->GetBehaviorNodeCount(), 2);
    EXPECT_EQ(effect->GetBehaviorNode(0)->GetRecord().additive, 1);
    // Reading alone must set the owner, because this test never links.
    EXPECT_EQ(effect->GetBehaviorNode(0)->GetOwnerEffect(), effect);

    CPDMemArchive again;
    ASSERT_TRUE(back.Write(again, kPDModeEarly));
    EXPECT_EQ(RecordsBytes(again), first);
}

TEST_F(AnimRecords, StoredRepeatCountZeroReadsAndWritesAsEndless) {
    for (BYTE mode : {kPDModeLatest, kPDModeEarly}) {
        SCOPED_TRACE(mode);
        CPDAnimEffect effect;
        effect.SetDocument(&m_doc);
        effect.AttachDocument(&m_doc);
        AnimEffectRecord record = RecordsEffectRecord(0);
        // The zero goes through two rounds: 0 is written and read back as -2, then -2 is written
        // and must read back as -2 again, so the value settles after the first reading.
        record.timing.repeatCount = 0;
        effect.SetTiming(record);
        effect.SetBehaviorNodeIds(nullptr, 0);
        CPDMemArchive ar;
        ASSERT_TRUE(effect.Write(ar, mode));
        CPDMemArchive in(ar.GetData(), ar.GetLength(), false);
        CPDAnimEffect back;
        back.SetDocument(&m_doc);
        back.AttachDocument(&m_doc);
        ASSERT_TRUE(back.Read(in, mode));
        EXPECT_EQ(back.GetTiming().timing.repeatCount, -2);
        CPDMemArchive again;
        ASSERT_TRUE(back.Write(again, mode));
        CPDMemArchive in2(again.GetData(), again.GetLength(), false);
        CPDAnimEffect third;
        third.SetDocument(&m_doc);
        third.AttachDocument(&m_doc);
        ASSERT_TRUE(third.Read(in2, mode));
        EXPECT_EQ(third.GetTiming().timing.repeatCount, -2);
        // The stored count itself is -2 now, not 0.
        std::vector<BYTE> bytes = RecordsBytes(again);
        // -2 as a 32-bit integer, low byte first. The -1 in triggerShape is stored as four 0xFF
        // bytes and can't be mistaken for it, as the pattern begins with 0xFE.
        const BYTE endless[4] = {0xFE, 0xFF, 0xFF, 0xFF};
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), endless, endless + 4), bytes.end());
    }
}

TEST_F(AnimRecords, CountOfThreeWithTwoKeysOnThePageLinksTwoAndKeepsThree) {
    FakeAnimPage page;
    CPDAnimSequence owner;
    owner.SetPage(&page);
    auto* first = new CPDAnimEffect();
    auto* second = new CPDAnimEffect();
    // The page gave out the first and last key; 999 stands between them as a key it does not know,
    // so the gap is in the middle and not at the end.
    const DWORD keys[3] = {static_cast<DWORD>(page.AddAnimationObject(first)), 999,
                           static_cast<DWORD>(page.AddAnimationObject(second))};
    CPDAnimEffectSequence sequence(&owner);
    sequence.SetDocument(&m_doc);
    sequence.SetEffectIds(keys, 3);
    sequence.SetEffectCount(3);
    sequence.LinkToPage(false);
    ASSERT_EQ(sequence.GetListCount(), 2);
    EXPECT_EQ(sequence.GetEffect(0), first);
    // The list closes up over the missing key: the effect from key slot 2 is now at list index 1.
    // List indexes and key indexes must not be mixed.
    EXPECT_EQ(sequence.GetEffect(1), second);
    EXPECT_EQ(first->GetOwnerSequence(), &sequence);
    EXPECT_EQ(sequence.GetEffectCount(), 3);
    CPDMemArchive ar;
    ASSERT_TRUE(sequence.Write(ar, kPDModeLatest));
    std::vector<BYTE> bytes = RecordsBytes(ar);
    ASSERT_GE(bytes.size(), 14u);
    // The body is a 2-byte count and three 4-byte keys, 2 + 12 = 14 bytes. It is taken from the
    // end so that the test need not know the length of what precedes it; the size check above
    // keeps the pointer inside the buffer.
    const BYTE* body = bytes.data() + bytes.size() - 14;
    EXPECT_EQ(body[0] | (body[1] << 8), 3);
    DWORD stored[3];
    // Copied rather than cast, since the keys may not lie on a DWORD boundary.
    std::memcpy(stored, body + 2, 12);
    // The unknown key is written back in its own slot, so saving does not lose a reference that
    // could not be resolved.
    EXPECT_EQ(stored[1], 999u);
    EXPECT_EQ(stored[2], keys[2]);
}

TEST_F(AnimRecords, ReadingAgainFreesOnlyWhatTheRecordOwns) {
    // Nodes linked by key belong to the page: reading the effect again must leave them
    // alive (the sanitizer build reports a double free otherwise).
    FakeAnimPage page;
    CPDAnimSequence owner;
    owner.SetPage(&page);
    CPDAnimEffectSequence sequence(&owner);
    auto* node = new CPDAnimBehaviorNode();
    node->SetDocument(&m_doc);
    const DWORD key = static_cast<DWORD>(page.AddAnimationObject(node));
    // Declared last of the three, so the effect goes away before its sequence and the page that
    // owns the node.
    CPDAnimEffect effect(&sequence);
    effect.SetDocument(&m_doc);
    effect.AttachDocument(&m_doc);
    AnimEffectRecord record = RecordsEffectRecord(0);
    record.nodeCount = 1;
    effect.SetTiming(record);
    effect.SetBehaviorNodeIds(&key, 1);
    effect.LinkToPage(false);
    ASSERT_EQ(effect.GetBehaviorNode(0), node);
    CPDMemArchive ar;
    ASSERT_TRUE(effect.Write(ar, kPDModeLatest));
    CPDMemArchive in(ar.GetData(), ar.GetLength(), false);
    // Read into the same effect while it still points to the linked node; this is the step that
    // has to drop the pointer without deleting the node.
    ASSERT_TRUE(effect.Read(in, kPDModeLatest));
    EXPECT_EQ(effect.GetBehaviorNodeCount(), 0);
    effect.LinkToPage(false);
    // The same address as before: the key that was read leads back to the node the page kept all
    // along.
    ASSERT_EQ(effect.GetBehaviorNode(0), node);
    EXPECT_EQ(node->GetOwnerEffect(), &effect);
}

TEST_F(AnimRecords, KeysNamingObjectsOfAnotherKindLinkNothing) {
    FakeAnimPage page;
    CPDAnimSequence sequence;
    sequence.SetDocument(&m_doc);
    sequence.SetPage(&page);
    auto* node = new CPDAnimBehaviorNode();
    const DWORD key = static_cast<DWORD>(page.AddAnimationObject(node));
    // The same key, naming a behavior node, is used both for the main sequence and for the
    // interactive one, so both lookups meet an object of the wrong kind.
    sequence.SetRecord(0, key, 1);
    sequence.SetInteractiveSequenceIds(&key, 1);
    sequence.LinkToPage(false);
    EXPECT_EQ(sequence.GetMainSequence(), nullptr);
    // The interactive key is skipped and does not leave a null entry in the list.
    EXPECT_EQ(sequence.GetInteractiveCount(), 0);
}

TEST_F(AnimRecords, CutRecordsFailWithoutReadingPastTheEnd) {
    FakeAnimPage page;
    std::unique_ptr<CPDAnimSequence> sequence(RecordsImportedTree(&m_doc, &page));
    CPDMemArchive ar;
    ASSERT_TRUE(sequence->Write(ar, kPDModeEarly));
    const std::vector<BYTE> whole = RecordsBytes(ar);
    // Cuts 1, 8, 15 and so on bytes off the end. The step of 7 makes the cuts fall at varying
    // places within the fields, and the loop stops before the input would be empty.
    for (size_t cut = 1; cut < whole.size(); cut += 7) {
        // A fresh vector of just the remaining bytes, so a read past the end leaves the allocation
        // and a sanitizer build can notice it. A shorter length over the whole buffer would hide
        // that.
        std::vector<BYTE> part(whole.begin(), whole.end() - static_cast<long>(cut));
        CPDMemArchive in(part.data(), static_cast<int>(part.size()), false);
        // A new sequence for each cut, so its destructor also has to cope with a tree that was
        // only partly read.
        CPDAnimSequence back;
        back.SetDocument(&m_doc);
        EXPECT_FALSE(back.Read(in, kPDModeEarly)) << cut;
    }
}

}  // namespace
