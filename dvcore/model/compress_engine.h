// The process-wide binding to the outside compression modules MBPACK (whose output
// begins 0x1F 0x8B) and MBPACKO (the older form), loaded by name from the viewer's folder.
#pragma once

#include <string>

#include <windows.h>

inline constexpr char kPDPackEngine[] = "MBPACK";
inline constexpr char kPDOldPackEngine[] = "MBPACKO";
inline constexpr int kPDCompressFailed = -1;

class CPDCompressEngine {
public:
    // (source, destination, source length, destination capacity in / bytes made out)
    using EntryPoint = int (*)(const void*, void*, int, int*);

    CPDCompressEngine() = default;
    ~CPDCompressEngine();
    CPDCompressEngine(const CPDCompressEngine&) = delete;
    CPDCompressEngine& operator=(const CPDCompressEngine&) = delete;

    // A new name unloads the module of the old one; the same name keeps it.
    void SetEngineName(const char* name);
    const char* GetEngineName() const { return m_name.c_str(); }
    bool Load();
    void Unload();
    bool IsLoaded() const { return m_module != nullptr; }

    int Compress(const void* source, void* destination, int sourceLength, int* destinationLength);
    int Decompress(const void* source, void* destination, int sourceLength, int* destinationLength);

private:
    int Run(const char* engine, EntryPoint CPDCompressEngine::*entry, const void* source, void* destination,
            int sourceLength, int* destinationLength);

    HMODULE m_module = nullptr;
    std::string m_name;
    EntryPoint m_compress = nullptr;
    EntryPoint m_decompress = nullptr;
};

CPDCompressEngine& PDGetCompressEngine();
int PDCompressData(const void* source, void* destination, int sourceLength, int* destinationLength);
int PDDecompressData(const void* source, void* destination, int sourceLength, int* destinationLength);
int PDCompressInitialize();
void PDCompressCleanup();
