/*
 * Gives the test plug-in its list window and channel manager through creation functions, and turns
 * queued entries into list items: finished items pass on as they are, held bytes become text.
 */
#include "test_plugin.h"

#include "player_mgr.h"

namespace {

constexpr char kListClass[] = "RVPTestList";

}  // namespace

TestListWindow::~TestListWindow() {
    // The parent's destruction may already have taken the window, so the handle is tested first.
    if (IsWindow(m_window))
        DestroyWindow(m_window);
}

int TestListWindow::InitializeUI(HWND parent) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kListClass;
    RegisterClassA(&wc);  // fails harmlessly once registered
    m_notifyWindow = parent;
    m_window = CreateWindowExA(0, kListClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 90, 90, parent, nullptr, nullptr,
                               nullptr);
    return 1;
}

void TestPluginMgr::ParseMesage() {
    for (auto& e : m_events) {
        if (e->kind == CRVPEventEntry::kEvent) {
            // release() gives up ownership, so clearing the queue below leaves the item alive for
            // the list.
            m_ui->AddItem(e->item.release());
            continue;
        }
        auto* item = new CRVPItem;
        item->m_timeStamp = e->timeStamp;
        item->m_text.SetText(
            ORVString(reinterpret_cast<const char*>(e->holder->GetData()), e->holder->GetLength()));
        m_ui->AddItem(item);
    }
    m_events.clear();
}

int RVPContainerTemplate() {
    return 2100;
}

bool RVPNeedsResourceModule() {
    return true;
}

IRVPUICtrl* RVPCreateListWindow() {
    return new TestListWindow;
}

IRVPCCMgr* RVPCreateCCMgr(IRVPUICtrl* ui) {
    return new TestPluginMgr(ui);
}
