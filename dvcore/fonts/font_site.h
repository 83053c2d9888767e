// What the fonts reach of the page and the document they are kept with; both are made above
// the fonts and implement these.
#pragma once

#include <windows.h>

#include <memory>

class CPDObject;
class CPDPageHeader;

// Object kinds of a page's AddObject.
inline constexpr int kPDKindResource = 1;
inline constexpr int kPDKindLoadedResource = 1024;
inline constexpr int kPDKindAnimation = 256;

// The page a font set is recorded into and its font references are looked up on.
class IPDFontPage {
public:
    virtual CPDPageHeader* GetHeader() const = 0;
    virtual CPDObject* GetObjectByKey(int key) = 0;
    // The key, 0 when nothing was added (the caller then still owns the object).
    virtual int AddObject(CPDObject* object, int kind, bool shared) = 0;
    // The page's font set, made and read by the fonts; the page only keeps it alive.
    virtual std::shared_ptr<void>& GetFontSetSlot() = 0;

protected:
    ~IPDFontPage() = default;
};

// The document whose shared font references the fonts merge.
class IPDFontDocument {
public:
    virtual CPDObject* GetSharedObject(int key) = 0;
    // The document's font list, made and read by the fonts; the document only keeps it alive.
    virtual std::shared_ptr<void>& GetFontListSlot() = 0;

protected:
    ~IPDFontDocument() = default;
};
