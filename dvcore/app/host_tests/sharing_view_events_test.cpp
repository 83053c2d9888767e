// The page view's viewport reaches the other participants through the application's
// sharing view: a presenter's view moves, an attendee's view check, and the steps a
// presenter's document sends again with a move.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arm_quiet_controller.h>

#include "../document/document.h"
#include "../document/page.h"
#include "../import/picture_page.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/memory_block.h"
#include "../model/page_header.h"
#include "../model/page_object_store.h"
#include "../model/stored_chain.h"
#include "../model/object_factory.h"
#include "../model/privileges.h"
#include "../model/message_box.h"
#include "../model/resource_module.h"
#include "../objects/annotation_objects.h"
#include "../objects/value_set.h"
#include "../share/client_info.h"
#include "../share/clock_sync.h"
#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "document_services.h"
#include "host_services.h"
#include "dv_app.h"
#include "box_composite.h"
#include "share_blocks.h"
#include "viewer_host_fixture.h"

namespace {

// Keeps what the sharing view sends; every other call answers 0.
class SentKeeper : public HostSentKeeper {
public:
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t*) override { return 0; }
    // Records for the recording are announced by control (-200, 40); with keepRecordsApart
    // they are kept apart from what the session gets.
    int Control(int code, uint32_t pair[2]) override {
        nextIsRecord = keepRecordsApart && code == -200 && pair[1] == 40;
        return 0;
    }
    int SendData(uint32_t handle, uint32_t target, uint32_t priority, const void* data, uint32_t length,
                 uint32_t value) override {
        if (nextIsRecord) {
            nextIsRecord = false;
            auto* bytes = static_cast<const BYTE*>(data);
            records.emplace_back(bytes, bytes + length);
            return 0;
        }
        return HostSentKeeper::SendData(handle, target, priority, data, length, value);
    }
    int RequestSharedData(uint32_t, uint32_t id, IArmSharedDataSink* to) override {
        requested.push_back(id);
        sink = to;
        return 0;
    }
    // The blocks asked of their owners, and what the engine does on each request.
    int RequestData(uint32_t, uint32_t id) override {
        dataRequests.push_back(id);
        if (onDataRequest) {
            onDataRequest(id);
        }
        return 0;
    }
    std::vector<uint32_t> dataRequests;
    std::function<void(uint32_t)> onDataRequest;
    bool keepRecordsApart = false;
    bool nextIsRecord = false;
    std::vector<std::vector<BYTE>> records;
    std::vector<uint32_t> requested;
    // Where the engine hands the requested blocks.
    IArmSharedDataSink* sink = nullptr;
};

// The host's call-outs, kept while a test sets the list.
std::vector<std::array<DWORD_PTR, 4>>* g_hostCalls = nullptr;

// The page titles of the host's page list (call-out 1, 67), copied while they are valid.
std::vector<std::string>* g_hostTitles = nullptr;

// The page records the host heard, {document id, page}, while set.
std::vector<std::pair<DWORD, int>>* g_hostPageRecords = nullptr;

int RecordHostCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (g_hostCalls) {
        // A page record lives only for its call-out: its document id is kept in its place.
        if (type == 0 && command == 15 && value2) {
            const auto* record = reinterpret_cast<const CDvPageReport*>(value2);
            if (g_hostPageRecords) {
                g_hostPageRecords->emplace_back(record->documentId, record->page);
            }
            value2 = record->documentId;
        }
        g_hostCalls->push_back({static_cast<DWORD_PTR>(type), static_cast<DWORD_PTR>(command), value1, value2});
    }
    if (g_hostTitles && type == 1 && command == 67 && value2) {
        g_hostTitles->push_back(std::to_string(value1) + " " + reinterpret_cast<const char*>(value2));
    }
    return 0;
}

// What the host hears while the action runs.
std::vector<std::array<DWORD_PTR, 4>> HostCallsDuring(const std::function<void()>& action) {
    std::vector<std::array<DWORD_PTR, 4>> calls;
    g_hostCalls = &calls;
    SetHostCallOut(RecordHostCall);
    action();
    SetHostCallOut(nullptr);
    g_hostCalls = nullptr;
    return calls;
}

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

    // The messages of the code sent, read.
    template <typename T>
    std::vector<T> SentOf(BYTE code) {
        std::vector<T> out;
        for (const SentKeeper::Sent& sent : m_controller.sent) {
            if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == code) {
                CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
                out.emplace_back();
                EXPECT_TRUE(out.back().Read(ar));
            }
        }
        return out;
    }
    // A tab document of three blank pages, shown at the page given.
    CPDDocument* ShownDocument(int page) {
        CPDDocument* document = m_app->CreateNamedDocument("", true, "tab", nullptr, false, 0, true);
        EXPECT_NE(document, nullptr);
        if (!document) {
            return nullptr;
        }
        for (int i = 0; i < 3; ++i) {
            document->NewPage();
            document->SaveWorkingPage();
        }
        EXPECT_NE(document->LoadPage(page, false), nullptr);
        document->ShowPage(page, false);
        m_app->m_activeDocument = document;
        m_view->m_document = document;
        return document;
    }

    // Closes the shared documents a test received and brings the whiteboard back.
    void CloseReceived(std::initializer_list<DWORD> ids) {
        for (DWORD id : ids) {
            m_mod->GetApp().ClearCurrentDocument(id, 0);
        }
        m_app->m_activeDocument = nullptr;
        m_view->m_document = m_document;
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

// While recording, the steps a presenter's step document sends again with a move go into
// the recording as page commands (kind 14), each with its document.
TEST_F(SharingViewEvents, TheStepsSentAgainWithAMoveAreRecorded) {
    m_view->AttachStepSender(m_document);
    m_app->m_presenter = 1;
    PDSetPrivilegeMode(1);
    m_document->UpdateUserEntry(1, 7, 2, 0, 0, true);
    CPDValueSet target;
    target.SetPageNumber(1);
    m_document->ShowPageStep(&target, 1);
    m_document->m_typeValue = 1;
    m_controller.keepRecordsApart = true;
    ASSERT_EQ(m_mod->GetApp().RvpDoCommand(kDvSessionStartRecording, 0, 0), 0);
    m_controller.sent.clear();
    m_controller.records.clear();
    ASSERT_TRUE(m_page->OnEvent(10123, 0));
    ASSERT_EQ(CountOf(PD_PDU_PAGECOMMAND), 3);
    int recorded = 0;
    for (const std::vector<BYTE>& b : m_controller.records) {
        if (b.size() < 9) {
            continue;
        }
        DWORD textLength = 0;
        std::memcpy(&textLength, b.data() + 5, 4);
        const size_t code = 9 + static_cast<size_t>(textLength);
        if (code + 6 <= b.size() && b[4] == 14 && b[code] == PD_PDU_PAGECOMMAND) {
            // The first value after the code and flag bytes: the document.
            DWORD document = 0;
            std::memcpy(&document, b.data() + code + 2, 4);
            EXPECT_EQ(document, static_cast<DWORD>(m_document->GetDocumentId()));
            ++recorded;
        }
    }
    EXPECT_EQ(recorded, 3);
    m_mod->GetApp().RvpDoCommand(kDvSessionStopAndPublish, 0, 0);
    m_document->m_typeValue = 0;
}

// A page's zoom goes to the participants as the application's view mode when one is set
// (fit page or width), else as the zoom the page keeps.
TEST_F(SharingViewEvents, AZoomedPageGoesOutWithTheViewModeOrItsOwnZoom) {
    struct Case {
        double zoom;  // negative: a view mode
        float sent;
    } const cases[] = {{1.5, 1.5f}, {-2, 2.0f}, {-5, 1.0f}, {-1, 1.0f}, {0.75, 0.75f}};
    CPDDocument* document = m_app->CreateNamedDocument("", true, "tab", nullptr, false, 0, true);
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
    CPDDocument* document = m_app->CreateNamedDocument("", true, "tab", nullptr, false, 0, true);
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
    CPDDocument* first = m_app->CreateNamedDocument("", true, "one", nullptr, false, 0, true);
    CPDDocument* second = m_app->CreateNamedDocument("", true, "two", nullptr, false, 0, true);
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

// The host clears the user's own pointer: it leaves the page, and the participants are told
// which pointer went, so that it leaves theirs too.
TEST_F(SharingViewEvents, TheUsersPointerClearedByTheHostIsTakenOffEveryonesPage) {
    CPDDocument* document = ShownDocument(1);
    ASSERT_NE(document, nullptr);
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    auto* pointer = new CPDAnnoPointer;
    PDPointerRecord record;
    record.x = 300;
    record.y = 200;
    pointer->SetRecord(record);
    pointer->SetOwnerId(document->GetLocalUser());
    const DWORD key = document->AddObjectToCurrentPage(pointer);
    ASSERT_NE(key, 0u);
    ASSERT_EQ(SentOf<CPDLooseObjectPdu>(PD_PDU_LOOSEOBJECT).size(), 1u);
    m_controller.sent.clear();
    m_mod->GetApp().ClearAnnotation(static_cast<long>(id), PD_ANNO_OWN_LOOSE);
    EXPECT_EQ(document->FindPageObjectStore(1)->GetLooseCount(), 0);
    const auto removed = SentOf<CPDLooseObjectPdu>(PD_PDU_LOOSEOBJECT);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].m_action, 3);
    EXPECT_EQ(removed[0].m_key, key);
    EXPECT_EQ(removed[0].m_owner, kSelfNode);
    EXPECT_EQ(removed[0].m_page, 1u);
    EXPECT_EQ(removed[0].m_documentId, id);
    // Nothing more to clear: nothing more is sent.
    m_controller.sent.clear();
    m_mod->GetApp().ClearAnnotation(static_cast<long>(id), PD_ANNO_OWN_LOOSE);
    EXPECT_TRUE(m_controller.sent.empty());
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// Another participant's pointer, received, carries their name in a tag lettered in the
// system's character set: on a Chinese system the tag is as wide as the name in that set.
TEST_F(SharingViewEvents, AReceivedPointersNameTagIsMeasuredInTheSystemsCharacterSet) {
    CPDDocument* document = ShownDocument(1);
    ASSERT_NE(document, nullptr);
    m_page->m_document = document;
    // A Chinese system for this test only.
    struct SystemLanguage {
        SystemLanguage() : had(std::getenv("PD_SYSTEM_LANGID") != nullptr) {
            kept = had ? std::getenv("PD_SYSTEM_LANGID") : "";
            setenv("PD_SYSTEM_LANGID", "2052", 1);
        }
        ~SystemLanguage() {
            if (had) {
                setenv("PD_SYSTEM_LANGID", kept.c_str(), 1);
            } else {
                unsetenv("PD_SYSTEM_LANGID");
            }
        }
        bool had;
        std::string kept;
    } chineseSystem;
    // The name's extent in the tag's font (bold Times New Roman, 13 high) in a character set.
    auto extentIn = [](BYTE charset) {
        LOGFONTA font{};
        font.lfHeight = 13;
        font.lfWeight = FW_BOLD;
        font.lfCharSet = charset;
        std::strcpy(font.lfFaceName, "Times New Roman");
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT made = CreateFontIndirectA(&font);
        HGDIOBJ old = SelectObject(dc, made);
        SIZE size{};
        GetTextExtentPoint32A(dc, "Wang Li", 7, &size);
        SelectObject(dc, old);
        DeleteObject(made);
        DeleteDC(dc);
        return size.cx;
    };
    constexpr BYTE kChineseSet = 134;
    const LONG chinese = extentIn(kChineseSet);
    // The sets letter the name differently here, so the width tells which one was used.
    ASSERT_NE(chinese, extentIn(DEFAULT_CHARSET));

    constexpr DWORD kSender = 0x40009;
    CPDAnnoPointer sent;
    sent.SetDocument(document);
    PDPointerRecord record;
    record.x = 3000;
    record.y = 2000;
    sent.SetRecord(record);
    sent.SetName(u"Wang Li");
    CPDLooseObjectPdu message;
    message.m_action = 1;
    message.m_page = 1;
    message.m_documentId = static_cast<DWORD>(document->GetDocumentId());
    message.m_owner = kSender;
    message.m_key = 0x31;
    CPDMemArchive ar;
    ASSERT_TRUE(message.Write(ar, nullptr, kPDPduWriteLatest));
    ASSERT_TRUE(sent.Write(ar, kPDModeByDocument));
    m_view->OnSessionData(0, kSender, 0, 2, ar.GetData(), static_cast<uint32_t>(ar.GetLength()));
    CPDPageObjectStore* store = document->FindPageObjectStore(1);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->GetLooseCount(), 1);

    // The page view draws it on a context of one page unit a pixel.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(64, 64, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    m_app->DrawViewPageObjects(m_page, &dc);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    RECT bounds{};
    store->GetLooseObject(0)->GetBoundRect(&bounds);
    // The tag (name + 40) ends at the point, and the bounds reach 226.77 units past it on
    // each side: 3000 + 226 on the right, 3000 - tag - 226.77 on the left.
    EXPECT_EQ(bounds.right, 3226);
    EXPECT_EQ(bounds.left, 2773 - (chinese + 40));

    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
    m_page->m_document = m_document;
}

// The host takes the attendees' viewing right back (256 or 512) and returns it: the
// presenter's document is activated again for them and its current page is told again,
// as the presenter's own turn. Giving a right, or changing nothing, tells no page.
TEST_F(SharingViewEvents, ARightToViewGivenBackBringsThePresentersCurrentPage) {
    CPDDocument* document = ShownDocument(2);
    ASSERT_NE(document, nullptr);
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    m_mod->GetApp().SetPresenter(1);
    struct Step {
        DWORD attendee;
        int pages;
    } const steps[] = {{0x100, 0}, {0x100, 0}, {0, 1}, {0x200, 0}, {0x200 | 0x100, 0}, {0x100, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.attendee);
        m_controller.sent.clear();
        m_mod->GetApp().SetSessionCtrlInfo(0xFFFFFFFFu, step.attendee);
        const auto pages = SentOf<CPDPagePdu>(PD_PDU_PAGE);
        ASSERT_EQ(static_cast<int>(pages.size()), step.pages);
        for (const CPDPagePdu& page : pages) {
            EXPECT_EQ(page.m_action, 8);
            EXPECT_EQ(page.m_page, 2u);
            EXPECT_EQ(page.m_documentId, id);
        }
        if (step.pages) {
            const auto activations = SentOf<CPDDocumentPdu>(PD_PDU_DOCUMENT);
            ASSERT_EQ(activations.size(), 1u);
            EXPECT_EQ(activations[0].m_action, 3);
            EXPECT_EQ(activations[0].m_documentId, id);
        }
    }
    m_mod->GetApp().SetPresenter(0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A closed document is cleared for the participants and, while the recording runs, in the
// recording: its replay ends the document where the meeting did.
TEST_F(SharingViewEvents, ADocumentTheHostClosesEndsInTheRecordingToo) {
    CPDDocument* document = ShownDocument(0);
    ASSERT_NE(document, nullptr);
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    m_app->m_presenter = 1;
    m_controller.keepRecordsApart = true;
    ASSERT_EQ(m_mod->GetApp().RvpDoCommand(kDvSessionStartRecording, 0, 0), 0);
    m_controller.records.clear();
    m_controller.sent.clear();
    EXPECT_EQ(m_mod->GetApp().ClearCurrentDocument(id, 0), 1);
    // The participants are told (the whiteboard shown after it is activated for them).
    std::vector<BYTE> clearing;
    for (const SentKeeper::Sent& sent : m_controller.sent) {
        CPDDocumentPdu message;
        CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
        if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_DOCUMENT &&
            message.Read(ar) && message.m_action == 2) {
            EXPECT_EQ(message.m_documentId, id);
            EXPECT_TRUE(clearing.empty());
            clearing = sent.bytes;
        }
    }
    ASSERT_FALSE(clearing.empty());
    // The record: kind 19, the document message's code, the document id, and the message.
    int clearings = 0;
    for (const std::vector<BYTE>& bytes : m_controller.records) {
        ASSERT_GE(bytes.size(), 9u);
        DWORD textLength = 0;
        std::memcpy(&textLength, bytes.data() + 5, 4);
        const size_t code = 9 + textLength;
        ASSERT_LE(code + 26, bytes.size());
        DWORD first = 0;
        std::memcpy(&first, bytes.data() + code + 2, 4);
        if (bytes[4] == 19 && bytes[code] == PD_PDU_DOCUMENT && first == id) {
            ++clearings;
            EXPECT_EQ(std::vector<BYTE>(bytes.begin() + static_cast<long>(code) + 26, bytes.end()), clearing);
        }
    }
    EXPECT_EQ(clearings, 1);
    m_mod->GetApp().RvpDoCommand(kDvSessionStopRecording, 0, 0);
    m_controller.keepRecordsApart = false;
    m_app->m_presenter = 0;
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// The session coming up starts this viewer's clock synchronisation once: the meeting host
// hears a presenter message naming this viewer, so that the others measure against it.
TEST_F(SharingViewEvents, TheSessionComingUpStartsTheClockSyncOnceAndTellsTheMeetingHost) {
    m_app->m_clockSyncStarted = 0;
    ASSERT_EQ(m_app->GetApplicationKind(), 0);
    m_controller.sent.clear();
    EXPECT_EQ(m_view->OnRegisterConfirm(0, 0, 0, nullptr), 0);
    ASSERT_NE(PDGetClockSync(), nullptr);
    std::vector<DWORD> targets;
    for (const SentKeeper::Sent& sent : m_controller.sent) {
        if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_PRESENTER) {
            targets.push_back(sent.target);
        }
    }
    EXPECT_EQ(targets, std::vector<DWORD>{kMeetingHostNode});
    const auto messages = SentOf<CPDPresenterPdu>(PD_PDU_PRESENTER);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].m_first, kSelfNode);
    EXPECT_EQ(messages[0].m_node, 0u);
    // A second confirmation starts nothing more.
    m_controller.sent.clear();
    EXPECT_EQ(m_view->OnRegisterConfirm(0, 0, 0, nullptr), 0);
    EXPECT_EQ(CountOf(PD_PDU_PRESENTER), 0);
    PDStopClockSync(1);
}

// A participant record as the engine hands it over.
std::vector<BYTE> ParticipantRecord(DWORD kind, DWORD node) {
    CPDClientInfo info;
    info.SetKind(kind);
    info.SetNode(node);
    CPDMemArchive ar;
    info.Write(ar);
    const BYTE* data = static_cast<const BYTE*>(ar.GetData());
    return std::vector<BYTE>(data, data + ar.GetLength());
}

// The presenter's move waits for the attendee's answer; the attendee leaving the meeting
// ends the wait for the host as an answer would.
TEST_F(SharingViewEvents, AnAttendeeLeavingEndsThePresentersWaitForViewAnswers) {
    std::vector<std::array<DWORD_PTR, 4>> calls;
    g_hostCalls = &calls;
    SetHostCallOut(RecordHostCall);
    constexpr DWORD kAttendee = 0x40005;
    std::vector<BYTE> record = ParticipantRecord(kPDClientAttendee, kAttendee);
    ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
    m_view->OnParticipants(1, &added, 0, nullptr);
    m_app->m_presenter = 1;
    PDSetPrivilegeMode(1);
    m_document->m_fitMode = 1;
    ASSERT_TRUE(m_page->OnEvent(10123, 0));
    ASSERT_EQ(ViewCommands(), std::vector<std::string>{"4 0 0"});
    ASSERT_EQ(m_view->IsAwaiting(), 1);
    const std::array<DWORD_PTR, 4> started{3, 203, 1, 2};
    const std::array<DWORD_PTR, 4> ended{3, 203, 1, 3};
    ASSERT_EQ(std::count(calls.begin(), calls.end(), started), 1);
    ASSERT_EQ(std::count(calls.begin(), calls.end(), ended), 0);
    const uint32_t left = kAttendee;
    m_view->OnParticipants(0, nullptr, 1, &left);
    EXPECT_EQ(m_view->IsAwaiting(), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), ended), 1);
    SetHostCallOut(nullptr);
    g_hostCalls = nullptr;
}

// A message for the meeting host waits while there is none; the host joining takes it at
// once, not on the pump's next tick.
TEST_F(SharingViewEvents, WhatWaitsForTheMeetingHostGoesWhenItJoins) {
    m_view->SetHostNode(kDvNoHostNode);
    m_app->m_clockSyncStarted = 0;
    m_controller.sent.clear();
    EXPECT_EQ(m_view->OnRegisterConfirm(0, 0, 0, nullptr), 0);
    PDStopClockSync(1);
    ASSERT_EQ(CountOf(PD_PDU_PRESENTER), 0);
    std::vector<BYTE> record = ParticipantRecord(kPDClientHost, kMeetingHostNode);
    ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
    m_view->OnParticipants(1, &added, 0, nullptr);
    std::vector<DWORD> targets;
    for (const SentKeeper::Sent& sent : m_controller.sent) {
        if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_PRESENTER) {
            targets.push_back(sent.target);
        }
    }
    EXPECT_EQ(targets, std::vector<DWORD>{kMeetingHostNode});
}

// A document the presenter activated before its description came is shown as it arrives,
// and the host is told it is the one in front; a document that arrives unasked is not.
TEST_F(SharingViewEvents, AnAwaitedDocumentArrivesInFrontAndTheHostIsTold) {
    std::vector<std::array<DWORD_PTR, 4>> calls;
    g_hostCalls = &calls;
    SetHostCallOut(RecordHostCall);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kAwaited = 0x40035;
    constexpr DWORD kOther = 0x40036;
    auto receive = [&](const std::vector<BYTE>& bytes) {
        m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    CPDDocumentPdu activate;
    activate.m_action = 3;
    activate.m_documentId = kAwaited;
    receive(MessageBlock(activate));
    receive(SharedDocumentBlock(kAwaited, "awaited"));
    receive(SharedDocumentBlock(kOther, "other"));
    CPDDocBase* awaited = m_app->FindDocument(kAwaited);
    ASSERT_NE(awaited, nullptr);
    ASSERT_NE(m_app->FindDocument(kOther), nullptr);
    EXPECT_EQ(m_app->GetActiveDocument(), awaited);
    std::vector<DWORD_PTR> shown;
    for (const auto& call : calls) {
        if (call[0] == 0 && call[1] == 3) {
            shown.push_back(call[2]);
        }
    }
    EXPECT_EQ(shown, std::vector<DWORD_PTR>{kAwaited});
    SetHostCallOut(nullptr);
    g_hostCalls = nullptr;
    m_mod->GetApp().ClearCurrentDocument(kAwaited, 0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A document a panelist shared arrives marked so (bit 0 of its value), whatever kind the
// value's top bits give it; any other arrives unmarked.
TEST_F(SharingViewEvents, ADocumentFromAPanelistArrivesMarkedSo) {
    constexpr DWORD kPresenter = 0x40009;
    struct Case {
        DWORD id, value;
        BYTE panelist;
    } const cases[] = {
        {0x40041, 1, 1},
        {0x40042, 0x40000001u, 1},
        {0x40043, 0x40000000u, 0},
        {0x40044, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<BYTE> bytes = SharedDocumentBlock(c.id, "shared", c.value);
        m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
        auto* arrived = dynamic_cast<CPDDocument*>(m_app->FindDocument(c.id));
        ASSERT_NE(arrived, nullptr);
        EXPECT_EQ(arrived->m_panelist, c.panelist);
        m_mod->GetApp().ClearCurrentDocument(c.id, 0);
    }
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// The presenter's activation switches the attendee to a document it may see: the host hears
// the switch before and after and the document's activation (1, 66); from the meeting host
// it also hears the active document's state (1, 66 again, then the page titles). A document
// the user may not see is not switched to.
TEST_F(SharingViewEvents, AnActivationSwitchesOnlyToADocumentTheUserMaySee) {
    std::vector<std::array<DWORD_PTR, 4>> calls;
    g_hostCalls = &calls;
    SetHostCallOut(RecordHostCall);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kFirst = 0x40037;
    constexpr DWORD kSecond = 0x40038;
    auto receive = [&](DWORD from, const std::vector<BYTE>& bytes) {
        m_view->OnSessionData(0, from, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    auto activate = [&](DWORD from, DWORD id) {
        CPDDocumentPdu message;
        message.m_action = 3;
        message.m_documentId = id;
        receive(from, MessageBlock(message));
    };
    // The calls of (type, command) with their first value.
    auto heard = [&](DWORD_PTR type, DWORD_PTR command) {
        std::vector<DWORD_PTR> values;
        for (const auto& call : calls) {
            if (call[0] == type && call[1] == command) {
                values.push_back(call[2]);
            }
        }
        return values;
    };
    // The (type, command) of the page list's calls, in order.
    auto pageList = [&] {
        std::vector<std::pair<DWORD_PTR, DWORD_PTR>> out;
        for (const auto& call : calls) {
            if (call[0] == 1 && (call[1] == 66 || call[1] == 68)) {
                out.emplace_back(call[0], call[1]);
            }
        }
        return out;
    };
    using PageListCalls = std::vector<std::pair<DWORD_PTR, DWORD_PTR>>;
    receive(kPresenter, SharedDocumentBlock(kFirst, "first"));
    receive(kPresenter, SharedDocumentBlock(kSecond, "second"));
    CPDDocBase* first = m_app->FindDocument(kFirst);
    CPDDocBase* second = m_app->FindDocument(kSecond);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    calls.clear();
    activate(kPresenter, kSecond);
    EXPECT_EQ(m_app->GetActiveDocument(), second);
    EXPECT_EQ(heard(0, 3), (std::vector<DWORD_PTR>{kSecond, kSecond}));
    EXPECT_EQ(pageList(), (PageListCalls{{1, 66}}));

    // Hidden from the user: the document shown stays.
    first->State().m_visible = false;
    calls.clear();
    activate(kPresenter, kFirst);
    EXPECT_EQ(m_app->GetActiveDocument(), second);
    EXPECT_TRUE(heard(0, 3).empty());

    first->State().m_visible = true;
    calls.clear();
    activate(kMeetingHostNode, kFirst);
    EXPECT_EQ(m_app->GetActiveDocument(), first);
    EXPECT_EQ(heard(0, 3), (std::vector<DWORD_PTR>{kFirst, kFirst}));
    EXPECT_EQ(pageList(), (PageListCalls{{1, 66}, {1, 66}, {1, 68}}));
    SetHostCallOut(nullptr);
    g_hostCalls = nullptr;
    m_mod->GetApp().ClearCurrentDocument(kFirst, 0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// The host that closes the document being activated from one of the call-outs the
// activation makes: the document is gone, the activation stops there, and the host is not
// told the document is shown.
std::function<void(int, int)>* g_onHostCall = nullptr;

int RecordAndActOnHostCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    RecordHostCall(type, command, value1, value2);
    if (g_onHostCall) {
        (*g_onHostCall)(type, command);
    }
    return 0;
}

TEST_F(SharingViewEvents, AnActivatedDocumentTheHostClosesFromACallOutIsLeftAlone) {
    constexpr DWORD kPresenter = 0x40009;
    struct Case {
        DWORD from;
        int type;
        int command;
        int occurrence;  // the call-out's nth hearing during the activation closes the document
        DWORD id;
    };
    const Case cases[] = {
        {kPresenter, 0, 3, 1, 0x40051},         // told the document is about to be shown
        {kPresenter, 1, 69, 1, 0x40052},        // the switch's last report, the document list
        {kMeetingHostNode, 1, 66, 2, 0x40053},  // the active document's state told afterwards
        {kMeetingHostNode, 1, 65, 2, 0x40054},  // the page shown, reported afterwards
        {kMeetingHostNode, 0, 15, 2, 0x40055},  // the page shown, its last report
        // Heard inside the switch itself: the titles cleared, the page shown reported.
        {kPresenter, 1, 66, 1, 0x40056},
        {kMeetingHostNode, 1, 66, 1, 0x40057},
        {kPresenter, 1, 65, 1, 0x40058},
        {kMeetingHostNode, 1, 65, 1, 0x40059},
        {kPresenter, 0, 15, 1, 0x4005A},
        {kMeetingHostNode, 0, 15, 1, 0x4005B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "," << c.command << " #" << c.occurrence);
        std::vector<BYTE> block = SharedDocumentBlock(c.id, "closed");
        m_view->OnSessionData(0, kPresenter, 0, 2, block.data(), static_cast<uint32_t>(block.size()));
        ASSERT_NE(m_app->FindDocument(c.id), nullptr);
        ASSERT_NE(m_app->GetActiveDocument(), m_app->FindDocument(c.id));

        std::vector<std::array<DWORD_PTR, 4>> calls;
        size_t closedAt = 0;
        int heard = 0;
        std::function<void(int, int)> onCall = [&](int type, int command) {
            if (type == c.type && command == c.command && ++heard == c.occurrence) {
                EXPECT_EQ(m_mod->GetApp().ClearCurrentDocument(c.id, 0), 1);
                closedAt = calls.size();
            }
        };
        g_hostCalls = &calls;
        g_onHostCall = &onCall;
        SetHostCallOut(RecordAndActOnHostCall);
        CPDDocumentPdu message;
        message.m_action = 3;
        message.m_documentId = c.id;
        std::vector<BYTE> activation = MessageBlock(message);
        m_view->OnSessionData(0, c.from, 0, 2, activation.data(), static_cast<uint32_t>(activation.size()));
        SetHostCallOut(nullptr);
        g_onHostCall = nullptr;
        g_hostCalls = nullptr;

        EXPECT_NE(closedAt, 0u);
        EXPECT_EQ(m_app->FindDocument(c.id), nullptr);
        for (size_t i = closedAt; i < calls.size(); ++i) {
            EXPECT_FALSE(calls[i][0] == 0 && calls[i][1] == 3 && calls[i][2] == c.id)
                << "told of the closed document at call " << i;
        }
        CloseReceived({});
    }
}

// The presenter's page turns: outside a recording they carry no sharing state;
// while recording, the shown page (bit 31) carries the whole document's state and goes into
// the recording with the document's activation, the page moved to carries the page's state
// and is recorded quietly.
TEST_F(SharingViewEvents, WhileRecordingThePresentersPageTurnsCarryTheirStateAndAreRecorded) {
    CPDDocument* document = ShownDocument(0);
    ASSERT_NE(document, nullptr);
    m_app->m_presenter = 1;
    PDSetPrivilegeMode(1);
    m_controller.keepRecordsApart = true;
    // (page with bit 31, sharing flags) of each page message sent.
    auto turns = [&] {
        std::vector<std::pair<DWORD, WORD>> out;
        for (const CPDPagePdu& message : SentOf<CPDPagePdu>(PD_PDU_PAGE)) {
            if (message.m_action == 8) {
                out.emplace_back(message.m_page, message.m_sharingFlags);
            }
        }
        return out;
    };
    // (kind, message code) of each record.
    auto recorded = [&] {
        std::vector<std::pair<int, int>> out;
        for (const std::vector<BYTE>& b : m_controller.records) {
            if (b.size() < 9) {
                continue;
            }
            DWORD textLength = 0;
            std::memcpy(&textLength, b.data() + 5, 4);
            if (9 + static_cast<size_t>(textLength) < b.size()) {
                out.emplace_back(b[4], b[9 + textLength]);
            }
        }
        return out;
    };
    // The presenter moves to the page and shows it.
    auto turn = [&](int page) {
        document->GoToPageEx(static_cast<unsigned>(page));
        document->ShowPage(page, false);
    };
    m_controller.sent.clear();
    turn(1);
    ASSERT_EQ(document->GetCurrentPageNumber(), 1);
    const auto plain = turns();
    ASSERT_FALSE(plain.empty());
    for (const auto& [page, flags] : plain) {
        EXPECT_EQ(flags, 0) << std::hex << page;
    }

    ASSERT_EQ(m_mod->GetApp().RvpDoCommand(kDvSessionStartRecording, 0, 0), 0);
    m_controller.sent.clear();
    m_controller.records.clear();
    turn(2);
    ASSERT_EQ(document->GetCurrentPageNumber(), 2);
    const auto recording = turns();
    ASSERT_EQ(recording.size(), 2u);
    int shown = 0;
    for (const auto& [page, flags] : recording) {
        const bool isShown = (page & 0x80000000u) != 0;
        shown += isShown;
        EXPECT_EQ(page & 0x7FFFFFFFu, 2u);
        EXPECT_EQ(flags, isShown ? 0x2002 : 0x0302) << std::hex << page;
    }
    EXPECT_EQ(shown, 1);
    const auto kinds = recorded();
    const std::pair<int, int> activation{129, PD_PDU_DOCUMENT};
    const std::pair<int, int> shownPage{23, PD_PDU_PAGE};
    const std::pair<int, int> movedPage{131, PD_PDU_PAGE};
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), activation), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), shownPage), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), movedPage), 1);
    m_mod->GetApp().RvpDoCommand(kDvSessionStopAndPublish, 0, 0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A page the presenter makes pending starts its steps over: the positions the attendee
// noted for that page go, those of other pages stay, and the pending step is kept.
TEST_F(SharingViewEvents, APendingPageDropsThePositionsNotedForIt) {
    CPDDocument* document = ShownDocument(0);
    ASSERT_NE(document, nullptr);
    const auto id = static_cast<DWORD>(document->GetDocumentId());
    constexpr DWORD kPresenter = 0x40009;
    auto command = [&](BYTE action, DWORD page, DWORD a, DWORD b) {
        const DWORD fields[6] = {action, page, id, a, b, 0};
        CPDPageCommandPdu message(fields);
        std::vector<BYTE> bytes = MessageBlock(message);
        m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    command(11, 1, 70, 2);
    command(11, 2, 71, 3);
    command(9, 1, 72, 4);
    // (kind, page, target, step) of each entry.
    std::vector<std::string> entries;
    for (const PDPageStepEntry& entry : document->GetUserEntries()) {
        entries.push_back(std::to_string(entry.kind) + " " + std::to_string(entry.page) + " " +
                          std::to_string(entry.target) + " " + std::to_string(entry.step));
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"0 2 71 3", "1 1 72 4"}));
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// The presenter's entries message for a page marks the step the attendee remembered as
// performed; when it remembered none for that step, the steps noted for the page are
// performed there and then.
TEST_F(SharingViewEvents, AnEntriesMessagePerformsThePagesStepsWhenNoneWasRemembered) {
    CPDDocument* document = ShownDocument(0);
    ASSERT_NE(document, nullptr);
    const auto id = static_cast<DWORD>(document->GetDocumentId());
    constexpr DWORD kPresenter = 0x40009;
    auto command = [&](BYTE action, DWORD page, DWORD a, DWORD b, DWORD c) {
        const DWORD fields[6] = {action, page, id, a, b, c};
        CPDPageCommandPdu message(fields);
        std::vector<BYTE> bytes = MessageBlock(message);
        m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    // (page, target, step, applied) of each entry.
    auto entries = [&] {
        std::vector<std::string> held;
        for (const PDPageStepEntry& entry : document->GetUserEntries()) {
            held.push_back(std::to_string(entry.page) + " " + std::to_string(entry.target) + " " +
                           std::to_string(entry.step) + " " + std::to_string(entry.applied));
        }
        std::sort(held.begin(), held.end());
        return held;
    };
    // Page 1's step 2 of composite 70 is remembered, and the list starts over.
    command(12, 1, 70, 2, 5);
    command(13, 1, 0, 0, 13);
    ASSERT_TRUE(entries().empty());
    command(12, 1, 70, 2, 5);
    command(12, 2, 71, 3, 5);
    ASSERT_EQ(entries(), (std::vector<std::string>{"1 70 2 0", "2 71 3 0"}));
    // Page 1's is the remembered step: marked performed. Page 2's was not remembered: it is
    // performed on the page there and then, and so marked.
    command(13, 1, 0, 0, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"1 70 2 1", "2 71 3 0"}));
    command(13, 2, 0, 0, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"1 70 2 1", "2 71 3 1"}));
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A mark another participant put on the shown page can be taken back by the user's undo,
// and one another participant took off can be brought back.
TEST_F(SharingViewEvents, TheUsersUndoTakesBackAReceivedMarkAndBringsBackARemovedOne) {
    CPDDocument* document = ShownDocument(0);
    ASSERT_NE(document, nullptr);
    const auto id = static_cast<DWORD>(document->GetDocumentId());
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kOwner = 0x777;
    constexpr DWORD kKey = 41;
    auto receive = [&](BYTE action, bool withRecord) {
        CPDPageObjectPdu message;
        message.m_action = action;
        message.m_page = 0;
        message.m_documentId = id;
        message.m_key = kKey;
        message.m_owner = kOwner;
        std::vector<BYTE> bytes = MessageBlock(message);
        if (withRecord) {
            std::unique_ptr<CPDObject> mark(CreateObjectByType(document, kPDTypeAnnoRect, 0, 0));
            ASSERT_NE(mark, nullptr);
            mark->SetKey(kKey);
            CPDMemArchive record;
            ASSERT_TRUE(mark->Write(record, kPDModeByDocument));
            const BYTE* data = static_cast<const BYTE*>(record.GetData());
            bytes.insert(bytes.end(), data, data + record.GetLength());
        }
        m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    auto held = [&] {
        CPDPageObjectStore* store = document->FindPageObjectStore(0);
        return store && store->FindObject(kKey, kOwner) != nullptr;
    };
    receive(1, true);
    ASSERT_TRUE(held());
    m_mod->Undo(0);
    EXPECT_FALSE(held());
    receive(1, true);
    ASSERT_TRUE(held());
    receive(2, false);
    ASSERT_FALSE(held());
    m_mod->Undo(0);
    EXPECT_TRUE(held());
    if (CPDObject* back = document->FindPageObjectStore(0)->FindObject(kKey, kOwner)) {
        EXPECT_EQ(back->GetType(), kPDTypeAnnoRect);
    }
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A page another participant turned can be turned back by the user's undo, to where it
// stood before each turn: the shown page as its header stands, another page as its stored
// header says.
TEST_F(SharingViewEvents, TheUsersUndoTurnsBackAPageAnotherParticipantTurned) {
    CPDDocument* document = ShownDocument(0);
    ASSERT_NE(document, nullptr);
    const auto id = static_cast<DWORD>(document->GetDocumentId());
    constexpr DWORD kPresenter = 0x40009;
    auto turn = [&](DWORD page, DWORD degrees) {
        CPDPagePdu message;
        message.m_action = 11;
        message.m_page = page;
        message.m_documentId = id;
        message.m_value = degrees;
        std::vector<BYTE> bytes = MessageBlock(message);
        m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    auto rotation = [&](int page) {
        if (page == 0) {
            CPDPage* shown = document->GetCurrentPage();
            return shown && shown->GetHeader() ? shown->GetHeader()->GetRotation() : -1;
        }
        std::unique_ptr<CPDPageHeader> header(document->ReadPageHeader(page));
        return header ? header->GetRotation() : -1;
    };
    struct Case {
        int page;
        DWORD first, second;
    } const cases[] = {{0, 90, 180}, {1, 90, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_EQ(rotation(c.page), 0);
        turn(static_cast<DWORD>(c.page), c.first);
        turn(static_cast<DWORD>(c.page), c.second);
        ASSERT_EQ(rotation(c.page), static_cast<int>(c.second));
        m_mod->Undo(0);
        EXPECT_EQ(rotation(c.page), static_cast<int>(c.first));
        m_mod->Undo(0);
        EXPECT_EQ(rotation(c.page), 0);
    }
    // A page past the document's end is neither turned nor noted for the undo.
    turn(7, 90);
    ASSERT_EQ(rotation(0), 0);
    m_mod->Undo(0);
    EXPECT_EQ(rotation(0), 0);
    EXPECT_EQ(rotation(1), 0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A first-shared document of a round id is the meeting host's to hand on: before the host
// is in the meeting its description waits, and it goes to the host once it joins.
TEST_F(SharingViewEvents, AFirstSharedRoundDocumentWaitsForTheMeetingHost) {
    ASSERT_EQ(m_document->GetDocumentId() & 0xFFFF, 0);
    m_view->SetHostNode(kDvNoHostNode);
    m_document->State().SetShareFlags(true);
    m_controller.sent.clear();
    m_view->OnDocumentEvent(10013, m_document->GetDocumentId());
    m_view->PumpOutgoing();
    EXPECT_EQ(CountOf(PD_PDU_DOCUMENT), 0);
    std::vector<BYTE> record = ParticipantRecord(kPDClientHost, kMeetingHostNode);
    ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
    m_view->OnParticipants(1, &added, 0, nullptr);
    std::vector<DWORD> targets;
    for (const SentKeeper::Sent& sent : m_controller.sent) {
        if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_DOCUMENT) {
            targets.push_back(sent.target);
        }
    }
    EXPECT_EQ(targets, std::vector<DWORD>{kMeetingHostNode});
    m_document->State().SetShareFlags(false);
}

// In remote-printing mode the capture printer's start (as when the printer's viewer becomes
// presenter) tells the fax's requester its notice: a fax data message of kind 10 with 0.
// Outside that mode the same event is the application's alone.
TEST_F(SharingViewEvents, ARemotePrintersCaptureTellsTheFaxRequesterItsNotice) {
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        m_mod->IsRemotePrinting(remote);
        m_controller.sent.clear();
        m_mod->GetApp().SetPresenter(1);
        const auto notices = SentOf<CPDFaxDataPdu>(PD_PDU_FAXDATA);
        ASSERT_EQ(notices.size(), remote ? 1u : 0u);
        if (remote) {
            EXPECT_EQ(notices[0].m_kind, 10u);
            EXPECT_EQ(notices[0].m_value, 0u);
        }
        m_mod->GetApp().SetPresenter(0);
    }
    m_mod->IsRemotePrinting(false);
}

// The host's fax request goes into the session with its value and its three texts as the
// message orders them, whatever order the host's call gives them in.
TEST_F(SharingViewEvents, AHostsFaxRequestGoesOutWithItsValueAndItsTexts) {
    ASSERT_NE(ShownDocument(0), nullptr);
    m_controller.sent.clear();
    m_mod->GetApp().FaxRequest(m_parent, "to", "from", 5, "note");
    const auto requests = SentOf<CPDFaxRequestPdu>(PD_PDU_FAXREQUEST);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_value, 5u);
    EXPECT_EQ(requests[0].m_text1, "to");
    EXPECT_EQ(requests[0].m_text2, "from");
    EXPECT_EQ(requests[0].m_text3, "note");
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A document the host opens local stays out of the session: neither it nor anything shown
// or drawn on it goes out; the same file opened shared goes to everyone.
TEST_F(SharingViewEvents, ADocumentOpenedLocalStaysOutOfTheSession) {
    HostTempFolder folder("pd_local_open");
    ASSERT_TRUE(folder.Made());
    const std::string file = std::string(std::getenv("TMPDIR")) + "/local.kvf";
    {
        CPDDocument made(nullptr);
        for (int page = 0; page < 2; ++page) {
            made.NewPage();
            made.SaveWorkingPage();
        }
        ASSERT_TRUE(made.SaveFile(file.c_str(), 0));
    }
    m_app->m_presenter = 1;
    PDSetPrivilegeMode(1);
    for (unsigned char local : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(local));
        m_controller.sent.clear();
        CPDDoc* opened = nullptr;
        ASSERT_EQ(m_mod->GetApp().OpenDocument(file.c_str(), &opened, nullptr, local, 0, 0), 1);
        auto* document = reinterpret_cast<CPDDocument*>(opened);
        ASSERT_NE(document, nullptr);
        const DWORD id = static_cast<DWORD>(document->GetDocumentId());
        m_mod->GetApp().SwitchDocument(id, 0);
        m_mod->GetApp().SelectSlide(static_cast<long>(id), 1);
        HostPumpFor(100);
        auto* rect = CreateObjectByType(document, 65, 0, 0);
        ASSERT_NE(rect, nullptr);
        rect->SetOwnerId(document->GetLocalUser());
        if (document->AddObjectToCurrentPage(rect) == 0) {
            delete rect;
        }
        // Every message that names the document.
        int naming = 0;
        int described = 0;
        for (const SentKeeper::Sent& sent : m_controller.sent) {
            const BYTE code = PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size()));
            CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
            if (code == PD_PDU_DOCUMENT) {
                CPDDocumentPdu message;
                if (message.Read(ar) && message.m_documentId == id) {
                    ++naming;
                    described += message.m_action == 1;
                }
            } else if (code == PD_PDU_PAGE) {
                CPDPagePdu message;
                naming += message.Read(ar) && message.m_documentId == id;
            } else if (code == PD_PDU_PAGEOBJECT) {
                CPDPageObjectPdu message;
                naming += message.Read(ar) && message.m_documentId == id;
            }
        }
        if (local) {
            EXPECT_EQ(naming, 0);
        } else {
            EXPECT_EQ(described, 1);
            EXPECT_GE(naming, 3);
        }
        m_mod->GetApp().ClearCurrentDocument(id, 0);
    }
    m_app->m_presenter = 0;
    PDSetPrivilegeMode(0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A document another participant shares with the stamp of a local copy is opened from the
// user's own file when the host listed a matching one: the pages the session appends to it
// are the copy's already and are not fetched again. A document without a copy here fetches
// them.
TEST_F(SharingViewEvents, ADocumentOpenedFromTheUsersOwnCopyFetchesNoAppendedPage) {
    HostTempFolder folder("pd_own_copy");
    ASSERT_TRUE(folder.Made());
    const std::string file = std::string(std::getenv("TMPDIR")) + "/own.kvf";
    const PDTimeStamp stamp = {12, 34, 56, 78, 12, 0, 3456};
    {
        CPDDocument made(nullptr);
        for (int page = 0; page < 2; ++page) {
            made.NewPage();
            made.SaveWorkingPage();
        }
        made.GetFileHeader()->m_firstStamp = stamp;
        ASSERT_TRUE(made.SaveFile(file.c_str(), 0));
    }
    CPDFileHeader header;
    {
        CPDFileReader reader;
        ASSERT_TRUE(reader.Open(file.c_str()));
        ASSERT_TRUE(header.ReadNoBlock(reader));
    }
    ASSERT_EQ(header.m_firstStamp.year, 3456);
    constexpr DWORD kSender = 0x40009;
    auto receive = [&](CPDPduHeader& message, const std::vector<BYTE>& trailing) {
        CPDMemArchive ar;
        ASSERT_TRUE(message.Write(ar, nullptr, kPDPduWriteLatest));
        if (!trailing.empty()) {
            ar.Write(trailing.data(), static_cast<int>(trailing.size()));
        }
        m_view->OnSessionData(0, kSender, 0, 2, ar.GetData(), static_cast<uint32_t>(ar.GetLength()));
    };
    for (bool own : {true, false}) {
        SCOPED_TRACE(own);
        const DWORD id = own ? 0x40011 : 0x40012;
        // The host's list of the user's files; the path the host writes does not open here.
        std::vector<unsigned char> bytes;
        auto put = [&bytes](const std::string& text, uint32_t value) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<unsigned char>(value >> shift));
            }
            bytes.insert(bytes.end(), text.begin(), text.end());
        };
        put("", 1);
        put("own.kvf", 7);
        put("C:\\docs", 7);
        long out = -1;
        m_mod->PDEscapeParameter(9, 0, 0, bytes.data(), static_cast<unsigned long>(bytes.size()), &out);
        ASSERT_EQ(out, 1);
        ASSERT_EQ(m_app->GetKnownDocumentFiles().size(), 1u);
        const_cast<CDvKnownFile&>(m_app->GetKnownDocumentFiles()[0]).path = own ? file : file + ".missing";
        CPDDocumentPdu shared;
        shared.m_action = 1;
        shared.m_documentId = id;
        CPDMemArchive description;
        ASSERT_TRUE(header.Write(description, nullptr, 1));
        const DWORD nameLength = 0;
        description.Write(&nameLength, 4);
        const BYTE* data = static_cast<const BYTE*>(description.GetData());
        receive(shared, std::vector<BYTE>(data, data + description.GetLength()));
        auto* document = dynamic_cast<CPDDocument*>(m_app->FindDocument(id));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(m_app->IsKnownObject(id), own);
        const int pages = document->GetPageCount();
        // Page 1 appended by the sharer, its data in block 777.
        m_controller.requested.clear();
        CPDPagePdu page;
        page.m_action = 1;
        page.m_page = 1;
        page.m_documentId = id;
        CPDPageHeader pageHeader;
        CPDMemArchive tail;
        ASSERT_TRUE(pageHeader.Write(tail, document, 1));
        const DWORD noTitle = 0;
        const DWORD block = 777;
        tail.Write(&noTitle, 4);
        tail.Write(&block, 4);
        const BYTE* tailData = static_cast<const BYTE*>(tail.GetData());
        receive(page, std::vector<BYTE>(tailData, tailData + tail.GetLength()));
        EXPECT_EQ(m_controller.requested, own ? std::vector<uint32_t>{} : std::vector<uint32_t>{777});
        EXPECT_EQ(document->HasPageEntryForBlock(1, 777), !own);
        EXPECT_EQ(document->GetPageCount(), own ? pages : pages + 1);
        m_mod->GetApp().ClearCurrentDocument(id, 0);
    }
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A presentation opened shared tells the participants which of its slides the show leaves
// out, the whole list at once, whichever slide that is.
TEST_F(SharingViewEvents, APresentationOpenedSharedTellsItsHiddenSlides) {
    HostTempFolder folder("pd_hidden_open");
    ASSERT_TRUE(folder.Made());
    const std::string file = std::string(std::getenv("TMPDIR")) + "/slides.kvf";
    {
        CPDDocument made(nullptr);
        made.SetFileTag("PPT");
        for (int page = 0; page < 4; ++page) {
            CPDPage* slide = made.NewPage();
            ASSERT_NE(slide, nullptr);
            if (page == 1) {
                slide->GetHeader()->m_flags |= kPDPageHidden;
            }
            made.SaveWorkingPage();
        }
        ASSERT_TRUE(made.SaveFile(file.c_str(), 0));
    }
    m_controller.sent.clear();
    CPDDoc* opened = nullptr;
    ASSERT_EQ(m_mod->GetApp().OpenDocument(file.c_str(), &opened, nullptr, 0, 0, 0), 1);
    ASSERT_NE(opened, nullptr);
    const DWORD id = static_cast<DWORD>(reinterpret_cast<CPDDocument*>(opened)->GetDocumentId());
    const auto lists = SentOf<CPDPageVisibilityPdu>(PD_PDU_PAGEVISIBILITY);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].m_documentId, id);
    EXPECT_EQ(lists[0].m_pageCount, 4);
    EXPECT_EQ(lists[0].m_flags, 17);
    EXPECT_EQ(lists[0].m_pages, (std::vector<WORD>{1}));
    m_mod->GetApp().ClearCurrentDocument(id, 0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}


// A 24-bit DIB of one colour.
std::vector<BYTE> PlainDib(int width, int height, COLORREF colour) {
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<BYTE> dib(sizeof info + stride * static_cast<size_t>(height));
    std::memcpy(dib.data(), &info, sizeof info);
    for (int y = 0; y < height; ++y) {
        BYTE* row = dib.data() + sizeof info + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            row[x * 3] = GetBValue(colour);
            row[x * 3 + 1] = GetGValue(colour);
            row[x * 3 + 2] = GetRValue(colour);
        }
    }
    return dib;
}

// The pixels of a window's client area of the colour.
int WindowPixelsOf(HWND window, COLORREF colour) {
    RECT client{};
    if (!window || !GetClientRect(window, &client)) {
        return -1;
    }
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    int count = 0;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            count += GetPixel(memory, x, y) == colour;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return count;
}

// A one-page picture document as its presenter holds it: the page's header, the shared
// table that holds its picture and the page's own block.
struct PresentedPicture {
    explicit PresentedPicture(COLORREF colour) : sender(nullptr) {
        const std::vector<BYTE> dib = PlainDib(64, 48, colour);
        made = PDAddPicturePage(&sender, PDPictureKind::Dib, dib.data(), static_cast<DWORD>(dib.size()), nullptr);
        header.reset(sender.ReadPageHeader(0));
        made = made && header && sender.BuildPageTableBlocks(tables, tableIds, header.get()) && tableIds.size() == 1;
        pageBlock.reset(sender.ReadPageBlock(0));
        made = made && pageBlock;
    }
    CPDDocument sender;
    bool made = false;
    std::unique_ptr<CPDPageHeader> header;
    std::vector<std::unique_ptr<CPDMemBlock>> tables;
    std::vector<WORD> tableIds;
    std::unique_ptr<CPDMemBlock> pageBlock;
};

// The presenter shares the picture as a document and publishes its page: the table list,
// then the page with its data id. The document as it arrived.
CPDDocument* ReceivePicture(CDvRemoteView* view, CDvApp* app, DWORD from, DWORD id, const PresentedPicture& picture,
                            DWORD tableData, DWORD pageData) {
    auto receive = [&](const std::vector<BYTE>& bytes) {
        view->OnSessionData(0, from, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    auto withTrailing = [](CPDPduHeader& message, CPDMemArchive& trailing) {
        std::vector<BYTE> bytes = MessageBlock(message);
        const BYTE* data = static_cast<const BYTE*>(trailing.GetData());
        bytes.insert(bytes.end(), data, data + trailing.GetLength());
        return bytes;
    };
    receive(SharedDocumentBlock(id, "pictures"));
    auto* document = dynamic_cast<CPDDocument*>(app->FindDocument(id));
    if (!document) {
        return nullptr;
    }
    CPDTableListPdu list;
    list.m_documentId = id;
    list.m_count = 1;
    CPDMemArchive pairs;
    const WORD tableId = picture.tableIds[0];
    pairs.Write(&tableId, sizeof tableId);
    pairs.Write(&tableData, sizeof tableData);
    receive(withTrailing(list, pairs));
    CPDPagePdu append;
    append.m_action = 1;
    append.m_page = 0;
    append.m_documentId = id;
    CPDMemArchive described;
    if (!picture.header->Write(described, document, 1)) {
        return nullptr;
    }
    const DWORD noTitle = 0;
    described.Write(&noTitle, sizeof noTitle);
    described.Write(&pageData, sizeof pageData);
    receive(withTrailing(append, described));
    return document;
}

// The presenter asks everyone to show the document; an awaited one is shown as it arrives.
void ActivateDocument(CDvRemoteView* view, DWORD from, DWORD id) {
    CPDDocumentPdu message;
    message.m_action = 3;
    message.m_documentId = id;
    const std::vector<BYTE> bytes = MessageBlock(message);
    view->OnSessionData(0, from, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The documents of a switch made while the document left waits for its page: the one left
// (awaited, so shown as it arrives), the one the switch asks for and the one a later switch
// asks for, each the presenter's picture. Their table and page data ids are `dataBase` + 1
// and + 2, + 11 and + 12, + 21 and + 22.
// Another participant notes a step (target 70) for page 0 of the document.
void NoteAStepOn(CDvRemoteView* view, DWORD from, DWORD document) {
    const DWORD noted[6] = {12, 0, document, 70, 2, 5};
    CPDPageCommandPdu noteMessage(noted);
    const std::vector<BYTE> note = MessageBlock(noteMessage);
    view->OnSessionData(0, from, 0, 2, note.data(), static_cast<uint32_t>(note.size()));
}

// Whether that noted step was applied; -1 while the document holds no such entry.
int NotedStepApplied(CPDDocument* document) {
    for (const PDPageStepEntry& entry : document->GetUserEntries()) {
        if (entry.page == 0 && entry.target == 70) {
            return static_cast<int>(entry.applied);
        }
    }
    return -1;
}

struct SwitchDocuments {
    CPDDocument* left = nullptr;
    CPDDocument* asked = nullptr;
    CPDDocument* later = nullptr;
};

SwitchDocuments ReceiveSwitchDocuments(CDvRemoteView* view, CDvApp* app, DWORD from, const PresentedPicture& picture,
                                       DWORD left, DWORD asked, DWORD later, DWORD dataBase) {
    SwitchDocuments documents;
    ActivateDocument(view, from, left);
    documents.left = ReceivePicture(view, app, from, left, picture, dataBase + 1, dataBase + 2);
    documents.asked = ReceivePicture(view, app, from, asked, picture, dataBase + 11, dataBase + 12);
    documents.later = ReceivePicture(view, app, from, later, picture, dataBase + 21, dataBase + 22);
    return documents;
}

// An engine hook that does `act` the first time `data` is asked for, and notes in `done` that it did.
std::function<void(uint32_t)> OnFirstRequestFor(uint32_t data, bool& done, std::function<void()> act) {
    return [data, &done, act = std::move(act)](uint32_t id) {
        if (id == data && !done) {
            done = true;
            act();
        }
    };
}

// The presenter shows a page of a picture before the attendee holds its data; the engine
// brings the page's block and then the shared table that holds its picture. Each time the
// page is drawn with what has arrived, and once the table is there the picture is drawn in
// its own colour by the window's repaint, not left as it was drawn without it.
TEST_F(SharingViewEvents, APageShownBeforeItsDataIsDrawnWithTheTableThatArrivesLast) {
    HostTempFolder folder("pd_late_table");
    ASSERT_TRUE(folder.Made());
    constexpr COLORREF kBlue = RGB(0, 0, 255);
    PresentedPicture picture(kBlue);
    ASSERT_TRUE(picture.made);
    auto& tables = picture.tables;
    auto& pageBlock = picture.pageBlock;

    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kId = 0x40031;
    constexpr DWORD kTableData = 811;
    constexpr DWORD kPageData = 812;
    auto receive = [&](const std::vector<BYTE>& bytes) {
        m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    CPDDocument* document = ReceivePicture(m_view, m_app, kPresenter, kId, picture, kTableData, kPageData);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(m_controller.requested, (std::vector<uint32_t>{kTableData, kPageData}));
    ASSERT_NE(m_controller.sink, nullptr);
    // The presenter shows it before any of its data is here.
    ActivateDocument(m_view, kPresenter, kId);
    CPDPagePdu show;
    show.m_action = 8;
    show.m_page = 0;
    show.m_documentId = kId;
    receive(MessageBlock(show));
    HostPumpFor(100);
    CDvViewBase* view = m_app->GetPageView();
    ASSERT_EQ(view->m_document, document);
    ASSERT_EQ(document->GetDisplayPageNumber(), 0);
    EXPECT_EQ(WindowPixelsOf(view->m_hWnd, kBlue), 0);

    m_controller.sink->SharedDataReceived(0, kPageData, pageBlock->GetHandle(), 0);
    HostPumpFor(100);
    EXPECT_EQ(document->GetCurrentPageNumber(), 0);
    m_controller.sink->SharedDataReceived(0, kTableData, tables[0]->GetHandle(), 0);
    HostPumpFor(100);
    EXPECT_GT(WindowPixelsOf(view->m_hWnd, kBlue), 0);
    EXPECT_EQ(WindowPixelsOf(view->m_hWnd, RGB(0, 0, 0)), 0);
    CloseReceived({kId});
}

// The host switches to a shared document whose page has not arrived: the switch asks the
// page's owner for the page and its table, and the page is drawn once they come.
TEST_F(SharingViewEvents, ADocumentSwitchedToAsksForItsMissingPageAndShowsItWhenItComes) {
    HostTempFolder folder("pd_switch_fetch");
    ASSERT_TRUE(folder.Made());
    constexpr COLORREF kBlue = RGB(0, 0, 255);
    PresentedPicture picture(kBlue);
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kId = 0x40045;
    constexpr DWORD kTableData = 821;
    constexpr DWORD kPageData = 822;
    CPDDocument* document = ReceivePicture(m_view, m_app, kPresenter, kId, picture, kTableData, kPageData);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(m_app->GetActiveDocument(), document);
    ASSERT_NE(m_controller.sink, nullptr);
    m_controller.dataRequests.clear();

    m_mod->GetApp().SwitchDocument(kId, 0);
    ASSERT_EQ(m_app->GetActiveDocument(), document);
    EXPECT_EQ(m_controller.dataRequests, (std::vector<uint32_t>{kPageData, kTableData}));
    HostPumpFor(100);
    CDvViewBase* view = m_app->GetPageView();
    ASSERT_EQ(view->m_document, document);
    EXPECT_EQ(WindowPixelsOf(view->m_hWnd, kBlue), 0);
    m_controller.sink->SharedDataReceived(0, kPageData, picture.pageBlock->GetHandle(), 0);
    m_controller.sink->SharedDataReceived(0, kTableData, picture.tables[0]->GetHandle(), 0);
    HostPumpFor(100);
    EXPECT_GT(WindowPixelsOf(view->m_hWnd, kBlue), 0);
    CloseReceived({kId});
}

// The document left asks for its page before the switch ends; a switch the host asks for
// meanwhile (from the engine's callback) waits and wins: its document is the one shown.
TEST_F(SharingViewEvents, ASwitchAskedWhileTheDocumentLeftAsksForItsPageWins) {
    HostTempFolder folder("pd_switch_wait");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kLeft = 0x40046;
    constexpr DWORD kAsked = 0x40047;
    constexpr DWORD kLater = 0x40048;
    constexpr DWORD kLeftPage = 832;
    // The document left is the awaited one, shown as it arrives before its page is there.
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, kLeft, kAsked, kLater, kLeftPage - 2);
    ASSERT_NE(documents.left, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    ASSERT_NE(documents.asked, nullptr);
    CPDDocument* later = documents.later;
    ASSERT_NE(later, nullptr);
    bool switchedMeanwhile = false;
    m_controller.onDataRequest =
        OnFirstRequestFor(kLeftPage, switchedMeanwhile, [&] { m_mod->GetApp().SwitchDocument(kLater, 0); });
    m_controller.dataRequests.clear();

    m_mod->GetApp().SwitchDocument(kAsked, 0);
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(switchedMeanwhile);
    EXPECT_EQ(m_app->GetActiveDocument(), later);
    EXPECT_EQ(m_app->GetPageView()->m_document, later);
    // The page of the document shown is asked for once it is shown.
    ASSERT_FALSE(m_controller.dataRequests.empty());
    EXPECT_EQ(m_controller.dataRequests.front(), kLeftPage);
    EXPECT_NE(std::find(m_controller.dataRequests.begin(), m_controller.dataRequests.end(), 852u),
              m_controller.dataRequests.end());
    CloseReceived({kLeft, kAsked, kLater});
}


// A presenter's activation arrives while the document left asks for its page, and the host
// asks for another document there: the host's switch wins. The host hears of the switch the
// activation asks for before it is made, and then no page report and no second switch report
// for that document, which is not shown; it hears of its own switch once it is shown.
TEST_F(SharingViewEvents, AReceivedActivationOvertakenByTheHostsSwitchReportsNothingOfItsDocument) {
    HostTempFolder folder("pd_switch_overtaken");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kLeft = 0x4004A;
    constexpr DWORD kAsked = 0x4004B;
    constexpr DWORD kLater = 0x4004C;
    constexpr DWORD kLeftPage = 872;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, kLeft, kAsked, kLater, kLeftPage - 2);
    ASSERT_NE(documents.left, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    ASSERT_NE(documents.asked, nullptr);
    ASSERT_NE(documents.later, nullptr);
    bool switchedMeanwhile = false;
    m_controller.onDataRequest =
        OnFirstRequestFor(kLeftPage, switchedMeanwhile, [&] { m_mod->GetApp().SwitchDocument(kLater, 0); });
    const auto calls = HostCallsDuring([&] { ActivateDocument(m_view, kPresenter, kAsked); });
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(switchedMeanwhile);
    EXPECT_EQ(m_app->GetActiveDocument(), documents.later);
    int switchReports = 0;
    DWORD_PTR lastSwitch = 0;
    for (const auto& call : calls) {
        switchReports += call[0] == 0 && call[1] == 3 && call[2] == kAsked ? 1 : 0;
        EXPECT_FALSE(call[0] == 0 && call[1] == 15 && call[3] == kAsked) << "(0, 15) for the document not shown";
        if (call[0] == 0 && call[1] == 3) {
            lastSwitch = call[2];
        }
    }
    EXPECT_EQ(switchReports, 1);
    // The host's own switch is the one shown: the last switch it hears of names it.
    EXPECT_EQ(lastSwitch, kLater);
    CloseReceived({kLeft, kAsked, kLater});
}

// A presenter's activation arrives while another switch waits for the page of the document
// left: it waits as that switch's successor and, asked last, is the one shown. The switch that
// shows it reports it: the host hears its page and no page of the document the outer switch
// asked for, and the last switch the host hears of names the document shown. What the
// activation asks of the page is done then: the step another participant noted for the page
// is performed, and while the session is recorded (where the document does not ask for its
// pages itself) the page's missing table is asked for. The meeting host's activation performs
// no noted step, and the host hears the state of the document shown: its page titles come
// after the switch's last clearing of them.
TEST_F(SharingViewEvents, AReceivedActivationLeftWaitingIsReportedAndGetsItsPageFromTheSwitchThatShowsIt) {
    HostTempFolder folder("pd_switch_waiting");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    struct Case {
        const char* outer;
        bool hostSwitches;  // else the presenter's activation
        DWORD waitingSender;
        bool pageHere;  // the page's block arrived before the switch
    } const cases[] = {{"the host's switch", true, kPresenter, true},
                       {"a received activation", false, kPresenter, true},
                       {"a received activation, the meeting host's left waiting", false, kMeetingHostNode, true},
                       {"the host's switch, the page's data not here", true, kPresenter, false},
                       {"a received activation, the page's data not here", false, kPresenter, false}};
    DWORD next = 0x40080;
    DWORD data = 1100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outer);
        const DWORD left = next++;
        const DWORD asked = next++;
        const DWORD laterId = next++;
        const DWORD leftPage = data + 2;
        const SwitchDocuments documents =
            ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, left, asked, laterId, data);
        data += 30;
        ASSERT_NE(documents.left, nullptr);
        ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
        ASSERT_NE(documents.asked, nullptr);
        ASSERT_NE(documents.later, nullptr);
        // The page of the document asked for is here, its table is not; another participant
        // noted a step for it.
        ASSERT_NE(m_controller.sink, nullptr);
        if (c.pageHere) {
            m_controller.sink->SharedDataReceived(0, data - 30 + 12, picture.pageBlock->GetHandle(), 0);
        }
        NoteAStepOn(m_view, kPresenter, asked);
        auto notedApplied = [&] { return NotedStepApplied(documents.asked); };
        ASSERT_EQ(notedApplied(), 0);
        m_controller.dataRequests.clear();
        bool activatedMeanwhile = false;
        m_controller.onDataRequest = OnFirstRequestFor(leftPage, activatedMeanwhile, [&] {
            m_mod->GetApp().SetServerSideRecordingStatus(1);
            ActivateDocument(m_view, c.waitingSender, asked);
        });
        std::vector<std::array<DWORD_PTR, 4>> calls;
        std::vector<std::pair<DWORD, int>> pageRecords;
        g_hostCalls = &calls;
        g_hostPageRecords = &pageRecords;
        SetHostCallOut(RecordHostCall);
        if (c.hostSwitches) {
            m_mod->GetApp().SwitchDocument(laterId, 0);
        } else {
            ActivateDocument(m_view, kPresenter, laterId);
        }
        SetHostCallOut(nullptr);
        g_hostCalls = nullptr;
        g_hostPageRecords = nullptr;
        m_controller.onDataRequest = nullptr;
        m_mod->GetApp().SetServerSideRecordingStatus(0);
        EXPECT_TRUE(activatedMeanwhile);
        EXPECT_EQ(m_app->GetActiveDocument(), documents.asked);
        EXPECT_EQ(m_app->GetPageView()->m_document, documents.asked);
        const bool fromMeetingHost = c.waitingSender == kMeetingHostNode;
        // Without its page the noted step waits for it.
        EXPECT_EQ(notedApplied(), fromMeetingHost || !c.pageHere ? 0 : 1);
        EXPECT_NE(std::find(m_controller.dataRequests.begin(), m_controller.dataRequests.end(), data - 30 + 11),
                  m_controller.dataRequests.end());
        // The host's page titles, sent after they were last cleared, and its state after them.
        bool titlesAfterClear = false;
        bool stateAfterTitles = false;
        for (const auto& call : calls) {
            if (call[0] == 1 && call[1] == 66) {
                titlesAfterClear = false;
                stateAfterTitles = false;
            }
            titlesAfterClear = titlesAfterClear || (call[0] == 1 && call[1] == 68);
            stateAfterTitles = stateAfterTitles || (titlesAfterClear && call[0] == 1 && call[1] == 65);
        }
        EXPECT_EQ(titlesAfterClear, fromMeetingHost);
        EXPECT_EQ(stateAfterTitles, fromMeetingHost);
        std::vector<DWORD_PTR> pages;
        DWORD_PTR lastSwitch = 0;
        for (const auto& call : calls) {
            if (call[0] == 0 && call[1] == 15) {
                pages.push_back(call[3]);
            }
            if (call[0] == 0 && call[1] == 3) {
                lastSwitch = call[2];
            }
        }
        EXPECT_NE(std::find(pages.begin(), pages.end(), asked), pages.end()) << "no (0, 15) for the document shown";
        EXPECT_EQ(std::find(pages.begin(), pages.end(), laterId), pages.end()) << "(0, 15) for the document not shown";
        EXPECT_EQ(lastSwitch, asked);
        // Every page the host heard for it is the one it shows, though its data is not all
        // there; the activation tells it last, then the switch again.
        ASSERT_FALSE(pageRecords.empty());
        for (const auto& [id, page] : pageRecords) {
            EXPECT_EQ(id, asked);
            EXPECT_EQ(page, documents.asked->GetCurrentPageIndex());
        }
        EXPECT_EQ(documents.asked->GetCurrentPageIndex(), 0);
        bool switchAfterLastPage = false;
        for (const auto& call : calls) {
            if (call[0] == 0 && call[1] == 15) {
                switchAfterLastPage = false;
            }
            if (call[0] == 0 && call[1] == 3 && call[2] == asked) {
                switchAfterLastPage = true;
            }
        }
        EXPECT_TRUE(switchAfterLastPage);
        CloseReceived({left, asked, laterId});
    }
}

// The host shares a whiteboard tab while the document left asks for its page, and a
// presenter's activation arrives there: asked last, its document is the one shown, and what
// the activation asks of the page is done as the tab's switch ends: the noted step is
// performed and the page's missing table is asked for. A later switch's end does nothing
// more for it.
TEST_F(SharingViewEvents, AReceivedActivationLeftWaitingBehindASharedWhiteboardGetsItsPageThen) {
    HostTempFolder folder("pd_switch_tab_waiting");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kLeft = 0x400A0;
    constexpr DWORD kAsked = 0x400A1;
    constexpr DWORD kLater = 0x400A2;
    constexpr DWORD kTab = 0x400A3;
    constexpr DWORD kData = 1300;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, kLeft, kAsked, kLater, kData);
    ASSERT_NE(documents.left, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    ASSERT_NE(documents.asked, nullptr);
    ASSERT_NE(m_controller.sink, nullptr);
    m_controller.sink->SharedDataReceived(0, kData + 12, picture.pageBlock->GetHandle(), 0);
    NoteAStepOn(m_view, kPresenter, kAsked);
    auto notedApplied = [&] { return NotedStepApplied(documents.asked); };
    ASSERT_EQ(notedApplied(), 0);
    m_controller.dataRequests.clear();
    bool activatedMeanwhile = false;
    m_controller.onDataRequest = OnFirstRequestFor(kData + 2, activatedMeanwhile, [&] {
        m_mod->GetApp().SetServerSideRecordingStatus(1);
        ActivateDocument(m_view, kPresenter, kAsked);
    });
    tagPDShareFileInfo tab{"Ideas", kTab};
    m_mod->GetApp().ShareWhiteBoard(&tab);
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(activatedMeanwhile);
    EXPECT_EQ(m_app->GetActiveDocument(), documents.asked);
    EXPECT_EQ(notedApplied(), 1);
    const auto tableAsked = [&] {
        return std::find(m_controller.dataRequests.begin(), m_controller.dataRequests.end(), kData + 11) !=
               m_controller.dataRequests.end();
    };
    EXPECT_TRUE(tableAsked());
    // A switch to no document ends on the document shown: the activation is done already.
    m_controller.dataRequests.clear();
    m_mod->GetApp().SwitchDocument(0x400AF, 0);
    m_mod->GetApp().SetServerSideRecordingStatus(0);
    EXPECT_EQ(m_app->GetActiveDocument(), documents.asked);
    EXPECT_FALSE(tableAsked());
    CloseReceived({kLeft, kAsked, kLater, kTab});
}

// The host shares a whiteboard tab while the document left asks for its page, and a
// presenter's activation arrives there and is shown in the tab's place. The host hears the
// page of the document shown, then its switch again, and no page of the tab, which is not
// shown. The tab keeps its new blank page for when it is shown: then it shows it.
TEST_F(SharingViewEvents, AReceivedActivationShownInASharedWhiteboardsPlaceIsTheOneReported) {
    HostTempFolder folder("pd_switch_tab_reported");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kLeft = 0x400C0;
    constexpr DWORD kAsked = 0x400C1;
    constexpr DWORD kLater = 0x400C2;
    constexpr DWORD kTab = 0x400C3;
    constexpr DWORD kData = 1400;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, kLeft, kAsked, kLater, kData);
    ASSERT_NE(documents.left, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    ASSERT_NE(documents.asked, nullptr);
    bool activatedMeanwhile = false;
    m_controller.onDataRequest =
        OnFirstRequestFor(kData + 2, activatedMeanwhile, [&] { ActivateDocument(m_view, kPresenter, kAsked); });
    const auto calls = HostCallsDuring([&] {
        tagPDShareFileInfo tab{"Ideas", kTab};
        m_mod->GetApp().ShareWhiteBoard(&tab);
    });
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(activatedMeanwhile);
    EXPECT_EQ(m_app->GetActiveDocument(), documents.asked);
    EXPECT_EQ(m_app->GetPageView()->m_document, documents.asked);
    std::vector<DWORD_PTR> pages;
    DWORD_PTR lastSwitch = 0;
    bool switchAfterPage = false;
    for (const auto& call : calls) {
        if (call[0] == 0 && call[1] == 15) {
            pages.push_back(call[3]);
        }
        if (call[0] == 0 && call[1] == 3) {
            lastSwitch = call[2];
            switchAfterPage = switchAfterPage || (call[2] == kAsked && !pages.empty() && pages.back() == kAsked);
        }
    }
    EXPECT_NE(std::find(pages.begin(), pages.end(), kAsked), pages.end()) << "no (0, 15) for the document shown";
    EXPECT_EQ(std::find(pages.begin(), pages.end(), kTab), pages.end()) << "(0, 15) for the tab not shown";
    EXPECT_EQ(lastSwitch, kAsked);
    // As when shown at once: the switch is reported again after the page.
    EXPECT_TRUE(switchAfterPage);
    // After the titles cleared for the document shown, its switch is reported as any switch:
    // its state, edit state and page information.
    const auto cleared = std::find_if(calls.rbegin(), calls.rend(),
                                      [](const auto& call) { return call[0] == 1 && call[1] == 66; });
    ASSERT_NE(cleared, calls.rend());
    int states = 0;
    int editStates = 0;
    int pageInfos = 0;
    for (auto call = calls.rbegin(); call != cleared; ++call) {
        states += (*call)[0] == 1 && (*call)[1] == 65 && (*call)[2] == kAsked ? 1 : 0;
        editStates += (*call)[0] == 3 && (*call)[1] == 106 ? 1 : 0;
        pageInfos += (*call)[0] == 1 && (*call)[1] == 69 ? 1 : 0;
    }
    EXPECT_GE(states, 1);
    EXPECT_EQ(editStates, 1);
    EXPECT_EQ(pageInfos, 1);
    // Shown later, the tab shows its blank page.
    auto* tabDocument = dynamic_cast<CPDDocument*>(m_app->FindDocument(kTab));
    ASSERT_NE(tabDocument, nullptr);
    EXPECT_EQ(tabDocument->GetPageCount(), 1);
    m_mod->GetApp().SwitchDocument(kTab, 0);
    HostPumpFor(100);
    EXPECT_EQ(m_app->GetActiveDocument(), tabDocument);
    EXPECT_EQ(tabDocument->GetCurrentPageIndex(), 0);
    ASSERT_NE(tabDocument->GetCurrentPage(), nullptr);
    EXPECT_EQ(tabDocument->GetCurrentPage()->GetPageNumber(), 0);
    CloseReceived({kLeft, kAsked, kLater, kTab});
}

// The host opens a picture file while the document left asks for its page, and a presenter's
// activation arrives there: asked last, the activation's document stays shown and the opened
// picture waits as a tab; the last the host hears of the page and the switch names the
// document shown. Without the activation the picture is shown.
TEST_F(SharingViewEvents, APictureOpenedAsAnActivationTakesItsPlaceWaitsAsATab) {
    HostTempFolder folder("pd_switch_open_picture");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    // A 2 x 2 picture file.
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = 2;
    info.biHeight = 2;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::vector<BYTE> bmp(14 + sizeof info + 16, 0x40);
    const DWORD total = static_cast<DWORD>(bmp.size());
    const DWORD offset = static_cast<DWORD>(14 + sizeof info);
    bmp[0] = 'B';
    bmp[1] = 'M';
    std::memcpy(bmp.data() + 2, &total, 4);
    std::memset(bmp.data() + 6, 0, 4);
    std::memcpy(bmp.data() + 10, &offset, 4);
    std::memcpy(bmp.data() + 14, &info, sizeof info);
    const std::string path = std::string(std::getenv("TMPDIR")) + "/opened.bmp";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bmp.data(), 1, bmp.size(), file), bmp.size());
        std::fclose(file);
    }
    constexpr DWORD kPresenter = 0x40009;
    const DWORD left = 0x40110;
    const DWORD asked = 0x40111;
    const DWORD later = 0x40112;
    const DWORD data = 1700;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, left, asked, later, data);
    ASSERT_NE(documents.asked, nullptr);
    for (const bool race : {true, false}) {
        SCOPED_TRACE(race ? "an activation meanwhile" : "alone");
        m_mod->GetApp().SwitchDocument(left, 0);
        ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
        bool activated = !race;
        if (race) {
            m_controller.onDataRequest =
                OnFirstRequestFor(data + 2, activated, [&] { ActivateDocument(m_view, kPresenter, asked); });
        }
        std::vector<std::array<DWORD_PTR, 4>> calls;
        g_hostCalls = &calls;
        SetHostCallOut(RecordHostCall);
        const auto before = m_app->m_documents;
        const int opened = m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0);
        HostPumpFor(100);
        SetHostCallOut(nullptr);
        g_hostCalls = nullptr;
        m_controller.onDataRequest = nullptr;
        EXPECT_TRUE(activated);
        EXPECT_EQ(opened, 1);
        CPDDocBase* document = nullptr;
        for (CPDDocBase* open : m_app->m_documents) {
            document = std::find(before.begin(), before.end(), open) == before.end() ? open : document;
        }
        ASSERT_NE(document, nullptr);
        const DWORD openedId = static_cast<DWORD>(document->GetDocumentId());
        ASSERT_EQ(m_app->FindDocument(openedId), document);
        CPDDocBase* shown = m_app->GetActiveDocument();
        EXPECT_EQ(shown, race ? static_cast<CPDDocBase*>(documents.asked) : document);
        ASSERT_NE(shown, nullptr);
        const DWORD shownId = static_cast<DWORD>(shown->GetDocumentId());
        DWORD_PTR lastPage = shownId;
        DWORD_PTR lastSwitch = shownId;
        for (const auto& call : calls) {
            lastPage = call[0] == 0 && call[1] == 15 ? call[3] : lastPage;
            lastSwitch = call[0] == 0 && call[1] == 3 ? call[2] : lastSwitch;
        }
        EXPECT_EQ(lastPage, shownId);
        EXPECT_EQ(lastSwitch, shownId);
        // It holds its picture's page all the same.
        EXPECT_EQ(dynamic_cast<CPDDocument*>(document)->GetPageCount(), 1);
        m_mod->GetApp().ClearCurrentDocument(openedId, 0);
        ASSERT_EQ(m_app->FindDocument(openedId), nullptr);
    }
    CloseReceived({left, asked, later});
}

// The host sets how many documents are shared while the document left asks for its page, and
// a presenter's activation arrives there: the visibility's switch to the last shared document
// is overtaken, and the switch the host hears of last is to the document shown.
TEST_F(SharingViewEvents, AVisibilitySwitchOvertakenByAnActivationReportsTheDocumentShown) {
    HostTempFolder folder("pd_switch_visibility");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    const DWORD left = 0x40120;
    const DWORD asked = 0x40121;
    const DWORD later = 0x40122;
    const DWORD data = 1800;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, left, asked, later, data);
    ASSERT_NE(documents.later, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    const auto& open = m_app->m_documents;
    const auto place = std::find(open.begin(), open.end(), static_cast<CPDDocBase*>(documents.later));
    ASSERT_NE(place, open.end());
    ASSERT_LT(std::find(open.begin(), open.end(), static_cast<CPDDocBase*>(documents.asked)), place);
    long out = 0;
    m_mod->PDEscapeParameter(3, 1, 0, nullptr, 0, &out);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    bool activated = false;
    m_controller.onDataRequest =
        OnFirstRequestFor(data + 2, activated, [&] { ActivateDocument(m_view, kPresenter, asked); });
    const auto calls = HostCallsDuring([&] {
        // The shared documents end with the later one: it is the one the visibility shows.
        m_mod->PDEscapeParameter(8, 0, static_cast<long>(place - open.begin() + 1), nullptr, 0, &out);
    });
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(activated);
    EXPECT_EQ(m_app->GetActiveDocument(), documents.asked);
    DWORD_PTR lastSwitch = 0;
    for (const auto& call : calls) {
        lastSwitch = call[0] == 0 && call[1] == 3 ? call[2] : lastSwitch;
    }
    EXPECT_EQ(lastSwitch, asked);
    m_mod->PDEscapeParameter(3, 0, 0, nullptr, 0, &out);
    CloseReceived({left, asked, later});
}

// A presenter's activation shown in a new whiteboard tab's place tells the host its page and
// the switch; the host switches on to another document while the activation asks the engine
// for the page, or as it hears the page: nothing more names the activation's document.
// Each case in a session of its own: a shared tab leaves the application a tab application.
struct TabMovedOnCase {
    const char* when;
    bool onRequest;  // else on the page record
};

class SharingViewEventsMovedOn : public SharingViewEvents, public testing::WithParamInterface<TabMovedOnCase> {};

TEST_P(SharingViewEventsMovedOn, AnActivationShownInATabsPlaceReportsNothingOnceTheHostSwitchedOn) {
    HostTempFolder folder("pd_switch_tab_moved_on");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    const TabMovedOnCase& c = GetParam();
    SCOPED_TRACE(c.when);
    const DWORD left = 0x400E0;
    const DWORD asked = 0x400E1;
    const DWORD later = 0x400E2;
    const DWORD tab = 0x400E3;
    const DWORD data = 1600;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, left, asked, later, data);
    ASSERT_NE(documents.later, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    std::vector<std::array<DWORD_PTR, 4>> calls;
    size_t movedOn = 0;
    bool activated = false;
    bool tabShown = false;
    const auto moveOn = [&] {
        if (movedOn == 0 && tabShown && m_app->GetActiveDocument() == documents.asked) {
            movedOn = calls.size();
            m_mod->GetApp().SwitchDocument(later, 0);
        }
    };
    m_controller.onDataRequest = [&](uint32_t id) {
        if (id == data + 2 && !activated) {
            activated = true;
            ActivateDocument(m_view, kPresenter, asked);
        } else if (c.onRequest && (id == data + 11 || id == data + 12)) {
            moveOn();
        }
    };
    std::function<void(int, int)> onCall = [&](int type, int command) {
        // The tab's switch ends with its page titles cleared: the activation's part follows.
        tabShown = tabShown || (type == 1 && command == 66);
        if (!c.onRequest && type == 0 && command == 15 && !calls.empty() && calls.back()[3] == asked) {
            moveOn();
        }
    };
    g_hostCalls = &calls;
    g_onHostCall = &onCall;
    SetHostCallOut(RecordAndActOnHostCall);
    tagPDShareFileInfo record{"Ideas", tab};
    m_mod->GetApp().ShareWhiteBoard(&record);
    SetHostCallOut(nullptr);
    g_onHostCall = nullptr;
    g_hostCalls = nullptr;
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(activated);
    ASSERT_NE(movedOn, 0u);
    EXPECT_EQ(m_app->GetActiveDocument(), documents.later);
    for (size_t i = movedOn; i < calls.size(); ++i) {
        const bool report = calls[i][0] == 0 && (calls[i][1] == 15 || calls[i][1] == 3);
        const DWORD_PTR named = calls[i][1] == 15 ? calls[i][3] : calls[i][2];
        EXPECT_FALSE(report && named == asked) << "call " << i << ": " << calls[i][1];
    }
    CloseReceived({left, asked, later, tab});
}

INSTANTIATE_TEST_SUITE_P(Cases, SharingViewEventsMovedOn,
                         testing::Values(TabMovedOnCase{"on the page record", false},
                                         TabMovedOnCase{"on the page's request", true}));

// A presenter's activation waits behind a switch, and the host, hearing the page of that
// switch's end, enrolls the client in a new session: there a document of the same id arrives
// with its page, another participant notes a step for it and the meeting host shows it. The
// activation of the session left is not done on it: the meeting host's shows no noted step.
TEST_F(SharingViewEvents, AnActivationLeftWaitingIsNotDoneInTheNextSession) {
    HostTempFolder folder("pd_switch_waiting_session");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kLeft = 0x400D0;
    constexpr DWORD kAsked = 0x400D1;
    constexpr DWORD kLater = 0x400D2;
    constexpr DWORD kData = 1500;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, kLeft, kAsked, kLater, kData);
    ASSERT_NE(documents.left, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    bool activatedMeanwhile = false;
    m_controller.onDataRequest =
        OnFirstRequestFor(kData + 2, activatedMeanwhile, [&] { ActivateDocument(m_view, kPresenter, kAsked); });
    // The host enrolls the client in a new session from the page of the switch's end.
    static std::function<void()> s_onAskedPage;
    bool enrolled = false;
    CPDDocument* again = nullptr;
    s_onAskedPage = [&] {
        enrolled = true;
        ASSERT_EQ(m_mod->GetApp().ReEnroll(nullptr, 0), 1);
        m_view->SetPlayback(true);
        ASSERT_TRUE(m_view->SetNodeController(&m_controller));
        m_view->SetPlayback(false);
        m_view->SetSessionState(1);
        m_view->GetEnrollParams().ownNode = kSelfNode;
        m_view->GetEnrollParams().defaultDestination = 1;
        m_view->SetHostNode(kMeetingHostNode);
        again = ReceivePicture(m_view, m_app, kPresenter, kAsked, picture, kData + 41, kData + 42);
        ASSERT_NE(again, nullptr);
        ASSERT_NE(m_controller.sink, nullptr);
        m_controller.sink->SharedDataReceived(0, kData + 42, picture.pageBlock->GetHandle(), 0);
        NoteAStepOn(m_view, kPresenter, kAsked);
        ASSERT_EQ(NotedStepApplied(again), 0);
        ActivateDocument(m_view, kMeetingHostNode, kAsked);
    };
    SetHostCallOut([](int type, int command, DWORD_PTR, DWORD_PTR value2) {
        if (type == 0 && command == 15 && value2 &&
            reinterpret_cast<const CDvPageReport*>(value2)->documentId == kAsked && s_onAskedPage) {
            const std::function<void()> act = std::move(s_onAskedPage);
            s_onAskedPage = nullptr;
            act();
        }
        return 0;
    });
    m_mod->GetApp().SwitchDocument(kLater, 0);
    SetHostCallOut(nullptr);
    s_onAskedPage = nullptr;
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(activatedMeanwhile);
    ASSERT_TRUE(enrolled);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(m_app->GetActiveDocument(), again);
    EXPECT_EQ(NotedStepApplied(again), 0);
    CloseReceived({kAsked});
}

// An activation of a document not yet received is remembered for its arrival, within the
// session only: after the host enrolls the client in a new session, a document of that id
// arriving there is not shown. In the same session it is.
TEST_F(SharingViewEvents, AnActivationAwaitingItsDocumentIsForgottenWithTheSession) {
    constexpr DWORD kPresenter = 0x40009;
    struct Case {
        const char* name;
        bool newSession;
        bool shown;
    } const cases[] = {{"same session", false, true}, {"new session", true, false}};
    DWORD id = 0x400B0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivateDocument(m_view, kPresenter, id);
        ASSERT_EQ(m_app->FindDocument(id), nullptr);
        if (c.newSession) {
            ASSERT_EQ(m_mod->GetApp().ReEnroll(nullptr, 0), 1);
            m_view->SetPlayback(true);
            ASSERT_TRUE(m_view->SetNodeController(&m_controller));
            m_view->SetPlayback(false);
            m_view->SetSessionState(1);
            m_view->GetEnrollParams().ownNode = kSelfNode;
            m_view->GetEnrollParams().defaultDestination = 1;
            m_view->SetHostNode(kMeetingHostNode);
        }
        const std::vector<BYTE> arrival = SharedDocumentBlock(id, "pictures");
        m_view->OnSessionData(0, kPresenter, 0, 2, arrival.data(), static_cast<uint32_t>(arrival.size()));
        CPDDocBase* document = m_app->FindDocument(id);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(m_app->GetActiveDocument() == document, c.shown);
        CloseReceived({id});
        ++id;
    }
}

// A presenter's activation asks for the page of its document while the session is recorded,
// and the host switches to another document as the engine is asked for it: the step another
// participant noted for the page is not performed on the document taken off screen, whether
// the activation was shown at once or waited behind another switch. It is performed when the
// document is shown again.
TEST_F(SharingViewEvents, AnActivationsNotedStepWaitsWhenTheHostSwitchesAwayAsItsPageIsAskedFor) {
    HostTempFolder folder("pd_switch_away");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    struct Case {
        const char* name;
        bool waiting;
    } const cases[] = {{"shown at once", false}, {"left waiting", true}};
    DWORD next = 0x400C0;
    DWORD data = 1400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD left = next++;
        const DWORD asked = next++;
        const DWORD laterId = next++;
        const SwitchDocuments documents =
            ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, left, asked, laterId, data);
        ASSERT_NE(documents.left, nullptr);
        ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
        ASSERT_NE(documents.asked, nullptr);
        ASSERT_NE(m_controller.sink, nullptr);
        m_controller.sink->SharedDataReceived(0, data + 12, picture.pageBlock->GetHandle(), 0);
        NoteAStepOn(m_view, kPresenter, asked);
        auto notedApplied = [&] { return NotedStepApplied(documents.asked); };
        ASSERT_EQ(notedApplied(), 0);
        bool activatedMeanwhile = false;
        bool switchedAway = false;
        m_controller.onDataRequest = [&](uint32_t id) {
            if (id == data + 2 && c.waiting && !activatedMeanwhile) {
                activatedMeanwhile = true;
                m_mod->GetApp().SetServerSideRecordingStatus(1);
                ActivateDocument(m_view, kPresenter, asked);
            } else if (id == data + 11 && !switchedAway) {
                switchedAway = true;
                m_mod->GetApp().SwitchDocument(laterId, 0);
            }
        };
        // The document left asks for its page itself only while the session is not recorded.
        m_mod->GetApp().SetServerSideRecordingStatus(c.waiting ? 0 : 1);
        ActivateDocument(m_view, kPresenter, c.waiting ? laterId : asked);
        m_mod->GetApp().SetServerSideRecordingStatus(0);
        m_controller.onDataRequest = nullptr;
        EXPECT_EQ(activatedMeanwhile, c.waiting);
        EXPECT_TRUE(switchedAway);
        EXPECT_EQ(m_app->GetActiveDocument(), documents.later);
        EXPECT_EQ(notedApplied(), 0);
        m_mod->GetApp().SwitchDocument(asked, 1);
        EXPECT_EQ(m_app->GetActiveDocument(), documents.asked);
        EXPECT_EQ(notedApplied(), 1);
        CloseReceived({left, asked, laterId});
        data += 30;
    }
}

// A presenter's activation shown at once while the session is recorded: the host switches to
// another document, or closes the one shown, from the engine's request for its page or from
// the page report the switch makes. The host hears nothing more of the document taken off
// screen or closed: its last switch and page reports name the document shown.
TEST_F(SharingViewEvents, AnActivationShownAtOnceReportsNothingOnceTheHostMovedOn) {
    HostTempFolder folder("pd_shown_moved_on");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    enum class Act { SwitchAway, Close };
    struct Case {
        const char* name;
        Act act;
        int pageReport;  // the host acts on its n-th page report of the document, else on
                         // the engine's request for the page's table
    } const cases[] = {
        {"switch away during the page request", Act::SwitchAway, 0},
        {"close during the page request", Act::Close, 0},
        {"switch away from the first page report", Act::SwitchAway, 1},
        {"switch away from the switch's end report", Act::SwitchAway, 2},
        {"switch away from the activation's page report", Act::SwitchAway, 3},
    };
    // The document a switch or page report names.
    const auto named = [](const std::array<DWORD_PTR, 4>& call) { return call[1] == 15 ? call[3] : call[2]; };
    DWORD next = 0x400E0;
    DWORD data = 1600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD left = next++;
        const DWORD asked = next++;
        const DWORD laterId = next++;
        const SwitchDocuments documents =
            ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, left, asked, laterId, data);
        ASSERT_NE(documents.left, nullptr);
        ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
        ASSERT_NE(documents.asked, nullptr);
        ASSERT_NE(m_controller.sink, nullptr);
        m_controller.sink->SharedDataReceived(0, data + 12, picture.pageBlock->GetHandle(), 0);
        bool acted = false;
        std::vector<std::array<DWORD_PTR, 4>> calls;
        size_t movedOn = 0;
        auto act = [&] {
            acted = true;
            movedOn = calls.size();
            if (c.act == Act::SwitchAway) {
                m_mod->GetApp().SwitchDocument(laterId, 0);
            } else {
                ASSERT_TRUE(m_app->ClearDocument(asked, false));
            }
        };
        m_controller.onDataRequest = [&](uint32_t id) {
            if (c.pageReport == 0 && id == data + 11 && !acted) {
                act();
            }
        };
        int pageReports = 0;
        std::function<void(int, int)> onCall = [&](int type, int command) {
            if (type == 0 && command == 15 && !calls.empty() && named(calls.back()) == asked &&
                ++pageReports == c.pageReport && !acted) {
                act();
            }
        };
        g_hostCalls = &calls;
        g_onHostCall = &onCall;
        SetHostCallOut(RecordAndActOnHostCall);
        m_mod->GetApp().SetServerSideRecordingStatus(1);
        ActivateDocument(m_view, kPresenter, asked);
        m_mod->GetApp().SetServerSideRecordingStatus(0);
        SetHostCallOut(nullptr);
        g_onHostCall = nullptr;
        g_hostCalls = nullptr;
        m_controller.onDataRequest = nullptr;
        ASSERT_TRUE(acted);
        if (c.act == Act::SwitchAway) {
            EXPECT_EQ(m_app->GetActiveDocument(), documents.later);
        } else {
            EXPECT_EQ(m_app->FindDocument(asked), nullptr);
        }
        // Nothing names the document asked for after the host moved on.
        for (size_t i = movedOn; i < calls.size(); ++i) {
            const bool report = calls[i][0] == 0 && (calls[i][1] == 15 || calls[i][1] == 3);
            EXPECT_FALSE(report && named(calls[i]) == asked) << "call " << i << ": " << calls[i][1];
        }
        CloseReceived({left, asked, laterId});
        data += 30;
    }
}

// While a presenter's activation waits for the page of the document left, the host asks for
// the same document and then another presenter's activation asks for a third one: asked last,
// the third is shown, and the host's own ask, overtaken, is not reported for it. The host hears
// of the switch to the document shown from the activation that asked for it: once, then again
// after its page.
TEST_F(SharingViewEvents, AHostsSwitchOvertakenInTheSameWaitIsNotReportedForTheDocumentShown) {
    HostTempFolder folder("pd_switch_host_overtaken");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kLeft = 0x400D0;
    constexpr DWORD kAsked = 0x400D1;
    constexpr DWORD kLater = 0x400D2;
    constexpr DWORD kData = 1500;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, kLeft, kAsked, kLater, kData);
    ASSERT_NE(documents.left, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    ASSERT_NE(documents.asked, nullptr);
    ASSERT_NE(documents.later, nullptr);
    bool askedMeanwhile = false;
    m_controller.onDataRequest = OnFirstRequestFor(kData + 2, askedMeanwhile, [&] {
        m_mod->GetApp().SwitchDocument(kLater, 0);
        ActivateDocument(m_view, kPresenter, kAsked);
    });
    const auto calls = HostCallsDuring([&] { ActivateDocument(m_view, kPresenter, kLater); });
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(askedMeanwhile);
    EXPECT_EQ(m_app->GetActiveDocument(), documents.asked);
    // Before its page: once. After it the activation reports its switch again, as when shown
    // at once.
    int askedReports = 0;
    int askedAfterPage = 0;
    bool paged = false;
    for (const auto& call : calls) {
        paged = paged || (call[0] == 0 && call[1] == 15 && call[3] == kAsked);
        const int report = call[0] == 0 && call[1] == 3 && call[2] == kAsked ? 1 : 0;
        (paged ? askedAfterPage : askedReports) += report;
    }
    EXPECT_EQ(askedReports, 1);
    EXPECT_EQ(askedAfterPage, 1);
    CloseReceived({kLeft, kAsked, kLater});
}

// While the document left asks for its page, the host asks for the whiteboard too (from the
// engine's callback): the whiteboard waits as any other switch does, and the last one asked
// is the one shown.
TEST_F(SharingViewEvents, AWhiteboardAskedWhileTheDocumentLeftAsksForItsPageWaitsLikeATab) {
    HostTempFolder folder("pd_switch_board");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    CPDDocBase* whiteboard = m_app->GetWhiteboard();
    ASSERT_NE(whiteboard, nullptr);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kBoard = kDvWhiteboardId;
    struct Case {
        std::vector<int> asked;  // -1 the whiteboard, else the later tab
        bool boardShown;
    } const cases[] = {{{-1}, true}, {{-1, 0}, false}, {{0, -1}, true}};
    DWORD next = 0x40060;
    DWORD data = 940;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.size() * 10 + (c.boardShown ? 1 : 0));
        const DWORD left = next++;
        const DWORD asked = next++;
        const DWORD laterId = next++;
        const DWORD leftPage = data + 2;
        const SwitchDocuments documents =
            ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, left, asked, laterId, data);
        data += 30;
        ASSERT_NE(documents.left, nullptr);
        ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
        ASSERT_NE(documents.later, nullptr);
        bool switchedMeanwhile = false;
        m_controller.onDataRequest = OnFirstRequestFor(leftPage, switchedMeanwhile, [&] {
            for (int target : c.asked) {
                m_mod->GetApp().SwitchDocument(target < 0 ? kBoard : laterId, 0);
            }
        });
        m_mod->GetApp().SwitchDocument(asked, 0);
        m_controller.onDataRequest = nullptr;
        EXPECT_TRUE(switchedMeanwhile);
        CPDDocBase* shown = c.boardShown ? whiteboard : static_cast<CPDDocBase*>(documents.later);
        EXPECT_EQ(m_app->GetActiveDocument(), shown);
        for (CPDBase* view : m_app->GetViews()) {
            EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, shown);
        }
        CloseReceived({left, asked, laterId});
    }
}

// The document asked for is closed while the one left asks for its page; a later switch in
// that same wait is still carried out: its document is the one shown.
TEST_F(SharingViewEvents, ASwitchAskedAfterTheAwaitedDocumentClosedDuringTheWaitWins) {
    HostTempFolder folder("pd_switch_closed");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kLeft = 0x40049;
    constexpr DWORD kAsked = 0x4004A;
    constexpr DWORD kLater = 0x4004B;
    constexpr DWORD kLeftPage = 862;
    const SwitchDocuments documents =
        ReceiveSwitchDocuments(m_view, m_app, kPresenter, picture, kLeft, kAsked, kLater, kLeftPage - 2);
    ASSERT_NE(documents.left, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), documents.left);
    ASSERT_NE(documents.asked, nullptr);
    CPDDocument* later = documents.later;
    ASSERT_NE(later, nullptr);
    bool switchedMeanwhile = false;
    m_controller.onDataRequest = OnFirstRequestFor(kLeftPage, switchedMeanwhile, [&] {
        m_mod->GetApp().ClearCurrentDocument(kAsked, 0);
        m_mod->GetApp().SwitchDocument(kLater, 0);
    });

    m_mod->GetApp().SwitchDocument(kAsked, 0);
    m_controller.onDataRequest = nullptr;
    EXPECT_TRUE(switchedMeanwhile);
    EXPECT_EQ(m_app->FindDocument(kAsked), nullptr);
    EXPECT_EQ(m_app->GetActiveDocument(), later);
    EXPECT_EQ(m_app->GetPageView()->m_document, later);
    CloseReceived({kLeft, kLater});
}

// The user has the Open dialog up when the presenter's document arrives to be shown: the
// dialog is closed (nothing chosen in it is opened) and the arrived document is shown.
TEST_F(SharingViewEvents, AnOpenDialogUpClosesWhenAReceivedDocumentIsShown) {
    HostTempFolder folder("pd_switch_dialog");
    ASSERT_TRUE(folder.Made());
    PresentedPicture picture(RGB(0, 0, 255));
    ASSERT_TRUE(picture.made);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kLeft = 0x4004C;
    constexpr DWORD kShown = 0x4004D;
    ActivateDocument(m_view, kPresenter, kLeft);
    CPDDocument* left = ReceivePicture(m_view, m_app, kPresenter, kLeft, picture, 891, 892);
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), left);
    CPDDocument* shown = nullptr;
    int dialogs = 0;
    pd::user::setFileDialogHandler([&](HWND, bool, OPENFILENAMEA& record) {
        ++dialogs;
        ActivateDocument(m_view, kPresenter, kShown);
        shown = ReceivePicture(m_view, m_app, kPresenter, kShown, picture, 901, 902);
        std::snprintf(record.lpstrFile, record.nMaxFile, "%s", "/pd_no_such_folder/never.kvf");
        return TRUE;
    });
    PDSetPrivilege(1, kPDPrivilegeOpen, 1);
    m_app->m_presenter = 1;
    const size_t before = m_app->GetDocuments().size();
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventOpenFile, 0);
    pd::user::setFileDialogHandler(nullptr);
    m_app->m_presenter = 0;
    EXPECT_EQ(dialogs, 1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(m_app->GetActiveDocument(), shown);
    EXPECT_EQ(m_app->GetPageView()->m_document, shown);
    // The chosen file was not opened: no message about a missing file, no new document.
    EXPECT_EQ(m_app->GetDocuments().size(), before + 1);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    CloseReceived({kLeft, kShown});
}

// A shared document's first page decides how it fits, unless the session is being recorded:
// then the fit it was recorded with stays as its pages arrive.
TEST_F(SharingViewEvents, ALandscapeFirstPageFitsTheWidthUnlessTheSessionIsRecorded) {
    constexpr DWORD kPresenter = 0x40009;
    struct Case {
        bool recording;
        DWORD id;
        int fit;
    } const cases[] = {{false, 0x40041, kDvFitWidth}, {true, 0x40042, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording);
        auto receive = [&](const std::vector<BYTE>& bytes) {
            m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
        };
        if (c.recording) {
            ASSERT_EQ(m_mod->GetApp().RvpDoCommand(kDvSessionStartRecording, 0, 0), 0);
        }
        receive(SharedDocumentBlock(c.id, "wide"));
        auto* document = dynamic_cast<CPDDocument*>(m_app->FindDocument(c.id));
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->m_fitMode, -1);
        CPDPagePdu message;
        message.m_action = 2;
        message.m_page = 0;
        message.m_documentId = c.id;
        std::vector<BYTE> bytes = MessageBlock(message);
        CPDPageHeader header;
        header.m_right = 640;
        header.m_bottom = 480;
        CPDMemArchive described;
        ASSERT_TRUE(header.Write(described, document, 1));
        const DWORD noTitle = 0;
        described.Write(&noTitle, sizeof noTitle);
        const BYTE* data = static_cast<const BYTE*>(described.GetData());
        bytes.insert(bytes.end(), data, data + described.GetLength());
        receive(bytes);
        ASSERT_EQ(document->GetPageCount(), 1);
        EXPECT_EQ(document->m_fitMode, c.fit);
        if (c.recording) {
            m_mod->GetApp().RvpDoCommand(kDvSessionStopRecording, 0, 0);
        }
        m_mod->GetApp().ClearCurrentDocument(c.id, 0);
    }
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A received page header whose table references do not end it is refused with a message;
// in the session's encoded form the message carries the viewer's own caption. With remote
// printing on, the plain form's caption is the printing one, so the two are told apart.
TEST_F(SharingViewEvents, AReceivedHeaderWithMisplacedReferencesIsRefusedWithTheCaptionOfItsForm) {
    constexpr DWORD kPresenter = 0x40009;
    char viewer[kPDMessageTextSize] = {};
    char printing[kPDMessageTextSize] = {};
    ASSERT_GT(PDResource::LoadString(30012, viewer, sizeof viewer), 0);
    ASSERT_GT(PDResource::LoadString(30081, printing, sizeof printing), 0);
    ASSERT_STRNE(viewer, printing);
    CPDMod::IsRemotePrinting(true);
    struct Case {
        bool encoded;
        DWORD id;
        const char* caption;
    } const cases[] = {{false, 0x40051, printing}, {true, 0x40052, viewer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        auto receive = [&](const std::vector<BYTE>& bytes) {
            m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
        };
        m_view->GetEnrollParams().encoded = c.encoded ? 1 : 0;
        receive(SharedDocumentBlock(c.id, "refs"));
        auto* document = dynamic_cast<CPDDocument*>(m_app->FindDocument(c.id));
        ASSERT_NE(document, nullptr);
        CPDPagePdu message;
        message.m_action = 2;
        message.m_page = 0;
        message.m_documentId = c.id;
        message.AddFlags(kPDPduTrailing1);
        std::vector<BYTE> bytes = MessageBlock(message);
        CPDPageHeader header;
        header.m_right = 640;
        header.m_bottom = 480;
        header.AddTableRef(1);
        header.AddTableRef(2);
        CPDMemArchive described;
        ASSERT_TRUE(header.Write(described, document, 1));
        // Two bytes more at the header's end: its references no longer end it.
        const auto* written = static_cast<const BYTE*>(described.GetData());
        std::vector<BYTE> stored(written, written + described.GetLength());
        stored.insert(stored.end(), {0, 0});
        const auto size = static_cast<WORD>(stored.size());
        std::memcpy(stored.data(), &size, sizeof size);
        const DWORD noTitle = 0;
        stored.insert(stored.end(), reinterpret_cast<const BYTE*>(&noTitle),
                      reinterpret_cast<const BYTE*>(&noTitle) + sizeof noTitle);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        pd::user::takeMessageBoxRecords();
        receive(bytes);
        EXPECT_EQ(document->GetPageCount(), 0);
        const auto boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        char text[kPDMessageTextSize] = {};
        PDResource::LoadString(30036, text, sizeof text);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        m_mod->GetApp().ClearCurrentDocument(c.id, 0);
    }
    m_view->GetEnrollParams().encoded = 0;
    CPDMod::IsRemotePrinting(false);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// A presenter's slides reach the attendee with what the show leaves out: a slide hidden
// there stays hidden here. Each page that comes tells the document's views, so the host's
// page list takes its title; a blank page is kept in the page file like a received one; a
// page the meeting host tells again is its own, not one this viewer publishes.
TEST_F(SharingViewEvents, ReceivedSlidesKeepTheirShownFlagsTellTheHostAndBlankPagesAreKept) {
    std::vector<std::string> reported;
    g_hostTitles = &reported;
    SetHostCallOut(RecordHostCall);
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kId = 0x40033;
    auto receive = [&](DWORD from, const std::vector<BYTE>& bytes) {
        m_view->OnSessionData(0, from, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    receive(kPresenter, SharedDocumentBlock(kId, "slides"));
    auto* document = dynamic_cast<CPDDocument*>(m_app->FindDocument(kId));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->IsPresentation());
    CPDDocumentPdu activate;
    activate.m_action = 3;
    activate.m_documentId = kId;
    receive(kPresenter, MessageBlock(activate));
    ASSERT_EQ(m_app->GetPageView()->m_document, document);

    // Pages 0 to 2 with data, the second hidden in the show; page 3 blank.
    const char* const titles[] = {"Opening", "Spare", "Plan", "Notes"};
    auto page = [&](BYTE action, WORD number, DWORD flags, DWORD from) {
        CPDPagePdu message;
        message.m_action = action;
        message.m_page = number;
        message.m_documentId = kId;
        std::vector<BYTE> bytes = MessageBlock(message);
        CPDPageHeader header;
        header.m_pageNumber = number;
        header.m_right = static_cast<SHORT>(640 + number);
        header.m_bottom = 480;
        header.m_flags = flags;
        CPDMemArchive described;
        EXPECT_TRUE(header.Write(described, document, 1));
        const DWORD length = static_cast<DWORD>(std::strlen(titles[number]));
        described.Write(&length, sizeof length);
        described.Write(titles[number], static_cast<int>(length));
        if (action == 1) {
            const DWORD block = 900 + number;
            described.Write(&block, sizeof block);
        }
        const BYTE* data = static_cast<const BYTE*>(described.GetData());
        bytes.insert(bytes.end(), data, data + described.GetLength());
        receive(from, bytes);
    };
    page(1, 0, 0, kPresenter);
    page(1, 1, kPDPageHidden, kPresenter);
    page(1, 2, 0, kPresenter);
    page(2, 3, 0, kPresenter);
    ASSERT_EQ(document->GetPageCount(), 4);
    std::string shown;
    for (int index = 0; index < 4; ++index) {
        shown += document->IsPageShown(index) ? "s" : "-";
    }
    EXPECT_EQ(shown, "s-ss");
    EXPECT_EQ(document->NextShownPage(0), 2);
    // The host's page list heard each page with its title, in order.
    EXPECT_EQ(reported, (std::vector<std::string>{"0 1: Opening", "1 2: Spare", "2 3: Plan", "3 4: Notes"}));
    // The blank page reads back from the page file with the header it came with.
    std::unique_ptr<CPDPageHeader> blank(document->ReadPageHeader(3));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->m_pageNumber, 3);
    EXPECT_EQ(blank->m_right, 643);
    EXPECT_EQ(blank->m_bottom, 480);
    EXPECT_EQ(std::unique_ptr<CPDPageHeader>(document->ReadPageHeader(2)), nullptr);

    // The meeting host tells page 2 again: this viewer no longer holds it as published.
    document->SetPagePublished(2, true);
    page(1, 2, 0, kMeetingHostNode);
    EXPECT_FALSE(document->IsPagePublished(2));
    EXPECT_EQ(document->GetPageCount(), 4);
    SetHostCallOut(nullptr);
    g_hostTitles = nullptr;
    m_mod->GetApp().ClearCurrentDocument(kId, 0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

// An attendee who stopped following and turned to the next slide on its own has its host
// select that very slide: the user follows again from that slide, which is the page loaded
// and shown, not the one the presenter left it on.
TEST_F(SharingViewEvents, ASlideTheHostSelectsIsShownEvenWhenTheUserWasAlreadyOnIt) {
    HostTempFolder folder("pd_select_slide");
    ASSERT_TRUE(folder.Made());
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    CPDDocument sender(nullptr);
    for (COLORREF colour : colours) {
        CPDPage* page = sender.NewPage();
        ASSERT_NE(page, nullptr);
        HostAddBoxComposite(sender, *page, 1500, 1500, 6000, colour);
        ASSERT_TRUE(sender.SaveWorkingPage());
    }
    constexpr DWORD kPresenter = 0x40009;
    constexpr DWORD kId = 0x40041;
    constexpr DWORD kFirstData = 900;
    auto receive = [&](const std::vector<BYTE>& bytes) {
        m_view->OnSessionData(0, kPresenter, 0, 2, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    receive(SharedDocumentBlock(kId, "slides"));
    auto* document = dynamic_cast<CPDDocument*>(m_app->FindDocument(kId));
    ASSERT_NE(document, nullptr);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CPDPageHeader> header(sender.ReadPageHeader(i));
        ASSERT_NE(header, nullptr);
        CPDPagePdu append;
        append.m_action = 1;
        append.m_page = static_cast<WORD>(i);
        append.m_documentId = kId;
        std::vector<BYTE> bytes = MessageBlock(append);
        CPDMemArchive described;
        ASSERT_TRUE(header->Write(described, document, 1));
        const DWORD noTitle = 0;
        const DWORD data = kFirstData + static_cast<DWORD>(i);
        described.Write(&noTitle, sizeof noTitle);
        described.Write(&data, sizeof data);
        const BYTE* tail = static_cast<const BYTE*>(described.GetData());
        bytes.insert(bytes.end(), tail, tail + described.GetLength());
        receive(bytes);
    }
    ASSERT_NE(m_controller.sink, nullptr);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CPDMemBlock> block(sender.ReadPageBlock(i));
        ASSERT_NE(block, nullptr);
        m_controller.sink->SharedDataReceived(0, kFirstData + static_cast<DWORD>(i), block->GetHandle(), 0);
    }
    CPDDocumentPdu activate;
    activate.m_action = 3;
    activate.m_documentId = kId;
    receive(MessageBlock(activate));
    CPDPagePdu show;
    show.m_action = 8;
    show.m_page = 0;
    show.m_documentId = kId;
    receive(MessageBlock(show));
    HostPumpFor(100);
    CDvViewBase* view = m_app->GetPageView();
    ASSERT_EQ(view->m_document, document);
    ASSERT_GT(WindowPixelsOf(view->m_hWnd, colours[0]), 0);

    // The user stops following (the view's follow command) and turns to the next slide.
    SendMessageA(view->m_hWnd, WM_COMMAND, 10114, 0);
    ASSERT_FALSE(document->GetFollowFlag());
    m_mod->GetApp().GoTo(static_cast<long>(kId), PD_STEP_NEXT);
    HostPumpFor(100);
    // The host's slide list picks that slide.
    m_mod->GetApp().SelectSlide(static_cast<long>(kId), 1);
    HostPumpFor(100);
    EXPECT_TRUE(document->GetFollowFlag());
    EXPECT_EQ(document->GetDisplayPageNumber(), 1);
    EXPECT_EQ(document->GetCurrentPageNumber(), 1);
    EXPECT_GT(WindowPixelsOf(view->m_hWnd, colours[1]), 0);
    EXPECT_EQ(WindowPixelsOf(view->m_hWnd, colours[0]), 0);
    // A slide other than the current one is gone to as before.
    m_mod->GetApp().SelectSlide(static_cast<long>(kId), 2);
    HostPumpFor(100);
    EXPECT_EQ(document->GetDisplayPageNumber(), 2);
    EXPECT_EQ(document->GetCurrentPageNumber(), 2);
    EXPECT_GT(WindowPixelsOf(view->m_hWnd, colours[2]), 0);
    m_mod->GetApp().ClearCurrentDocument(kId, 0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

class SharingPlayback : public ViewerAppHost {
protected:
    void TearDown() override {
        if (CDvRemoteView* view = m_app ? m_app->GetRemoteView() : nullptr) {
            view->SetPlayback(true);
            view->SetNodeController(nullptr);
            view->SetPlayback(false);
        }
        g_hostCalls = nullptr;
        ViewerAppHost::TearDown();
    }
};

// A recording-playback component the host hands over takes the session with its node
// controller; the 500 ms pump then only fetches the blocks the replay asked for.
TEST_F(SharingPlayback, TheReplaysControllerIsTakenAndThePumpOnlyFetchesBlocks) {
    std::vector<std::array<DWORD_PTR, 4>> calls;
    g_hostCalls = &calls;
    SetHostCallOut(RecordHostCall);
    CDvRemoteView* view = m_app->GetRemoteView();
    ASSERT_NE(view, nullptr);
    SentKeeper controller;
    struct Replay : IDvPlaybackComponent {
        void Attach(IDvDocumentServices* services) override { services->SetNodeController(controller); }
        IArmNodeController* controller = nullptr;
    } replay;
    replay.controller = &controller;
    ASSERT_EQ(m_mod->GetApp().PDRVP2Initialize(static_cast<IDvPlaybackComponent*>(&replay)), 1);
    EXPECT_EQ(view->GetNodeController(), &controller);
    EXPECT_EQ(view->GetSessionState(), 1);
    const std::array<DWORD_PTR, 4> ready{0, 202, 1, 0};
    EXPECT_EQ(std::count(calls.begin(), calls.end(), ready), 1);

    // A message waiting for the session and a block the replay wants.
    view->GetEnrollParams().defaultDestination = 1;
    const BYTE bytes[] = {1, 2, 3, 4};
    ASSERT_EQ(view->QueueOutgoing(bytes, sizeof bytes, 2, 0, false), 1);
    auto* block = new CPDMemBlock;
    block->m_blockId = 0x77;
    ASSERT_EQ(view->AddRequestBlock(block), 1);
    SendMessageA(m_app->m_hostWindow, WM_TIMER, 100, 0);
    EXPECT_EQ(controller.requested, std::vector<uint32_t>{0x77});
    EXPECT_TRUE(controller.sent.empty());
    EXPECT_EQ(view->GetQueuedCount(2), 1);
    SetHostCallOut(nullptr);
}

}  // namespace

namespace {

// The presenter switching tabs shows the others the page the tab shows; a tab without a page
// to show goes out as an activation of the document instead.
TEST_F(SharingViewEvents, APresenterSwitchingTabsShowsTheOthersThePageShown) {
    CPDDocument* paged = ShownDocument(2);
    ASSERT_NE(paged, nullptr);
    CPDDocument* empty = m_app->CreateNamedDocument("", true, "blank", nullptr, false, 0, true);
    ASSERT_NE(empty, nullptr);
    CPDDocument* other = ShownDocument(1);
    ASSERT_NE(other, nullptr);
    m_mod->GetApp().SetPresenter(1);
    ASSERT_TRUE(paged->IsPresenter());
    struct Case {
        CPDDocument* target;
        int page;          // the page shown that goes out, -1: none
        bool activation;   // the document's activation goes out
    } const cases[] = {{paged, 2, false}, {other, 1, false}, {empty, -1, true}};
    for (const Case& c : cases) {
        const DWORD id = static_cast<DWORD>(c.target->GetDocumentId());
        SCOPED_TRACE(id);
        m_controller.sent.clear();
        m_mod->GetApp().SwitchDocument(id, 0);
        ASSERT_EQ(m_app->GetActiveDocument(), c.target);
        int shown = 0;
        for (const CPDPagePdu& page : SentOf<CPDPagePdu>(PD_PDU_PAGE)) {
            if (page.m_action == 8 && page.m_documentId == id && c.page >= 0) {
                EXPECT_EQ(page.m_page & 0xFFFF, static_cast<DWORD>(c.page));
                ++shown;
            }
        }
        EXPECT_EQ(shown, c.page >= 0 ? 1 : 0);
        int activations = 0;
        for (const CPDDocumentPdu& document : SentOf<CPDDocumentPdu>(PD_PDU_DOCUMENT)) {
            activations += document.m_action == 3 && document.m_documentId == id;
        }
        EXPECT_EQ(activations, c.activation ? 1 : 0);
    }
    m_mod->GetApp().SetPresenter(0);
    m_app->m_activeDocument = nullptr;
    m_view->m_document = m_document;
}

}  // namespace
