/*
 * Connects the engine to the provider and to the two readers, and carries requests and data
 * between them. Init creates the provider with a ProviderSink and lets the reader modules fill the
 * parser's slots. Requests go out through m_provider; its callbacks return through the sink to the
 * manager. Join, leave and status become queued engine events, while data goes to the parser,
 * directly on the engine's thread or through m_queuedData from others. UnloadAll destroys what a
 * module created before it unloads that module.
 */
#include "scc_mgr.h"

#include <cstring>
#include <new>

#include "data_parser.h"
#include "pse_app.h"
#include "pse_ctrl.h"
#include "req_mgr.h"
#include "trace.h"

namespace {

constexpr DWORD kEventJoinedSccMgr = 110001;
constexpr DWORD kEventLeftSccMgr = 110002;
constexpr DWORD kDownloadCompleteCode = 3;
constexpr DWORD kTokenTimeQuery = 1;
constexpr DWORD kPlayRequest = 1;

// Casting by way of void (*)() reaches the wanted signature without a compiler warning. A missing
// export gives null, so the pointer is tested before it is called.
template <typename Proc>
Proc Lookup(const ORVModule& module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(module.GetProcAddress(name)));
}

void OnProxyNotification(DWORD code, DWORD value) {
    // The callback carries no context, so the controller is found through Instance(); without one
    // the notice is dropped.
    if (CRVPPSECtrl* ctrl = CRVPPSECtrl::Instance())
        ctrl->OnHttpProxyNotifaction(code, value);
}

}  // namespace

void ProviderSink::OnJoin(int result) {
    if (m_manager)
        m_manager->OnRVPProviderJoin(result);
}

void ProviderSink::OnLeave(DWORD) {
    if (m_manager)
        m_manager->OnRVPProviderLeave();
}

void ProviderSink::OnData(DWORD length, const BYTE* data) {
    if (m_manager)
        m_manager->OnRVPProviderData(length, data);
}

void ProviderSink::OnStatus(DWORD status) {
    if (m_manager)
        m_manager->OnRVPProviderStatus(status);
}

void ProviderSink::OnDownloadNotify(DWORD downloadId) {
    if (m_manager)
        m_manager->OnRVPDownloadNotify(downloadId);
}

std::string CRVPPSESCCMgr::ModuleFolder() {
    // The module that holds this code, never a search order another folder could hijack.
    HMODULE self = nullptr;
    // Looks the module up by an address inside it, whatever its file is called, and leaves the
    // reference count alone, so nothing has to be freed.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&CRVPPSESCCMgr::ModuleFolder), &self))
        return std::string();
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return std::string();
    std::string folder(path, length);
    const size_t slash = folder.find_last_of("/\\");
    // The slash stays, so a file name can be appended directly: "C:\app\engine.dll" gives
    // "C:\app\".
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

bool CRVPPSESCCMgr::LoadBeside(ORVModule& module, const char* fileName) {
    const std::string folder = ModuleFolder();
    // With no folder nothing is loaded; a bare file name would bring in the DLL search order.
    return !folder.empty() && module.Load((folder + fileName).c_str());
}

int CRVPPSESCCMgr::Init(CRVPDATAParser* parser) {
    // Parser and sink have to be set first: the reader loaders need the parser's slots, and the
    // provider is created with the sink. After a failure, what was loaded stays until the
    // destructor runs UnloadAll.
    m_parser = parser;
    m_sink.reset(new (std::nothrow) ProviderSink(this));
    if (!LoadProvider()) {
        RVPTrace("Error! Load provider fail!");
        return 0;
    }
    if (!LoadArmReader()) {
        RVPTrace("Error! Load armreader fail!");
        return 0;
    }
    if (!LoadSessionReader()) {
        RVPTrace("Error! Load mmsreader fail!");
        return 0;
    }
    return 1;
}

bool CRVPPSESCCMgr::LoadProvider() {
    if (!m_sink || !LoadBeside(m_providerModule, kProviderFile))
        return false;
    auto create = Lookup<CreateRVPProviderProc>(m_providerModule, "CreateRVPProvider");
    // Success takes both a result of 0 and an instance. Any other outcome resets m_provider,
    // because the other methods read a non-null pointer as a usable provider.
    if (!create || create(m_sink.get(), &m_provider) != 0 || !m_provider) {
        m_provider = nullptr;
        return false;
    }
    // These exports are optional: a missing one leaves its pointer null, the matching call does
    // nothing, and loading still succeeds.
    m_heartBeat = Lookup<RVPTpHeartBeatProc>(m_providerModule, "RVPTpHeartBeat");
    m_setProxyAddress = Lookup<RVPSetHttpProxyServerAddressProc>(m_providerModule, "RVPSetHttpProxyServerAddress");
    if (auto registerNotify =
            Lookup<RVPRegisterHttpProxyNotifactionProc>(m_providerModule, "RVPRegisterHttpProxyNotifaction"))
        registerNotify(&OnProxyNotification);
    m_setProxyUser =
        Lookup<RVPSetHttpProxyUsernameAndPasswordProc>(m_providerModule, "RVPSetHttpProxyUsernameAndPassword");
    return true;
}

bool CRVPPSESCCMgr::LoadArmReader() {
    if (!LoadBeside(m_armModule, kArmReaderFile))
        return false;
    auto create = Lookup<CreateRVPARMInstProc>(m_armModule, "CreateRVPARMInst");
    return create && m_parser && create(m_parser->ArmReaderSlot()) == 0;
}

bool CRVPPSESCCMgr::LoadSessionReader() {
    if (!LoadBeside(m_sessionModule, kSessionReaderFile))
        return false;
    auto create = Lookup<CreateMmSessionReaderProc>(m_sessionModule, "CreateMmSessionReader");
    if (!create || !m_parser || create(m_parser->SessionReaderSlot()) != 0)
        return false;
    m_parser->RegisterReaderSink();
    return true;
}

void CRVPPSESCCMgr::UnloadAll() {
    if (m_providerModule.IsLoaded()) {
        if (auto destroy = Lookup<DestroyRVPProviderProc>(m_providerModule, "DestroyRVPProvider")) {
            // The instance goes first, then the module's cleanup, then the pointers into the
            // module; the unload comes last, since the code behind all of them lives there.
            if (m_provider)
                destroy(m_provider);
            m_provider = nullptr;
            if (auto cleanup = Lookup<RVPTpCleanupProc>(m_providerModule, "RVPTpCleanup"))
                cleanup();
            m_heartBeat = nullptr;
            m_setProxyAddress = nullptr;
            m_setProxyUser = nullptr;
            m_providerModule.Unload();
        }
    }
    // The parser must still exist here, as its slots are read and cleared. A reader whose destroy
    // call fails keeps its slot, and its module is not unloaded here.
    if (m_armModule.IsLoaded() && m_parser) {
        auto destroy = Lookup<DeleteRVPARMInstProc>(m_armModule, "DeleteRVPARMInst");
        IRVPArmReader** slot = m_parser->ArmReaderSlot();
        if (destroy && (!*slot || destroy(*slot) == 0)) {
            *slot = nullptr;
            m_armModule.Unload();
        }
    }
    if (m_sessionModule.IsLoaded() && m_parser) {
        auto destroy = Lookup<DestroyMmSessionReaderProc>(m_sessionModule, "DestroyMmSessionReader");
        IMmSessionReader** slot = m_parser->SessionReaderSlot();
        if (destroy && (!*slot || destroy(slot) == 0)) {
            *slot = nullptr;
            m_sessionModule.Unload();
        }
    }
    // Last, because the provider was created with a pointer to this sink.
    m_sink.reset();
}

int CRVPPSESCCMgr::JoinRVPProvider(const JoinParams* params, DWORD local) {
    if (!m_provider)
        return 1;
    RVPTrace("PSE-->Provider : JoinRVPProvider, bLocal = %d");
    const int result = m_provider->Join(params, local);
    // A result of 0 does not set m_joined; that waits for OnRVPProviderJoin. Any other result puts
    // the engine into kFailed at once.
    if (result != 0) {
        m_joined = false;
        if (m_engine)
            m_engine->SetStatus(CRVPPSEApp::kFailed);
    }
    return result;
}

int CRVPPSESCCMgr::LeaveRVPProvider(DWORD reason) {
    if (!m_provider)
        return 0;
    RVPTrace("PSE-->Provider : LeaveRVPProvider, dwReason = %d");
    return m_provider->Leave(reason);
}

int CRVPPSESCCMgr::SendRequestCmdToSCC(const BYTE* buffer, DWORD length, DWORD kind) {
    if (!m_provider)
        return 0;
    // Any kind other than 1 goes out as a download request.
    if (kind == kPlayRequest) {
        RVPTrace("PSE===>Provider : CRVPPSESCCMgr::SendRequestCmdToSCC, m_pIRVPProvider->PlayRequest(), dwLen= %d");
        return m_provider->PlayRequest(buffer, length);
    }
    RVPTrace("PSE==>Provider : CRVPPSESCCMgr::SendRequestCmdToSCC, m_pIRVPProvider->DownloadRequest(), dwLen= %d");
    return m_provider->DownloadRequest(buffer, length);
}

void CRVPPSESCCMgr::OnPlayRquestEndNotify(DWORD requestId) {
    if (requestId == 0 || !m_engine || !m_engine->GetReqMgr())
        return;
    RVPTrace("Provider===>PSE play request notify:CRVPPSESCCMgr::OnPlayRquestEndNotify, request id = %d");
    m_engine->GetReqMgr()->RemoveRequest(requestId);
}

void CRVPPSESCCMgr::HeartBeat() {
    if (m_heartBeat)
        m_heartBeat();
}

void CRVPPSESCCMgr::SetHttpProxyServerAddress(DWORD a, DWORD b, DWORD c) {
    if (m_setProxyAddress)
        m_setProxyAddress(a, b, c);
}

void CRVPPSESCCMgr::SetHttpProxyUsernameAndPassword(const char* user, const char* password) {
    if (m_setProxyUser)
        m_setProxyUser(user, password);
}

int CRVPPSESCCMgr::SetProviderOption(const DWORD* value) {
    if (!m_provider)
        return 1;
    return m_provider->Option(value ? *value : 0);
}

int CRVPPSESCCMgr::NotifyDownloadComplete() {
    if (!m_provider)
        return 1;
    m_provider->DownloadComplete(kDownloadCompleteCode, 0);
    return 0;
}

void CRVPPSESCCMgr::QueryTokenTime() {
    DWORD tokenTime = 0;
    if (m_provider)
        m_provider->Query(kTokenTimeQuery, &tokenTime);
    if (m_engine)
        m_engine->SetTokenTime(tokenTime);
}

void CRVPPSESCCMgr::OnRVPProviderJoin(int result) {
    if (!m_engine)
        return;
    if (result == 0) {
        RVPTrace("Provider-->PSE : OnRVPProviderJoin cmResult = %d");
        m_joined = true;
        m_engine->QueueProviderEvent(kEventJoinedSccMgr);
    } else {
        // A failed join queues the same event as a leave, so the code alone does not tell them
        // apart.
        m_joined = false;
        m_engine->QueueProviderEvent(kEventLeftSccMgr);
    }
}

void CRVPPSESCCMgr::OnRVPProviderLeave() {
    if (!m_engine)
        return;
    m_joined = false;
    m_engine->QueueProviderEvent(kEventLeftSccMgr);
}

void CRVPPSESCCMgr::OnRVPProviderData(DWORD length, const BYTE* data) {
    if (!m_parser || !data || length == 0)
        return;
    if (GetCurrentThreadId() == m_engineThread) {
        // What came earlier from the provider's threads goes first.
        ParseQueuedData();
        m_parser->OnData(data, length);
        return;
    }
    // The copy is made before the lock is taken, so the mutex covers just the push. When memory
    // runs out the block is dropped and traced.
    std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[length]);
    if (!copy) {
        RVPTrace("! error : lost data (OnRVPProviderData), length = %d");
        return;
    }
    std::memcpy(copy.get(), data, length);
    ORVMutexLock lock(m_queueLock);
    m_queuedData.push_back({std::move(copy), length});
}

void CRVPPSESCCMgr::ParseQueuedData() {
    for (;;) {
        QueuedData next;
        {
            // The lock covers only the removal of one block. The parser runs without it, so
            // provider threads can go on queueing, and this loop takes their new blocks too. As a
            // block leaves the queue before it is parsed, a nested call from OnRVPProviderData
            // cannot parse it twice.
            ORVMutexLock lock(m_queueLock);
            if (m_queuedData.empty())
                return;
            next = std::move(m_queuedData.front());
            m_queuedData.pop_front();
        }
        if (m_parser)
            m_parser->OnData(next.bytes.get(), next.length);
    }
}

// Frees the waiting blocks unparsed; one that ParseQueuedData has already taken out is not
// affected.
void CRVPPSESCCMgr::DropQueuedData() {
    ORVMutexLock lock(m_queueLock);
    m_queuedData.clear();
}

void CRVPPSESCCMgr::OnRVPProviderStatus(DWORD status) {
    if (!m_engine)
        return;
    RVPTrace("CRVPPSESCCMgr::OnRVPProviderStatus, Provider Status = %d");
    // The status number itself becomes the event code, in the same queue as 110001 and 110002.
    m_engine->QueueProviderEvent(status);
}

void CRVPPSESCCMgr::OnRVPDownloadNotify(DWORD downloadId) {
    RVPTrace("Provider===>PSE download notify:CRVPPSESCCMgr::OnRVPDownloadNotify, download id = %d");
    if (m_engine && m_engine->GetReqMgr())
        m_engine->GetReqMgr()->OnDwonloadNotify(downloadId);
}
