// The memory stream handed to GdipCreateBitmapFromStream.
#include "gdiplus_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Presents a private byte vector to GDI+ as a readable, seekable COM stream. Create copies the
// caller's bytes into an Object, Stream hands that object out under the IStream type, and the
// library then calls it through its virtual table. Read and Seek share one position, which stays
// between 0 and the number of bytes. The wrapper must outlive every use of the stream, because
// reference counting does not keep the object alive.
constexpr HRESULT kOk = 0;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr DWORD kSeekSet = 0;
constexpr DWORD kSeekCurrent = 1;
constexpr DWORD kSeekEnd = 2;

}  // namespace

// Laid out as a COM object: the interface table first, in the stream's call order.
struct GdiPlusMemoryStream::Object {
    virtual HRESULT QueryInterface(const GUID*, void** out) {
        if (out)
            *out = nullptr;
        return kFail;
    }
    virtual ULONG AddRef() { return 1; }
    virtual ULONG Release() { return 1; }  // owned by the wrapper, never by its users
    virtual HRESULT Read(void* out, ULONG size, ULONG* got) {
        // The subtraction cannot wrap because the position never passes the end. With 10 bytes and
        // the position at 8, a request for 4 copies 2; the next one copies none and still
        // succeeds.
        const size_t n = std::min<size_t>(size, bytes.size() - at);
        if (n > 0)
            std::memcpy(out, bytes.data() + at, n);
        at += n;
        if (got)
            *got = static_cast<ULONG>(n);
        return kOk;
    }
    virtual HRESULT Write(const void*, ULONG, ULONG*) { return kFail; }
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) {
        LONGLONG base = 0;
        if (origin == kSeekCurrent)
            base = static_cast<LONGLONG>(at);
        else if (origin == kSeekEnd)
            base = static_cast<LONGLONG>(bytes.size());
        else if (origin != kSeekSet)
            return kFail;
        const LONGLONG target = base + move;
        // The end itself is a valid position. A refused move leaves the old position as it was.
        if (target < 0 || target > static_cast<LONGLONG>(bytes.size()))
            return kFail;
        at = static_cast<size_t>(target);
        if (position)
            *position = at;
        return kOk;
    }
    // Declared after the interface methods so that it shifts none of their table entries.
    virtual ~Object() = default;

    std::vector<BYTE> bytes;
    size_t at = 0;
};

std::unique_ptr<GdiPlusMemoryStream> GdiPlusMemoryStream::Create(const void* data, size_t size) {
    if (!data || size == 0)
        return nullptr;
    std::unique_ptr<GdiPlusMemoryStream> stream(new (std::nothrow) GdiPlusMemoryStream);
    if (!stream)
        return nullptr;
    try {
        // The object is attached before the bytes are copied, so if the copy runs out of memory
        // the wrapper's destructor frees it.
        stream->m_object = new Object;
        const auto* first = static_cast<const BYTE*>(data);
        stream->m_object->bytes.assign(first, first + size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return stream;
}

GdiPlusMemoryStream::~GdiPlusMemoryStream() { delete m_object; }

IStream* GdiPlusMemoryStream::Stream() { return reinterpret_cast<IStream*>(m_object); }
