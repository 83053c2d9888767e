// A channel manager driven the way the engine and the framework drive it, with the
// engine's own message encoders.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cc_mgr.h"
#include "player_pdu.h"

// Used both in the encoded messages and in SetInterfaces, so the data fed matches the session the
// manager was set up with.
constexpr DWORD kSession = 7;

// The UI control the tests watch.
class FakeUI : public IRVPUICtrl {
public:
    // Keeps the flags in call order, so tests can check both how often and with what the manager
    // asked for a redraw.
    int UpdateWnd(int flag) override {
        updates.push_back(flag);
        return 1;
    }
    std::vector<int> updates;
};

// Turns every queued entry into an item: data entries carry their bytes as text.
class TestMgr : public IRVPCCMgr {
public:
    using IRVPCCMgr::IRVPCCMgr;
    void ParseMesage() override {
        for (auto& e : m_events) {
            if (e->kind == CRVPEventEntry::kEvent) {
                // Ownership moves out of the entry before the queue is cleared.
                m_ui->AddItem(e->item.release());
                continue;
            }
            auto* item = new CRVPItem;
            item->m_timeStamp = e->timeStamp;
            item->m_text.SetText(ORVString(reinterpret_cast<const char*>(e->holder->GetData()),
                                           e->holder->GetLength()));
            m_ui->AddItem(item);
        }
        // Without this, the next call would go through the same entries again, including event
        // entries whose item has already been released.
        m_events.clear();
    }
    // Records the command alone and reports 1; the other three arguments are dropped.
    int HandleEditCmd(DWORD command, DWORD, DWORD, DWORD) override {
        edits.push_back(command);
        return 1;
    }
    std::vector<DWORD> edits;
};

// Copies each request into its own vector, so tests can inspect it after the call without relying
// on the caller's memory.
class FakeHost : public IRVPCCHost {
public:
    int OnDataRequest(DWORD flag, const RVPDataRequest* r) override {
        flags.push_back(flag);
        std::vector<DWORD> words{r->kind, r->size, r->count, r->sessionType, r->rangeSize};
        // rangeSize counts bytes and range holds DWORDs: a size of 16 adds four words after the
        // five header words.
        for (DWORD i = 0; i < r->rangeSize / 4; ++i)
            words.push_back(r->range[i]);
        requests.push_back(words);
        return 1;
    }
    int OnExport(DWORD, DWORD, const BYTE*) override { return 1; }
    std::vector<DWORD> flags;
    std::vector<std::vector<DWORD>> requests;
};

// Remembers ready notices only; the other calls return fixed values or do nothing, and the play
// time stays 0.
class FakeSink : public IRVPCCSink {
public:
    int OnDataRequest(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, const BYTE*) override { return 0; }
    int OnPlayReady(DWORD sessionType) override {
        ready.push_back(sessionType);
        return 0;
    }
    DWORD QueryPlayTime() override { return 0; }
    int NeedBuffer(DWORD) override { return 0; }
    DWORD NewRequestId() override { return 0; }
    void GetSessionData(DWORD, const RVPTeleSegment*) override {}
    void OnNetworkEvent(DWORD, DWORD, DWORD) override {}
    std::vector<DWORD> ready;
};

// Overwrites the first two bytes, low byte first: 0x0102 becomes 02 01. The message must hold at
// least two bytes.
inline std::vector<BYTE> WithVersion(std::vector<BYTE> bytes, WORD version) {
    bytes[0] = static_cast<BYTE>(version);
    bytes[1] = static_cast<BYTE>(version >> 8);
    return bytes;
}

inline std::vector<BYTE> RawMsg(DWORD stamp, const std::string& text, WORD version = 1) {
    CRVPRawPdu pdu;
    pdu.m_sessionId = kSession;
    pdu.m_timeStamp = stamp;
    pdu.m_itemWord = 3;
    pdu.m_data.Set(text.data(), static_cast<DWORD>(text.size()));
    // The version is patched after encoding, so a test can send one the encoder would not write
    // itself.
    return WithVersion(EncodePdu(pdu), version);
}

inline std::vector<BYTE> CacheMsg(DWORD stamp, const std::string& text, WORD version = 2) {
    CRVPCachePdu pdu;
    pdu.m_sessionId = kSession;
    pdu.m_timeStamp = stamp;
    // Distinct values let a test notice fields that were swapped.
    pdu.m_value1 = 11;
    pdu.m_value2 = 12;
    pdu.m_value3 = 13;
    pdu.m_flag = 1;
    pdu.m_data.Set(text.data(), static_cast<DWORD>(text.size()));
    return WithVersion(EncodePdu(pdu), version);
}

inline std::vector<BYTE> PositionMsg(DWORD position) {
    CRVPPositionPdu pdu;
    pdu.m_sessionId = kSession;
    pdu.m_position = position;
    return EncodePdu(pdu);
}

// One init-data entry: the 18-byte header and its text; `length` overrides the length word.
inline void AppendInitEntry(std::vector<BYTE>& out, DWORD stamp, const std::string& text, DWORD length = 0) {
    // Zero means the true length: a 6-character text gives 18 + 6 = 24. A nonzero value is written
    // as it is, so an entry can claim a length that differs from its text.
    if (length == 0)
        length = static_cast<DWORD>(18 + text.size());
    BYTE header[18] = {};
    // The length fills bytes 0 to 3 and the stamp bytes 9 to 12; the other header bytes stay zero.
    std::memcpy(header, &length, 4);
    std::memcpy(header + 9, &stamp, 4);
    out.insert(out.end(), header, header + 18);
    out.insert(out.end(), text.begin(), text.end());
}

// The payload may hold several entries joined by AppendInitEntry, or none.
inline std::vector<BYTE> InitMsg(const std::vector<BYTE>& payload, BYTE last) {
    CRVPInitDataPdu pdu;
    pdu.m_sessionType = kSession;
    pdu.m_lastItem = last;
    pdu.m_data.Set(payload.data(), static_cast<DWORD>(payload.size()));
    return EncodePdu(pdu);
}

struct ReplayFixture : ::testing::Test {
    FakeUI ui;
    FakeHost host;
    FakeSink sink;
    // Declared after the UI, host and sink, so it is built after them and destroyed before them
    // while it may still refer to them.
    TestMgr mgr{&ui};

    ReplayFixture() { mgr.SetInterfaces(kSession, &sink, &host); }

    // Passes the manager's result straight back, so tests can check refusals as well as accepted
    // data.
    int Feed(DWORD kind, const std::vector<BYTE>& bytes, DWORD command = 2003) {
        return mgr.OnDataIndication(kSession, command, kind, static_cast<DWORD>(bytes.size()), bytes.data());
    }
    // Copies the texts in list order, so later changes to the list leave the result alone.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const auto& item : ui.m_items)
            out.emplace_back(item->m_text.ToString().GetBuffer());
        return out;
    }
};
