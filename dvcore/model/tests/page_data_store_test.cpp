// The page-data store: records in the window, spilling to the temporary file, and the
// document base that owns it.
#include "page_data_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_document.h"

namespace {

// The pattern repeats only after 256 bytes, so shifted or mixed-up data shows as a mismatch.
Bytes Filled(size_t n, BYTE seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<BYTE>(seed + i * 7);
    }
    return bytes;
}

int AddBytes(CPDPageStore& store, const Bytes& bytes) {
    BytesArchive ar(bytes);
    return store.AddRecord(ar, static_cast<int>(bytes.size()));
}

// Copies the record at once, so the result stays usable when a later call moves the window. A
// refused offset and an empty record both give empty bytes.
Bytes GetBytes(CPDPageStore& store, int offset) {
    DWORD size = 0;
    const BYTE* data = store.GetRecord(offset, &size);
    return data ? Bytes(data, data + size) : Bytes{};
}

}  // namespace

TEST(PageDataStore, RecordsFollowEachOtherWithTheirLengthWord) {
    TestDocument doc;
    CPDPageStore store(&doc);
    Bytes first = Filled(10, 1);
    Bytes second = Filled(3, 2);
    EXPECT_EQ(AddBytes(store, first), 0);
    // The first record takes a 4-byte length word and 10 bytes of data, so the second starts at
    // 14.
    EXPECT_EQ(AddBytes(store, second), 14);
    EXPECT_EQ(GetBytes(store, 0), first);
    EXPECT_EQ(GetBytes(store, 14), second);
    EXPECT_EQ(store.GetWindowFlags(), kPDWindowPlaced | kPDWindowDirty);
}

TEST(PageDataStore, RecordsComeBackFromTheSpillFileAfterReset) {
    TestDocument doc;
    CPDPageStore store(&doc);
    Bytes first = Filled(1000, 3);
    Bytes second = Filled(20, 4);
    int a = AddBytes(store, first);
    int b = AddBytes(store, second);
    // Reset writes the window out and empties it, so the reads below have to come from the file.
    EXPECT_TRUE(store.Reset());
    EXPECT_TRUE(store.SpillFileExists());
    EXPECT_EQ(GetBytes(store, b), second);
    // The window is loaded starting at the record asked for, here 1004. Reading the first record
    // afterwards therefore makes the store move back to 0.
    EXPECT_EQ(store.GetWindowStart(), b);
    EXPECT_EQ(GetBytes(store, a), first);
}

TEST(PageDataStore, FullWindowSpillsAndANewWindowStartsAtTheStoreEnd) {
    TestDocument doc;
    CPDPageStore store(&doc);
    Bytes big = Filled(6000000, 5);
    Bytes small = Filled(16, 6);
    EXPECT_EQ(AddBytes(store, big), 0);
    int next = AddBytes(store, small);
    // The first record fills 4 + 6000000 bytes and leaves too little room, so the window is
    // spilled and begins again at this offset.
    EXPECT_EQ(next, 6000004);
    EXPECT_EQ(store.GetWindowStart(), next);
    // The store end does not yet count the second record's 20 bytes, which are still only in the
    // window.
    EXPECT_EQ(store.GetStoreEnd(), next);
    EXPECT_EQ(GetBytes(store, next), small);
    // A record larger than one window still loads whole from the spill file.
    EXPECT_TRUE(store.Reset());
    EXPECT_EQ(GetBytes(store, 0), big);
    EXPECT_EQ(GetBytes(store, next), small);
}

TEST(PageDataStore, OffsetsOutsideTheStoreGiveNothing) {
    TestDocument doc;
    CPDPageStore store(&doc);
    AddBytes(store, Filled(8, 7));
    // The record takes 12 bytes, so 12 is just past it. At 1 the four bytes read are 00 00 00 07,
    // a length of 0x07000000 that runs far beyond the data.
    for (int offset : {-1, 1, 12, 1 << 30}) {
        // Starts at a nonzero value so that the store is seen to clear it on failure.
        DWORD size = 99;
        EXPECT_EQ(store.GetRecord(offset, &size), nullptr) << offset;
        EXPECT_EQ(size, 0u);
    }
}

TEST(PageDataStore, ALengthWordRunningPastTheLoadedBytesGivesNothing) {
    // A window filled to its last byte: the length word at its end would be read past it.
    TestDocument doc;
    CPDPageStore store(&doc);
    // With the length word, this record fills the window exactly.
    Bytes whole = Filled(static_cast<size_t>(kPDPageStoreWindowSize) - 4, 9);
    ASSERT_EQ(AddBytes(store, whole), 0);
    for (int back : {1, 2, 3}) {
        DWORD size = 99;
        EXPECT_EQ(store.GetRecord(kPDPageStoreWindowSize - back, &size), nullptr) << back;
        EXPECT_EQ(size, 0u);
    }
    // The same from the spill file, where the store ends short of a length word.
    EXPECT_TRUE(store.Reset());
    for (int back : {1, 2, 3}) {
        DWORD size = 99;
        EXPECT_EQ(store.GetRecord(kPDPageStoreWindowSize - back, &size), nullptr) << back;
        EXPECT_EQ(size, 0u);
    }
    EXPECT_EQ(GetBytes(store, 0), whole);
}

TEST(PageDataStore, RecordHoldsOnlyTheBytesTheArchiveHad) {
    TestDocument doc;
    CPDPageStore store(&doc);
    BytesArchive ar(Filled(5, 8));
    // 50 bytes are requested but 5 arrive; the stored length must be 5, or a reader would run on
    // into whatever follows.
    int offset = store.AddRecord(ar, 50);
    EXPECT_EQ(GetBytes(store, offset), Filled(5, 8));
}

TEST(PageDataStore, SpillFilesOfTwoDocumentsNeverCollide) {
    // Ids 10 and 100 share the three prefix characters "f10"; made in the same tick they
    // would share a name.
    TestDocument a;
    TestDocument b;
    a.SetDocumentId(10);
    b.SetDocumentId(100);
    CPDPageStore first(&a);
    CPDPageStore second(&b);
    // The path is set before anything has been spilled.
    ASSERT_NE(first.GetSpillPath(), nullptr);
    ASSERT_NE(second.GetSpillPath(), nullptr);
    EXPECT_STRNE(first.GetSpillPath(), second.GetSpillPath());
    Bytes one = Filled(40, 9);
    Bytes two = Filled(40, 10);
    AddBytes(first, one);
    AddBytes(second, two);
    first.Reset();
    second.Reset();
    EXPECT_EQ(GetBytes(first, 0), one);
    EXPECT_EQ(GetBytes(second, 0), two);
}

TEST(PageDataStore, SpillFileGoesWithTheStore) {
    TestDocument doc;
    std::string path;
    {
        // The store is destroyed at the end of this block, and its file with it. The path is
        // copied out first, because the pointer comes from the store.
        CPDPageStore store(&doc);
        AddBytes(store, Filled(4, 11));
        store.Reset();
        path = store.GetSpillPath();
        EXPECT_TRUE(store.SpillFileExists());
    }
    CPDFileArchive file;
    EXPECT_FALSE(file.Open(path.c_str(), kPDOpenExisting, kPDAccessRead));
}

TEST(DocBase, IdsCountUpAndMakeIdPacksTheLowHalf) {
    TestDocument first;
    TestDocument second;
    EXPECT_EQ(second.GetDocumentId(), first.GetDocumentId() + 1);
    second.SetDocumentId(2);
    // The document id goes into the upper 16 bits, and 0x12345 keeps only 0x2345, giving
    // 0x00022345.
    EXPECT_EQ(second.MakeId(0x12345), (2 << 16) | 0x2345);
}

TEST(DocBase, NameKeepsTwoHundredCharacters) {
    TestDocument doc;
    EXPECT_FALSE(doc.SetName(nullptr));
    std::string name(250, 'n');
    // A name that is too long is cut and still accepted, while null is refused.
    EXPECT_TRUE(doc.SetName(name.c_str()));
    EXPECT_EQ(std::strlen(doc.GetName()), 200u);
}

TEST(DocBase, PageStoreIsMadeOnFirstUse) {
    TestDocument doc;
    CPDPageStore* store = doc.GetPageStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(doc.GetPageStore(), store);
    EXPECT_EQ(doc.GetExtraStore(), store);
}

TEST(DocState, VisibilityEnabledAndShareFlags) {
    CPDDocState state;
    // The result says whether anything changed. Disabling also hides, so the second SetEnabled and
    // the SetVisible below have nothing left to do.
    EXPECT_TRUE(state.SetEnabled(false));
    EXPECT_FALSE(state.m_enabled);
    EXPECT_FALSE(state.m_visible);
    EXPECT_TRUE(state.m_wasHidden);
    EXPECT_FALSE(state.SetEnabled(false));
    EXPECT_FALSE(state.SetVisible(false));

    state.SetShareFlags(true);
    EXPECT_TRUE(state.TestShareFlag(true));
    state.SetShareFlags(false);
    EXPECT_FALSE(state.TestShareFlag(true));
    EXPECT_TRUE(state.TestShareFlag(false));
}
