// The meeting's host participant in a host program: it enrols through the sharing engine
// that sits beside the viewer library and registers itself as the participant of kind 1,
// which a viewer's session waits for.
#pragma once

#include <dlfcn.h>

#include <windows.h>

#include <arm_node_controller.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pd_mod.h"

// The conference key the viewers enrol with.
inline constexpr int kMeetingConferenceKey = 9;

// Registers a participant record of kind 1, written here byte by byte.

class MeetingHost : public IArmEnrollSink, public IArmConferenceSink, public IArmAttachSink {
public:
    // The number is kept in 16 bits, so 65537 would join conference 1.
    explicit MeetingHost(int conference) : m_conference(static_cast<uint16_t>(conference)) {}
    // Undoes the set-up in reverse: session, conference, enrolment, then the controller itself.
    // When Start failed before the factory gave a controller there is nothing to undo, and a zero
    // m_handle means no session to detach.
    ~MeetingHost() {
        if (m_controller) {
            if (m_handle) {
                m_controller->DetachSession(m_handle);
            }
            m_controller->LeaveConference("", m_conference, this);
            m_controller->Unenroll(this, 1);
            m_controller->Release();
        }
    }

    bool Start() {
        // The engine beside the viewer, as the viewer finds it.
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&CPDMod::SetGlobalCallback), &info) || !info.dli_fname) {
            return false;
        }
        // The cut keeps the trailing slash: "/opt/v/lib.so" gives "/opt/v/". A path with no slash
        // gives an empty folder, since npos + 1 wraps to 0, and the engine is then loaded by its
        // bare name.
        std::string folder = info.dli_fname;
        folder = folder.substr(0, folder.find_last_of('/') + 1);
        HMODULE engine = LoadLibraryA((folder + "MBCARMCL.DLL").c_str());
        if (!engine) {
            return false;
        }
        auto factory = reinterpret_cast<PFN_MBGetArmNodeController>(reinterpret_cast<void (*)()>(GetProcAddress(engine, "MBGetArmNodeController")));
        m_pump = reinterpret_cast<PFN_MBArmPump>(reinterpret_cast<void (*)()>(GetProcAddress(engine, "MBArmPump")));
        if (!factory || !m_pump || factory(0, &m_controller) != 0 || !m_controller) {
            return false;
        }
        // True means only that the enrolment was requested. Each confirmation below starts the
        // next step: join, attach, register.
        return m_controller->Enroll(this, 0, 0, 0, 0) == 0;
    }
    // m_controller alone is tested because Start calls the factory only once m_pump has been
    // found.
    void Pump() {
        if (m_controller) {
            m_pump(m_controller, 0);
        }
    }
    bool Registered() const { return m_registered; }

    // A failed status here or in a later confirmation ends the chain without an error:
    // m_registered stays false and StartMeeting runs out of tries.
    int OnEnrollConfirm(uint16_t status, uint32_t) override {
        return status == 0 ? m_controller->JoinConference("", m_conference, this, 3) : 0;
    }
    int OnTraffic(uint16_t, uint32_t) override { return 0; }
    int OnJoinConfirm(uint16_t, const char*, uint16_t status, uint32_t) override {
        return status == 0 ? m_controller->AttachSession(this, "", m_conference, &m_handle) : 0;
    }
    int OnAttachConfirm(uint32_t handle, uint16_t status, uint32_t node) override {
        if (status != 0) {
            return 0;
        }
        m_handle = handle;
        // Size 46, version 256, kind 1, user id, node, then the machine's values.
        std::vector<unsigned char> record;
        // Appends the low bytes first, whatever the machine's byte order, and without padding: 256
        // in two bytes becomes 00 01.
        auto put = [&record](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                record.push_back(static_cast<unsigned char>(value >> (8 * i)));
            }
        };
        put(46, 4);
        put(256, 2);
        // Ten values of 4 bytes after the 4 + 2 above make the 46 written first; a value added
        // here must raise that figure too.
        for (uint32_t value : {1u, 1u, node, 2u, 0x00060001u, 800u, 600u, 800u, 600u, 16u}) {
            put(value, 4);
        }
        ArmPropertyRecord property{1, "c_session_id", 1, 0};
        m_controller->RegisterProperty(m_handle, 6, kMeetingConferenceKey, 0, 1, &property, record.data(),
                                       static_cast<uint32_t>(record.size()), 0);
        return 0;
    }
    // The registration's outcome is taken from here, as the result of RegisterProperty is not
    // looked at.
    int OnRegisterConfirm(uint32_t, uint16_t status, uint16_t, const void*) override {
        m_registered = status == 0;
        return 0;
    }
    int OnSessionData(uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t) override { return 0; }
    int OnSessionClosed(uint32_t, uint32_t) override { return 0; }

private:
    uint16_t m_conference;
    IArmNodeController* m_controller = nullptr;
    PFN_MBArmPump m_pump = nullptr;
    uint32_t m_handle = 0;
    bool m_registered = false;
};

// Drives the confirmations by pumping until the participant is registered, giving up after 400
// rounds with 5 ms sleeps, about two seconds plus the pumping itself.
inline bool StartMeeting(MeetingHost& meeting) {
    if (!meeting.Start()) {
        return false;
    }
    for (int i = 0; i < 400 && !meeting.Registered(); ++i) {
        meeting.Pump();
        Sleep(5);
    }
    return meeting.Registered();
}

