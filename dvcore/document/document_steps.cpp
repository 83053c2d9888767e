// The document's slide-show positions: page step entries, pending pages and the build
// position the views hear of.
#include <algorithm>

#include "../app/dv_app.h"
#include "document.h"
#include "sharing_state.h"

namespace {

constexpr BYTE kActionKind = 1;
constexpr BYTE kPositionKind = 0;
constexpr BYTE kTypeReplacesActions = 5;
constexpr BYTE kTypeKeepsStep = 7;
constexpr BYTE kTypeTimedPosition = 11;

}  // namespace

WORD CPDDocument::UpdateUserEntry(int page, DWORD target, int step, BYTE type, BYTE applied, BYTE kind) {
    m_hasStepState = 1;
    for (size_t i = m_stepEntries.size(); i-- > 0;) {
        PDPageStepEntry& entry = m_stepEntries[i];
        if (entry.page != page || entry.kind != kind) {
            continue;
        }
        if (kind == kActionKind) {
            if (entry.target == target && entry.type == kTypeKeepsStep && entry.step == step &&
                type != kTypeReplacesActions) {
                continue;
            }
            if (type == kTypeReplacesActions && CountUserEntries(page, kActionKind) > 1) {
                std::erase_if(m_stepEntries,
                              [page](const PDPageStepEntry& e) { return e.page == page && e.kind == kActionKind; });
                break;
            }
            entry = {kind, applied, page, target, step, type};
            return static_cast<WORD>(m_stepEntries.size());
        }
        if (kind == kPositionKind) {
            if (entry.target == target && entry.step == step) {
                // The same position again steps it back; below the first step it goes.
                if (--entry.step < 0) {
                    m_stepEntries.erase(m_stepEntries.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return static_cast<WORD>(m_stepEntries.size());
            }
            if (type == kTypeTimedPosition || entry.target == target) {
                entry.target = target;
                entry.step = step;
                return static_cast<WORD>(m_stepEntries.size());
            }
        }
    }
    m_stepEntries.push_back({kind, applied, page, target, step, type});
    return static_cast<WORD>(m_stepEntries.size());
}

WORD CPDDocument::CountUserEntries(int page, BYTE kind) const {
    return static_cast<WORD>(std::count_if(m_stepEntries.begin(), m_stepEntries.end(), [&](const PDPageStepEntry& e) {
        return e.page == page && e.kind == kind;
    }));
}

void CPDDocument::RememberUserEntry(int page) {
    for (size_t i = m_stepEntries.size(); i-- > 0;) {
        if (m_stepEntries[i].page == page) {
            m_rememberedEntry = m_stepEntries[i];
            m_hasRememberedEntry = true;
            return;
        }
    }
}

const PDPageStepEntry* CPDDocument::FindStepEntry(int page) const {
    return m_hasRememberedEntry && m_rememberedEntry.page == page ? &m_rememberedEntry : nullptr;
}

void CPDDocument::SetPendingPage(int page, int a, unsigned b) {
    for (PendingPage& pending : m_pendingPages) {
        if (pending.page == page) {
            pending.a = a;
            pending.b = static_cast<int>(b);
            return;
        }
    }
    m_pendingPages.push_back({page, a, static_cast<int>(b)});
}

bool CPDDocument::FindPendingPage(int page, int* a, int* b) const {
    for (const PendingPage& pending : m_pendingPages) {
        if (pending.page == page) {
            *a = pending.a;
            *b = pending.b;
            return true;
        }
    }
    return false;
}

void CPDDocument::NotifyBuildPosition(int page, int key, int step, BYTE type) {
    m_buildPosition = {type, page, GetDocumentId(), key, step};
    NotifyViews(nullptr, kPDEventBuildPosition, page);
}

bool CPDDocument::AreAnimationsOn() const {
    return m_animationsOn != 0 && (!m_sharingState || m_sharingState->AreAnimationsAllowed());
}

bool CPDDocument::AreBuildsOff() const { return m_sharingState && m_sharingState->AreBuildsOff(); }
