// Metafiles written by a third-party library (libUEMF) for the player tests: a Windows
// metafile and an enhanced metafile, each with the writer's own handle table, in the test
// folder and removed when done.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <uwmf.h>  // with the EMF writer

namespace uemf_test_support {

inline std::vector<BYTE> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace uemf_test_support

// A Windows metafile of one inch at 1440 units (a twip a unit).
class UemfFile {
public:
    explicit UemfFile(const char* name) : m_path(::testing::TempDir() + "/" + name) {
        m_ok = wmf_start(m_path.c_str(), 65536, 65536, &m_track) == 0 && wmf_htable_create(32, 32, &m_handles) == 0;
        U_PAIRF* size = U_PAIRF_set(1.0f, 1.0f);
        m_ok = m_ok && wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(size, 1440)), m_track, 1) == 0;
        free(size);
    }
    ~UemfFile() {
        if (m_track) {
            wmf_free(&m_track);
        }
        if (m_handles) {
            wmf_htable_free(&m_handles);
        }
        std::remove(m_path.c_str());
    }
    UemfFile(const UemfFile&) = delete;
    UemfFile& operator=(const UemfFile&) = delete;

    WMFHANDLES* Handles() { return m_handles; }
    // Appends the record and frees it.
    void Put(char* record) {
        if (!m_ok || !record) {
            free(record);
            m_ok = false;
            return;
        }
        m_ok = wmf_append(reinterpret_cast<U_METARECORD*>(record), m_track, 1) == 0;
    }
    // Ends with the end record; the file's bytes, or none when a step failed.
    std::vector<BYTE> Finish() {
        Put(U_WMREOF_set());
        m_ok = m_ok && wmf_finish(m_track) == 0;
        wmf_free(&m_track);
        return m_ok ? uemf_test_support::ReadFileBytes(m_path) : std::vector<BYTE>{};
    }

private:
    std::string m_path;
    WMFTRACK* m_track = nullptr;
    WMFHANDLES* m_handles = nullptr;
    bool m_ok = false;
};

// An enhanced metafile with its header written: bounds in pixels, frame in 0.01 mm, the
// reference device in pixels and millimetres.
class UemfEmfFile {
public:
    UemfEmfFile(const char* name, U_RECTL bounds, U_RECTL frame, U_SIZEL device, U_SIZEL millimetres)
        : m_path(::testing::TempDir() + "/" + name) {
        m_ok = emf_start(m_path.c_str(), 65536, 65536, &m_track) == 0 && htable_create(32, 32, &m_handles) == 0;
        if (m_ok) {
            Put(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, millimetres, 0));
        }
    }
    ~UemfEmfFile() {
        if (m_track) {
            emf_free(&m_track);
        }
        if (m_handles) {
            htable_free(&m_handles);
        }
        std::remove(m_path.c_str());
    }
    UemfEmfFile(const UemfEmfFile&) = delete;
    UemfEmfFile& operator=(const UemfEmfFile&) = delete;

    EMFHANDLES* Handles() { return m_handles; }
    // Appends the record and frees it.
    void Put(char* record) {
        if (!m_ok || !record) {
            free(record);
            m_ok = false;
            return;
        }
        m_ok = emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), m_track, 1) == 0;
    }
    // Ends with the end record; the file's bytes, or none when a step failed.
    std::vector<BYTE> Finish() {
        Put(U_EMREOF_set(0, nullptr, m_track));
        m_ok = m_ok && emf_finish(m_track, m_handles) == 0;
        emf_free(&m_track);
        return m_ok ? uemf_test_support::ReadFileBytes(m_path) : std::vector<BYTE>{};
    }

private:
    std::string m_path;
    EMFTRACK* m_track = nullptr;
    EMFHANDLES* m_handles = nullptr;
    bool m_ok = false;
};
