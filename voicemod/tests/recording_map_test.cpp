/*
 * Checks CVoipRecordingMap, which writes audio slots into named shared memory for a recorder to
 * read. The header holds a write index, a reader index and a reset mark for a ring; each slot has
 * a flag that the writer sets and the reader clears. The block is created, then mapped, before
 * header fields are set, and writes are stored only while the recorder is marked as accepting. Two
 * tests start a second process that plays the recorder; the others look at the bytes directly.
 */
#include "recording_map.h"

#include "second_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The first four bytes are the marker. The rest is not zero, so zeros found in a slot prove that
// the tail was not copied.
constexpr BYTE kSilencePayload[24] = {0x77, 0x27, 0x89, 0xCF, 1, 2, 3, 4, 5, 6, 7, 8,
                                      9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr BYTE kVoice[24] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
                             0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
constexpr int kOk = 0;

// memcpy reads a value at any offset without asking for alignment.
DWORD U32(const BYTE* view, DWORD offset) {
    DWORD value;
    std::memcpy(&value, view + offset, sizeof value);
    return value;
}

void SetU32(BYTE* view, DWORD offset, DWORD value) { std::memcpy(view + offset, &value, sizeof value); }

WORD U16(const BYTE* view, DWORD offset) {
    WORD value;
    std::memcpy(&value, view + offset, sizeof value);
    return value;
}

// The recorder's side in a second process: maps the whole block by name, checks the
// first slot of ring 0, consumes it, and says it records.
int ActAsRecorder(const char* name) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    if (!mapping)
        return 10;
    // Size 0 maps the whole object, so the last byte of the block can be reached.
    BYTE* view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    if (!view)
        return 11;
    const BYTE* slot = view + SlotOffset(0, 0);
    int result = kOk;
    // The slot keeps length 24 although only the marker was stored, hence the zero after four
    // bytes. The codes 10 to 14 tell which step of the recorder failed.
    if (slot[kSlotFlag] != 1 || U16(slot, kSlotLength) != 24 || std::memcmp(slot + kSlotData, kSilencePayload, 4) != 0 ||
        slot[kSlotData + 4] != 0 || U32(view, kHdrVoipPresent) != 1 || U32(view, kHdrVoipMode) != 2)
        result = 12;
    // The last byte of the block belongs to ring 5's last slot.
    view[kRecordingMapSize - 1] = 0x5A;
    view[SlotOffset(0, 0) + kSlotFlag] = 0;
    SetU32(view, kHdrRecorderRunning, 1);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return result;
}

// The recorder as it runs: waits for the writer's signal on the ring's event, then
// reads the block.
int RecorderWaitingForTheSignal(const char* name) {
    // CreateEvent also opens an event that exists already. ERROR_ALREADY_EXISTS is demanded,
    // because a newly made event would show that the writer's own is not there under this name.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, (std::string(name) + " event").c_str());
    if (!event || GetLastError() != ERROR_ALREADY_EXISTS)
        return 13;
    const DWORD waited = WaitForSingleObject(event, 10000);
    CloseHandle(event);
    return waited == WAIT_OBJECT_0 ? ActAsRecorder(name) : 14;
}

const second_process::Role kRoles[] = {{"recorder", ActAsRecorder},
                                       {"recorder waiting for the signal", RecorderWaitingForTheSignal}};
// Runs while statics are initialised, before main, so a process started as a recorder plays its
// role before any test. kRoles has to stand above it, because statics of one file are initialised
// in order.
[[maybe_unused]] const bool g_inSecondProcess = second_process::RunIfAsked(kRoles);

class RecorderRing : public testing::Test {
protected:
    // m_name must stay declared above m_map: members are built in that order, and m_map takes its
    // text.
    RecorderRing()
        : m_name(second_process::UniqueName("voip ring")),
          m_map(m_name.c_str(), (m_name + " event").c_str()) {}
    void SetUp() override {
        ASSERT_NE(m_map.Create(), nullptr);
        m_view = m_map.Map(2, 0);
        ASSERT_NE(m_view, nullptr);
        m_map.SetVoipMode(2);
        m_map.SetVoipPresent(1);
    }
    void Accept() { m_map.SetRecorderActive(2, 1, 0); }
    const BYTE* Slot(DWORD ring, DWORD slot) const { return m_view + SlotOffset(ring, slot); }

    std::string m_name;
    CVoipRecordingMap m_map;
    BYTE* m_view = nullptr;
};

TEST_F(RecorderRing, ASecondProcessReadsTheBlockAndAnswersThroughIt) {
    Accept();
    ASSERT_EQ(m_map.WriteLocal(kSilencePayload, 0, 1, 24), 0);
    EXPECT_EQ(second_process::Run("recorder", m_name), kOk);
    EXPECT_EQ(m_view[kRecordingMapSize - 1], 0x5A);
    EXPECT_EQ(Slot(0, 0)[kSlotFlag], 0);
    EXPECT_EQ(m_map.GetRecorderRunning(), 1u);
}

TEST_F(RecorderRing, TheSignalOfALocalWriteReachesTheRecordersProcess) {
    Accept();
    std::atomic<int> result{-1};
    // The answer comes only when the second process is done, so the call waits on a thread of its
    // own.
    std::thread recorder([&] { result = second_process::Run("recorder waiting for the signal", m_name); });
    // After the pause the result is still -1: the recorder does not go on until a write signals
    // the event.
    Sleep(300);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(m_map.WriteLocal(kSilencePayload, 0, 1, 24), 0);
    recorder.join();
    EXPECT_EQ(result, kOk);
    EXPECT_EQ(m_map.GetRecorderRunning(), 1u);
}

TEST_F(RecorderRing, StoresTheMarkerAsFourBytesWithTheCallersLength) {
    Accept();
    ASSERT_EQ(m_map.WriteStream(kVoice, 16384, 2, 1, 24), 0);
    ASSERT_EQ(m_map.WriteStream(kSilencePayload, 0, 2, 1, 24), 0);
    const BYTE* voice = Slot(2, 0);
    EXPECT_EQ(voice[kSlotFlag], 1);
    EXPECT_EQ(U32(voice, kSlotLevel), 16384u);
    EXPECT_EQ(U32(voice, kSlotCodec), 1u);
    EXPECT_EQ(U16(voice, kSlotLength), 24);
    EXPECT_EQ(std::memcmp(voice + kSlotData, kVoice, 24), 0);
    const BYTE* silence = Slot(2, 1);
    EXPECT_EQ(U16(silence, kSlotLength), 24);
    EXPECT_EQ(std::memcmp(silence + kSlotData, kSilencePayload, 4), 0);
    for (DWORD i = 4; i < kSlotPayload; ++i)
        ASSERT_EQ(silence[kSlotData + i], 0) << i;
    // Ring 2's entry in the header: four bytes per ring, so 2 * 4 = 8.
    EXPECT_EQ(U32(m_view, kHdrRingWriteIndex + 8), 2u);
    EXPECT_EQ(U32(m_view, kHdrRingReset + 8), 0u);
}

TEST_F(RecorderRing, TheWriteIndexWrapsAndAFullRingDropsWithoutSignalling) {
    Accept();
    for (DWORD i = 0; i < kRingSlots; ++i)
        ASSERT_EQ(m_map.WriteLocal(kVoice, 0, 1, 24), 0) << i;
    EXPECT_EQ(U32(m_view, kHdrRingWriteIndex), 0u);
    // Slot 0 is still flagged, so nothing is overwritten. For a full ring WriteLocal answers 1 and
    // WriteStream 2.
    EXPECT_EQ(m_map.WriteLocal(kVoice, 0, 1, 24), 1);
    EXPECT_EQ(m_map.WriteStream(kVoice, 0, 0, 1, 24), 2);
    // The reader consumes slot 0: the next write lands there and the index moves on.
    m_view[SlotOffset(0, 0) + kSlotFlag] = 0;
    EXPECT_EQ(m_map.WriteLocal(kSilencePayload, 0, 1, 4), 0);
    EXPECT_EQ(U32(m_view, kHdrRingWriteIndex), 1u);
}

TEST_F(RecorderRing, WhileTheRecorderDoesNotAcceptTheFirstWriteResetsTheRingAndLaterOnesChangeNothing) {
    Accept();
    ASSERT_EQ(m_map.WriteStream(kVoice, 0, 1, 1, 24), 0);
    SetU32(m_view, kHdrRingReaderIndex + 4, 7);
    SetU32(m_view, kHdrRecorderAccepting, 0);
    // The refused write sets the ring's reset mark and clears both indexes, the reader's 7
    // included, and the flag of the slot written before.
    EXPECT_EQ(m_map.WriteStream(kVoice, 0, 1, 1, 24), 1);
    EXPECT_EQ(U32(m_view, kHdrRingReset + 4), 1u);
    EXPECT_EQ(U32(m_view, kHdrRingWriteIndex + 4), 0u);
    EXPECT_EQ(U32(m_view, kHdrRingReaderIndex + 4), 0u);
    EXPECT_EQ(Slot(1, 0)[kSlotFlag], 0);
    // A copy of the whole block: the reset is already done, so five more writes must not change a
    // single byte.
    const std::vector<BYTE> before(m_view, m_view + kRecordingMapSize);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_map.WriteStream(kVoice, 0, 1, 1, 24), 1);
    EXPECT_EQ(std::memcmp(before.data(), m_view, kRecordingMapSize), 0);
}

TEST_F(RecorderRing, HostileIndexesAndLengthsStayInsideTheBlock) {
    Accept();
    // A write index the other side left out of range restarts the ring.
    SetU32(m_view, kHdrRingWriteIndex + 16, 0xFFFFFFF0);
    EXPECT_EQ(m_map.WriteStream(kVoice, 0, 4, 1, 24), 0);
    EXPECT_EQ(Slot(4, 0)[kSlotFlag], 1);
    EXPECT_EQ(U32(m_view, kHdrRingWriteIndex + 16), 1u);
    // Rings past the last, payloads past the slot, and no payload are refused.
    EXPECT_EQ(m_map.WriteStream(kVoice, 0, kRingCount, 1, 24), 1);
    std::vector<BYTE> big(kSlotPayload + 1, 0x11);
    EXPECT_EQ(m_map.WriteStream(big.data(), 0, 3, 1, static_cast<DWORD>(big.size())), 1);
    EXPECT_EQ(m_map.WriteStream(nullptr, 0, 3, 1, 4), 1);
    EXPECT_EQ(Slot(3, 0)[kSlotFlag], 0);
    // Ring 5 is never written by the client.
    for (DWORD i = 0; i < kRingSize; ++i)
        ASSERT_EQ(m_view[SlotOffset(5, 0) + i], 0);
}

// The write index the header holds, at the ring's last slot and one past it: the slot
// written, the index after, and the next ring's first slot untouched.
TEST_F(RecorderRing, WriteIndexAtTheLastSlotAndOnePastIt) {
    struct Case {
        DWORD ring;
        DWORD index;
        DWORD slot;
        DWORD after;
    } cases[] = {{1, 299, 299, 0}, {1, 300, 0, 1}, {1, 301, 0, 1}, {kRingCount - 1, 300, 0, 1}};
    Accept();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ring " << c.ring << " index " << c.index);
        // Clears the slots from ring 1 on. A flag left by an earlier row would make slot 0 look
        // unread, and the write would be dropped.
        std::memset(m_view + SlotOffset(1, 0), 0, kRecordingMapSize - SlotOffset(1, 0));
        // Index 299 is the last slot and leads on to 0; 300 and 301 are outside the ring, so the
        // write restarts at slot 0 and leaves 1.
        SetU32(m_view, kHdrRingWriteIndex + 4 * c.ring, c.index);
        ASSERT_EQ(m_map.WriteStream(kVoice, 0x1234, c.ring, 1, 24), 0);
        EXPECT_EQ(Slot(c.ring, c.slot)[kSlotFlag], 1);
        EXPECT_EQ(U32(Slot(c.ring, c.slot), kSlotLevel), 0x1234u);
        EXPECT_EQ(std::memcmp(Slot(c.ring, c.slot) + kSlotData, kVoice, 24), 0);
        EXPECT_EQ(U32(m_view, kHdrRingWriteIndex + 4 * c.ring), c.after);
        if (c.ring + 1 < kRingCount) {
            for (DWORD i = 0; i < kSlotSize; ++i)
                ASSERT_EQ(Slot(c.ring + 1, 0)[i], 0) << i;
        }
    }
}

TEST(RecorderRingUnmapped, WritesWithoutAViewAreDropped) {
    const std::string name = second_process::UniqueName("voip ring");
    CVoipRecordingMap map(name.c_str(), name.c_str());
    EXPECT_EQ(map.WriteLocal(kVoice, 0, 1, 24), 1);
    EXPECT_EQ(map.WriteStream(kVoice, 0, 1, 1, 24), 1);
    EXPECT_EQ(map.GetRecorderRunning(), 0u);
    // Open looks for a block that exists already, and none was made under this name.
    EXPECT_EQ(map.Open(), nullptr);
}

}  // namespace
