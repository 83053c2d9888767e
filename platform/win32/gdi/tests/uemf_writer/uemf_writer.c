/* Writes a small enhanced metafile with libUEMF, a third-party EMF writer, for the playback
   tests: a red rectangle with a blue frame, a green triangle (16-bit points) and a black
   ellipse on a 64 x 64 pixel picture. */
#include <stdlib.h>
#include <uemf.h>

static int put(char* rec, EMFTRACK* et) { return rec && emf_append((PU_ENHMETARECORD)rec, et, 1) == 0; }

int main(int argc, char** argv) {
    EMFTRACK* et = NULL;
    EMFHANDLES* eht = NULL;
    uint32_t brush = 0, pen = 0, black = 0;
    int ok = 1;
    if (argc != 2 || emf_start(argv[1], 65536, 65536, &et) || htable_create(32, 32, &eht))
        return 2;
    U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(63, 63));
    U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(1693, 1693)); /* 64 px at 1920 px = 508 mm */
    ok &= put(U_EMRHEADER_set(bounds, frame, NULL, 0, NULL, sizel_set(1920, 1080), sizel_set(508, 286), 0), et);
    ok &= put(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), U_HS_SOLIDCLR)), et);
    ok &= put(selectobject_set(brush, eht), et);
    ok &= put(createpen_set(&pen, eht, logpen_set(U_PS_SOLID, point_set(1, 1), colorref3_set(0, 0, 255))), et);
    ok &= put(selectobject_set(pen, eht), et);
    ok &= put(U_EMRRECTANGLE_set(rectl_set(pointl_set(4, 4), pointl_set(30, 30))), et);
    ok &= put(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, colorref3_set(0, 255, 0), U_HS_SOLIDCLR)), et);
    ok &= put(selectobject_set(brush, eht), et);
    ok &= put(selectobject_set(U_NULL_PEN, eht), et);
    ok &= put(U_EMRSETPOLYFILLMODE_set(U_ALTERNATE), et);
    U_POINT16 tri[3] = {point16_set(34, 30), point16_set(62, 30), point16_set(48, 4)};
    ok &= put(U_EMRPOLYGON16_set(rectl_set(pointl_set(34, 4), pointl_set(62, 30)), 3, tri), et);
    ok &= put(createbrushindirect_set(&black, eht, logbrush_set(U_BS_SOLID, colorref3_set(0, 0, 0), U_HS_SOLIDCLR)), et);
    ok &= put(selectobject_set(black, eht), et);
    ok &= put(U_EMRELLIPSE_set(rectl_set(pointl_set(10, 40), pointl_set(54, 60))), et);
    ok &= put(U_EMREOF_set(0, NULL, et), et);
    ok &= emf_finish(et, eht) == 0;
    emf_free(&et);
    htable_free(&eht);
    return ok ? 0 : 1;
}
