// A stand-in for the system's GDI+ library for the converter tests: it logs the calls it
// gets, checks the source file it is asked to load, and "records" by writing the metafile
// the test gave it into the result file when the recording metafile is disposed of.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win32/gdiplus.h"

// Exports C functions under GDI+ names that draw nothing but note their arguments in one shared
// state, plus three functions through which a test sets up and reads that state. A test calls
// FakeGdiPlusReset first, runs the code under test, then reads the call log and the recorded
// values. The objects handed out are addresses of fixed globals, so a wrong or swapped handle
// shows up as a marked name in the log.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeState {
    std::string calls;
    std::string failAt;
    std::vector<unsigned char> result;
    std::vector<unsigned char> source;
    std::string resultPath;
    GpRectF frame{};
    int type = -1;
    int unit = -1;
    int drawX = 0;
    int drawY = 0;
    bool referenceGiven = false;
};

FakeState& State() {
    static FakeState s;
    return s;
}

// Markers the fake hands out as its objects.
GpImage g_metafile;
GpGraphics g_graphics;
GpImage g_image;

// Keeps the low byte of each character, which is enough for ASCII paths; a null pointer gives an
// empty string.
std::string Narrow(const WCHAR* w) {
    std::string s;
    for (; w && *w; ++w) {
        s += static_cast<char>(*w);
    }
    return s;
}

// Appends the name to the comma-separated log, then answers 1 if it equals failAt and 0 (Ok) if
// not. The logged text is what is compared, so disposing of the metafile fails for
// "GdipDisposeImage(metafile)" and not for "GdipDisposeImage".
int Call(const char* name) {
    FakeState& s = State();
    if (!s.calls.empty()) {
        s.calls += ',';
    }
    s.calls += name;
    return s.failAt == name ? 1 : 0;
}

}  // namespace

FAKE_EXPORT GpStatus GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, GdiplusStartupOutput*) {
    *token = 77;
    return Call("GdiplusStartup");
}

FAKE_EXPORT void GdiplusShutdown(ULONG_PTR token) { Call(token == 77 ? "GdiplusShutdown" : "GdiplusShutdown(bad token)"); }

FAKE_EXPORT GpStatus GdipRecordMetafileFileName(const WCHAR* fileName, HDC reference, int type, const GpRectF* frame,
                                                int unit, const WCHAR*, GpImage** metafile) {
    FakeState& s = State();
    s.resultPath = Narrow(fileName);
    s.referenceGiven = reference != nullptr;
    s.type = type;
    s.unit = unit;
    s.frame = frame ? *frame : GpRectF{};
    *metafile = &g_metafile;
    return Call("GdipRecordMetafileFileName");
}

FAKE_EXPORT GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
    *graphics = &g_graphics;
    return Call(image == &g_metafile ? "GdipGetImageGraphicsContext" : "GdipGetImageGraphicsContext(bad image)");
}

FAKE_EXPORT GpStatus GdipLoadImageFromFile(const WCHAR* fileName, GpImage** image) {
    FakeState& s = State();
    s.source.clear();
    // A file that cannot be opened leaves source empty, and the call still reports success unless
    // failAt names it.
    if (FILE* f = std::fopen(Narrow(fileName).c_str(), "rb")) {
        unsigned char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            s.source.insert(s.source.end(), buffer, buffer + n);
        }
        std::fclose(f);
    }
    *image = &g_image;
    return Call("GdipLoadImageFromFile");
}

FAKE_EXPORT GpStatus GdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y) {
    State().drawX = x;
    State().drawY = y;
    return Call(graphics == &g_graphics && image == &g_image ? "GdipDrawImageI" : "GdipDrawImageI(bad objects)");
}

FAKE_EXPORT GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
    return Call(graphics == &g_graphics ? "GdipDeleteGraphics" : "GdipDeleteGraphics(bad graphics)");
}

FAKE_EXPORT GpStatus GdipDisposeImage(GpImage* image) {
    FakeState& s = State();
    if (image == &g_metafile) {
        // The result is written before the status is chosen, so the file appears even when this
        // step is told to fail.
        if (FILE* f = std::fopen(s.resultPath.c_str(), "wb")) {
            std::fwrite(s.result.data(), 1, s.result.size(), f);
            std::fclose(f);
        }
        return Call("GdipDisposeImage(metafile)");
    }
    return Call(image == &g_image ? "GdipDisposeImage(image)" : "GdipDisposeImage(bad image)");
}

// The test's side.

FAKE_EXPORT void FakeGdiPlusReset(const unsigned char* result, size_t size, const char* failAt) {
    FakeState& s = State();
    s = FakeState{};
    // Copied, so the caller may free its buffer once this returns.
    s.result.assign(result, result + size);
    s.failAt = failAt ? failAt : "";
}

FAKE_EXPORT const char* FakeGdiPlusCalls() { return State().calls.c_str(); }

// frame needs room for four floats and typeUnitDraw for five ints. The source pointer is borrowed
// from the state and holds until the next load or reset.
FAKE_EXPORT void FakeGdiPlusRecording(float* frame, int* typeUnitDraw, size_t* sourceSize,
                                      const unsigned char** source) {
    const FakeState& s = State();
    frame[0] = s.frame.X;
    frame[1] = s.frame.Y;
    frame[2] = s.frame.Width;
    frame[3] = s.frame.Height;
    typeUnitDraw[0] = s.type;
    typeUnitDraw[1] = s.unit;
    typeUnitDraw[2] = s.drawX;
    typeUnitDraw[3] = s.drawY;
    typeUnitDraw[4] = s.referenceGiven ? 1 : 0;
    *sourceSize = s.source.size();
    *source = s.source.data();
}
