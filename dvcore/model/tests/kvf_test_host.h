// A rich-media component's meeting frame and site for tests and fuzz targets: the calls every
// such stand-in answers alike (a frame that accepts what it is sent, a site with nothing to
// give). What a stand-in watches or answers otherwise it declares itself.
#pragma once

#include "../kvf_component.h"

// Each call returns a fixed answer and keeps no state, so a component under test runs as though in
// an active session while nothing is sent or stored. The LONG calls all answer 0. A test that
// needs to see what was sent, or a refusal, overrides the call in question.
class KvfTestFrame : public IKVFHostFrame {
public:
    BOOL IsSessionActive() override { return TRUE; }
    int GetShareState() override { return 1; }
    LONG SendBlock(int, const void*, int, const void*) override { return 0; }
    LONG SendFile(int, const char*, const void*) override { return 0; }
    LONG DeleteFile(int) override { return 0; }
    LONG RequestBlockList() override { return 0; }
    LONG RequestBlock(int) override { return 0; }
    LONG RemoveBlock(int) override { return 0; }
    LONG ClearBlocks() override { return 0; }
    LONG SetItem(int, const void*, int) override { return 0; }
    LONG SendNotice(int, const void*, int) override { return 0; }
    LONG RequestServerValue(int) override { return 0; }
    LONG RemoveItem(int) override { return 0; }
    LONG ClearItems() override { return 0; }
    // Returns 0 without writing the int, so the caller reads back whatever it held before the
    // call; HostNotice28 treats its pointer the same way.
    LONG GetHostValue(int*) override { return 0; }
    LONG HostNotice24(int) override { return 0; }
    LONG HostNotice25(int, int) override { return 0; }
    LONG HostNotice26(int) override { return 0; }
    LONG HostNotice27(int) override { return 0; }
    LONG HostNotice28(int, int*) override { return 0; }
    LONG ReportTransfer(BOOL) override { return 0; }
    // No key counts as held by this side, even after ClaimKey or ClaimKeyForMe has returned 0,
    // because the claims leave no record. Code that runs only while a key is held needs an
    // override here.
    BOOL IsKeyMine(int) override { return FALSE; }
    LONG SendNodeValue(int, const void*) override { return 0; }
    LONG ReleaseKey(int, const void*) override { return 0; }
    LONG ClaimKey(int, int, const void*) override { return 0; }
    LONG ClaimKeyForMe(int, const void*) override { return 0; }
    LONG FreeKey(int, const void*) override { return 0; }
};

// Calls that would have to do or store something mostly fail with 0x80000008, lookups and removals
// mostly with 0x80000011. None of these calls writes its output pointer, so callers must check the
// result before using the value.
class KvfTestSite : public IKVFSite {
public:
    LONG Alloc(UINT, void**) override { return 0x80000008; }
    LONG Realloc(void*, UINT, void**) override { return 0x80000008; }
    void FreeBuffer(KVFBuffer*) override {}
    LONG GetContainerWindow(HWND*) override { return 0x80000008; }
    LONG GetObjectRect(RECT*) override { return 0x80000008; }
    LONG NotifyEvent(int) override { return 0x80000008; }
    LONG RemoveProperty(int) override { return 0x80000011; }
    void ClearProperties() override {}
    LONG GetFile(int, char**) override { return 0x80000011; }
    LONG SetFile(int, const char*) override { return 0x80000008; }
    LONG RemoveFile(int) override { return 0x80000011; }
    void ClearFiles() override {}
    LONG GetTempProperty(int, KVFValue*) override { return 0x80000011; }
    // Nothing is kept: the set fails, and a later GetTempProperty for the same id still fails too.
    LONG SetTempProperty(int, const KVFValue*) override { return 0x80000008; }
    LONG RemoveTempProperty(int) override { return 0x80000011; }
    void ClearTempProperties() override {}
    LONG GetTempFile(int, char**) override { return 0x80000011; }
    LONG SetTempFile(int, const char*) override { return 0x80000008; }
    LONG RemoveTempFile(int) override { return 0x80000011; }
    void ClearTempFiles() override {}
    LONG GetSourceValue(int, KVFValue*) override { return 0x80000003; }
    LONG SetSourceValue(int, const KVFValue*) override { return 0x80000003; }
    LONG ResetSourceValue(int) override { return 0x80000003; }
    LONG Download(const char*, int, void*, int, void*) override { return 0x80000008; }
    // Agrees with GetParamAt, which fails for any index, so a loop over the parameters runs zero
    // times.
    int GetParamCount() override { return 0; }
    LONG GetParamAt(int, int*, KVFValue*) override { return 0x80000003; }
    LONG GetParam(int, KVFValue*) override { return 0x80000011; }
    LONG SetParam(int, const KVFValue*) override { return 0x80000008; }
    LONG GetSharedValue(int, KVFValue*) override { return 0x80000011; }
    LONG SetSharedValue(int, const KVFValue*) override { return 0x80000008; }
    LONG BroadcastSharedValue(int) override { return 0x80000008; }
    LONG CallLinkedComponent(int, int) override { return 0x80000013; }
    // With no dependents, calling all of them succeeds having done nothing, while CallDependent
    // fails because there is no such one to call. Both fit the count of 0 below.
    LONG CallDependents(int, int, int, int) override { return 0; }
    LONG CallDependent(int, int, int, int) override { return 0x80000011; }
    int GetDependentCount() override { return 0; }
    LONG GetDependentInfo(UINT, int*, char*, int) override { return 0x80000003; }
    BOOL OnPropertySet(int) override { return TRUE; }
    BOOL EnsureInstalled() override { return TRUE; }
    // FALSE comes with the out pointer unset.
    BOOL CreateEnumerator(void**) override { return FALSE; }
    HMODULE GetContainerModule() override { return nullptr; }
    int GetContainerInstance() override { return 0; }
    BOOL OnCreated(int) override { return TRUE; }
};
