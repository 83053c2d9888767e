/*
 * Checks how an engine loads, keeps and drops a compression module by name, and how data selects
 * that name. Compress and Decompress set the name themselves, so GetEngineName shows which module
 * was chosen even when it could not be loaded. Most tests use an engine of their own, but those
 * that call PDCompressData work on the engine shared by the whole process and call
 * PDCompressCleanup so that no module stays loaded for the next test.
 */
#include "compress_engine.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "module_globals.h"
#include "win32_wrappers.h"

namespace {

// The test modules are built beside the test program.
std::string TestBin() {
    char path[MAX_PATH];
    // A null module stands for the running program. Cutting at the last slash leaves the folder
    // without one, so callers add their own.
    std::string exe = PDOS::GetModuleFileName(path, nullptr);
    return exe.substr(0, exe.rfind('/'));
}

TEST(CompressEngine, LoadsAModuleByNameAndKeepsItForTheSameName) {
    CPDCompressEngine engine;
    engine.SetEngineName("PDTESTPACK");
    ASSERT_TRUE(engine.Load());
    EXPECT_TRUE(engine.IsLoaded());
    // Setting the same name again must not unload the module; null clears the name to an empty
    // string and does unload it.
    engine.SetEngineName("PDTESTPACK");
    EXPECT_TRUE(engine.IsLoaded());
    engine.SetEngineName(nullptr);
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_STREQ(engine.GetEngineName(), "");
}

TEST(CompressEngine, ModuleMissingAnEntryPointIsUnloaded) {
    CPDCompressEngine engine;
    // Load can fail in two ways: the module opens but lacks a function, or there is no such
    // module. The first must also leave nothing loaded.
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

    // The bytes after the two leading ones are arbitrary, so the result is not checked, only the
    // choice of module.
    BYTE packed[] = {0x1F, 0x8B, 1, 2, 3};
    engine.Decompress(packed, out, sizeof packed, &outLength);
    EXPECT_STREQ(engine.GetEngineName(), kPDPackEngine);

    // With a length of 1 the second byte does not count, so the newer form is not recognised and
    // the older engine is chosen, although the array holds both bytes.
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
    // Here the pointer is valid but states zero bytes of room for the output.
    EXPECT_EQ(engine.Compress(in, out, 4, &zero), kPDCompressFailed);
}

TEST(CompressEngine, PackModuleRoundTrip) {
    std::vector<BYTE> data(1000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<BYTE>(i % 13);
    }
    std::vector<BYTE> packed(2000);
    // The length goes in as the room available and comes back as the bytes written.
    int packedLength = static_cast<int>(packed.size());
    ASSERT_NE(PDCompressData(data.data(), packed.data(), static_cast<int>(data.size()), &packedLength),
              kPDCompressFailed);
    EXPECT_TRUE(PDGetCompressEngine().IsLoaded());
    ASSERT_GE(packedLength, 2);
    // These two bytes are what Decompress looks at to choose the module, so packed data must begin
    // with them.
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);

    std::vector<BYTE> back(2000);
    int backLength = static_cast<int>(back.size());
    ASSERT_NE(PDDecompressData(packed.data(), back.data(), packedLength, &backLength), kPDCompressFailed);
    // Cutting to the returned length makes the comparison check the size as well as the content.
    back.resize(static_cast<size_t>(backLength));
    EXPECT_EQ(back, data);
    EXPECT_EQ(PDCompressInitialize(), 1);
    PDCompressCleanup();
    EXPECT_FALSE(PDGetCompressEngine().IsLoaded());
}

TEST(CompressEngine, OlderDataThenCompressionSwitchesModules) {
    CPDCompressEngine engine;
    BYTE out[64];
    int outLength = sizeof out;
    BYTE old[] = {0x1F, 0x8C, 1, 2, 3};
    EXPECT_EQ(engine.Decompress(old, out, sizeof old, &outLength), kPDCompressFailed);
    EXPECT_FALSE(engine.IsLoaded());
    BYTE data[] = {1, 2, 3};
    // The failed call was also given this variable, so the room is stated again before the next
    // one.
    outLength = sizeof out;
    // The name of the older engine is still set with nothing loaded; compression must switch to
    // the other module and load it.
    EXPECT_NE(engine.Compress(data, out, sizeof data, &outLength), kPDCompressFailed);
    EXPECT_TRUE(engine.IsLoaded());
    EXPECT_STREQ(engine.GetEngineName(), kPDPackEngine);
}

// The viewer looks for its engine only in its own folder.
TEST(CompressEngine, WithoutAnEngineBesideTheViewerEveryCallFails) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/pd_viewer_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string viewer = std::string(folder) + "/viewer.so";
    std::string copy = "cp '" + TestBin() + "/PDTESTPACK.so' '" + viewer + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    HMODULE module = LoadLibraryA(viewer.c_str());
    ASSERT_NE(module, nullptr);
    // The viewer's folder is now the temporary one, which holds no engine. The engine beside the
    // test program still exists, so a search there would make the calls below succeed and the test
    // fail.
    PDSetModuleInstance(module);

    BYTE in[8] = {1};
    BYTE out[64];
    int outLength = sizeof out;
    EXPECT_EQ(PDCompressData(in, out, sizeof in, &outLength), kPDCompressFailed);
    EXPECT_EQ(PDCompressInitialize(), 0);

    // The instance is reset before the library is freed, so that no handle to an unloaded module
    // stays in use. The file must go before the folder, since rmdir removes only empty folders.
    PDSetModuleInstance(nullptr);
    PDCompressCleanup();
    FreeLibrary(module);
    std::remove(viewer.c_str());
    rmdir(folder);
}

}  // namespace
