/* Reads an enhanced metafile with libUEMF, a third-party EMF library, for the recording tests:
   every record must pass the library's own checks; the first extended pen is printed as its
   brush style, then its pattern DIB (if any) as width, height and rows of RRGGBB from the bottom
   (the library gives a DIB's rows bottom first whichever way it stores them).
   Exit status: 0 read, 1 a record the library refuses, 2 no file or no pen. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uemf.h>
#include <uemf_safe.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    FILE* f = fopen(argv[1], "rb");
    if (!f)
        return 2;
    static char data[1 << 20];
    size_t size = fread(data, 1, sizeof data, f);
    fclose(f);
    int found = 0;
    for (size_t at = 0; at + 8 <= size;) {
        const U_EMR* emr = (const U_EMR*)(data + at);
        if (emr->nSize < 8 || emr->nSize > size - at || !U_emf_record_safe(data + at))
            return 1;
        if (emr->iType == U_EMR_EXTCREATEPEN && !found) {
            const U_EMREXTCREATEPEN* pen = (const U_EMREXTCREATEPEN*)emr;
            found = 1;
            printf("brush %u\n", (unsigned)pen->elp.elpBrushStyle);
            if (pen->cbBmi) {
                const char* px = NULL;
                const U_RGBQUAD* ct = NULL;
                uint32_t colours = 0, width = 0, height = 0, type = 0, invert = 0;
                char* rgba = NULL;
                if (get_DIB_params((const char*)pen, pen->offBits, pen->offBmi, &px, &ct, &colours, &width, &height,
                                   &type, &invert) != U_BI_RGB ||
                    DIB_to_RGBA(px, ct, (int)colours, &rgba, (int)width, (int)height, type, colours > 0, (int)invert))
                    return 1;
                printf("dib %u %u\n", (unsigned)width, (unsigned)height);
                for (uint32_t y = 0; y < height; ++y) {
                    for (uint32_t x = 0; x < width; ++x) {
                        const unsigned char* p = (const unsigned char*)rgba + 4 * (y * width + x);
                        printf("%s%02x%02x%02x", x ? " " : "", p[0], p[1], p[2]);
                    }
                    printf("\n");
                }
                free(rgba);
            }
        }
        if (emr->iType == U_EMR_EOF)
            break;
        at += emr->nSize;
    }
    return found ? 0 : 2;
}
