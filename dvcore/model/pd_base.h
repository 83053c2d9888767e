// The root class of the viewer's objects: event routing, drawing, stored size, bounds,
// and the id of the bytes a newer format stored that this version keeps for writing back.
#pragma once

#include <windows.h>

class CPDArchive;
class IPDRecordDocument;

inline constexpr int kPDNoExtraBytes = -1;

class CPDBase {
public:
    CPDBase() = default;
    CPDBase(const CPDBase&) = default;
    CPDBase& operator=(const CPDBase&) = default;
    virtual ~CPDBase() = default;

    virtual bool RouteEvent(int code, int param);
    virtual bool OnEvent(int code, int param);
    virtual void Draw(HDC* dc, int arg);
    virtual int GetDataSize();
    virtual void GetBoundRect(RECT* out);

    // Copies the next n bytes of the archive into the document's page-data store and
    // keeps their id; the archive is left after the n bytes (or at its end) in every case.
    bool ReadExtraBytes(CPDArchive& ar, IPDRecordDocument* doc, int n);
    // Writes the kept bytes back; false when there are none or they cannot be had.
    bool WriteExtraBytes(CPDArchive& ar, IPDRecordDocument* doc);

    int GetExtraId() const { return m_extraId; }
    void SetExtraId(int id) { m_extraId = id; }

protected:
    int m_extraId = kPDNoExtraBytes;
};
