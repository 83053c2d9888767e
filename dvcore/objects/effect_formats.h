// The action settings (84), build settings (85), shadow (86) and 3-D format (87) records.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "field_part.h"
#include "object_types.h"
#include "page_header.h"

// Holds the records of four effect settings and the objects that store them. Each object lists its
// fields once, in Body or Fields, and the base classes in field_part.h call that one procedure to
// read and to write, in the latest and the early form alike, so the field order there is the
// stored order. Action and build settings add nested parts to the record, some of which work on
// the owner's record through pointers, while the shadow and 3-D formats are plain byte records
// addressed by offset.
struct PDActionRecord {
    BYTE kind = 0;
    DWORD firstValue = 0;
    BYTE flags = 0;
    DWORD targetPage = 0;
    DWORD secondValue = 0;
    BYTE soundFlag = 0;
    DWORD soundRef = 0;
};
// Padding counts here: three bytes follow kind, flags and soundFlag, which puts soundFlag at 20
// and the size at 28. Reordering or resizing a field stops the build.
static_assert(sizeof(PDActionRecord) == 28 && offsetof(PDActionRecord, soundFlag) == 20);

struct PDBuildRecord {
    DWORD order = 0;
    BYTE advanceMode = 0;
    DWORD delay = 0;
    WORD entryEffect = 0;
    BYTE spare[2] = {};
    BYTE soundFlag = 0;
    DWORD soundRef = 0;
    BYTE unnamed = 0;
    BYTE afterEffect = 0;
    BYTE dimColor[3] = {};
    BYTE textBuild[4] = {};
};
// entryEffect at 12 and spare at 14 bring soundFlag to 16 and soundRef to 20, so unnamed falls at
// 24 and textBuild at 29 to 32, with three bytes of padding up to 36.
static_assert(sizeof(PDBuildRecord) == 36 && offsetof(PDBuildRecord, unnamed) == 24 &&
              offsetof(PDBuildRecord, textBuild) == 29);

// One half of the action settings: the action record and its sound.
class CPDActionSetting : public CPDFieldPart {
public:
    // The sound part takes the addresses of two fields in this object's own record, so m_record
    // stays declared ahead of it and has its defaults by then.
    CPDActionSetting() : m_sound(&m_record.soundFlag, &m_record.soundRef) {}
    bool AttachDocument(IPDRecordDocument* doc) override;
    void Fields(PDFieldCursor& c, bool latest) override;
    PDActionRecord& Record() { return m_record; }
    const PDActionRecord& Record() const { return m_record; }

private:
    PDActionRecord m_record;
    CPDTransitionSound m_sound;
};

class CPDActionSettings : public CPDFieldRecord {
public:
    CPDActionSettings();
    // Equals two 28-byte action records plus 12; the other sizes here are likewise their record
    // plus 12.
    int GetDataSize() override { return 68; }
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool IsEqual(const CPDObject* other) override;

    // Click half, then mouse-over half.
    void SetHalves(const PDActionRecord halves[2]);
    CPDActionSetting& Click() { return m_click; }
    CPDActionSetting& MouseOver() { return m_over; }

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    // The least width, not a fixed one, in the latest form: PDWriteLatestRecord widens it when the
    // record and its kept bytes need more.
    int LengthWidth(bool) override { return kPDSmallLengthWidth; }

private:
    CPDActionSetting m_click;
    CPDActionSetting m_over;
};

// Build bytes 29 to 32 of the parent's record.
class CPDBuildTextPart : public CPDFieldPart {
public:
    explicit CPDBuildTextPart(PDBuildRecord* record) : m_record(record) {}
    void Fields(PDFieldCursor& c, bool latest) override;

private:
    // Points into the parent's record and is not owned, so the parent must outlive this part.
    PDBuildRecord* m_record;
};

class CPDBuildSettings : public CPDFieldRecord {
public:
    CPDBuildSettings();
    int GetDataSize() override { return 48; }
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool IsEqual(const CPDObject* other) override;

    void SetRecord(const PDBuildRecord& record);
    const PDBuildRecord& GetRecord() const { return m_record; }
    bool HasTextPart() const { return m_text != nullptr; }

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool) override { return kPDSmallLengthWidth; }

private:
    bool MakeTextPart();

    PDBuildRecord m_record;
    CPDTransitionSound m_sound;
    // Null until a text part is made, which is what HasTextPart reports.
    std::unique_ptr<CPDBuildTextPart> m_text;
};

inline constexpr int kPDShadowRecordSize = 48;
// Shadow record offsets.
inline constexpr int kPDShadowType = 0;
inline constexpr int kPDShadowTransparency = 1;
inline constexpr int kPDShadowColor = 3;
inline constexpr int kPDShadowOffsetX = 6;
inline constexpr int kPDShadowOffsetY = 8;
inline constexpr int kPDShadowExtended = 14;
inline constexpr int kPDShadowForm = 15;
inline constexpr BYTE kPDShadowFormProjected = 48;

class CPDShadowFormat : public CPDFixedRecordObject<CPDShadowFormat, kPDTypeShadowFormat, kPDShadowRecordSize> {
public:
    int GetDataSize() override { return 60; }

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    // The forms differ: the latest one writes at least two length bytes, the early one is given
    // one.
    int LengthWidth(bool latest) override { return latest ? 2 : kPDSmallLengthWidth; }
};

inline constexpr int kPDThreeDRecordSize = 24;

class CPDThreeDFormat : public CPDFixedRecordObject<CPDThreeDFormat, kPDTypeThreeDFormat, kPDThreeDRecordSize> {
public:
    int GetDataSize() override { return 36; }

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool) override { return kPDSmallLengthWidth; }
};
