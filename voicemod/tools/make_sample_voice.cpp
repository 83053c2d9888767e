// Writes the sample voice file to the path given.
#include "sample_voice_image.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_voice OUTPUT\n");
        return 2;
    }
    std::vector<uint8_t> image = MakeSampleVoiceImage();
    std::FILE* f = std::fopen(argv[1], "wb");
    // Closing is part of the check: buffered bytes may go out only at fclose, so a full disk can
    // show there after fwrite has counted them all.
    if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_sample_voice: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
