// The process-wide binding to the outside compression modules.
#include "compress_engine.h"

#include "log.h"
#include "module_globals.h"
#include "win32_wrappers.h"

namespace {
// Loads one compression module at a time and passes buffers to its two entry points. The free
// functions at the end share a single engine object. Compress and Decompress both go through Run,
// which names the module the data needs, so a switch of module frees the old one and loads the new
// one on demand. The handle and both entry pointers are set and cleared together.
constexpr char kOnDemandSection[] = "PD_mbpacko";
constexpr char kCompressEntry[] = "Compress";
constexpr char kDecompressEntry[] = "Decompress";
constexpr BYTE kPackMagic[2] = {0x1F, 0x8B};
}  // namespace

CPDCompressEngine::~CPDCompressEngine() {
    Unload();
}

void CPDCompressEngine::SetEngineName(const char* name) {
    std::string wanted = name ? name : "";
    if (wanted != m_name) {
        Unload();
        m_name = wanted;
    }
}

bool CPDCompressEngine::Load() {
    if (m_compress && m_decompress) {
        return true;
    }
    if (!m_module) {
        // Nothing is read back from this request; the load below decides whether the module can be
        // used.
        if (IPDAppServices* services = PDGetAppServices()) {
            services->RequireComponent(kOnDemandSection);
        }
        char path[MAX_PATH];
        PDMakeModuleDllPath(path, PDGetModuleInstance(), m_name.c_str());
        m_module = PDLoadLibrary(path);
        if (!m_module) {
            return false;
        }
        PDDebugInfo("Loaded compression engine (%s)", m_name.c_str());
    }
    m_compress = reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(PDGetProcAddress(m_module, kCompressEntry)));
    m_decompress =
        reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(PDGetProcAddress(m_module, kDecompressEntry)));
    // Both entries or neither: a module that lacks one is freed again, so the next call starts
    // from an empty state.
    if (!m_compress || !m_decompress) {
        Unload();
        return false;
    }
    return true;
}

void CPDCompressEngine::Unload() {
    if (m_module) {
        PDDebugInfo("Free compression engine");
        PDFreeLibrary(m_module);
    }
    // Both pointers lead into the module just freed, so they must go with the handle. The name
    // stays, which lets a later Load bring the same module back.
    m_module = nullptr;
    m_compress = nullptr;
    m_decompress = nullptr;
}

// The entry comes as a pointer to member, not as its value, because SetEngineName may clear it and
// Load fill it before the call reads it.
int CPDCompressEngine::Run(const char* engine, EntryPoint CPDCompressEngine::*entry, const void* source,
                           void* destination, int sourceLength, int* destinationLength) {
    SetEngineName(engine);
    // The module trusts its arguments: nothing it cannot use reaches it.
    if (!source || !destination || sourceLength <= 0 || !destinationLength || *destinationLength <= 0) {
        return kPDCompressFailed;
    }
    if (!Load() || !(this->*entry)) {
        return kPDCompressFailed;
    }
    return (this->*entry)(source, destination, sourceLength, destinationLength);
}

int CPDCompressEngine::Compress(const void* source, void* destination, int sourceLength, int* destinationLength) {
    return Run(kPDPackEngine, &CPDCompressEngine::m_compress, source, destination, sourceLength, destinationLength);
}

int CPDCompressEngine::Decompress(const void* source, void* destination, int sourceLength, int* destinationLength) {
    const auto* bytes = static_cast<const BYTE*>(source);
    // The length is tested before the two bytes are read. Input that is null, shorter or begins
    // otherwise takes the older module's name, and Run still rejects a null source or a length of
    // zero.
    bool packed = bytes && sourceLength >= 2 && bytes[0] == kPackMagic[0] && bytes[1] == kPackMagic[1];
    return Run(packed ? kPDPackEngine : kPDOldPackEngine, &CPDCompressEngine::m_decompress, source, destination,
               sourceLength, destinationLength);
}

CPDCompressEngine& PDGetCompressEngine() {
    // Released by PDCompressCleanup when the viewer unloads; never by a static destructor,
    // which could run after the platform's module table is gone.
    static CPDCompressEngine* const engine = new CPDCompressEngine;
    return *engine;
}

int PDCompressData(const void* source, void* destination, int sourceLength, int* destinationLength) {
    return PDGetCompressEngine().Compress(source, destination, sourceLength, destinationLength);
}

int PDDecompressData(const void* source, void* destination, int sourceLength, int* destinationLength) {
    return PDGetCompressEngine().Decompress(source, destination, sourceLength, destinationLength);
}

int PDCompressInitialize() {
    CPDCompressEngine& engine = PDGetCompressEngine();
    engine.SetEngineName(kPDPackEngine);
    return engine.Load() ? 1 : 0;
}

void PDCompressCleanup() {
    // The engine object itself stays, so a compression call after this loads its module again.
    PDGetCompressEngine().Unload();
}
