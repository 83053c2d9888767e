// Rich-media files become documents of one page holding a component object of their type.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/object_types.h"
#include "../model/string_helpers.h"
#include "../share/document_nodes.h"
#include "../share/node_kvf.h"
#include "app_components.h"
#include "dv_app.h"
#include "kvf_node_site.h"
#include "kvf_registry.h"
#include "wait_cursor.h"

namespace {

constexpr const char* kCompWebType = "OrvaneWeb";
// Escape 10's types beyond 0 (the file's extension decides).
constexpr const char* kCompTypeNames[] = {nullptr, "OrvaneRcd", "OrvaneFlh", "OrvaneVdo", "OrvaneAud", "", kCompWebType};
constexpr int kCompTypeWeb = 6;
// The component's page is a point: the component sizes itself to the view.
constexpr int kCompPageSize = 1;
// The file header's mark of a document made from a rich-media file.
constexpr BYTE kCompHeaderFlag = 0x01;
constexpr int kCompDocumentKind = 2;
constexpr size_t kCompTypeNameSize = 256;

// The extension without its dot; empty without one.
std::string CompExtensionOf(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        return std::string();
    }
    return path.substr(dot + 1);
}

// Stateless: it asks the module's application, so no application outlives it.
CDvKvfComponentMaker g_compMaker;

}  // namespace

void CDvApp::RegisterComponentMaker() { PDSetKvfComponentMaker(&g_compMaker); }

bool CDvKvfComponentMaker::IsOnlineMode() {
    CDvApp* app = PDGetDvApp();
    return app && app->GetContext().GetOnlineMode() != 0;
}

CPDObject* CDvKvfComponentMaker::MakeComponent(CPDPage& page, const char* typeName, const char* path,
                                               const char* data, int value) {
    // Under the node of the page, when the document is in the tree.
    CPDNodeBase* parent = nullptr;
    if (CPDNodeDocument* documentNode = PDGetDocumentNode(page.GetDocument())) {
        parent = documentNode->GetPageNode(page.GetPageNumber());
        if (!parent) {
            return nullptr;
        }
    }
    std::unique_ptr<CPDNodeKVF> node(new (std::nothrow) CPDNodeKVF(kPDTypeComponentAlt, parent));
    if (!node) {
        return nullptr;
    }
    node->SetTypeName(typeName);
    auto* environment = dynamic_cast<CDvKVFEnvironment*>(PDGetKVFEnvironment());
    CDvKVFNodeSite* site = environment ? environment->MakeSite(*node) : nullptr;
    if (!site || !site->SetSource(typeName, path, data, value)) {
        return nullptr;
    }
    return node.release();
}

void CDvKvfComponentMaker::SetFileObjectKey(CPDObject& component, DWORD key) {
    if (auto* node = dynamic_cast<CPDNodeKVF*>(&component)) {
        node->SetFileObjectKey(key);
    }
}

std::string CDvApp::ComponentTypeFor(const char* extension, int type) {
    if (type == 0) {
        char found[kCompTypeNameSize] = {};
        if (extension && KVFFindComponentByExtension(extension, found, nullptr, nullptr)) {
            found[kCompTypeNameSize - 1] = '\0';
            return found;
        }
        return kCompWebType;
    }
    if (type < 0 || type >= static_cast<int>(std::size(kCompTypeNames))) {
        return std::string();
    }
    return kCompTypeNames[type];
}

bool CDvApp::OpenRichMediaFile(const char* path, int type) {
    if (!path || !*path) {
        return false;
    }
    char title[kPDUrlPartSize] = {};
    PDMakeTitleFromUrl(path, title);
    const std::string extension = type == kCompTypeWeb ? std::string("Web") : CompExtensionOf(path);
    const std::string typeName = ComponentTypeFor(extension.c_str(), type);

    CDvWaitCursor wait;
    wait.Begin();
    RouteEvent(kDvEventDocumentKind, kCompDocumentKind);
    CPDDocument* document = CreateNamedDocument(path, true, title, extension.c_str(), true, 0, true);
    if (!document) {
        wait.Restore();
        return false;
    }
    document->BeginLoad();
    bool added = false;
    if (CPDPage* page = document->NewPage()) {
        page->SetSize(kCompPageSize, kCompPageSize);
        added = page->AddKvfComponent(typeName.c_str(), path, nullptr, 0) != 0;
        document->SetFileHeaderFlags(kCompHeaderFlag);
        document->SaveWorkingPage();
        document->NotifyViews(nullptr, kPDEventPageAdded, document->GetPageCount() - 1);
    }
    document->EndLoad();
    // The load shows the page: its component is read back under the page's node.
    if (added && document->GetCurrentPageNumber() < 0) {
        document->SetCurrentPage(0);
        document->LoadPage(0, false);
    }
    wait.Restore();
    if (!added) {
        PDDebugInfo("No component object of %s for %s", typeName.c_str(), path);
    }
    return true;
}
