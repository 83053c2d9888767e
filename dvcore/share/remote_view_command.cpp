// View commands between participants (full-screen show, zoom, view moves and the view-state
// check with its answers), and the document's page commands and animation steps, which go
// through this view while the session runs.
#include <algorithm>
#include <memory>

#include "../document/document.h"
#include "../model/archive.h"
#include "../model/log.h"
#include "../objects/value_set.h"
#include "pdu.h"
#include "remote_view.h"

namespace {

// All sends in this file use this priority, so Queue gets no priority difference between object
// changes, animation steps and answers.
constexpr WORD kViewCmdPriority = 2;
// These values travel in m_action, so sender and receiver must agree on them; renumbering one
// changes how a participant on the old numbering handles the command.
enum : BYTE {
    kViewCmdShowOn = 1,
    kViewCmdShowOff = 2,
    kViewCmdPresent = 4,
    kViewCmdMoved = 5,
    kViewCmdZoom = 7,
    kViewCmdZoomState = 8,
    kViewCmdCheck = 9,
    kViewCmdAnswer = 10,
};
// The check's kinds: the view pair only, the page only, the view pair and the zoom.
constexpr DWORD kViewCheckPair = 2;
constexpr DWORD kViewCheckPage = 1;
enum : int {
    kViewEvDiffers = 10123,
    kViewEvPresentOn = 10144,
    kViewEvZoomed = 10145,
    kViewEvPresentNotes = 10148,
    kViewEvSwitch = 10202,
    kViewEvShowStart = 10109,
    kViewEvShowEnd = 10110,
};
constexpr int kViewRecObjectChange = 15;

// Counts from the archive's current position, so it is meaningful only after the fixed part of the
// message has been read.
int ViewCmdBytesLeft(CPDArchive& ar) { return ar.GetLength() - ar.GetPosition(); }

// Values that follow the message; false when the block does not hold them.
bool ReadViewPair(CPDArchive& ar, LONG* x, LONG* y) {
    // The pair needs 8 bytes, two 4-byte LONGs. With 6 left, nothing is read, x and y keep the
    // caller's values and the position does not move.
    if (ViewCmdBytesLeft(ar) < 8) {
        return false;
    }
    ar.Read(x, sizeof *x);
    ar.Read(y, sizeof *y);
    return true;
}

bool ReadViewZoom(CPDArchive& ar, float* zoom) {
    if (ViewCmdBytesLeft(ar) < 4) {
        return false;
    }
    ar.Read(zoom, sizeof *zoom);
    return true;
}

}  // namespace

// Wraps one object change in a PDU and queues it, doing nothing without a controller. The
// arguments are reordered: SetValues takes a before b, while Queue takes b before a, in the places
// where SendAnimationStep passes documentId and page.
void CDvRemoteView::SendObjectPdu(DWORD b, DWORD a, BYTE action, const CPDValueSet* set, DWORD c) {
    if (!m_controller) {
        return;
    }
    CPDObjectPdu message;
    message.SetValues(action, a, b, c, 0);
    message.SetObject(set);
    Queue(message, kViewCmdPriority, kDvFixedTarget, nullptr, 0, kViewRecObjectChange, b, a);
}

// Uses the same PDU and record kind as SendObjectPdu, with kind in the action's place and value in
// c's place, but queues to target 0 instead of kDvFixedTarget.
void CDvRemoteView::SendAnimationStep(DWORD documentId, int page, int kind, const CPDValueSet* state, int value) {
    if (!m_controller) {
        return;
    }
    CPDObjectPdu message;
    message.SetValues(static_cast<DWORD>(kind), static_cast<DWORD>(page), documentId, static_cast<DWORD>(value), 0);
    message.SetObject(state);
    Queue(message, kViewCmdPriority, 0, nullptr, 0, kViewRecObjectChange, documentId, static_cast<DWORD>(page));
}

// Routes the document's steps through this view only while m_stepSending is set. When it is clear
// the document is left as it was, so a sender set earlier is not removed here.
void CDvRemoteView::AttachStepSender(CPDDocument* document) {
    if (document && m_stepSending) {
        document->SetStepSender(this);
    }
}

// Reports the document and page this participant shows now, not those named in the check. The page
// comes from GetDisplayPageNumber, the same source the check is compared with, so the two must
// change together.
void CDvRemoteView::AnswerViewCheck(DWORD node) {
    CPDDocument* document = GetCurrentDocument();
    if (!m_controller || !document) {
        return;
    }
    CPDViewCommandPdu message;
    message.m_action = kViewCmdAnswer;
    message.m_documentId = static_cast<DWORD>(document->GetDocumentId());
    message.m_page = static_cast<DWORD>(document->GetDisplayPageNumber());
    message.m_value = m_enroll.ownNode;
    // A node of 0 stands for "no particular asker" and sends the answer to the presenter.
    Queue(message, kViewCmdPriority, node != 0 ? node : m_presenterNode);
}

// Applies one received view command in stages: answers and checks return early, the other commands
// switch document and page first, then act, and finally either complete a pending wait or get an
// answer. It returns 0 on every path, so the result does not tell whether anything was applied.
int CDvRemoteView::OnViewCommandMessage(CPDMemArchive& ar, DWORD sender) {
    CPDViewCommandPdu message;
    message.Read(ar);
    CPDDocument* current = GetCurrentDocument();
    if (!current) {
        return 0;
    }
    m_viewCommandSeen = 1;
    // What this handler sends is an answer, not an echo of the received change.
    auto sendingAllowed = [this](auto&& send) {
        // The previous value is put back rather than a fixed one, so the caller's applying state
        // is the same after the send as before it.
        int applying = m_applying;
        m_applying = 0;
        send();
        m_applying = applying;
    };
    if (message.m_action == kViewCmdAnswer) {
        sendingAllowed([&] { OnViewAnswer(sender); });
        return 0;
    }
    if (message.m_action == kViewCmdCheck) {
        // A check is settled by the presenter alone; other participants drop it without a reply.
        if (!IsPresenting()) {
            return 0;
        }
        bool same = message.m_documentId == static_cast<DWORD>(current->GetDocumentId()) &&
                    message.m_page == static_cast<DWORD>(current->GetDisplayPageNumber());
        LONG x = 0;
        LONG y = 0;
        float zoom = 0;
        if (message.m_value == kViewCheckPair) {
            // The read comes first in the chain, so a missing pair counts as a difference. With
            // kind 2 and only 4 bytes left, same becomes false even if document and page match,
            // and the view is shown again.
            same = ReadViewPair(ar, &x, &y) && same && x == current->GetZoomAnchorX() && y == current->GetZoomAnchorY();
        } else if (message.m_value != kViewCheckPage) {
            // A kind other than 1 or 2 needs 12 bytes, the pair and then the zoom. The local zoom
            // is narrowed to float because the match is exact and the message carries only float
            // precision.
            same = ReadViewPair(ar, &x, &y) && ReadViewZoom(ar, &zoom) && same && x == current->GetZoomAnchorX() &&
                   y == current->GetZoomAnchorY() && static_cast<float>(current->GetZoom()) == zoom;
        }
        sendingAllowed([&] {
            if (same) {
                AnswerViewCheck(sender);
                return;
            }
            // The checking participant gets the presenter's view again.
            m_replyNode = sender;
            if (m_sharingHost) {
                m_sharingHost->RaiseEvent(kViewEvDiffers, 1);
            }
            // Cleared as soon as RaiseEvent returns, so only work done inside that call sees the
            // asking node as its reply target.
            m_replyNode = 0;
        });
        return 0;
    }
    // An unknown id and a document of another class both give null here. Such a command changes
    // nothing locally, yet the four answered actions still reach the reply at the end.
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
    const bool quickStartOff = document && static_cast<DWORD>(document->GetDocumentId()) == kPDQuickStartDocId &&
                               !document->State().m_enabled;
    if (document && !quickStartOff) {
        CPDDocBase* active = m_sharingHost ? m_sharingHost->GetActiveDocument() : nullptr;
        // The switch happens only for a visible, enabled document that is not already active, and
        // the event goes out before it, while the old document is still active.
        if (active && active != document && document->State().m_visible && document->State().m_enabled) {
            m_sharingHost->RaiseEvent(kViewEvSwitch, m_sharingHost->GetDocumentPosition(document));
            m_sharingHost->SwitchToDocument(message.m_documentId, false);
        }
        if (!IsSpecialDocument(message.m_documentId)) {
            // The clamp is done on the unsigned value before the cast: 70000 becomes 65535, and
            // 0xFFFFFFFF also becomes 65535 instead of -1.
            ShowPage(document, static_cast<int>(std::min<DWORD>(message.m_page, 0xFFFF)));
        }
        LONG x = 0;
        LONG y = 0;
        float zoom = 0;
        switch (message.m_action) {
        case kViewCmdPresent:
            if (m_sharingHost) {
                m_sharingHost->HandleEvent(kViewEvPresentOn, 0);
            }
            break;
        case kViewCmdMoved:
            if (m_sharingHost) {
                m_sharingHost->HandleEvent(kViewEvPresentNotes, 0);
            }
            if (ReadViewPair(ar, &x, &y)) {
                // A move carries no zoom, so the document's current one is passed back in to keep
                // it.
                document->SetZoomAnchor(0, x, y, document->GetZoom());
                document->RequestRedraw();
            }
            break;
        case kViewCmdZoom:
            // The pair must be read before the zoom, as that is their order in the message. With
            // 10 bytes left the pair is read, the zoom is not, and neither the event nor the
            // anchor change happens, though the sender is still answered.
            if (ReadViewPair(ar, &x, &y) && ReadViewZoom(ar, &zoom)) {
                if (m_sharingHost) {
                    m_sharingHost->RaiseEvent(kViewEvZoomed, 0);
                }
                document->SetZoomAnchor(static_cast<int>(message.m_page), x, y, zoom);
            }
            break;
        // Needs no step of its own: the document and page were brought into line above, and the
        // answer below completes it.
        case kViewCmdZoomState:
            break;
        case kViewCmdShowOn:
        case kViewCmdShowOff:
            // The show starts or ends with the presenter's; nothing is answered.
            if (m_sharingHost) {
                m_sharingHost->HandleEvent(message.m_action == kViewCmdShowOn ? kViewEvShowStart : kViewEvShowEnd, 0);
            }
            return 0;
        default:
            return 0;
        }
    } else if (message.m_action == kViewCmdShowOn || message.m_action == kViewCmdShowOff) {
        return 0;
    }
    // Needed for the path without a usable document, which skips the switch: an unknown action
    // would otherwise be answered.
    if (message.m_action != kViewCmdPresent && message.m_action != kViewCmdMoved && message.m_action != kViewCmdZoom &&
        message.m_action != kViewCmdZoomState) {
        return 0;
    }
    sendingAllowed([&] {
        // A command whose m_value is this node's own id completes the wait this node began, so it
        // is handled as an answer and not answered again. The wait is cleared after OnViewAnswer,
        // which therefore still sees it set.
        if (m_awaiting && message.m_value == m_enroll.ownNode) {
            OnViewAnswer(sender);
            m_awaiting = 0;
        } else {
            AnswerViewCheck(sender);
        }
    });
    return 0;
}
