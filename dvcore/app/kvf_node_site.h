// The application's side of the rich-media nodes: one component site per node, made when
// the node first shows its component, and the values the node's host frame asks the
// application for. The node reaches it through the environment it is given.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "../share/node_kvf.h"
#include "kvf_placeholder.h"
#include "kvf_site.h"

class CDvKVFEnvironment;
class CPDDocBase;

class CDvKVFNodeSite : public CPDKVFSite {
public:
    CDvKVFNodeSite(CPDNodeKVF& node, CDvKVFEnvironment& environment);
    ~CDvKVFNodeSite() override;

    // Loads, activates and windows the component; false when it could not be.
    bool Show(HWND parent, const RECT& rect);
    // Takes the window down and deactivates (releasing the component when it asked so).
    void Hide();
    // The component's window goes to the frame's new size.
    void Move(const RECT& rect);
    // Releases the component for good.
    void ReleaseComponent();

    LONG GetInterface(int kind, void** out) override;
    BOOL OnPropertySet(int) override { return 1; }
    int QueryHostMode() override;
    // As the base, recording the install folder on failure too when the application says so.
    BOOL EnsureInstalled() override;
    // The sites of the other rich-media objects of the node's page, in the page's order.
    BOOL CreateEnumerator(void** out) override;
    HMODULE GetContainerModule() override;
    int GetContainerInstance() override;

private:
    class NotifyBridge;
    void Connect();

    CPDNodeKVF& m_node;
    CDvKVFEnvironment& m_environment;
    std::unique_ptr<NotifyBridge> m_notify;
};

class CDvKVFEnvironment : public IPDKVFEnvironment {
public:
    CDvKVFEnvironment();
    ~CDvKVFEnvironment();

    // What the application sets: values, or where the application's own are read.
    void SetSizeLimit(int megabytes) { m_sizeLimit = megabytes; }
    // The application's limit for an object's file in megabytes; negative shows no component.
    void SetSizeLimitSource(std::function<int()> source) { m_sizeLimitSource = std::move(source); }
    // The viewer's online flag: the application's, or the one set here without an application.
    void SetOnlineSource(std::function<bool()> source) { m_onlineSource = std::move(source); }
    void SetOnline(bool online) { m_online = online; }
    void SetContainer(HMODULE module, int instance) {
        m_containerModule = module;
        m_containerInstance = instance;
    }
    void SetControlFlag(bool set) { m_controlFlag = set; }
    // The application's presenter flag, when there is an application: only a presenter's
    // components claim keys and take the presenter's role.
    void SetControlSource(std::function<bool()> source) { m_controlSource = std::move(source); }
    // The document active in the application, whose changed mark a component sets.
    void SetActiveDocumentSource(std::function<CPDDocBase*()> source) { m_activeSource = std::move(source); }
    // The application's setting: outside a replayed meeting only an installation that
    // succeeded records its folder (always so without an application).
    void SetInstallDirOnlyOnSuccessSource(std::function<bool()> source) { m_installSource = std::move(source); }
    bool GetInstallDirOnlyOnSuccess() const { return m_installSource ? m_installSource() : true; }
    HMODULE GetContainerModule() const { return m_containerModule; }
    int GetContainerInstance() const { return m_containerInstance; }
    int GetTransferReports() const { return m_transferReports; }
    int GetMarks() const { return m_marks; }

    // The node's site, or null before the node first showed its component.
    CDvKVFNodeSite* FindSite(CPDNodeKVF& node);
    // The node's site, made when it has none; null without memory.
    CDvKVFNodeSite* MakeSite(CPDNodeKVF& node);
    // The node's panel, or null while it shows none.
    CPDKVFPlaceholder* FindPlaceholder(CPDNodeKVF& node);

    int GetSizeLimit() override { return m_sizeLimitSource ? m_sizeLimitSource() : m_sizeLimit; }
    bool IsOnline() override { return m_onlineSource ? m_onlineSource() : m_online; }
    bool IsRegistered(const std::string& typeName) override;
    bool ActivateComponent(CPDNodeKVF& node) override;
    void DeactivateComponent(CPDNodeKVF& node) override;
    void ForgetComponent(CPDNodeKVF& node) override;
    int CallHost(int command, DWORD_PTR value1, DWORD_PTR value2) override;
    bool IsControlFlagSet() override { return m_controlSource ? m_controlSource() : m_controlFlag; }
    // The host hears of a component's file transfer (call-out 5, 133, 0, on).
    void ReportTransfer(bool on) override;
    // The active document is marked changed: it asks to be saved, and its components are
    // told so (host mode 11) before their windows go.
    void MarkDocument(CPDNodeKVF& node) override;
    // Components may be driven unless the presenter locked the object's document.
    bool IsDocumentValueZero(CPDNodeKVF& node) override;
    bool IsPagePublished(CPDNodeKVF& node) override;
    // The component's download progress becomes its page's.
    void UpdatePageProgress(CPDNodeKVF& node) override;
    void ShowPlaceholder(CPDNodeKVF& node, int kind) override;
    void HidePlaceholder(CPDNodeKVF& node) override;
    void SetComponentParent(CPDNodeKVF& node, HWND parent) override;
    void DrawComponent(CPDNodeKVF& node, HDC dc, const RECT& rect) override;
    void DestroyComponentWindow(CPDNodeKVF& node) override;
    int GetShareState(CPDNodeKVF& node) override;
    int64_t GetObjectFileSize(CPDNodeKVF& node) override;
    void MoveComponent(CPDNodeKVF& node) override;
    bool ReadOleObjectProps(CPDNodeKVF& node, IDispatch* object, bool olderKind) override;

private:
    // The window showing the object's page (the show's while it runs): its component or panel
    // is put in it, at the object's place in its client area.
    HWND Frame(CPDNodeKVF& node) const;
    RECT FrameRect(CPDNodeKVF& node) const;
    // The object's rectangle on the screen: its page rectangle through the document's view,
    // the frame's client area for an object without one.
    RECT ObjectScreenRect(CPDNodeKVF& node) const;
    // The path of the file the node's embedded file object holds; empty when none.
    std::string ObjectFilePath(CPDNodeKVF& node);
    CPDKVFPlaceholder* MakePlaceholder(CPDNodeKVF& node, int kind);

    std::map<CPDNodeKVF*, std::unique_ptr<CDvKVFNodeSite>> m_sites;
    std::map<CPDNodeKVF*, std::unique_ptr<CPDKVFPlaceholder>> m_placeholders;
    int m_sizeLimit = -1;
    std::function<int()> m_sizeLimitSource;
    std::function<bool()> m_installSource;
    bool m_online = true;
    std::function<bool()> m_onlineSource;
    std::function<bool()> m_controlSource;
    std::function<CPDDocBase*()> m_activeSource;
    bool m_controlFlag = false;
    HMODULE m_containerModule = nullptr;
    int m_containerInstance = 0;
    int m_transferReports = 0;
    int m_marks = 0;
};
