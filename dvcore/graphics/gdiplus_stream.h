// A read-only COM stream over a private copy of some bytes, the form in which the
// GDI+ library takes encoded pictures.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "win32/gdiplus.h"

class GdiPlusMemoryStream {
public:
    // Null when the copy cannot be made (or there are no bytes).
    static std::unique_ptr<GdiPlusMemoryStream> Create(const void* data, size_t size);
    ~GdiPlusMemoryStream();
    GdiPlusMemoryStream(const GdiPlusMemoryStream&) = delete;
    GdiPlusMemoryStream& operator=(const GdiPlusMemoryStream&) = delete;

    IStream* Stream();

private:
    GdiPlusMemoryStream() = default;
    struct Object;
    Object* m_object = nullptr;
};
