// Writes the printer-driver resource module's source: the resource directory built from
// the printer's tables.
#include "driver_data.h"
#include "resource_format.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <output .cpp>\n";
        return 2;
    }
    std::ofstream out(argv[1]);
    pd::resources::writeDirectorySource(out, printsink::BuildResourceDirectory(), "printsink/tools/driver_data.cpp",
                                        true);
    return out ? 0 : 1;
}
