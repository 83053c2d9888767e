// Feeds hostile bytes to every sharing-message reader, the envelope router with a small
// tree (public, private and stamped bodies included), the participant record, the value
// set, and the session view's dispatch of a received block, once from the host node and
// once from a plain participant.
#include <cstdint>
#include <memory>
#include <vector>

#include "../../document/document.h"
#include "../../model/archive.h"
#include "../../objects/value_set.h"
#include "client_info.h"
#include "headless_driver.h"
#include "comm.h"
#include "data_trans.h"
#include "node.h"
#include "node_kvf.h"
#include "pdu.h"
#include "remote_view.h"
#include "share_globals.h"

namespace {

const BYTE kCodes[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 16, 20, 21, 22, 24, 25, 40, 42, 43, 44, 45, 46, 81};

class FuzzNode : public CPDNodeBase {
public:
    FuzzNode(CPDNodeBase* parent, DWORD id) : CPDNodeBase(parent), m_id(id) {}
    DWORD GetNodeID() override { return m_id; }
    int OnNodeMessage(PDNodeMessage* message) override {
        // A node reads its body as the rich-media node does: stamp, then blob.
        if (message->receiver) {
            BYTE stamp[9];
            const BYTE* blob = nullptr;
            DWORD length = 0;
            if (message->value == kPDNodeValueStamped) {
                message->receiver->Read(stamp, sizeof(stamp));
            }
            if (message->receiver->ReadBlob(blob, length) && length) {
                m_sum += blob[0] + blob[length - 1];
            }
        }
        for (DWORD i = 0; message->items && i < message->count; ++i) {
            if (message->items[i].length) {
                m_sum += message->items[i].data[message->items[i].length - 1];
            }
        }
        return 0;
    }

private:
    DWORD m_id;
    unsigned m_sum = 0;
};

// Makes the documents that received document messages describe.
class FuzzHost : public IDvSharingHost {
public:
    bool SwitchToDocument(DWORD, bool) override { return true; }
    bool ClearDocument(DWORD) override { return true; }
    void PrintDocument() override {}
    void SetApplicationState(int) override {}
    CPDDocBase* GetActiveDocument() override { return nullptr; }
    std::vector<CPDDocBase*> GetOpenDocuments() override {
        std::vector<CPDDocBase*> open;
        for (const auto& document : m_made) open.push_back(document.get());
        return open;
    }
    void RaiseEvent(int, int) override {}
    CPDDocument* CreateDocument(DWORD, bool) override {
        if (m_made.size() >= 4) {
            return nullptr;
        }
        m_made.push_back(std::make_unique<CPDDocument>(nullptr));
        return m_made.back().get();
    }

private:
    std::vector<std::unique_ptr<CPDDocument>> m_made;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    auto* bytes = const_cast<uint8_t*>(data);
    int length = static_cast<int>(size);
    for (BYTE code : kCodes) {
        std::unique_ptr<CPDPduHeader> pdu(PDCreatePdu(code));
        CPDMemArchive ar(bytes, length, false);
        if (pdu->Read(ar)) {
            CPDMemArchive out;
            pdu->Write(out, nullptr, kPDPduWriteLatest);
        }
    }

    CPDNodeBase root(nullptr);
    auto* doc = new FuzzNode(&root, 0x00010001);
    auto* page = new FuzzNode(doc, 2);
    new FuzzNode(page, 7);
    // A rich-media node takes file announcements and ids into its pool.
    auto* kvf = new CPDNodeKVF(95, page);
    kvf->SetKey(8);
    new FuzzNode(&root, 5);
    PDRouteNodeMessageTo(&root, data, static_cast<DWORD>(size), 2, 0x10005);

    // One view with a three-page document, no engine: what it would send stays queued.
    {
        CPDDocument document(nullptr);
        document.SetDocumentId(0x00010001);
        document.SetPageCount(3);
        FuzzHost host;
        CDvRemoteView view(nullptr);
        view.SetSharingHost(&host);
        view.m_document = &document;
        view.SetHostNode(0x10001);
        view.SetPresenterNode(0x10002);
        view.SetFaxFolder("/nonexistent-fax-folder");
        view.OnSharingData(2, data, static_cast<DWORD>(size), 0x10001);
        view.OnSharingData(2, data, static_cast<DWORD>(size), 0x10003);
        view.m_document = nullptr;
        PDSetSharingView(nullptr);
        // The boxes a failed fax write shows are recorded by the window layer: let them go.
        pd::user::takeMessageBoxRecords();
    }

    CPDClientInfo info;
    CPDMemArchive infoArchive(bytes, length, false);
    info.Read(infoArchive);
    CPDValueSet set;
    CPDMemArchive setArchive(bytes, length, false);
    set.Read(setArchive);
    return 0;
}
