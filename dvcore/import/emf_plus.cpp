/*
 * Converts a metafile by replaying it through GDI+ into a plain EMF that the player can read.
 * DetectEmfPlus walks the records up to the first comment and can save the header; ConvertEmfPlus
 * uses that saved header to run the conversion. The bytes travel through two temporary files: the
 * source is written, GDI+ draws it into a recording metafile, and the result is read back into
 * memory. GDI+ entry points are looked up in one shared module handle, so the library must be
 * loaded before startup, and GDI+ objects must be released before shutdown.
 */
#include "emf_plus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "emf_player.h"

namespace {

constexpr DWORD kEpRecordHead = 8;
constexpr DWORD kEpCommentType = 70;  // EMR_GDICOMMENT
constexpr DWORD kEpCommentIdAt = 12;
// Twelve bytes of type, size and data length plus a four-byte identifier: 12 + 4 = 16.
constexpr DWORD kEpCommentMin = 16;
constexpr DWORD kEpRecordCountAt = 52;
constexpr DWORD kEpHeaderMin = 88;
constexpr DWORD kEpFrameAt = 24;
constexpr char kEpSourcePrefix[] = "pdemfplus";
constexpr char kEpResultPrefix[] = "pdemf";
constexpr int kEpEmfOnly = 3;
constexpr int kEpFrameUnitPixel = 2;
constexpr UINT kEpGdiPlusVersion = 1;
// The converter reads back its own result; anything larger is not a page.
constexpr DWORD kEpMaxResultBytes = 256u << 20;

// Shared by every wrapper below. While it is null, the wrappers that return a status report
// GenericError and shutdown does nothing.
HMODULE g_converterModule = nullptr;

// Looks the name up on every call and caches no pointer, so nothing stale remains after the
// library is freed. Null means the library is not loaded or does not export the name.
template <typename Fn>
Fn ConverterProc(const char* name) {
    return g_converterModule
               ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(g_converterModule, name)))
               : nullptr;
}

// Copies the bytes because a record may start at an address not aligned for a DWORD.
DWORD ReadU32(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

// Converts an ANSI path for the GDI+ calls, which take wide names. An empty string signals
// failure, and the caller then skips recording.
std::u16string Wide(const char* path) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, out.data(), n);
    // With length -1 the count includes the terminator, so a four-character path gives n = 5 and
    // is cut back to 4.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// unique_ptr skips the closer only for null, while CreateFileA fails with INVALID_HANDLE_VALUE.
// Users must therefore release such a handle before returning.
struct EpFileCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using EpFile = std::unique_ptr<void, EpFileCloser>;

}  // namespace

bool CPDEmfPlayer::DetectEmfPlus(const BYTE* data, DWORD size, BYTE* headerCopy) {
    // Eight bytes must be present before the type and size fields can be read.
    if (!data || size < kEpRecordHead || ReadU32(data) != EMR_HEADER) {
        return false;
    }
    // A header too short to hold the frame and counts ends detection; the first form of the
    // header (88 bytes) holds both.
    const DWORD headerSize = ReadU32(data + 4);
    if (headerSize < kEpHeaderMin || headerSize > size) {
        return false;
    }
    const DWORD count = ReadU32(data + kEpRecordCountAt);
    // Invariant: at never exceeds size, so size - at cannot wrap. Each step adds a length already
    // checked against the bytes that remain.
    uint64_t at = headerSize;
    // The header counts as record 1, so the walk starts at 2. An overstated count does no harm,
    // because the loop stops when fewer than eight bytes remain.
    for (uint64_t i = 2; i <= count; ++i) {
        if (size - at < kEpRecordHead) {
            return false;
        }
        const DWORD type = ReadU32(data + at);
        const DWORD bytes = ReadU32(data + at + 4);
        // A length below 8 could stall the walk, with zero repeating the same record; one past the
        // end would carry it outside the data.
        if (bytes < kEpRecordHead || bytes > size - at) {
            return false;
        }
        if (type == kEpCommentType) {
            if (bytes < kEpCommentMin) {
                return false;
            }
            // The copy is made as soon as a comment is found, whatever the identifier test then
            // returns. The earlier exits leave the caller's buffer untouched.
            if (headerCopy) {
                // Only the header's own bytes: a short header is followed by zeros.
                std::memset(headerCopy, 0, kPDEmfHeaderCopy);
                std::memcpy(headerCopy, data, std::min(headerSize, kPDEmfHeaderCopy));
            }
            const BYTE* id = data + at + kEpCommentIdAt;
            return std::memcmp(id, "EMF+", 4) != 0 && std::memcmp(id, "GDIC", 4) != 0;
        }
        at += bytes;
    }
    return false;
}

// The header must be readable at least through the frame rectangle, bytes 24 to 39. The player's
// own data is only read; the result goes to out.
bool CPDEmfPlayer::ConvertEmfPlus(std::vector<BYTE>* out, const BYTE* header) const {
    if (!out || !header || !LoadConverterGdiPlus()) {
        return false;
    }
    ULONG_PTR token = 0;
    if (!ConvGdiplusStart(&token)) {
        return false;
    }
    const int status = ConvertEmfPlusFile(header, m_data, m_size, out);
    ConvGdiplusStop(token);
    // A result file of zero bytes reads back successfully, so emptiness is tested separately here.
    return status == kPDEmfPlusConverted && !out->empty();
}

// Turns a frame in hundredths of a millimetre into pixels of a device px by py pixels and mx by my
// millimetres. With px = 1920 and mx = 480, left = 1000 gives X = 40 and right = 11000 gives 440,
// so Width is 400. The divisors must not be zero; the caller checks this.
GpRectF EmfPlusFrameRect(const RECT& frame, int px, int py, int mx, int my) {
    const float fpx = static_cast<float>(px), fpy = static_cast<float>(py);
    const float fmx = static_cast<float>(mx), fmy = static_cast<float>(my);
    GpRectF r;
    r.X = fpx * static_cast<float>(frame.left) / fmx * 0.01f;
    r.Y = fpy * static_cast<float>(frame.top) / fmy * 0.01f;
    r.Width = fpx * static_cast<float>(frame.right) / fmx * 0.01f - r.X;
    r.Height = fpy * static_cast<float>(frame.bottom) / fmy * 0.01f - r.Y;
    return r;
}

int ConvertEmfPlusFile(const BYTE* header, const BYTE* data, DWORD size, std::vector<BYTE>* out) {
    out->clear();
    char folder[MAX_PATH + 1] = {};
    char source[MAX_PATH + 1] = {};
    char result[MAX_PATH + 1] = {};
    const DWORD folderLength = GetTempPathA(MAX_PATH, folder);
    // GetTempFileNameA with a zero number also creates the file, which reserves the name. That is
    // why later failures delete the source even if nothing was written to it.
    if (folderLength == 0 || folderLength >= MAX_PATH || GetTempFileNameA(folder, kEpSourcePrefix, 0, source) == 0) {
        return kPDEmfPlusSourceNotWritten;
    }
    if (!WriteBufferToFile(data, size, source)) {
        DeleteFileA(source);
        return kPDEmfPlusSourceNotWritten;
    }
    if (GetTempFileNameA(folder, kEpResultPrefix, 0, result) == 0) {
        DeleteFileA(source);
        return kPDEmfPlusNotRecorded;
    }
    const std::u16string wideSource = Wide(source), wideResult = Wide(result);
    int px = 0, py = 0, mx = 0, my = 0;
    if (HDC screen = GetDC(nullptr)) {
        px = GetDeviceCaps(screen, HORZRES);
        py = GetDeviceCaps(screen, VERTRES);
        mx = GetDeviceCaps(screen, HORZSIZE);
        my = GetDeviceCaps(screen, VERTSIZE);
        ReleaseDC(nullptr, screen);
    }
    RECT frame;
    std::memcpy(&frame, header + kEpFrameAt, sizeof(frame));
    // Stays at this value if the screen sizes, either path conversion or the recording fails; both
    // files are still deleted below.
    int status = kPDEmfPlusNotRecorded;
    if (px > 0 && py > 0 && mx > 0 && my > 0 && !wideSource.empty() && !wideResult.empty()) {
        const GpRectF r = EmfPlusFrameRect(frame, px, py, mx, my);
        // Whole-pixel corner of the frame, used as the drawing position: 40.6 becomes 41.
        const int x = static_cast<int>(r.X + 0.5f), y = static_cast<int>(r.Y + 0.5f);
        if (std::isfinite(r.X) && std::isfinite(r.Y) &&
            RecordEmfThroughGdiPlus(r, x, y, wideSource.c_str(), wideResult.c_str())) {
            // Reading must wait until recording has returned, since only then is the result file
            // closed.
            status = ReadFileToBuffer(result, out) ? kPDEmfPlusConverted : kPDEmfPlusResultNotRead;
        }
    }
    DeleteFileA(source);
    DeleteFileA(result);
    return status;
}

// Each failure exit releases just what was acquired so far. The image is drawn at the frame's own
// corner so that it falls inside the recorded frame.
bool RecordEmfThroughGdiPlus(const GpRectF& frame, int x, int y, const WCHAR* sourcePath, const WCHAR* resultPath) {
    HDC reference = CreateCompatibleDC(nullptr);
    if (!reference) {
        return false;
    }
    GpImage* metafile = nullptr;
    // The EMF-only type makes GDI+ write ordinary EMF records without EMF+ ones.
    if (ConvGdipRecordMetafileFileName(resultPath, reference, kEpEmfOnly, &frame, kEpFrameUnitPixel, nullptr,
                                       &metafile) != Gdiplus::Ok) {
        DeleteDC(reference);
        return false;
    }
    GpGraphics* graphics = nullptr;
    if (ConvGdipGetImageGraphicsContext(metafile, &graphics) != Gdiplus::Ok) {
        ConvGdipDisposeImage(metafile);
        DeleteDC(reference);
        return false;
    }
    GpImage* image = nullptr;
    if (ConvGdipLoadImageFromFile(sourcePath, &image) != Gdiplus::Ok) {
        ConvGdipDeleteGraphics(graphics);
        ConvGdipDisposeImage(metafile);
        DeleteDC(reference);
        return false;
    }
    // The outcome is kept rather than returned at once, so cleanup runs whether or not drawing
    // succeeded.
    const bool drawn = ConvGdipDrawImageI(graphics, image, x, y) == Gdiplus::Ok;
    ConvGdipDisposeImage(image);
    ConvGdipDeleteGraphics(graphics);
    // Disposing of the recording metafile closes the result file.
    ConvGdipDisposeImage(metafile);
    DeleteDC(reference);
    return drawn;
}

// The handle closes on return, before GDI+ opens the file by name. A short write counts as
// failure.
bool WriteBufferToFile(const BYTE* buffer, DWORD size, const char* path) {
    EpFile file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return false;
    }
    DWORD written = 0;
    return WriteFile(file.get(), buffer, size, &written, nullptr) && written == size;
}

bool ReadFileToBuffer(const char* path, std::vector<BYTE>* out) {
    EpFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return false;
    }
    const DWORD size = GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE || size > kEpMaxResultBytes) {
        return false;
    }
    // If the read then fails, out keeps these zero bytes, so callers must go by the return value
    // and not by the size.
    out->assign(size, 0);
    DWORD read = 0;
    return size == 0 || (ReadFile(file.get(), out->data(), size, &read, nullptr) && read == size);
}

// Succeeds only if the library file is present in the system folder. The folder is returned with a
// trailing separator, so the file name can be appended directly; on failure the argument is
// unchanged.
bool FindGdiPlusFolder(std::string* folder) {
    char buffer[MAX_PATH + 1] = {};
    const UINT length = GetGdiPlusSystemDirectory(buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) {
        return false;
    }
    std::string found(buffer, length);
    if (found.back() != '/' && found.back() != '\\') {
        found += '/';
    }
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((found + kGdiPlusSystemLibrary).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    *folder = found;
    return true;
}

// Repeated calls return the same handle. A failure is not remembered, so the next call searches
// again.
HMODULE LoadConverterGdiPlus() {
    if (g_converterModule) {
        return g_converterModule;
    }
    // Only the system's own library: never one found beside another running program.
    std::string folder;
    if (FindGdiPlusFolder(&folder)) {
        g_converterModule = LoadLibraryA((folder + kGdiPlusSystemLibrary).c_str());
    }
    return g_converterModule;
}

// Must not run between startup and shutdown: the shutdown wrapper would find no entry point and
// silently do nothing. Clearing the handle lets a later load start afresh.
void FreeConverterGdiPlus() {
    if (g_converterModule) {
        FreeLibrary(g_converterModule);
        g_converterModule = nullptr;
    }
}

GpStatus ConvGdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    using Fn = GpStatus(WINAPI*)(ULONG_PTR*, const GdiplusStartupInput*, GdiplusStartupOutput*);
    const Fn f = ConverterProc<Fn>("GdiplusStartup");
    return f ? f(token, input, output) : Gdiplus::GenericError;
}

void ConvGdiplusShutdown(ULONG_PTR token) {
    using Fn = void(WINAPI*)(ULONG_PTR);
    if (const Fn f = ConverterProc<Fn>("GdiplusShutdown")) {
        f(token);
    }
}

GpStatus ConvGdipRecordMetafileFileName(const WCHAR* fileName, HDC referenceDc, int type, const GpRectF* frame,
                                        int frameUnit, const WCHAR* description, GpImage** metafile) {
    using Fn = GpStatus(WINAPI*)(const WCHAR*, HDC, int, const GpRectF*, int, const WCHAR*, GpImage**);
    // Through the platform's lookup: it knows which libraries cannot record.
    const Fn f = g_converterModule ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(
                                         GetGdiPlusProcAddress(g_converterModule, "GdipRecordMetafileFileName")))
                                   : nullptr;
    return f ? f(fileName, referenceDc, type, frame, frameUnit, description, metafile) : Gdiplus::GenericError;
}

GpStatus ConvGdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
    using Fn = GpStatus(WINAPI*)(GpImage*, GpGraphics**);
    const Fn f = ConverterProc<Fn>("GdipGetImageGraphicsContext");
    return f ? f(image, graphics) : Gdiplus::GenericError;
}

GpStatus ConvGdipLoadImageFromFile(const WCHAR* fileName, GpImage** image) {
    using Fn = GpStatus(WINAPI*)(const WCHAR*, GpImage**);
    const Fn f = ConverterProc<Fn>("GdipLoadImageFromFile");
    return f ? f(fileName, image) : Gdiplus::GenericError;
}

GpStatus ConvGdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y) {
    using Fn = GpStatus(WINAPI*)(GpGraphics*, GpImage*, INT, INT);
    const Fn f = ConverterProc<Fn>("GdipDrawImageI");
    return f ? f(graphics, image, x, y) : Gdiplus::GenericError;
}

GpStatus ConvGdipDisposeImage(GpImage* image) {
    using Fn = GpStatus(WINAPI*)(GpImage*);
    const Fn f = ConverterProc<Fn>("GdipDisposeImage");
    return f ? f(image) : Gdiplus::GenericError;
}

GpStatus ConvGdipDeleteGraphics(GpGraphics* graphics) {
    using Fn = GpStatus(WINAPI*)(GpGraphics*);
    const Fn f = ConverterProc<Fn>("GdipDeleteGraphics");
    return f ? f(graphics) : Gdiplus::GenericError;
}

// The output argument may be null because the background thread is not suppressed.
bool ConvGdiplusStart(ULONG_PTR* token) {
    const GdiplusStartupInput input{kEpGdiPlusVersion, nullptr, FALSE, FALSE};
    return ConvGdiplusStartup(token, &input, nullptr) == Gdiplus::Ok;
}

// Call only after a successful start, with the token it returned.
void ConvGdiplusStop(ULONG_PTR token) { ConvGdiplusShutdown(token); }
