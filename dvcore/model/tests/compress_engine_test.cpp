#include "compress_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

bool ModuleBuilt(const char* name) {
    const char* bin = std::getenv("PD_TEST_BIN");
    struct stat st;
    return bin && stat((std::string(bin) + "/" + name + ".so").c_str(), &st) == 0;
}

TEST(CompressEngine, LoadsAModuleByNameAndKeepsItForTheSameName) {
    CPDCompressEngine engine;
    engine.SetEngineName("PDTESTPACK");
    ASSERT_TRUE(engine.Load());
    EXPECT_TRUE(engine.IsLoaded());
    engine.SetEngineName("PDTESTPACK");
    EXPECT_TRUE(engine.IsLoaded());
    engine.SetEngineName(nullptr);
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_STREQ(engine.GetEngineName(), "");
}

TEST(CompressEngine, ModuleMissingAnEntryPointIsUnloaded) {
    CPDCompressEngine engine;
    engine.SetEngineName("PDHALFPACK");
    EXPECT_FALSE(engine.Load());
    EXPECT_FALSE(engine.IsLoaded());
    engine.SetEngineName("PDNOSUCHPACK");
    EXPECT_FALSE(engine.Load());
}

TEST(CompressEngine, DecompressionChoosesTheModuleByTheFirstTwoBytes) {
    CPDCompressEngine engine;
    BYTE out[64];
    int outLength = sizeof out;
    BYTE old[] = {0x1F, 0x8C, 1, 2, 3};
    // No module reads the older form here: its data is refused.
    EXPECT_EQ(engine.Decompress(old, out, sizeof old, &outLength), kPDCompressFailed);
    EXPECT_STREQ(engine.GetEngineName(), kPDOldPackEngine);

    BYTE packed[] = {0x1F, 0x8B, 1, 2, 3};
    engine.Decompress(packed, out, sizeof packed, &outLength);
    EXPECT_STREQ(engine.GetEngineName(), kPDPackEngine);

    engine.Decompress(packed, out, 1, &outLength);
    EXPECT_STREQ(engine.GetEngineName(), kPDOldPackEngine);
    // Compression after older data switches back.
    engine.Compress(packed, out, sizeof packed, &outLength);
    EXPECT_STREQ(engine.GetEngineName(), kPDPackEngine);
}

TEST(CompressEngine, UnusableArgumentsNeverReachTheModule) {
    CPDCompressEngine engine;
    BYTE in[4] = {};
    BYTE out[4];
    int outLength = 4;
    int zero = 0;
    EXPECT_EQ(engine.Compress(nullptr, out, 4, &outLength), kPDCompressFailed);
    EXPECT_EQ(engine.Compress(in, nullptr, 4, &outLength), kPDCompressFailed);
    EXPECT_EQ(engine.Compress(in, out, -1, &outLength), kPDCompressFailed);
    EXPECT_EQ(engine.Compress(in, out, 4, nullptr), kPDCompressFailed);
    EXPECT_EQ(engine.Compress(in, out, 4, &zero), kPDCompressFailed);
}

TEST(CompressEngine, PackModuleRoundTripOrRefusalWithoutIt) {
    std::vector<BYTE> data(1000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<BYTE>(i % 13);
    }
    std::vector<BYTE> packed(2000);
    int packedLength = static_cast<int>(packed.size());
    int result = PDCompressData(data.data(), packed.data(), static_cast<int>(data.size()), &packedLength);
    if (!ModuleBuilt(kPDPackEngine)) {
        EXPECT_EQ(result, kPDCompressFailed);
        EXPECT_EQ(PDCompressInitialize(), 0);
        return;
    }
    ASSERT_NE(result, kPDCompressFailed);
    ASSERT_GE(packedLength, 2);
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    std::vector<BYTE> back(2000);
    int backLength = static_cast<int>(back.size());
    ASSERT_NE(PDDecompressData(packed.data(), back.data(), packedLength, &backLength), kPDCompressFailed);
    back.resize(static_cast<size_t>(backLength));
    EXPECT_EQ(back, data);
    EXPECT_EQ(PDCompressInitialize(), 1);
    PDCompressCleanup();
}

}  // namespace
