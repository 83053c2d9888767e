// The provider's data blocks: the recorded-data parser checks every count and length
// against the block, whatever the engine's status. The input is a status byte and a run
// of blocks, each behind a 16-bit length; what is left is the last block.
#include <cstdint>

#include "data_parser.h"
#include "pse_app.h"
#include "pse_ctrl.h"
#include "req_mgr.h"
#include "session_table.h"
#include "tests/null_plugin.h"

namespace {

struct Engine {
    Engine() {
        ctrl.Initialize(0);
        static const RVPSessionPair pairs[] = {{3, &plugin}, {4, &plugin}, {5, &plugin}, {6, &plugin}, {21, &plugin}};
        ctrl.LoadSession(5, pairs);
        const RVPTeleSegment segments[] = {{1000, 5000, 0, 0, 40, 16}, {6000, 9000, 0, 0, 20, 8}};
        ctrl.GetSessionData(2, segments);
    }
    NullPlugin plugin;
    CRVPPSECtrl ctrl;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Engine engine;
    if (size < 1 || size > 0x100000)
        return 0;
    CRVPPSEApp* app = engine.ctrl.GetEngine();
    CRVPDATAParser* parser = app->GetParser();
    app->SetStatus(static_cast<BYTE>(data[0] % 12));
    size_t pos = 1;
    while (pos < size) {
        size_t length = size - pos;
        if (length > 2) {
            const size_t declared = data[pos] | (data[pos + 1] << 8);
            if (declared + 2 <= length) {
                pos += 2;
                length = declared;
            }
        }
        parser->OnData(data + pos, static_cast<DWORD>(length));
        pos += length;
    }
    app->GetSessionTable()->MoveTo(app->GetRecordStart() + app->GetPlayTime());
    app->GetSessionTable()->Reset();
    parser->Reset();
    app->GetReqMgr()->Reset();
    return 0;
}
