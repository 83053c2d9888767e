// Writes the bundled sample document: make_sample <path of the .kvf to write>.
#include <cstdio>

#include "sample_document.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample <output.kvf>\n");
        return 2;
    }
    if (!PDWriteSampleFile(argv[1])) {
        std::fprintf(stderr, "make_sample: could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
