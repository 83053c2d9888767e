// How a page gains a rich-media component object: the node class, its place in the sharing
// tree and its component site live in layers above the page, which name a maker at start.
#pragma once

#include <windows.h>

class CPDObject;
class CPDPage;

class IPDKvfComponentMaker {
public:
    // Whether the viewer runs inside a meeting (a file is then not embedded).
    virtual bool IsOnlineMode() = 0;
    // A new component object of the type under the node of the page's document and page
    // number, its site holding the source; not yet added to the page. Null when none is made.
    virtual CPDObject* MakeComponent(CPDPage& page, const char* typeName, const char* path, const char* data,
                                     int value) = 0;
    // The component keeps the key of the embedded file that holds its file.
    virtual void SetFileObjectKey(CPDObject& component, DWORD key) = 0;

protected:
    ~IPDKvfComponentMaker() = default;
};

// A later call replaces an earlier one; null takes it back.
void PDSetKvfComponentMaker(IPDKvfComponentMaker* maker);
IPDKvfComponentMaker* PDGetKvfComponentMaker();
