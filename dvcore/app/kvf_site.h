// The host side of a rich-media component: one site per object, holding its stored
// description, the component module and object, and the stores the component keeps while
// it runs. The site is the table of calls the component receives when it is created; the
// order of the virtual functions below is the binary contract with the component modules.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../objects/kvf_object_info.h"
#include "kvf_component.h"

class CPDRetrieverManager;
struct IDispatch;

// The install folder and main module of a registered component type, read from the
// component registry of the registration site ("Authoring" unless changed).
bool KVFGetComponentInstall(const char* typeName, char* folder, int folderSize, char* module, int moduleSize);
void KVFSetSiteName(const char* name);
// Whether "Supported" of the type is the DWORD 1.
bool KVFReadAuthoringValue(const char* typeName);
// "DisplayName" of the type, cut to the 256 bytes of `out`; false when missing or not text.
bool KVFGetDisplayName(const char* typeName, char* out);

inline constexpr int kKVFActivated = 0;
inline constexpr int kKVFActivateDeclined = 1;
inline constexpr int kKVFActivateFailed = 2;

class CPDKVFSite : public IKVFSite {
public:
    CPDKVFSite();
    // A site over a description kept by its owner (the page object of a rich-media node),
    // which outlives the site.
    explicit CPDKVFSite(CPDKVFObjectInfo& description);
    ~CPDKVFSite() override;
    CPDKVFSite(const CPDKVFSite&) = delete;
    CPDKVFSite& operator=(const CPDKVFSite&) = delete;

    bool SetFileName(const char* name);
    bool SetSource(const char* typeName, const char* data, const char* text, int number);
    int Activate();
    int Unload();
    bool Draw(HDC dc, const RECT* rect);
    void SetParentWindow(HWND parent);
    void SetRect(const RECT& rect) { m_rect = rect; }
    bool WriteProperties(CPDArchive* archive) { return m_info.WriteProperties(archive); }
    bool ReadProperties(CPDArchive* archive, int form, int documentVersion) {
        return m_info.ReadProperties(archive, form, documentVersion);
    }

    // Fills the description from an object embedded in an imported presentation; the older
    // kind is read by its named properties only.
    bool ReadOleObjectProps(IDispatch* object, bool olderKind);

    CPDKVFObjectInfo& Info() { return m_info; }
    IKVFComponent* GetComponent() const { return m_component; }
    bool IsActive() const { return m_active != 0; }
    bool IsCreated() const { return m_created != 0; }
    bool IsModuleLoaded() const { return m_module != nullptr; }
    HMODULE GetModule() const { return m_module; }
    const char* GetFileName() const { return m_fileName; }

    // The contract.
    LONG GetInterface(int kind, void** out) override;
    int GetHostMode() override { return QueryHostMode(); }
    LONG Alloc(UINT size, void** out) override;
    LONG Realloc(void* block, UINT size, void** out) override;
    void Free(void* block) override;
    void FreeBuffer(KVFBuffer* buffer) override;
    void FreeValue(KVFValue* value) override;
    LONG GetContainerWindow(HWND* out) override;
    LONG GetObjectRect(RECT* out) override;
    LONG NotifyChanged() override { return kKVFNotAvailable; }
    LONG NotifyEvent(int) override { return kKVFNotAvailable; }
    LONG GetProperty(int id, KVFValue* out) override;
    LONG SetProperty(int id, const KVFValue* value) override;
    LONG RemoveProperty(int id) override;
    void ClearProperties() override;
    LONG GetFile(int id, char** path) override;
    LONG SetFile(int id, const char* path) override;
    LONG RemoveFile(int id) override;
    void ClearFiles() override;
    LONG GetTempProperty(int id, KVFValue* out) override;
    LONG SetTempProperty(int id, const KVFValue* value) override;
    LONG RemoveTempProperty(int id) override;
    void ClearTempProperties() override;
    LONG GetTempFile(int id, char** path) override;
    LONG SetTempFile(int id, const char* path) override;
    LONG RemoveTempFile(int id) override;
    void ClearTempFiles() override;
    LONG GetSourceValue(int which, KVFValue* out) override;
    LONG SetSourceValue(int which, const KVFValue* value) override;
    LONG ResetSourceValue(int which) override;
    LONG Download(const char* url, int userData, void* context, int ignored, void* callback) override;
    int GetParamCount() override;
    LONG GetParamAt(int index, int* id, KVFValue* out) override;
    LONG GetParam(int id, KVFValue* out) override;
    LONG SetParam(int id, const KVFValue* value) override;
    LONG GetSharedValue(int id, KVFValue* out) override;
    LONG SetSharedValue(int id, const KVFValue* value) override;
    // Linked components reach one another through the enumeration of the page's other
    // objects, which only a node's site gives.
    LONG BroadcastSharedValue(int id) override;
    LONG CallLinkedComponent(int a, int b) override;
    LONG CallDependents(int a, int b, int filter, int number) override;
    LONG CallDependent(int number, int b, int c, int d) override;
    int GetDependentCount() override;
    LONG GetDependentInfo(UINT index, int* number, char* typeName, int size) override;
    BOOL OnPropertySet(int) override { return TRUE; }
    BOOL EnsureInstalled() override;
    int QueryHostMode() override { return 1; }
    BOOL CreateEnumerator(void**) override { return FALSE; }
    HMODULE GetContainerModule() override { return nullptr; }
    int GetContainerInstance() override { return 0; }
    BOOL OnCreated(int) override { return TRUE; }

protected:
    // The other sites of the page; false when they cannot be enumerated.
    bool OtherSites(std::vector<CPDKVFSite*>& sites);
    // The linked site, looked up on the first call that finds it and kept; null when the
    // object links to none or the page does not hold it.
    CPDKVFSite* LinkedSite();
    // The dependents, collected once; kKVFOk or the collection's failure code.
    LONG CollectDependents();
    // A site going away leaves the caches of every other site.
    void ForgetSite(const CPDKVFSite* gone);
    // 0 loaded, 1 declined, 2 failed.
    int LoadComponent(int reload);
    // Installs or updates the component of the object's type from the viewer's folder and
    // the container's values; downloads only in a meeting.
    bool InstallComponent(bool installDirOnlyOnSuccess);
    void FreeModule();

    // The site's own description, unless its owner keeps it.
    std::unique_ptr<CPDKVFObjectInfo> m_ownInfo;
    CPDKVFObjectInfo& m_info;
    IKVFComponent* m_component = nullptr;
    HMODULE m_module = nullptr;
    BYTE m_unloadAfterDeactivation = 0;
    BYTE m_sourceIsData = 0;
    char* m_fileName = nullptr;
    BYTE m_created = 0;
    BYTE m_active = 0;
    HWND m_parent = nullptr;
    RECT m_rect{};
    CPDKVFPropertyStore* m_tempProperties = nullptr;
    CPDKVFFileStore* m_tempFiles = nullptr;
    CPDKVFSite* m_linkedSite = nullptr;
    BYTE m_dependentsCollected = 0;
    int m_dependentCount = 0;
    CPDKVFSite** m_dependents = nullptr;
    CPDRetrieverManager* m_downloader = nullptr;

private:
    // Every live site, so that a destroyed one can be taken out of the others' caches.
    CPDKVFSite* m_previousLive = nullptr;
    CPDKVFSite* m_nextLive = nullptr;
    void JoinLiveSites();
    void LeaveLiveSites();
};
