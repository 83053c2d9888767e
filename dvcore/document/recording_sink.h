// The server-side recording provider sink: the host's interface through which the viewer
// registers shared documents and reports annotation actions to the meeting's recording.
#pragma once

#include <windows.h>

class CMbSSRProviderSink {
public:
    virtual ~CMbSSRProviderSink() = default;

    // A node under path of the given class; its handle.
    virtual DWORD CreateNode(int kind, const char* path, const char* className, int flags) = 0;
    virtual void SetStringAttribute(DWORD node, const char* name, const char* text) = 0;
    virtual void SetIntAttribute(DWORD node, const char* name, int value) = 0;
    // An entry of the recording's table of contents; its id.
    virtual DWORD AddEntry(int kind, const char* text) = 0;
    virtual void ActivateEntry(DWORD entry) = 0;
    // An annotation action ("Draw line", ...).
    virtual void RecordAction(int kind, const char* text) = 0;
    // A node of the given class under the parent node; its handle.
    virtual DWORD CreateChildNode(int kind, DWORD parent, const char* className, int flags) = 0;
    // A node holding searchable text of the given class and kind; its handle.
    virtual DWORD AddTextNode(int kind, const char* className, const char* textKind, const char* text) = 0;
    // A thumbnail picture of a page with its caption; its handle.
    virtual DWORD AddThumbnail(const char* text, HBITMAP bitmap, int width, int height) = 0;
    // A registered page comes forward again: its thumbnail, then its text node.
    virtual void ShowThumbnail(DWORD thumbnail) = 0;
    virtual void ShowTextNode(DWORD node) = 0;
};
