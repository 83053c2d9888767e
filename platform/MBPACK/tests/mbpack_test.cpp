// The packer module as the viewer meets it: loaded by its Windows name, called through
// its two entry points.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

using PackProc = int (*)(const void*, void*, int, int*);

// Bytes behind the capacity that no call may touch.
constexpr unsigned char kCanary = 0xCD;
// An overrun is noticed only in these 32 bytes after the capacity. They also keep the buffer
// non-empty, so its pointer is not null at capacity 0.
constexpr size_t kCanaryLength = 32;

using Bytes = std::vector<unsigned char>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The generator is seeded by the caller, so a given length and seed yield the same bytes on every
// run. Such bytes hardly compress, which makes their packed form slightly longer than the input.
Bytes RandomBytes(size_t length, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class Packer : public testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryA("MBPACK.DLL");
        ASSERT_NE(m_module, nullptr) << "error " << GetLastError();
        // The step through void (*)() keeps compilers that warn about casts between unlike
        // function types quiet.
        m_compress = reinterpret_cast<PackProc>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, "Compress")));
        m_decompress = reinterpret_cast<PackProc>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, "Decompress")));
        ASSERT_NE(m_compress, nullptr);
        ASSERT_NE(m_decompress, nullptr);
        char folder[] = "/tmp/mbpack_test.XXXXXX";
        // mkdtemp replaces the X's in place, so the name must be a writable array. m_folder is set
        // only after success, which leaves TearDown nothing to delete if this fails.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    // googletest calls this even when an assertion in SetUp has failed, so the module and the
    // folder may each be missing.
    void TearDown() override {
        if (m_module) {
            FreeLibrary(m_module);
        }
        if (!m_folder.empty()) {
            std::system(("rm -rf '" + m_folder + "'").c_str());
        }
    }

    // Runs an entry point into a buffer of the given capacity; the result is the bytes
    // produced, or nullopt for -1. Checks that nothing past the capacity was written.
    std::optional<Bytes> Run(PackProc proc, const Bytes& source, size_t capacity) {
        Bytes buffer(capacity + kCanaryLength, kCanary);
        int length = static_cast<int>(capacity);
        int result = proc(source.data(), buffer.data(), static_cast<int>(source.size()), &length);
        // Checked before the result is looked at, so a call that fails is held to its capacity as
        // well.
        for (size_t i = capacity; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], kCanary) << "written past the capacity at " << i;
        }
        if (result == -1) {
            return std::nullopt;
        }
        EXPECT_EQ(result, length);
        EXPECT_LE(static_cast<size_t>(length), capacity);
        // Drops the canary and the unused room, leaving just the produced bytes for comparison.
        buffer.resize(static_cast<size_t>(length));
        return buffer;
    }

    // Data that does not compress grows by the gzip header, trailer and block headers; 4096 spare
    // bytes cover that for the inputs used here. A function returning a value cannot use
    // ASSERT_TRUE, so a failure is recorded and an empty result handed back.
    Bytes Pack(const Bytes& source) {
        std::optional<Bytes> packed = Run(m_compress, source, source.size() + 4096);
        EXPECT_TRUE(packed.has_value());
        return packed.value_or(Bytes());
    }

    HMODULE m_module = nullptr;
    PackProc m_compress = nullptr;
    PackProc m_decompress = nullptr;
    std::string m_folder;
};

TEST_F(Packer, IsFoundBesideTheLoadingModule) {
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(m_module, path, sizeof path), 0u);
    char exe[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
    std::string folder(exe);
    // Keeps the final slash: "/a/b/test" becomes "/a/b/", to which the module's file name is
    // added.
    folder.erase(folder.rfind('/') + 1);
    EXPECT_EQ(std::string(path), folder + "MBPACK.so");
}

TEST_F(Packer, RoundTripsDataOfEveryShape) {
    const Bytes inputs[] = {Bytes(), Bytes{0x42}, Text("the quick brown fox jumps over the lazy dog"),
                            Bytes(1 << 20, 0), RandomBytes(100000, 7)};
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(testing::Message() << input.size() << " bytes");
        Bytes packed = Pack(input);
        ASSERT_GE(packed.size(), 2u);
        EXPECT_EQ(packed[0], 0x1F);
        EXPECT_EQ(packed[1], 0x8B);
        // The capacity is exactly the input's size, so unpacking must reach the stream's end with
        // no room to spare, down to 0 bytes for the empty input.
        std::optional<Bytes> unpacked = Run(m_decompress, packed, input.size());
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_EQ(*unpacked, input);
    }
}

TEST_F(Packer, WritesWhatGzipReadsAndReadsWhatGzipWrites) {
    const Bytes input = RandomBytes(5000, 1);
    // A long run followed by a different ending, 20004 bytes in all, so the unpacker has to expand
    // repeats and still get the last bytes right.
    Bytes text = Text(std::string(20000, 'x') + "tail");
    WriteFile(m_folder + "/ours.gz", Pack(input));
    ASSERT_EQ(std::system(("gzip -dc '" + m_folder + "/ours.gz' > '" + m_folder + "/ours'").c_str()), 0);
    EXPECT_EQ(ReadFile(m_folder + "/ours"), input);

    WriteFile(m_folder + "/theirs", text);
    ASSERT_EQ(std::system(("gzip -c '" + m_folder + "/theirs' > '" + m_folder + "/theirs.gz'").c_str()), 0);
    std::optional<Bytes> unpacked = Run(m_decompress, ReadFile(m_folder + "/theirs.gz"), text.size());
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, text);
}

TEST_F(Packer, FailsWithinBoundsWhenTheDestinationIsTooSmall) {
    const Bytes input = RandomBytes(3000, 3);
    EXPECT_FALSE(Run(m_compress, input, 100).has_value());
    EXPECT_FALSE(Run(m_compress, input, 0).has_value());
    const Bytes packed = Pack(input);
    // One byte short is enough: inflate cannot report the stream's end, and Decompress turns any
    // other status into -1.
    EXPECT_FALSE(Run(m_decompress, packed, input.size() - 1).has_value());
    EXPECT_FALSE(Run(m_decompress, packed, 0).has_value());
}

TEST_F(Packer, RefusesCorruptInput) {
    const Bytes input = Text(std::string(4000, 'a') + "some text that is not all the same letter");
    const Bytes packed = Pack(input);
    // Each call alters a fresh copy, so the damage in one case does not carry into another.
    auto changed = [&](size_t at, unsigned char value) {
        Bytes bytes = packed;
        bytes[at] = value;
        return bytes;
    };
    Bytes trailing = packed;
    trailing.push_back(0);
    Bytes older = changed(1, 0x8C);
    // The offsets follow the gzip layout. The header Compress writes takes 10 bytes, so offset 12
    // lies in the deflate data. The last 8 bytes are the check sum and then the length, 4 bytes
    // each: size - 6 falls in the check sum, size - 1 is the length's last byte, and cutting 3
    // bytes leaves the length incomplete.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", Bytes()},
        {"not gzip", Text("plain text, not a stream")},
        {"older form", older},
        {"cut in the header", Bytes(packed.begin(), packed.begin() + 5)},
        {"cut in the body", Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2))},
        {"cut in the trailer", Bytes(packed.begin(), packed.end() - 3)},
        {"damaged check sum", changed(packed.size() - 6, packed[packed.size() - 6] ^ 0xFF)},
        {"damaged length", changed(packed.size() - 1, packed[packed.size() - 1] ^ 0x01)},
        {"damaged body", changed(12, packed[12] ^ 0x55)},
        {"bytes after the end", trailing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 64 bytes beyond the original size rule out a lack of room as the reason for refusing
        // the intact stream with a byte appended.
        EXPECT_FALSE(Run(m_decompress, c.bytes, input.size() + 64).has_value());
    }
}

TEST_F(Packer, RefusesBadArguments) {
    unsigned char buffer[64];
    int length = sizeof buffer;
    const unsigned char source[4] = {1, 2, 3, 4};
    EXPECT_EQ(m_compress(source, buffer, 4, nullptr), -1);
    EXPECT_EQ(m_compress(source, buffer, -1, &length), -1);
    EXPECT_EQ(m_compress(nullptr, buffer, 4, &length), -1);
    // A null destination is refused because length is still 64, as failed calls leave it
    // unchanged; with a capacity of 0 the argument check would let it pass.
    EXPECT_EQ(m_compress(source, nullptr, 4, &length), -1);
    length = -1;
    EXPECT_EQ(m_decompress(source, buffer, 4, &length), -1);
}

}  // namespace
