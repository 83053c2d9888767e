// The application's maker of rich-media component objects for pages: the node under the
// page's node of the sharing tree and its component site holding the source.
#pragma once

#include "../document/kvf_component_maker.h"

class CDvKvfComponentMaker : public IPDKvfComponentMaker {
public:
    // The application's online mode, read at each call from the module's application.
    bool IsOnlineMode() override;
    CPDObject* MakeComponent(CPDPage& page, const char* typeName, const char* path, const char* data,
                             int value) override;
    void SetFileObjectKey(CPDObject& component, DWORD key) override;
};
