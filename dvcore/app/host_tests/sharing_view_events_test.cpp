// The page view's viewport reaches the other participants through the application's
// sharing view: a presenter's view moves, an attendee's view check, and the steps a
// presenter's document sends again with a move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <arm_quiet_controller.h>

#include "../document/document.h"
#include "../model/archive.h"
#include "../model/privileges.h"
#include "../objects/value_set.h"
#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "share_blocks.h"
#include "viewer_host_fixture.h"

namespace {

// Keeps what the sharing view sends; every other call answers 0.
class SentKeeper : public HostSentKeeper {
public:
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t*) override { return 0; }
};

constexpr DWORD kSelfNode = 0x40002;
constexpr DWORD kMeetingHostNode = 0x40001;

class SharingViewEvents : public ViewerHost {
protected:
    void SetUp() override {
        ViewerHost::SetUp();
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
        m_app = PDGetDvApp();
        ASSERT_NE(m_app, nullptr);
        m_view = m_app->GetRemoteView();
        m_view->SetPlayback(true);
        ASSERT_TRUE(m_view->SetNodeController(&m_controller));
        m_view->SetPlayback(false);
        m_view->SetSessionState(1);
        m_view->GetEnrollParams().ownNode = kSelfNode;
        m_view->GetEnrollParams().defaultDestination = 1;
        m_view->SetHostNode(kMeetingHostNode);
        m_document = static_cast<CPDDocument*>(m_app->GetWhiteboard());
        m_document->SetPageCount(3);
        m_page = m_app->GetPageView();
        ASSERT_NE(m_page, nullptr);
        m_page->m_document = m_document;
        m_view->m_document = m_document;
    }
    void TearDown() override {
        m_view->SetPlayback(true);
        m_view->SetNodeController(nullptr);
        m_app->m_presenter = 0;
        PDSetPrivilegeMode(0);
        ViewerHost::TearDown();
    }
    // The view commands sent, as "action value trailing-bytes".
    std::vector<std::string> ViewCommands() {
        std::vector<std::string> out;
        for (const SentKeeper::Sent& sent : m_controller.sent) {
            if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) != PD_PDU_VIEWCOMMAND) {
                continue;
            }
            CPDViewCommandPdu message;
            CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
            EXPECT_TRUE(message.Read(ar));
            out.push_back(std::to_string(message.m_action) + " " + std::to_string(message.m_value) + " " +
                          std::to_string(ar.GetLength() - ar.GetPosition()));
        }
        return out;
    }
    int CountOf(BYTE code) {
        int n = 0;
        for (const SentKeeper::Sent& sent : m_controller.sent) {
            n += PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == code;
        }
        return n;
    }

    SentKeeper m_controller;
    CDvApp* m_app = nullptr;
    CDvRemoteView* m_view = nullptr;
    CPDDocument* m_document = nullptr;
    CDvViewBase* m_page = nullptr;
};

// The presenter's viewport goes out by its fit mode: the whole page with nothing after
// it, the width with the anchor, any other with the anchor and the zoom. An attendee
// asked by the presenter answers with a check of its own that awaits the answers.
TEST_F(SharingViewEvents, ThePageViewsViewportGoesOutAsAMoveOrACheckByItsFitMode) {
    struct Case {
        int presenter;
        int fitMode;
        const char* sent;
    } const cases[] = {
        {1, 1, "4 0 0"}, {1, 2, "5 0 8"}, {1, 0, "7 0 12"},
        {0, 1, "9 1 0"}, {0, 2, "9 2 8"}, {0, 0, "9 0 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "presenter " << c.presenter << " fit " << c.fitMode);
        m_controller.sent.clear();
        m_app->m_presenter = c.presenter;
        PDSetPrivilegeMode(c.presenter);
        m_document->m_fitMode = c.fitMode;
        ASSERT_TRUE(m_page->OnEvent(10123, 0));
        EXPECT_EQ(ViewCommands(), std::vector<std::string>{c.sent});
        if (!c.presenter) {
            EXPECT_EQ(m_view->IsAwaiting(), 1);
        }
    }
}

// With a move, a presenter's document of type value 1 sends its shown page's steps and
// its pending remote objects again, once it has steps at all; others send only the move.
// Each object goes first to the views (the sharing view passes it on to everyone as 0x85),
// then to the meeting host as a kept copy (0x86).
TEST_F(SharingViewEvents, APresentersStepDocumentSendsItsStepsAgainWithAMove) {
    m_view->AttachStepSender(m_document);
    m_app->m_presenter = 1;
    PDSetPrivilegeMode(1);
    m_document->UpdateUserEntry(1, 7, 2, 0, 0, true);
    CPDValueSet target;
    target.SetPageNumber(1);
    m_document->ShowPageStep(&target, 1);
    struct Case {
        DWORD type;
        int commands;
        int objects;
    } const cases[] = {{1, 3, 2}, {0, 0, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_document->m_typeValue = c.type;
        m_controller.sent.clear();
        ASSERT_TRUE(m_page->OnEvent(10123, 0));
        EXPECT_EQ(CountOf(PD_PDU_VIEWCOMMAND), 1);
        EXPECT_EQ(CountOf(PD_PDU_PAGECOMMAND), c.commands);
        EXPECT_EQ(CountOf(PD_PDU_OBJECT), c.objects);
        std::vector<std::pair<BYTE, bool>> objects;  // action, sent to the meeting host
        for (const SentKeeper::Sent& sent : m_controller.sent) {
            if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_OBJECT) {
                CPDObjectPdu message;
                CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
                ASSERT_TRUE(message.Read(ar));
                objects.emplace_back(message.m_action, sent.target == kMeetingHostNode);
                EXPECT_EQ(message.m_a, 1u);
                EXPECT_EQ(message.m_b, static_cast<DWORD>(m_document->GetDocumentId()));
            }
        }
        if (c.objects) {
            const std::vector<std::pair<BYTE, bool>> expected{{0x85, false}, {0x86, true}};
            EXPECT_EQ(objects, expected);
        }
    }
    m_document->m_typeValue = 0;
}

// A page's zoom goes to the participants as the application's view mode when one is set
// (fit page or width), else as the zoom the page keeps.
TEST_F(SharingViewEvents, AZoomedPageGoesOutWithTheViewModeOrItsOwnZoom) {
    struct Case {
        double zoom;  // negative: a view mode
        float sent;
    } const cases[] = {{1.5, 1.5f}, {-2, 2.0f}, {-5, 1.0f}, {-1, 1.0f}, {0.75, 0.75f}};
    CPDDocument* document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
    ASSERT_NE(document, nullptr);
    for (int i = 0; i < 2; ++i) {
        document->NewPage();
        document->SaveWorkingPage();
    }
    ASSERT_NE(document->FindPageEntry(1), nullptr);
    m_view->m_document = document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        m_controller.sent.clear();
        document->SetPageZoom(1, c.zoom);
        std::vector<float> zooms;
        for (const SentKeeper::Sent& sent : m_controller.sent) {
            if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) != PD_PDU_VIEWCOMMAND) {
                continue;
            }
            CPDViewCommandPdu message;
            CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
            ASSERT_TRUE(message.Read(ar));
            EXPECT_EQ(message.m_action, 8);
            EXPECT_EQ(message.m_page, 1u);
            EXPECT_EQ(message.m_documentId, static_cast<DWORD>(document->GetDocumentId()));
            ASSERT_EQ(ar.GetLength() - ar.GetPosition(), 12);
            DWORD first = 1, second = 1;
            float zoom = 0;
            ar.Read(&first, 4);
            ar.Read(&second, 4);
            ar.Read(&zoom, 4);
            EXPECT_EQ(first, 0u);
            EXPECT_EQ(second, 0u);
            zooms.push_back(zoom);
        }
        EXPECT_EQ(zooms, std::vector<float>{c.sent});
    }
    m_view->m_document = m_document;
}

// A presenter's recording starts from a clean slate for every document of the application,
// the quick-start document too, and records the page's zoom as the participants take it.
TEST_F(SharingViewEvents, StartingTheRecordingClearsTheQuickStartDocumentAndRecordsTheSharedZoom) {
    CPDDocument* document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
    ASSERT_NE(document, nullptr);
    document->NewPage();
    document->SaveWorkingPage();
    ASSERT_NE(document->LoadPage(0, false), nullptr);
    m_app->m_activeDocument = document;
    m_view->m_document = document;
    auto* quickStart = new CPDDocument(m_app);
    quickStart->NewPage();
    quickStart->SaveWorkingPage();
    m_app->SetQuickStartDocument(quickStart);
    ASSERT_EQ(m_app->FindDocument(static_cast<DWORD>(kPDQuickStartDocId)), quickStart);
    quickStart->SetAllPagesSent(true);
    quickStart->SetAllPagesPublished(true);
    m_app->m_presenter = 1;
    struct Case {
        double zoom;  // negative: a view mode
        float recorded;
    } const cases[] = {{1.25, 1.25f}, {-2, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        document->SetPageZoom(0, c.zoom);
        m_controller.sent.clear();
        ASSERT_EQ(m_view->SendSessionRequest(kDvSessionStartRecording), 0);
        EXPECT_FALSE(quickStart->IsSent());
        EXPECT_FALSE(quickStart->IsPagePublished(0));
        // The view state's record: kind 255 over a view command of action 8 and its zoom.
        std::vector<float> zooms;
        for (const SentKeeper::Sent& sent : m_controller.sent) {
            const std::vector<BYTE>& b = sent.bytes;
            if (b.size() < 35 || b[4] != 255) {
                continue;
            }
            DWORD textLength = 0;
            std::memcpy(&textLength, b.data() + 5, 4);
            const size_t code = 9 + textLength;
            if (code + 27 > b.size() || b[code] != PD_PDU_VIEWCOMMAND) {
                continue;
            }
            const size_t data = code + 26;
            CPDViewCommandPdu message;
            CPDMemArchive ar(const_cast<BYTE*>(b.data() + data), static_cast<int>(b.size() - data), false);
            if (!message.Read(ar) || message.m_action != 8 || ar.GetLength() - ar.GetPosition() != 12) {
                continue;
            }
            float zoom = 0;
            ar.Seek(kPDSeekBegin, ar.GetPosition() + 8);
            ar.Read(&zoom, 4);
            zooms.push_back(zoom);
        }
        EXPECT_EQ(zooms, std::vector<float>{c.recorded});
        m_view->SendSessionRequest(kDvSessionStopAndPublish);
        EXPECT_TRUE(quickStart->IsPagePublished(0));
    }
    m_app->m_presenter = 0;
    m_app->SetQuickStartDocument(nullptr);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// The tab order the user gives and the presenter's timed advance reach the participants.
TEST_F(SharingViewEvents, TheTabOrderAndThePresentersTimedAdvanceGoOut) {
    CPDDocument* first = m_app->CreateNamedDocument("", true, "one", nullptr, true, 0, true);
    CPDDocument* second = m_app->CreateNamedDocument("", true, "two", nullptr, true, 0, true);
    ASSERT_TRUE(first && second);
    const DWORD firstId = static_cast<DWORD>(first->GetDocumentId());
    const DWORD secondId = static_cast<DWORD>(second->GetDocumentId());
    m_app->InsertTabItem(-1, "one", firstId, 0);
    m_app->InsertTabItem(-1, "two", secondId, 0);
    m_app->m_activeDocument = first;
    m_view->m_document = first;
    m_controller.sent.clear();
    m_app->ApplyDocumentTitles({secondId, firstId}, true);
    std::vector<DWORD> tabs;
    for (int i = 0; i < m_app->GetTitleCount(); ++i) {
        tabs.push_back(m_app->GetTitleDocumentAt(i));
    }
    ASSERT_GE(tabs.size(), 2u);
    EXPECT_EQ(tabs[0], secondId);
    ASSERT_EQ(CountOf(PD_PDU_DOCUMENTLIST), 1);
    for (const SentKeeper::Sent& sent : m_controller.sent) {
        if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_DOCUMENTLIST) {
            CPDDocumentListPdu message;
            CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
            ASSERT_TRUE(message.Read(ar));
            EXPECT_EQ(message.m_documents, tabs);
        }
    }

    m_app->m_presenter = 1;
    m_app->SetAdvanceDocument(secondId);
    struct Case {
        int running;
        int seconds;
        BYTE flag;
        BYTE action;
    } const cases[] = {{1, 9, 1, 1}, {0, 4, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.running);
        m_controller.sent.clear();
        m_app->ShareAdvanceState(c.running, c.seconds, c.flag);
        ASSERT_EQ(CountOf(PD_PDU_AUTOADVANCE), 1);
        for (const SentKeeper::Sent& sent : m_controller.sent) {
            if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_AUTOADVANCE) {
                CPDAutoAdvancePdu message;
                CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
                ASSERT_TRUE(message.Read(ar));
                EXPECT_EQ(message.m_action, c.action);
                EXPECT_EQ(message.m_setting1, c.seconds);
                EXPECT_EQ(message.m_setting2, c.flag);
                EXPECT_EQ(message.m_documentId, secondId);
            }
        }
    }
    m_app->m_presenter = 0;
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A document a panelist shares says so in bit 0 of its value, and the document keeps it; a
// presenter's or host's does not. A first-shared document of a round id goes to the meeting
// host, any other to the whole session.
TEST_F(SharingViewEvents, APanelistsDocumentSaysSoAndAFirstSharedRoundOneGoesToTheMeetingHost) {
    struct Case {
        int panelist;
        int presenter;
        bool firstShared;
        DWORD bit;
        DWORD target;
    } const cases[] = {
        {1, 0, false, 1, 1},
        {1, 1, false, 0, 1},
        {0, 0, false, 0, 1},
        {0, 1, true, 0, kMeetingHostNode},
        {1, 0, true, 1, kMeetingHostNode},
    };
    ASSERT_EQ(m_document->GetDocumentId() & 0xFFFF, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "panelist " << c.panelist << " presenter " << c.presenter << " first "
                                        << c.firstShared);
        m_app->SetPanelist(c.panelist);
        m_app->m_presenter = c.presenter;
        m_document->m_panelist = 0;
        m_document->State().SetShareFlags(c.firstShared);
        m_controller.sent.clear();
        m_view->OnDocumentEvent(10013, m_document->GetDocumentId());
        ASSERT_EQ(CountOf(PD_PDU_DOCUMENT), 1);
        const SentKeeper::Sent& sent = m_controller.sent.back();
        CPDDocumentPdu message;
        CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
        ASSERT_TRUE(message.Read(ar));
        EXPECT_EQ(message.m_action, 1);
        EXPECT_EQ(message.m_value & 1u, c.bit);
        EXPECT_EQ(m_document->m_panelist, c.bit);
        EXPECT_EQ(sent.target, c.target);
    }
    m_app->SetPanelist(0);
    m_document->State().SetShareFlags(false);
}

}  // namespace
