// The application's maker of rich-media component objects for pages: the node under the
// page's node of the sharing tree and its component site holding the source.
#pragma once

#include "../document/kvf_component_maker.h"

class CDvApp;

class CDvKvfComponentMaker : public IPDKvfComponentMaker {
public:
    // Named to the pages while it lives (the last one made wins, as the application does).
    explicit CDvKvfComponentMaker(CDvApp& app);
    ~CDvKvfComponentMaker();
    CDvKvfComponentMaker(const CDvKvfComponentMaker&) = delete;
    CDvKvfComponentMaker& operator=(const CDvKvfComponentMaker&) = delete;

    bool IsOnlineMode() override;
    CPDObject* MakeComponent(CPDPage& page, const char* typeName, const char* path, const char* data,
                             int value) override;
    void SetFileObjectKey(CPDObject& component, DWORD key) override;

private:
    CDvApp& m_app;
};
