#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "recording.h"
#include "sample_recording.h"

namespace {

TEST(ReplaySample, CommittedRecordingIsWhatTheWriterWrites) {
    std::ifstream in(PD_REPLAY_SAMPLE, std::ios::binary);
    ASSERT_TRUE(in) << PD_REPLAY_SAMPLE;
    const std::vector<BYTE> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<BYTE> written = MakeSampleRecording();
    EXPECT_EQ(committed, written) << "run make_replay_sample samples/replay.rvr after changing the writer";
    RVPRecording recording;
    std::string error;
    ASSERT_TRUE(RVPReadRecording(written, recording, error)) << error;
    EXPECT_EQ(recording.startTime, kSampleStartTime);
    ASSERT_EQ(recording.blocks.size(), 3u);
    EXPECT_EQ(recording.blocks[2], std::vector<BYTE>{1});
}

TEST(ReplaySample, RecordingReaderRefusesCutFiles) {
    const std::vector<BYTE> whole = MakeSampleRecording();
    for (size_t cut : {size_t{0}, size_t{7}, size_t{12}, size_t{19}, whole.size() - 1}) {
        RVPRecording recording;
        std::string error;
        EXPECT_FALSE(RVPReadRecording(std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                                      recording, error))
            << cut;
        EXPECT_FALSE(error.empty());
    }
    std::vector<BYTE> longer = whole;
    longer.push_back(0);
    RVPRecording recording;
    std::string error;
    EXPECT_FALSE(RVPReadRecording(longer, recording, error));
}

}  // namespace
