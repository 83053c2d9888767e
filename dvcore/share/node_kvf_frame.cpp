// The host frame of a rich-media node: what its component asks of the meeting.
#include <algorithm>
#include <cstring>
#include <vector>

#include <mbmemmgr.h>

#include "client_info.h"
#include "data_trans.h"
#include "node_kvf.h"
#include "remote_view.h"
#include "share_buffer.h"
#include "share_globals.h"

namespace {

// Answers a component's calls on its node by turning them into requests to three helpers: the data
// transport, the sharing view and the host environment. Any of them can be null, so each use is
// tested first. Calls that carry data are checked, sent as blocks, files or public data, and a
// boolean outcome becomes kKVFOk or kKvfFrameRefused. Keys are shared as public data and mirrored
// in the sorted list m_keys, which the lookups search. The last methods run the other way, copying
// shared state into a recording and passing page, parent and size events on.
constexpr LONG kKvfFrameRefused = kKVFNotAvailable;
constexpr DWORD kKvfKeyRoom = 4;
constexpr DWORD kKvfKeyReleased = 5;
constexpr DWORD kKvfKeyClaimed = 2;
constexpr int kKvfHostValue = 137;
constexpr int kKvfHostUserInfo = 139;
constexpr int kKvfHostNotice = 134;
constexpr int kKvfHostNoticeOwn = 135;
constexpr int kKvfHostNoticeAll = 136;
constexpr int kKvfHostNoticePair = 131;
constexpr DWORD kKvfHostKind = 1;
constexpr DWORD kKvfNodeValue = 5;
constexpr int kKvfWebKind = 5;

// A component's (32-bit length, bytes) block, read as a view; null gives none. Lengths
// beyond what one message can carry are refused.
struct KvfFrameBytes {
    const BYTE* data = nullptr;
    DWORD length = 0;
    // False only for a refused length; a null block keeps it true, with no bytes.
    bool ok = true;
};
KvfFrameBytes KvfFrameRead(const void* block) {
    KvfFrameBytes bytes;
    if (!block) {
        return bytes;
    }
    DWORD length = 0;
    // Copied rather than dereferenced, because the component's pointer need not be aligned for a
    // 32-bit read.
    std::memcpy(&length, block, 4);
    if (length > kPDBufMaxLength) {
        bytes.ok = false;
        return bytes;
    }
    bytes.length = length;
    // data points into the component's own block, so the view must not outlive the call. A zero
    // length gives a null pointer, the same as no block at all.
    bytes.data = length ? static_cast<const BYTE*>(block) + 4 : nullptr;
    return bytes;
}

// A 32-bit word followed by the component's extra bytes.
std::vector<BYTE> KvfFrameAdded(DWORD word, const KvfFrameBytes& extra) {
    // Extra bytes of length 3 give a message of 7: the word in bytes 0 to 3, the extra from byte
    // 4.
    std::vector<BYTE> added(4 + extra.length);
    PDPutLE32(added.data(), word);
    if (extra.length) {
        std::memcpy(added.data() + 4, extra.data, extra.length);
    }
    return added;
}

// Without an environment the answer is -1, which GetHostValue treats like any other nonzero
// result, as a refusal. Depending on the command, value2 is a plain number or an address the host
// writes through.
int KvfFrameCallHost(int command, DWORD_PTR value1, DWORD_PTR value2) {
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    return environment ? environment->CallHost(command, value1, value2) : -1;
}

// Gives 0 when there is no sharing view.
DWORD KvfFrameOwnNode() {
    CDvRemoteView* view = PDGetSharingView();
    return view ? view->GetSelfNodeData() : 0;
}

LONG KvfFrameResult(bool sent) { return sent ? kKVFOk : kKvfFrameRefused; }

}  // namespace

BOOL CPDNodeKVF::IsSessionActive() { return SessionActive(); }

// The state without an environment is 1, not 0.
int CPDNodeKVF::GetShareState() {
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    return environment ? environment->GetShareState(*this) : 1;
}

// Target 0 stands for everyone here. The last parameter is not used.
LONG CPDNodeKVF::SendToAll(const void* data, int length, int) { return SendToUser(data, length, 0, 0); }

// Hands back SendStamped's own result instead of mapping it to kKVFOk or a refusal. Null data is
// accepted only with a length of 0.
LONG CPDNodeKVF::SendToUser(const void* data, int length, int target, int) {
    if (length < 0 || (length > 0 && !data)) {
        return kKVFInvalidArgument;
    }
    return static_cast<LONG>(
        SendStamped(static_cast<const BYTE*>(data), static_cast<DWORD>(length), static_cast<DWORD>(target)));
}

// Sends the bytes through a temporary memory block. Bad arguments are reported before a missing
// transport, so a component sees kKVFInvalidArgument even when nothing could have been sent.
LONG CPDNodeKVF::SendBlock(int dataId, const void* data, int length, const void* info) {
    const KvfFrameBytes about = KvfFrameRead(info);
    CPDDataTrans* trans = GetDataTrans();
    if (length < 0 || (length > 0 && !data) || !about.ok) {
        return kKVFInvalidArgument;
    }
    MBMEMHANDLE block = 0;
    if (!trans || MBMemoryAlloc(length, &block) != 0) {
        return kKvfFrameRefused;
    }
    // The write takes the size by address, so it gets a copy and length stays as it was.
    int size = length;
    if (length) {
        MBMemoryWrite(block, 0, data, &size);
    }
    const bool sent = trans->SendBlockData(static_cast<DWORD>(dataId), block, about.data, about.length, false);
    // This method's handle is given up whether the send worked or not; returning early above this
    // line would leak the block.
    MBMemoryRelease(block);
    return KvfFrameResult(sent);
}

// Checks the component's arguments, then passes them to the four-argument SendFile, whose result
// goes back unmapped.
LONG CPDNodeKVF::SendFile(int fileId, const char* path, const void* info) {
    const KvfFrameBytes about = KvfFrameRead(info);
    if (!path || !about.ok) {
        return kKVFInvalidArgument;
    }
    return static_cast<LONG>(SendFile(static_cast<DWORD>(fileId), path, about.data, about.length));
}

// Succeeds even with no transport, when there is nothing to delete from.
LONG CPDNodeKVF::DeleteFile(int fileId) {
    if (CPDDataTrans* trans = GetDataTrans()) {
        trans->DeleteFile(static_cast<DWORD>(fileId), true);
    }
    return kKVFOk;
}

LONG CPDNodeKVF::RequestBlockList() { return KvfFrameResult(SetPublicData(kPDOptActivated, kPDRoomBlocks)); }

LONG CPDNodeKVF::RequestBlock(int dataId) {
    CPDDataTrans* trans = GetDataTrans();
    return KvfFrameResult(trans && trans->RequestBlockData(static_cast<DWORD>(dataId)));
}

// Keeps the two counts and tells the environment only when one of them changes. SetProgress(30,
// 100) called twice stores and returns kKVFOk the first time; the second call returns value, 30,
// and leaves the environment alone.
LONG CPDNodeKVF::SetProgress(int value, int maximum) {
    if (static_cast<DWORD>(value) == m_downloaded && static_cast<DWORD>(maximum) == m_total) {
        return value;
    }
    // Stored before the call below, which passes only the node and not the counts.
    m_downloaded = static_cast<DWORD>(value);
    m_total = static_cast<DWORD>(maximum);
    if (IPDKVFEnvironment* environment = PDGetKVFEnvironment()) {
        environment->UpdatePageProgress(*this);
    }
    return kKVFOk;
}

LONG CPDNodeKVF::RemoveBlock(int dataId) {
    CPDDataTrans* trans = GetDataTrans();
    return KvfFrameResult(trans && trans->RemoveBlockData(static_cast<DWORD>(dataId)));
}

LONG CPDNodeKVF::ClearBlocks() {
    CPDDataTrans* trans = GetDataTrans();
    if (!trans) {
        return kKvfFrameRefused;
    }
    trans->ClearBlockData(true);
    return kKVFOk;
}

namespace {
// The common path for SetItem, SendNotice, RequestServerValue, RemoveItem and ClearItems, which
// differ in the option and in whether they carry data. Bad arguments and a missing transport both
// give false, so those callers report a refusal and never kKVFInvalidArgument.
bool KvfFramePublic(CPDDataTrans* trans, DWORD option, DWORD dataId, const void* data, int length) {
    if (!trans || length < 0 || (length > 0 && !data)) {
        return false;
    }
    return trans->SetPublicData(option, kPDRoomComponent, dataId, static_cast<const BYTE*>(data),
                                static_cast<DWORD>(length), nullptr, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}
}  // namespace

LONG CPDNodeKVF::SetItem(int dataId, const void* data, int length) {
    return KvfFrameResult(KvfFramePublic(GetDataTrans(), kPDOptSet, static_cast<DWORD>(dataId), data, length));
}

LONG CPDNodeKVF::SendNotice(int dataId, const void* data, int length) {
    return KvfFrameResult(
        KvfFramePublic(GetDataTrans(), kPDOptComponent, static_cast<DWORD>(dataId), data, length));
}

// Sends only the id, with no data; the value is not part of this call's result.
LONG CPDNodeKVF::RequestServerValue(int dataId) {
    return KvfFrameResult(
        KvfFramePublic(GetDataTrans(), kPDOptFixedValue, static_cast<DWORD>(dataId), nullptr, 0));
}

LONG CPDNodeKVF::RemoveItem(int dataId) {
    return KvfFrameResult(KvfFramePublic(GetDataTrans(), kPDOptRemoved, static_cast<DWORD>(dataId), nullptr, 0));
}

// Unlike the others: 1 when sent.
LONG CPDNodeKVF::ClearItems() { return KvfFramePublic(GetDataTrans(), kPDOptCleared, 0, nullptr, 0) ? 1 : 0; }

// The base is 1 with the control flag and 2 without it; 4 is added when the host's value equals
// this node's own number. The possible answers are therefore 1, 2, 5 and 6.
int CPDNodeKVF::GetRole() {
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    int role = environment && environment->IsControlFlagSet() ? 1 : 2;
    int host = 0;
    if (GetHostValue(&host) == kKVFOk && static_cast<DWORD>(host) == KvfFrameOwnNode()) {
        role += 4;
    }
    return role;
}

// Reports kKVFOk even without a sharing view, with 0 as the id.
LONG CPDNodeKVF::GetMyUserId(int* out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    *out = static_cast<int>(KvfFrameOwnNode());
    return kKVFOk;
}

// Without a view the id is -1 and the call still succeeds, so callers have to look at the value as
// well as the result.
LONG CPDNodeKVF::GetPresenterId(int* out) {
    CDvRemoteView* view = PDGetSharingView();
    if (!out) {
        return kKVFInvalidArgument;
    }
    *out = view ? static_cast<int>(view->GetPresenterNode()) : -1;
    return kKVFOk;
}

// The host writes its answer through the address in value2. On a refusal the caller's variable is
// not touched.
LONG CPDNodeKVF::GetHostValue(int* out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    DWORD value = 0;
    if (KvfFrameCallHost(kKvfHostValue, 0, reinterpret_cast<DWORD_PTR>(&value)) != 0) {
        return kKvfFrameRefused;
    }
    *out = static_cast<int>(value);
    return kKVFOk;
}

// Leaves one participant out of the count: 5 participants give 4. The lower bound of 0 keeps an
// empty list from giving -1.
int CPDNodeKVF::GetUserCount() {
    CDvRemoteView* view = PDGetSharingView();
    return view ? std::max(0, view->GetParticipantCount() - 1) : 0;
}

// The index counts only entries that are present and not of the host kind, so it is not a position
// in the participant list. For a list of host, A and B, index 1 skips the host, passes A as number
// 0 and returns B's node. An index past the end, or no view, is refused.
LONG CPDNodeKVF::GetUserId(int* out, int index) {
    CDvRemoteView* view = PDGetSharingView();
    if (!out || index < 0) {
        return kKVFInvalidArgument;
    }
    int seen = 0;
    for (int i = 0; view && i < view->GetParticipantCount(); ++i) {
        CPDClientInfo* entry = view->GetParticipantAt(i);
        if (!entry || entry->GetKind() == kKvfHostKind) {
            continue;
        }
        // Compared before the increment, so the first entry that counts is number 0.
        if (seen++ == index) {
            *out = static_cast<int>(entry->GetNode());
            return kKVFOk;
        }
    }
    return kKvfFrameRefused;
}

// The caller's buffer must hold a whole CPDKVFParticipantInfo, as no size is passed in.
LONG CPDNodeKVF::GetUserInfo(int userId, void* out) {
    CDvRemoteView* view = PDGetSharingView();
    CPDClientInfo* entry = view ? view->GetParticipant(static_cast<DWORD>(userId)) : nullptr;
    if (!out) {
        return kKVFInvalidArgument;
    }
    if (!entry) {
        return kKvfFrameRefused;
    }
    // Zeroed because the host call's result is not looked at: if it writes nothing, both fields go
    // into the information as 0.
    PDKVFHostUserInfo answer{};
    KvfFrameCallHost(kKvfHostUserInfo, entry->GetStateValue(), reinterpret_cast<DWORD_PTR>(&answer));
    CPDKVFParticipantInfo info;
    PDFillParticipantInfo(&info, static_cast<DWORD>(userId), entry->GetStateValue(), answer.first, answer.second);
    std::memcpy(out, &info, sizeof info);
    return kKVFOk;
}

// Sends the notice under this node's own number; HostNotice25 uses the same command but lets the
// component name the first value. Like the other host notices, it returns kKVFOk whatever the host
// answers.
LONG CPDNodeKVF::HostNotice24(int value) {
    KvfFrameCallHost(kKvfHostNotice, KvfFrameOwnNode(), static_cast<DWORD_PTR>(static_cast<DWORD>(value)));
    return kKVFOk;
}

LONG CPDNodeKVF::HostNotice25(int a, int b) {
    // Going through DWORD keeps a negative int from being sign-extended where DWORD_PTR is 64 bits
    // wide: -1 arrives as 0xFFFFFFFF.
    KvfFrameCallHost(kKvfHostNotice, static_cast<DWORD>(a), static_cast<DWORD>(b));
    return kKVFOk;
}

LONG CPDNodeKVF::HostNotice26(int value) {
    KvfFrameCallHost(kKvfHostNoticeAll, 0, static_cast<DWORD>(value));
    return kKVFOk;
}

LONG CPDNodeKVF::HostNotice27(int value) {
    // Unlike HostNotice26, this command gets the address of the value. It is the local parameter's
    // address, valid only until the call returns.
    KvfFrameCallHost(kKvfHostNoticeOwn, KvfFrameOwnNode(), reinterpret_cast<DWORD_PTR>(&value));
    return kKVFOk;
}

LONG CPDNodeKVF::HostNotice28(int value, int* second) {
    // second is handed to the host as given, null included.
    KvfFrameCallHost(kKvfHostNoticePair, static_cast<DWORD>(value), reinterpret_cast<DWORD_PTR>(second));
    return kKVFOk;
}

LONG CPDNodeKVF::ReportTransfer(BOOL on) {
    if (IPDKVFEnvironment* environment = PDGetKVFEnvironment()) {
        environment->ReportTransfer(on != FALSE);
    }
    return kKVFOk;
}

// True only when the list holds the key with this node's number as its value. The list is sorted
// by key and the comparison ignores the second member, so the 0 in the search pair is just a
// filler.
BOOL CPDNodeKVF::IsKeyMine(int key) {
    auto found = std::lower_bound(m_keys.begin(), m_keys.end(), std::make_pair(static_cast<DWORD>(key), 0u),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    return found != m_keys.end() && found->first == static_cast<DWORD>(key) && found->second == KvfFrameOwnNode();
}

// Either output may be null. A key that was freed stays in the list with value 0, so after
// FreeKey(7) the answer for 7 is kKVFOk, not set, value 0; a key that was never listed gives
// kKVFUnknownKey.
LONG CPDNodeKVF::GetKeyState(int key, BOOL* set, int* value) {
    auto found = std::lower_bound(m_keys.begin(), m_keys.end(), std::make_pair(static_cast<DWORD>(key), 0u),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    if (found == m_keys.end() || found->first != static_cast<DWORD>(key)) {
        return kKVFUnknownKey;
    }
    if (set) {
        *set = found->second != 0;
    }
    if (value) {
        *value = static_cast<int>(found->second);
    }
    return kKVFOk;
}

LONG CPDNodeKVF::SendNodeValue(int value, const void* data) {
    const KvfFrameBytes bytes = KvfFrameRead(data);
    CPDDataTrans* trans = GetDataTrans();
    if (!bytes.ok) {
        return kKVFInvalidArgument;
    }
    // The value leads the message and the component's bytes follow it.
    const std::vector<BYTE> message = KvfFrameAdded(static_cast<DWORD>(value), bytes);
    return KvfFrameResult(trans && trans->SendNodeMessage(kKvfNodeValue, message.data(),
                                                          static_cast<DWORD>(message.size()), 2, 0));
}

// Asks for the key's removal from the shared room. It does not need the control flag that ClaimKey
// asks for, and it does not change m_keys itself.
LONG CPDNodeKVF::ReleaseKey(int key, const void* extra) {
    const KvfFrameBytes bytes = KvfFrameRead(extra);
    CPDDataTrans* trans = GetDataTrans();
    if (!bytes.ok) {
        return kKVFInvalidArgument;
    }
    const std::vector<BYTE> added = KvfFrameAdded(kKvfKeyReleased, bytes);
    return KvfFrameResult(trans && trans->SetPublicData(kPDOptRemoved, kKvfKeyRoom, static_cast<DWORD>(key), nullptr,
                                                        0, added.data(), static_cast<DWORD>(added.size()),
                                                        0xFFFFFFFFu, 0xFFFFFFFFu));
}

// Shares a key's new value and, once that is sent, mirrors it in m_keys. The control flag is
// tested before the arguments, so without it even a bad block gives kKVFKeysNotAllowed.
LONG CPDNodeKVF::ClaimKey(int key, int value, const void* extra) {
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    if (!environment || !environment->IsControlFlagSet()) {
        return kKVFKeysNotAllowed;
    }
    const KvfFrameBytes bytes = KvfFrameRead(extra);
    CPDDataTrans* trans = GetDataTrans();
    if (!bytes.ok) {
        return kKVFInvalidArgument;
    }
    BYTE data[4];
    PDPutLE32(data, static_cast<DWORD>(value));
    const std::vector<BYTE> added = KvfFrameAdded(kKvfKeyClaimed, bytes);
    // A failed send returns here, before m_keys is changed, so the local list does not show a
    // claim that never went out.
    if (!trans || !trans->SetPublicData(kPDOptSet, kKvfKeyRoom, static_cast<DWORD>(key), data, sizeof data,
                                        added.data(), static_cast<DWORD>(added.size()), 0xFFFFFFFFu, 0xFFFFFFFFu)) {
        return kKvfFrameRefused;
    }
    const std::pair<DWORD, DWORD> entry(static_cast<DWORD>(key), static_cast<DWORD>(value));
    auto found = std::lower_bound(m_keys.begin(), m_keys.end(), entry,
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    if (found != m_keys.end() && found->first == entry.first) {
        found->second = entry.second;
    } else {
        // Inserting at the lower bound keeps the list sorted, which the binary searches rely on.
        // With keys 3 and 9, a claim on 5 finds 9 and goes in before it.
        m_keys.insert(found, entry);
    }
    return kKVFOk;
}

LONG CPDNodeKVF::ClaimKeyForMe(int key, const void* extra) {
    return ClaimKey(key, static_cast<int>(KvfFrameOwnNode()), extra);
}

// Freeing is a claim with value 0, so it needs the control flag too and leaves the key listed.
LONG CPDNodeKVF::FreeKey(int key, const void* extra) { return ClaimKey(key, 0, extra); }

LONG CPDNodeKVF::SetMyState(int code, int value, const void* extra) {
    const KvfFrameBytes bytes = KvfFrameRead(extra);
    if (!bytes.ok) {
        return kKVFInvalidArgument;
    }
    return static_cast<LONG>(SetKeyValue(static_cast<DWORD>(code), static_cast<DWORD>(value), bytes.data, bytes.length));
}

LONG CPDNodeKVF::GetUserState(int user, int code, int* out) {
    DWORD value = 0;
    const DWORD result = GetKeyValue(static_cast<DWORD>(user), static_cast<DWORD>(code), &value);
    // On failure the caller's variable keeps its old value and only the result tells.
    if (result == 0 && out) {
        *out = static_cast<int>(value);
    }
    return static_cast<LONG>(result);
}

LONG CPDNodeKVF::MarkChanged() {
    if (IPDKVFEnvironment* environment = PDGetKVFEnvironment()) {
        environment->MarkDocument(*this);
    }
    return kKVFOk;
}

// Without an environment control counts as allowed.
BOOL CPDNodeKVF::IsControlAllowed() {
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    return environment ? environment->IsDocumentValueZero(*this) : TRUE;
}

// Recording needs a started channel and a presenting view, on a page that is not published. With
// no environment the page is taken as unpublished.
bool CPDNodeKVF::RecordingAllowed() {
    CDvRemoteView* view = PDGetSharingView();
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    return view && view->GetChannel().IsStarted() && view->IsPresenting() &&
           !(environment && environment->IsPagePublished(*this));
}

bool CPDNodeKVF::RecordPublicData(int option, int room, DWORD dataId, const BYTE* data, DWORD length,
                                  const BYTE* added, DWORD addedLength, DWORD value, DWORD value2) {
    CPDDataTrans* trans = GetDataTrans();
    return trans && trans->RecordPublicData(static_cast<DWORD>(option), static_cast<DWORD>(room), dataId, data,
                                            length, added, addedLength, value, value2);
}

// The two trailing values are all ones because a file's information has no id range; OnFileDataIds
// puts its first and last id there.
bool CPDNodeKVF::OnFileInfo(int option, DWORD fileId, const BYTE* info, DWORD length) {
    return RecordingAllowed() &&
           RecordPublicData(option, kPDRoomFiles, fileId, info, length, nullptr, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

bool CPDNodeKVF::OnFileDataIds(int option, DWORD fileId, const BYTE* data, DWORD length, DWORD firstId,
                               DWORD lastId) {
    return RecordingAllowed() &&
           RecordPublicData(option, kPDRoomFileIds, fileId, data, length, nullptr, 0, firstId, lastId);
}

namespace {
// A block's information as its room carries it: global id, info length, info.
std::vector<BYTE> KvfFrameBlockInfo(DWORD globalId, const BYTE* info, DWORD length) {
    // Five bytes of information make a block of 13. If info is null but length is not 0, the
    // length is still written and the bytes after it stay zero.
    std::vector<BYTE> block(8 + length);
    PDPutLE32(block.data(), globalId);
    PDPutLE32(block.data() + 4, length);
    if (length && info) {
        std::memcpy(block.data() + 8, info, length);
    }
    return block;
}
}  // namespace

bool CPDNodeKVF::OnSharedDataNotice(int option, DWORD dataId, DWORD globalId, const BYTE* info, DWORD length) {
    // Leaves room for the 8 leading bytes, so the finished block stays within kPDBufMaxLength and
    // 8 + length cannot wrap.
    if (!RecordingAllowed() || length > kPDBufMaxLength - 8) {
        return false;
    }
    const std::vector<BYTE> block = KvfFrameBlockInfo(globalId, info, length);
    return RecordPublicData(option, kPDRoomBlocks, dataId, block.data(), static_cast<DWORD>(block.size()), nullptr,
                            0, dataId, globalId);
}

// Writes the files and blocks already shared into the recording. It does not ask RecordingAllowed,
// unlike the notice handlers above.
void CPDNodeKVF::OnRecordSharedState() {
    // Cleared first so that NotifyRecording at the end tells the component again.
    m_recordingNoticeGiven = false;
    CPDDataTrans* trans = GetDataTrans();
    CDvRemoteView* view = PDGetSharingView();
    if (trans) {
        for (CPDFileRecord* record : trans->GetFileRecords()) {
            const std::vector<BYTE> info = record->WriteInfo();
            const auto size = static_cast<DWORD>(info.size());
            RecordPublicData(kPDOptSet, kPDRoomFiles, record->m_fileId, info.data(), size, nullptr, 0, 0xFFFFFFFFu,
                             0xFFFFFFFFu);
            RecordPublicData(kPDOptSet, kPDRoomFileIds, record->m_fileId, info.data(), size, nullptr, 0,
                             record->m_firstId, record->m_endId);
            // The end id is not included: a first id of 10 and an end of 13 note 10, 11 and 12.
            for (DWORD id = record->m_firstId; view && id < record->m_endId; ++id) {
                view->GetChannel().NoteDataId(id);
            }
        }
        for (const auto& [dataId, globalId] : trans->GetPublished()) {
            const CPDBlockRecord* block = trans->FindBlockRecord(dataId);
            // A published id without a block record is still written, with its global id and an
            // information length of 0.
            const std::vector<BYTE> info = block ? KvfFrameBlockInfo(globalId, block->info.get(), block->infoLength)
                                                 : KvfFrameBlockInfo(globalId, nullptr, 0);
            RecordPublicData(kPDOptSet, kPDRoomBlocks, dataId, info.data(), static_cast<DWORD>(info.size()), nullptr,
                             0, dataId, globalId);
            if (view) {
                view->GetChannel().NoteDataId(globalId);
            }
        }
    }
    NotifyRecording();
}

// Tells the component once until OnRecordSharedState clears the flag. Nodes of the web kind are
// not told, but the flag is set for them as well.
void CPDNodeKVF::NotifyRecording() {
    if (m_recordingNoticeGiven) {
        return;
    }
    if (GetKind() != kKvfWebKind) {
        PDKVFNotice notice;
        notice.sender = 0xFFFFFFFFu;
        notice.value = 1;
        Tell(kPDKVFNotifyStamped, notice);
    }
    m_recordingNoticeGiven = true;
}

void CPDNodeKVF::OnPageEvent(int page, int code) {
    CPDNodeBase::OnPageEvent(page, code);
    PDKVFNotice notice;
    // The code travels as the notice's id and the page as its value, the reverse of the parameter
    // order.
    notice.id = static_cast<DWORD>(code);
    notice.value = static_cast<DWORD>(page);
    Tell(kPDKVFNotifyPageEvent, notice);
}

void CPDNodeKVF::OnSetParent(HWND window) {
    CPDNodeBase::OnSetParent(window);
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    // In application mode 1 the environment is not asked to place the component; OnSize keeps to
    // the same rule.
    if (PDGetAppMode() != 1 && environment) {
        environment->SetComponentParent(*this, window);
    }
}

void CPDNodeKVF::OnSize() {
    CPDNodeBase::OnSize();
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    // Only an active component is moved.
    if (PDGetAppMode() != 1 && environment && m_active) {
        environment->MoveComponent(*this);
    }
}
