// Player messages as the engine hands them to a plug-in: the first byte picks the kind,
// the rest is one message or, for kind 0, a run of length-prefixed messages of any kind.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cc_mgr.h"

namespace {

class FuzzMgr : public IRVPCCMgr {
public:
    using IRVPCCMgr::IRVPCCMgr;
    void ParseMesage() override {
        for (auto& e : m_events)
            if (e->kind == CRVPEventEntry::kEvent)
                m_ui->AddItem(e->item.release());
        m_events.clear();
    }
};

// The engine's init data (1001) comes last: parts of a series reach it.
const DWORD kKinds[] = {RVP_KIND_INIT_DATA, RVP_KIND_USER_DATA, RVP_KIND_RAW, RVP_KIND_POSITION, RVP_KIND_CACHE,
                        RVP_KIND_ENGINE_INIT_DATA};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    IRVPUICtrl ui;
    FuzzMgr mgr(&ui);
    mgr.SetInterfaces(1, nullptr, nullptr);
    const BYTE* p = data + 1;
    size_t left = size - 1;
    const BYTE pick = data[0];
    if (pick % 6 != 5) {
        mgr.OnDataIndication(1, pick >> 4 ? 2006 : 2003, kKinds[pick % 6], static_cast<DWORD>(left), p);
    } else {
        // Each part: kind byte, 16-bit length, bytes.
        while (left >= 3) {
            const DWORD kind = kKinds[p[0] % 6];
            const size_t n = static_cast<size_t>(p[1]) | static_cast<size_t>(p[2]) << 8;
            p += 3;
            left -= 3;
            const size_t take = n < left ? n : left;
            mgr.OnDataIndication(1, 2003, kind, static_cast<DWORD>(take), p);
            p += take;
            left -= take;
            mgr.OnTimer();
        }
    }
    for (int i = 0; i < 4; ++i)
        mgr.OnTimer();
    return 0;
}
