// Image module bindings and the JPEG coding of DIB rows through the codec module.
#include "image_module.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

#undef jpeg_create_compress
#undef jpeg_create_decompress

namespace {

// Binds three codec modules at run time and wraps their entry points for the rest of the program.
// The loaders fill one shared table, and the pack, PNG and JPEG functions look there first and
// report failure or a default when their module is absent. JPEG coding turns DIB rows into RGB
// triples and back, one row at a time, with memory callbacks in place of files. Codec errors do
// not unwind: they set a flag that is tested between calls. Loading must come before use, and
// freeing empties the table.
constexpr char kPackModule[] = "MBPACK.DLL";
constexpr char kJpegModule[] = "MBJPEG60.DLL";
constexpr char kPngModule[] = "MBPNG12.DLL";
// Room beyond the input length, so that data which grow when packed still fit the buffer; such a
// result is then discarded.
constexpr uint32_t kPackSlack = 4096;
constexpr uint32_t kUnpackSlack = 64;
constexpr size_t kOutputStep = 65536;
constexpr size_t kWorkBuffer = 4096;
constexpr size_t kInputBuffer = 4096;
constexpr int kMaxJpegSide = 1 << 15;

using PackEntry = int (*)(const void*, void*, int, int*);
using PngDrawEntry = int (*)(HDC, int, int, int, int, double, const void*, DWORD, int, BOOL, BOOL);
using PngTransparentEntry = int (*)(const void*, DWORD);

// The create entries take just the struct, while the library's own header offers those names as
// macros that add a version and a struct size. That is why their types are written out and not
// taken from the header.
struct JpegEntries {
    decltype(&::jpeg_std_error) std_error;
    void (*create_compress)(j_compress_ptr);
    decltype(&::jpeg_destroy_compress) destroy_compress;
    decltype(&::jpeg_stdio_dest) stdio_dest;
    decltype(&::jpeg_stdio_dest) file_dest;
    decltype(&::jpeg_set_defaults) set_defaults;
    decltype(&::jpeg_set_quality) set_quality;
    decltype(&::jpeg_start_compress) start_compress;
    decltype(&::jpeg_write_scanlines) write_scanlines;
    decltype(&::jpeg_finish_compress) finish_compress;
    void (*create_decompress)(j_decompress_ptr);
    decltype(&::jpeg_destroy_decompress) destroy_decompress;
    decltype(&::jpeg_read_header) read_header;
    decltype(&::jpeg_start_decompress) start_decompress;
    decltype(&::jpeg_read_scanlines) read_scanlines;
    decltype(&::jpeg_finish_decompress) finish_decompress;
};

// A set module handle means that all its entries are bound, since the loader stores the handle
// last. The JPEG functions rely on this and test the handle alone.
struct Bindings {
    HMODULE pack = nullptr, jpeg = nullptr, png = nullptr;
    PackEntry compress = nullptr, decompress = nullptr;
    JpegEntries j{};
    PngDrawEntry png_draw = nullptr;
    PngTransparentEntry png_transparent = nullptr;
};

// One table for the whole process, made on first use. It has no lock, so loading and freeing must
// not overlap calls that use the entries.
Bindings& Bound() {
    static Bindings b;
    return b;
}

// Clears the target when the name is not found, so the caller can chain lookups and stop at the
// first miss. The cast goes through a plain function pointer type before the real one.
template <class F>
bool Entry(HMODULE module, const char* name, F& out) {
    out = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return out != nullptr;
}

// The names are simply joined, so the folder must already end in a separator.
HMODULE Load(const char* folder, const char* file) { return LoadLibraryA((std::string(folder) + file).c_str()); }

// Folder of a module, ending in a separator.
std::string FolderOf(HMODULE module) {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut, and 0 means the call failed; both give an empty
    // folder. Otherwise the separator is kept, so C:\app\view.exe gives C:\app\.
    std::string s(path, n < MAX_PATH ? n : 0);
    size_t slash = s.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// The error routine the codec calls: it records the error and returns; the codec module
// stops the failing call itself.
struct ErrorManager {
    // Must stay the first member, because NoteError casts the codec's pointer to it back to the
    // whole struct. The same holds for the managers in Destination and Source.
    jpeg_error_mgr mgr;
    // Once set it stays set, so one test after several calls still sees an early error.
    bool failed = false;
};

void NoteError(j_common_ptr cinfo) { reinterpret_cast<ErrorManager*>(cinfo->err)->failed = true; }
void QuietMessage(j_common_ptr) {}

// The codec's standard error manager with our routines for errors and messages.
jpeg_error_mgr* Errors(ErrorManager& err);

// Memory destination: grows in steps; the codec writes through a small work buffer.
struct Destination {
    jpeg_destination_mgr mgr;
    std::vector<uint8_t> out;
    JOCTET work[kWorkBuffer];
};

// The codec calls this as compression starts, so the write pointers need no setting before that.
void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out.reserve(kOutputStep);
    d->mgr.next_output_byte = d->work;
    d->mgr.free_in_buffer = kWorkBuffer;
}

// The codec calls this when the work buffer is full, so all 4096 bytes are taken without looking
// at the free count. TRUE tells it that the buffer is empty again and writing can go on.
boolean EmptyOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    // Capacity grows by a fixed 65536 bytes: after the first reserve, 16 full buffers fit before
    // the next step.
    if (d->out.capacity() - d->out.size() < kWorkBuffer)
        d->out.reserve(d->out.capacity() + kOutputStep);
    d->out.insert(d->out.end(), d->work, d->work + kWorkBuffer);
    d->mgr.next_output_byte = d->work;
    d->mgr.free_in_buffer = kWorkBuffer;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    // Just the used part of the last buffer is added: with 1000 bytes free, 3096 are copied.
    // Without this call the end of the image would be lost.
    d->out.insert(d->out.end(), d->work, d->work + (kWorkBuffer - d->mgr.free_in_buffer));
}

// Memory source fed in pieces; past the end it supplies an end-of-image marker.
struct Source {
    jpeg_source_mgr mgr;
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    JOCTET buffer[kInputBuffer];
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    auto* s = reinterpret_cast<Source*>(cinfo->src);
    size_t n = s->size - s->at < kInputBuffer ? s->size - s->at : kInputBuffer;
    // Answering with an end marker lets cut-off data finish instead of leaving the codec waiting.
    // The position does not move, so later calls get the marker again.
    if (n == 0) {
        static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
        s->mgr.next_input_byte = kEnd;
        s->mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    std::memcpy(s->buffer, s->data + s->at, n);
    s->at += n;
    s->mgr.next_input_byte = s->buffer;
    s->mgr.bytes_in_buffer = n;
    return TRUE;
}

// Skips may cross pieces: 5000 bytes with 100 buffered go as 100, 4096 and 804. Past the end, each
// refill gives two marker bytes, so the loop still finishes. A count of 0 or less does nothing.
void SkipInput(j_decompress_ptr cinfo, long count) {
    auto* s = reinterpret_cast<Source*>(cinfo->src);
    while (count > 0) {
        if (s->mgr.bytes_in_buffer == 0)
            FillInput(cinfo);
        size_t step = static_cast<size_t>(count) < s->mgr.bytes_in_buffer ? static_cast<size_t>(count) : s->mgr.bytes_in_buffer;
        s->mgr.next_input_byte += step;
        s->mgr.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

boolean AcceptRestart(j_decompress_ptr, int) { return TRUE; }
void TermSource(j_decompress_ptr) {}

// Must run after the decompressor is created, since creation clears the struct and would drop the
// source pointer. The empty buffer makes the first read call FillInput. Source and data must live
// until the decompressor is destroyed.
void SetUpSource(jpeg_decompress_struct& cinfo, Source& src, const void* data, uint32_t size) {
    src.data = static_cast<const uint8_t*>(data);
    src.size = size;
    src.mgr.init_source = InitSource;
    src.mgr.fill_input_buffer = FillInput;
    src.mgr.skip_input_data = SkipInput;
    src.mgr.resync_to_restart = AcceptRestart;
    src.mgr.term_source = TermSource;
    src.mgr.next_input_byte = nullptr;
    src.mgr.bytes_in_buffer = 0;
    cinfo.src = &src.mgr;
}

bool JpegLoaded() { return Bound().jpeg != nullptr; }

jpeg_error_mgr* Errors(ErrorManager& err) {
    // The standard routine fills in every handler, so ours have to be set after it. It is called
    // through the table, so the JPEG module must be loaded by now.
    jpeg_error_mgr* mgr = Bound().j.std_error(&err.mgr);
    err.mgr.error_exit = NoteError;
    err.mgr.output_message = QuietMessage;
    return mgr;
}

size_t ModuleRowBytes(int width, int bits) { return static_cast<size_t>((int64_t(width) * bits + 31) / 32) * 4; }

// One DIB row as RGB triples.
void DibRowToRgb(const uint8_t* row, int width, int bits, const RGBQUAD* palette, uint8_t* rgb) {
    for (int x = 0; x < width; ++x) {
        uint8_t r = 0, g = 0, b = 0;
        switch (bits) {
        case 4:
        case 8: {
            // At 4 bits the left pixel is in the high half of the byte: pixel 3 comes from the low
            // half of byte 1.
            int index = bits == 8 ? row[x] : (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
            if (palette) {
                r = palette[index].rgbRed;
                g = palette[index].rgbGreen;
                b = palette[index].rgbBlue;
            }
            break;
        }
        case 16: {
            // 16-bit pixels are read as 5-5-5 with the top bit ignored. The low three bits of each
            // result stay 0, so full intensity is 248 and not 255.
            unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            r = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
            g = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
            b = static_cast<uint8_t>((v & 0x1F) << 3);
            break;
        }
        case 24: b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2]; break;
        case 32: b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2]; break;
        default: break;
        }
        rgb[3 * x] = r;
        rgb[3 * x + 1] = g;
        rgb[3 * x + 2] = b;
    }
}

// The reverse of DibRowToRgb, without palettes. Any depth other than 16 or 24 is written as 32
// bits, so the caller has to limit the depth.
void RgbRowToDib(const uint8_t* rgb, int width, int bits, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
        uint8_t r = rgb[3 * x], g = rgb[3 * x + 1], b = rgb[3 * x + 2];
        if (bits == 16) {
            // Drops the low three bits of each channel: red 248, green 0, blue 8 give 0x7C01,
            // stored as 01 and then 7C.
            unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            row[2 * x] = static_cast<uint8_t>(v);
            row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        } else if (bits == 24) {
            row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
        } else {
            row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r, row[4 * x + 3] = 0;
        }
    }
}

}  // namespace

namespace {

// Loads a module and binds its entry points; when one is missing nothing stays bound.
template <class Bind, class Reset>
bool LoadModule(HMODULE& slot, const char* folder, const char* file, Bind bind, Reset reset) {
    // A second load succeeds at once and ignores the folder, so the module is not loaded twice and
    // one free is enough.
    if (slot)
        return true;
    HMODULE m = Load(folder, file);
    if (m && bind(m)) {
        slot = m;
        return true;
    }
    if (m)
        FreeLibrary(m);
    // Entries found before the missing one would point into the module just freed, so they are
    // cleared too. PDPngDraw, for one, tests its entry and not the handle.
    reset();
    return false;
}

}  // namespace

bool PDLoadPackModule(const char* folder) {
    Bindings& b = Bound();
    return LoadModule(
        b.pack, folder, kPackModule,
        [&](HMODULE m) { return Entry(m, "Compress", b.compress) && Entry(m, "Decompress", b.decompress); },
        [&] { b.compress = b.decompress = nullptr; });
}

bool PDLoadJpegModule(const char* folder) {
    Bindings& b = Bound();
    JpegEntries& j = b.j;
    return LoadModule(
        b.jpeg, folder, kJpegModule,
        [&](HMODULE m) {
            // The chain needs every name listed, so a module that lacks one is refused as a whole.
            return Entry(m, "jpeg_std_error", j.std_error) && Entry(m, "jpeg_create_compress", j.create_compress) &&
                   Entry(m, "jpeg_destroy_compress", j.destroy_compress) && Entry(m, "jpeg_stdio_dest", j.stdio_dest) &&
                   Entry(m, "jpeg_file_dest", j.file_dest) && Entry(m, "jpeg_set_defaults", j.set_defaults) &&
                   Entry(m, "jpeg_set_quality", j.set_quality) && Entry(m, "jpeg_start_compress", j.start_compress) &&
                   Entry(m, "jpeg_write_scanlines", j.write_scanlines) &&
                   Entry(m, "jpeg_finish_compress", j.finish_compress) &&
                   Entry(m, "jpeg_create_decompress", j.create_decompress) &&
                   Entry(m, "jpeg_destroy_decompress", j.destroy_decompress) &&
                   Entry(m, "jpeg_read_header", j.read_header) && Entry(m, "jpeg_start_decompress", j.start_decompress) &&
                   Entry(m, "jpeg_read_scanlines", j.read_scanlines) &&
                   Entry(m, "jpeg_finish_decompress", j.finish_decompress);
        },
        [&] { j = JpegEntries{}; });
}

bool PDLoadPngModule(const char* folder) {
    Bindings& b = Bound();
    return LoadModule(
        b.png, folder, kPngModule,
        [&](HMODULE m) { return Entry(m, "Png12Draw", b.png_draw) && Entry(m, "IsPngTransparent", b.png_transparent); },
        [&] {
            b.png_draw = nullptr;
            b.png_transparent = nullptr;
        });
}

// Returns 0, or the number of the first module that failed: 1 pack, 2 JPEG, 3 PNG. It stops there,
// and modules loaded earlier stay loaded and usable. All three are looked for in the folder of the
// given module.
int PDInitImageLibraries(HMODULE viewer) {
    std::string folder = FolderOf(viewer);
    if (!PDLoadPackModule(folder.c_str()))
        return 1;
    if (!PDLoadJpegModule(folder.c_str()))
        return 2;
    if (!PDLoadPngModule(folder.c_str()))
        return 3;
    return 0;
}

void PDFreeImageLibraries() {
    Bindings& b = Bound();
    for (HMODULE m : {b.pack, b.jpeg, b.png})
        if (m)
            FreeLibrary(m);
    // Clearing the table keeps later calls from reaching freed code; they report failure as if
    // nothing had been loaded, and a new load can follow.
    b = Bindings{};
}

int PDPngDraw(HDC dc, int left, int top, int right, int bottom, double angle, const void* data, DWORD size,
              int color_mode, BOOL flip_horizontal, BOOL flip_vertical) {
    Bindings& b = Bound();
    if (!b.png_draw)
        return 1;
    b.png_draw(dc, left, top, right, bottom, angle, data, size, color_mode, flip_horizontal, flip_vertical);
    // 0 says that the drawing entry was called; its own result is not passed on.
    return 0;
}

int PDIsPngTransparent(const void* data, DWORD size) {
    Bindings& b = Bound();
    // Without the module the answer is 1, so the picture counts as transparent.
    return b.png_transparent ? b.png_transparent(data, size) : 1;
}

// The size argument goes in as the room available and comes back as the bytes written. An empty
// result stands for a missing module, an error, or output longer than the input; equal length is
// accepted.
std::vector<uint8_t> PDPackBytes(const void* data, uint32_t length) {
    Bindings& b = Bound();
    // The limit keeps length plus slack within the int that the entry takes.
    if (!b.compress || !data || length > 0x7FFFFFFFu - kPackSlack)
        return {};
    std::vector<uint8_t> out(size_t(length) + kPackSlack);
    int produced = static_cast<int>(out.size());
    if (b.compress(data, out.data(), static_cast<int>(length), &produced) < 0 || produced < 0 ||
        static_cast<uint32_t>(produced) > length)
        return {};
    out.resize(static_cast<size_t>(produced));
    return out;
}

// Returns the whole buffer, 64 bytes longer than the size asked for, so the caller must cut it.
// The extra room is offered to the module along with the rest.
std::vector<uint8_t> PDUnpackBytes(const void* data, uint32_t length, uint32_t unpacked_size) {
    Bindings& b = Bound();
    if (!b.decompress || !data || length > 0x7FFFFFFFu || unpacked_size > 0x7FFFFFFFu - kUnpackSlack)
        return {};
    std::vector<uint8_t> out(size_t(unpacked_size) + kUnpackSlack);
    int produced = static_cast<int>(out.size());
    if (b.decompress(data, out.data(), static_cast<int>(length), &produced) < 0 || produced < 0)
        return {};
    return out;
}

// Reads the header alone and reports the image size; no pixels are decoded. Either output may be
// null, and both are left alone on failure.
bool PDJpegDecompress(const void* data, uint32_t size, int* width, int* height) {
    if (!JpegLoaded() || !data || !size)
        return false;
    const JpegEntries& j = Bound().j;
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    cinfo.err = Errors(err);
    j.create_decompress(&cinfo);
    Source src{};
    bool ok = false;
    if (!err.failed) {
        SetUpSource(cinfo, src, data, size);
        ok = j.read_header(&cinfo, TRUE) == JPEG_HEADER_OK && !err.failed && cinfo.image_width && cinfo.image_height;
    }
    if (ok) {
        if (width)
            *width = static_cast<int>(cinfo.image_width);
        if (height)
            *height = static_cast<int>(cinfo.image_height);
    }
    j.destroy_decompress(&cinfo);
    return ok;
}

// Feeds the codec RGB rows from a bottom-up DIB and returns the finished stream, or nothing on any
// failure. Palette depths need a palette. A 1-bit image is refused.
std::vector<uint8_t> PDJpegCompressDib(int width, int height, int bit_count, const RGBQUAD* palette,
                                       const uint8_t* pixels, int quality) {
    if (!JpegLoaded() || !pixels || width <= 0 || height <= 0 || width > kMaxJpegSide || height > kMaxJpegSide ||
        (bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) ||
        (bit_count <= 8 && !palette))
        return {};
    const JpegEntries& j = Bound().j;
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    cinfo.err = Errors(err);
    j.create_compress(&cinfo);
    Destination dest{};
    dest.mgr.init_destination = InitDestination;
    dest.mgr.empty_output_buffer = EmptyOutput;
    dest.mgr.term_destination = TermDestination;
    // Set after creation, which clears the struct and would lose the pointer.
    cinfo.dest = &dest.mgr;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    // The colour space must be known before the defaults are set, because the codec derives its
    // own settings from it.
    cinfo.in_color_space = JCS_RGB;
    if (!err.failed)
        j.set_defaults(&cinfo);
    // A negative quality keeps the codec's default.
    if (!err.failed && quality >= 0)
        j.set_quality(&cinfo, quality, TRUE);
    if (!err.failed)
        j.start_compress(&cinfo, TRUE);
    const size_t stride = ModuleRowBytes(width, bit_count);
    std::vector<uint8_t> rgb(size_t(width) * 3 + 96);
    for (int s = 0; s < height && !err.failed; ++s) {
        DibRowToRgb(pixels + size_t(height - 1 - s) * stride, width, bit_count, palette, rgb.data());
        JSAMPROW row = rgb.data();
        if (j.write_scanlines(&cinfo, &row, 1) != 1)
            break;
    }
    // Finishing flushes the last partial buffer through TermDestination, so the output is complete
    // only after this call.
    if (!err.failed)
        j.finish_compress(&cinfo);
    // The row count is compared as well, so a loop that stopped early without an error flag does
    // not pass as an image.
    bool ok = !err.failed && cinfo.next_scanline == cinfo.image_height;
    j.destroy_compress(&cinfo);
    if (!ok)
        return {};
    // A member of a local is not moved by itself on return, so without the move the stream would
    // be copied.
    return std::move(dest.out);
}

bool PDJpegDecompressToDib(const void* data, uint32_t size, int width, int height, int bit_count,
                           std::vector<uint8_t>& pixels) {
    if (!JpegLoaded() || !data || !size || (bit_count != 16 && bit_count != 24 && bit_count != 32) || width <= 0 ||
        height <= 0)
        return false;
    const JpegEntries& j = Bound().j;
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    cinfo.err = Errors(err);
    j.create_decompress(&cinfo);
    Source src{};
    SetUpSource(cinfo, src, data, size);
    // The size in the stream must match the caller's exactly, as the output rows are laid out from
    // the caller's width and height.
    bool ok = !err.failed && j.read_header(&cinfo, TRUE) == JPEG_HEADER_OK && !err.failed &&
              cinfo.image_width == static_cast<JDIMENSION>(width) && cinfo.image_height == static_cast<JDIMENSION>(height);
    if (ok) {
        // Grey images are read as one component and spread later; others are asked for as RGB.
        cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        ok = j.start_decompress(&cinfo) && !err.failed;
    }
    if (ok) {
        const size_t stride = ModuleRowBytes(width, bit_count);
        // Leaves room for 32 more pixels behind the rows, 96 bytes at 24 bits, so the vector is
        // longer than the image and the caller trims it.
        pixels.assign(stride * size_t(height) + size_t(32) * bit_count / 8, 0);
        // The component count is valid only once decompression has started.
        const int components = static_cast<int>(cinfo.output_components);
        std::vector<uint8_t> line(size_t(width) * (components > 3 ? components : 3) + 96);
        std::vector<uint8_t> rgb(size_t(width) * 3);
        for (int s = 0; s < height && ok; ++s) {
            JSAMPROW row = line.data();
            if (j.read_scanlines(&cinfo, &row, 1) != 1 || err.failed) {
                ok = false;
                break;
            }
            // A grey value goes to all three channels; otherwise the first three components of
            // each pixel are taken.
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    rgb[size_t(x) * 3 + k] = components == 1 ? line[size_t(x)] : line[size_t(x) * components + k];
            RgbRowToDib(rgb.data(), width, bit_count, pixels.data() + size_t(height - 1 - s) * stride);
        }
        if (ok)
            ok = j.finish_decompress(&cinfo) && !err.failed;
    }
    j.destroy_decompress(&cinfo);
    // Rows decoded before an error are dropped, so a failed decode leaves no partial picture.
    if (!ok)
        pixels.clear();
    return ok;
}
