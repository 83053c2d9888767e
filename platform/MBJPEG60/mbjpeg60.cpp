// MBJPEG60: the libjpeg 6 entry points the viewer loads by name. Each forwards to the
// system libjpeg (bound privately, so that these names do not resolve to themselves)
// inside a guard: a codec error unwinds to the guard with longjmp, never returning into
// the codec; the caller's error routine is told, and the call reports failure. An object
// that failed refuses further work until it is destroyed.
#include <csetjmp>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <unordered_map>

#include <jpeglib.h>

#undef jpeg_create_compress
#undef jpeg_create_decompress

#define MBJPEG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kLibrary = "libjpeg.so.62";

struct Codec {
    decltype(&::jpeg_std_error) std_error = nullptr;
    decltype(&::jpeg_CreateCompress) create_compress = nullptr;
    decltype(&::jpeg_CreateDecompress) create_decompress = nullptr;
    decltype(&::jpeg_destroy_compress) destroy_compress = nullptr;
    decltype(&::jpeg_destroy_decompress) destroy_decompress = nullptr;
    decltype(&::jpeg_stdio_dest) stdio_dest = nullptr;
    decltype(&::jpeg_set_defaults) set_defaults = nullptr;
    decltype(&::jpeg_set_quality) set_quality = nullptr;
    decltype(&::jpeg_start_compress) start_compress = nullptr;
    decltype(&::jpeg_write_scanlines) write_scanlines = nullptr;
    decltype(&::jpeg_finish_compress) finish_compress = nullptr;
    decltype(&::jpeg_read_header) read_header = nullptr;
    decltype(&::jpeg_start_decompress) start_decompress = nullptr;
    decltype(&::jpeg_read_scanlines) read_scanlines = nullptr;
    decltype(&::jpeg_finish_decompress) finish_decompress = nullptr;
    bool ok = false;
};

const Codec& TheCodec() {
    static const Codec codec = [] {
        Codec c;
        void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        auto bind = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        c.ok = bind(c.std_error, "jpeg_std_error") && bind(c.create_compress, "jpeg_CreateCompress") &&
               bind(c.create_decompress, "jpeg_CreateDecompress") && bind(c.destroy_compress, "jpeg_destroy_compress") &&
               bind(c.destroy_decompress, "jpeg_destroy_decompress") && bind(c.stdio_dest, "jpeg_stdio_dest") &&
               bind(c.set_defaults, "jpeg_set_defaults") && bind(c.set_quality, "jpeg_set_quality") &&
               bind(c.start_compress, "jpeg_start_compress") && bind(c.write_scanlines, "jpeg_write_scanlines") &&
               bind(c.finish_compress, "jpeg_finish_compress") && bind(c.read_header, "jpeg_read_header") &&
               bind(c.start_decompress, "jpeg_start_decompress") && bind(c.read_scanlines, "jpeg_read_scanlines") &&
               bind(c.finish_decompress, "jpeg_finish_decompress");
        return c;
    }();
    return codec;
}

// Objects whose codec reported an error; they only accept being destroyed.
std::mutex failed_lock;
std::set<const void*> failed;

bool Failed(const void* object) {
    std::lock_guard<std::mutex> guard(failed_lock);
    return failed.count(object) != 0;
}

void Forget(const void* object) {
    std::lock_guard<std::mutex> guard(failed_lock);
    failed.erase(object);
}

struct Guard {
    std::jmp_buf jump;
    void (*caller_exit)(j_common_ptr) = nullptr;
};

// The guard of each object's running call, kept by object rather than per thread: a module
// that is unloaded leaves no thread-local block behind in the threads that called it.
std::mutex guards_lock;
std::unordered_map<const void*, Guard*> guards;

Guard* SwapGuard(const void* object, Guard* guard) {
    std::lock_guard<std::mutex> lock(guards_lock);
    auto found = guards.find(object);
    Guard* outer = found == guards.end() ? nullptr : found->second;
    if (guard)
        guards[object] = guard;
    else if (found != guards.end())
        guards.erase(found);
    return outer;
}

[[noreturn]] void UnwindToGuard(j_common_ptr object) {
    Guard* guard = nullptr;
    {
        std::lock_guard<std::mutex> lock(guards_lock);
        guard = guards.at(object);
    }
    std::longjmp(guard->jump, 1);
}

// Runs one codec call; on a codec error returns `failure` after telling the caller's
// error routine (which may return) and marking the object failed.
template <class Call, class Result>
Result Guarded(j_common_ptr object, Result failure, Call call) {
    const Codec& codec = TheCodec();
    if (!codec.ok || !object || !object->err || Failed(object))
        return failure;
    Guard guard;
    Guard* outer = SwapGuard(object, &guard);
    guard.caller_exit = object->err->error_exit;
    object->err->error_exit = UnwindToGuard;
    // Nothing with a destructor lives between setjmp and the call: the jump skips no cleanup.
    if (setjmp(guard.jump) == 0) {
        Result r = call(codec);
        object->err->error_exit = guard.caller_exit;
        SwapGuard(object, outer);
        return r;
    }
    object->err->error_exit = guard.caller_exit;
    SwapGuard(object, outer);
    {
        std::lock_guard<std::mutex> lock(failed_lock);
        failed.insert(object);
    }
    if (guard.caller_exit && guard.caller_exit != UnwindToGuard)
        guard.caller_exit(object);
    return failure;
}

j_common_ptr Common(j_compress_ptr c) { return reinterpret_cast<j_common_ptr>(c); }
j_common_ptr Common(j_decompress_ptr d) { return reinterpret_cast<j_common_ptr>(d); }

}  // namespace

MBJPEG_EXPORT struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* err) {
    const Codec& codec = TheCodec();
    return codec.ok && err ? codec.std_error(err) : nullptr;
}

MBJPEG_EXPORT void jpeg_create_compress(j_compress_ptr cinfo) {
    Guarded(Common(cinfo), 0, [&](const Codec& c) {
        c.create_compress(cinfo, JPEG_LIB_VERSION, sizeof(struct jpeg_compress_struct));
        return 0;
    });
}

MBJPEG_EXPORT void jpeg_create_decompress(j_decompress_ptr cinfo) {
    Guarded(Common(cinfo), 0, [&](const Codec& c) {
        c.create_decompress(cinfo, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress_struct));
        return 0;
    });
}

MBJPEG_EXPORT void jpeg_destroy_compress(j_compress_ptr cinfo) {
    if (!cinfo || !TheCodec().ok)
        return;
    Forget(cinfo);
    TheCodec().destroy_compress(cinfo);  // destroying never raises an error
}

MBJPEG_EXPORT void jpeg_destroy_decompress(j_decompress_ptr cinfo) {
    if (!cinfo || !TheCodec().ok)
        return;
    Forget(cinfo);
    TheCodec().destroy_decompress(cinfo);
}

MBJPEG_EXPORT void jpeg_stdio_dest(j_compress_ptr cinfo, FILE* file) {
    Guarded(Common(cinfo), 0, [&](const Codec& c) {
        c.stdio_dest(cinfo, file);
        return 0;
    });
}

// The maker's variant naming the output by file; here the same as the stdio destination.
MBJPEG_EXPORT void jpeg_file_dest(j_compress_ptr cinfo, FILE* file) { jpeg_stdio_dest(cinfo, file); }

MBJPEG_EXPORT void jpeg_set_defaults(j_compress_ptr cinfo) {
    Guarded(Common(cinfo), 0, [&](const Codec& c) {
        c.set_defaults(cinfo);
        return 0;
    });
}

MBJPEG_EXPORT void jpeg_set_quality(j_compress_ptr cinfo, int quality, boolean force_baseline) {
    Guarded(Common(cinfo), 0, [&](const Codec& c) {
        c.set_quality(cinfo, quality, force_baseline);
        return 0;
    });
}

MBJPEG_EXPORT void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables) {
    Guarded(Common(cinfo), 0, [&](const Codec& c) {
        c.start_compress(cinfo, write_all_tables);
        return 0;
    });
}

MBJPEG_EXPORT JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY lines, JDIMENSION count) {
    return Guarded(Common(cinfo), JDIMENSION(0), [&](const Codec& c) { return c.write_scanlines(cinfo, lines, count); });
}

MBJPEG_EXPORT void jpeg_finish_compress(j_compress_ptr cinfo) {
    Guarded(Common(cinfo), 0, [&](const Codec& c) {
        c.finish_compress(cinfo);
        return 0;
    });
}

MBJPEG_EXPORT int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
    return Guarded(Common(cinfo), 0, [&](const Codec& c) { return c.read_header(cinfo, require_image); });
}

MBJPEG_EXPORT boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
    return Guarded(Common(cinfo), boolean(FALSE), [&](const Codec& c) { return c.start_decompress(cinfo); });
}

MBJPEG_EXPORT JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY lines, JDIMENSION count) {
    return Guarded(Common(cinfo), JDIMENSION(0), [&](const Codec& c) { return c.read_scanlines(cinfo, lines, count); });
}

MBJPEG_EXPORT boolean jpeg_finish_decompress(j_decompress_ptr cinfo) {
    return Guarded(Common(cinfo), boolean(FALSE), [&](const Codec& c) { return c.finish_decompress(cinfo); });
}
