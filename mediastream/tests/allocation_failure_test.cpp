// Allocation failures while a session is made. The test program's global allocation
// functions fail allocations of one chosen size on request.
#include "session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "netkit/result_codes.h"
#include "streaming_session.h"
#include "null_session_sink.h"

namespace {

std::atomic<size_t> g_failSize{0};

void* Allocate(size_t size) {
    if (size != 0 && size == g_failSize.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

// The replacements allocate with malloc and free with free. gcc, inlining a delete into code
// whose new it does not see as this one, takes the pair for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(CreateStreamingSessionInstance, ReportsAnAllocationFailureAsAFailure) {
    // The session object itself, and its receive buffer made part way through construction.
    const size_t sizes[] = {sizeof(CSession), kSessionBufferSize};
    for (size_t size : sizes) {
        NullSessionSink sink;
        IStreamingSessionInterface* session = nullptr;
        g_failSize = size;
        const DWORD result = CreateStreamingSessionInstance(&sink, &session);
        g_failSize = 0;
        EXPECT_EQ(result, static_cast<DWORD>(CM_ERROR_OUT_OF_MEMORY)) << size;
        EXPECT_EQ(session, nullptr);
    }
    NullSessionSink sink;
    IStreamingSessionInterface* session = nullptr;
    ASSERT_EQ(CreateStreamingSessionInstance(&sink, &session), CM_OK);
    EXPECT_EQ(session->Destroy(), CM_OK);
}
