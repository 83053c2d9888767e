// The shape kinds: table, plain autoshape, autoshape, line, freeform, picture and media
// shapes, each with its own stored part behind the shape's common bytes.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "object_types.h"
#include "shape.h"

class CPDObjectTable;
class CPDTextFrame;
class CPDTextFrameItem;

inline constexpr int kPDPictureRecordSize = 24;
inline constexpr int kPDPictureStoredSize = 22;
inline constexpr int kPDMediaRecordSize = 8;
// Tables nested in table shapes deeper than this are refused.
inline constexpr int kPDMaxTableShapeDepth = 16;

class CPDTableShape : public CPDShape {
public:
    CPDTableShape();
    ~CPDTableShape() override;

    int GetDataSize() override;
    // The new object's key; 0 when it cannot be added. The shape owns the object then.
    DWORD AddObject(CPDObject* object);
    CPDObject* FindObject(DWORD key);
    int GetTableCount() const { return static_cast<int>(m_tables.size()); }
    CPDObjectTable* GetTable(int index) const;

protected:
    bool KindFields(PDFieldCursor& c, bool latest) override;

private:
    std::vector<std::unique_ptr<CPDObjectTable>> m_tables;
};

class CPDPlainAutoShape : public CPDShape {
public:
    CPDPlainAutoShape() { m_kind = kPDShapeKindAuto; }
    int GetDataSize() override { return kPDShapeBaseDataSize + 1; }
    BYTE GetShapeType() const override { return m_shapeType; }
    void SetShapeType(const BYTE* type) {
        if (type) {
            m_shapeType = *type;
        }
    }

protected:
    bool KindFields(PDFieldCursor& c, bool latest) override;

private:
    BYTE m_shapeType = 0;
};

class CPDAutoShape : public CPDShape {
public:
    CPDAutoShape() { m_kind = kPDShapeKindAuto; }
    int GetDataSize() override { return kPDShapeBaseDataSize + 4 * m_adjustmentCount + 2; }
    BYTE GetShapeType() const override { return m_shapeType; }
    // Type byte low, count byte high.
    void SetShapeTypeAndCount(const WORD* packed);
    void SetAdjustments(std::vector<LONG> values) { m_adjustments = std::move(values); }
    BYTE GetAdjustmentCount() const { return m_adjustmentCount; }
    const std::vector<LONG>& GetAdjustments() const { return m_adjustments; }
    // The value the outline generator reads at i: stored ones by count, the type's
    // defaults beyond.
    float GetAdjustment(int i) const;

protected:
    bool KindFields(PDFieldCursor& c, bool latest) override;
    RECT BaseRect(POINTS position, POINTS size) override;

private:
    BYTE m_shapeType = 0;
    BYTE m_adjustmentCount = 0;
    std::vector<LONG> m_adjustments;
};

class CPDLineShape : public CPDShape {
public:
    CPDLineShape() { m_kind = kPDShapeKindAuto; }
    int GetDataSize() override { return kPDShapeBaseDataSize + 4 * m_count + 4; }
    BYTE GetShapeType() const override { return m_subtype; }
    // Subtype byte, then the 16-bit point count in the second half.
    void SetLineRecord(const BYTE* record);
    void SetPoints(std::vector<POINTS> points) { m_points = std::move(points); }
    WORD GetPointCount() const { return m_count; }
    const std::vector<POINTS>& GetPoints() const { return m_points; }

protected:
    bool KindFields(PDFieldCursor& c, bool latest) override;

private:
    BYTE m_subtype = 0;
    WORD m_count = 0;
    std::vector<POINTS> m_points;
};

struct PDFreeformPoint {
    POINTS point = {};
    BYTE type = 0;
};

class CPDFreeformShape : public CPDShape {
public:
    CPDFreeformShape() { m_kind = kPDShapeKindAuto; }
    int GetDataSize() override { return kPDShapeBaseDataSize + 5 * m_count + 4; }
    BYTE GetShapeType() const override { return m_subtype; }
    bool IsClosed() const { return m_subtype != 202; }
    void SetLineRecord(const BYTE* record);
    void SetGeometry(std::vector<POINTS> vertices, std::vector<BYTE> segments);
    void SetSecondGeometry(std::vector<PDFreeformPoint> points);
    WORD GetVertexCount() const { return m_count; }
    const std::vector<POINTS>& GetVertices() const { return m_vertices; }
    const std::vector<BYTE>& GetSegments() const { return m_segments; }
    DWORD GetSecondCount() const { return m_secondCount; }
    const std::vector<PDFreeformPoint>& GetSecondGeometry() const { return m_second; }

    void InflateForShadow(RECT* rect) override;
    void GetRotatedRect(RECT* rect, int rotation, POINT centre) override;

protected:
    bool KindFields(PDFieldCursor& c, bool latest) override;

private:
    // The second geometry moved by the shape's animated displacement.
    std::vector<POINT> MovedSecondGeometry();

    BYTE m_subtype = 0;
    WORD m_count = 0;
    std::vector<POINTS> m_vertices;
    std::vector<BYTE> m_segments;
    DWORD m_secondCount = 0;
    std::vector<PDFreeformPoint> m_second;
};

// Picture record offsets.
inline constexpr int kPDPictureFlags = 15;
inline constexpr int kPDPictureFirstLevel = 16;
inline constexpr int kPDPictureSecondLevel = 17;
inline constexpr int kPDPictureKey = 18;
inline constexpr BYTE kPDPictureTransparentSet = 0x10;

class CPDPictureShape : public CPDShape {
public:
    CPDPictureShape() { m_kind = kPDShapeKindPicture; }
    int GetDataSize() override { return kPDShapeBaseDataSize + 24; }
    void SetPictureRecord(const BYTE* record);
    const BYTE* GetPictureRecord() const { return m_record; }
    void SetPictureAttribute(int value, int selector);
    void SetAnimatedValue(float value);
    int GetPictureAttribute(int selector) const;
    bool HasAnimatedValue() const { return m_animatedFlag != 0; }
    float GetAnimatedValue() const { return m_animatedValue; }
    // The objects that stand for the picture's text and its items in animations.
    void SetTextFrame(CPDTextFrame* frame) { m_textFrame = frame; }
    void SetTextFrameItem(CPDTextFrameItem* item) { m_textFrameItem = item; }
    POINTS GetTargetContentOrigin(const PDAnimTarget* target) override;
    POINTS GetTargetAnimatedOrigin(const PDAnimTarget* target) override;

protected:
    bool KindFields(PDFieldCursor& c, bool latest) override;

private:
    // Whether a text frame or one of its items answers for the target.
    bool HasStandIn(const PDAnimTarget* target) const;
    POINTS StandInOrigin(const PDAnimTarget* target, bool animated) const;

    BYTE m_record[kPDPictureRecordSize] = {};
    DWORD m_animatedFlag = 0;
    float m_animatedValue = 0.5f;
    CPDTextFrame* m_textFrame = nullptr;
    CPDTextFrameItem* m_textFrameItem = nullptr;
};

class CPDMediaShape : public CPDShape {
public:
    CPDMediaShape() { m_kind = kPDShapeKindMedia; }
    int GetDataSize() override { return kPDShapeBaseDataSize + 8; }
    void SetRecord(const BYTE* record);
    const BYTE* GetRecord() const { return m_record; }

protected:
    bool KindFields(PDFieldCursor& c, bool latest) override;

private:
    BYTE m_record[kPDMediaRecordSize] = {};
};
