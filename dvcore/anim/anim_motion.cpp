// The motion behaviour and its stored path.
#include "anim_motion.h"

#include <cstdlib>
#include <new>

#include "../graphics/bezier_flattening.h"
#include "../graphics/plane_transform.h"
#include "../objects/anim_geometry.h"
#include "../objects/composite_object.h"
#include "anim_behavior_host.h"
#include "archive.h"
#include "object_types.h"

namespace {

// Moves an animation target by turning a progress value into a position, and reads and writes the
// motion with its path. The body form nests the path in a companion record, whose methods call
// back into the motion's own path routines; the early form puts the path straight after the
// values. On playback Apply captures the start position, lets ComputePosition choose among path,
// from/to and by offsets, and invalidates both old and new bounds. The path is flattened on first
// use into points and segment lengths, which stay cached until the path is dropped or flattened
// again.
constexpr int kMotionValuesSize = 24;
constexpr int kMotionPathRecordLengthWidth = 4;
constexpr int kMotionBytesPerPoint = 5;
constexpr int kMotionCurveStep = 8;
constexpr float kMotionUnit = 0.0001f;

// Each half goes through SHORT to bring back its sign: 0xFFFE0003 unpacks to x 3 and y -2.
POINT MotionPoint(DWORD packed) {
    return POINT{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))};
}

// The casts to WORD keep a negative x from spreading its sign bits over y; x 3 and y -2 pack to
// 0xFFFE0003.
DWORD MotionPack(LONG x, LONG y) {
    return static_cast<DWORD>(static_cast<WORD>(x)) | (static_cast<DWORD>(static_cast<WORD>(y)) << 16);
}

}  // namespace

bool CPDAnimPathRecord::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    return m_motion->ReadPathBody(ar, length);
}

bool CPDAnimPathRecord::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, kMotionPathRecordLengthWidth);
    m_motion->WritePathBody(ar);
    return true;
}

bool CPDAnimPathRecord::ReadEarly(CPDArchive& ar) {
    return m_motion->ReadPathBody(ar, PDRemainingBytes(ar));
}

bool CPDAnimPathRecord::WriteEarly(CPDArchive& ar) {
    m_motion->WritePathBody(ar);
    return true;
}

CPDAnimMotion::CPDAnimMotion() {
    m_header.m_type = kPDTypeAnimMotion;
    m_header.m_key = kPDNoKey;
}

CPDAnimMotion* CPDAnimMotion::CPDAnimMotionForImport(IPDAnimBehaviorOwner* owner) {
    auto* motion = new (std::nothrow) CPDAnimMotion();
    if (motion) {
        motion->m_owner = owner;
    }
    return motion;
}

int CPDAnimMotion::GetDataSize() {
    return 38 + kMotionBytesPerPoint * m_values.pathCount;
}

bool CPDAnimMotion::AttachDocument(IPDRecordDocument* doc) {
    m_pathRecord.SetDocument(doc);
    return m_pathRecord.AttachDocument(doc);
}

void CPDAnimMotion::DropPath() {
    m_points.clear();
    m_commands.clear();
    m_flat.clear();
    m_lengths.clear();
    m_total = 0.0f;
}

bool CPDAnimMotion::ReadValues(CPDArchive& ar) {
    if (PDRemainingBytes(ar) < kMotionValuesSize) {
        return false;
    }
    LONG* fields[] = {&m_values.byX, &m_values.byY, &m_values.fromX, &m_values.fromY, &m_values.toX, &m_values.toY};
    for (LONG* f : fields) {
        DWORD v = 0;
        ar.ReadDWord(v);
        *f = static_cast<LONG>(v);
    }
    return true;
}

void CPDAnimMotion::WriteValues(CPDArchive& ar) {
    const LONG fields[] = {m_values.byX, m_values.byY, m_values.fromX, m_values.fromY, m_values.toX, m_values.toY};
    for (LONG f : fields) {
        ar.WriteDWord(static_cast<DWORD>(f));
    }
}

// The layout is a count word, then the points as x, y words, then one command byte per point. With
// 3 points 15 bytes must follow the count, so room has to be at least 17. A refusal leaves
// pathCount as it was, so the body and early readers zero it beforehand.
bool CPDAnimMotion::ReadPathBody(CPDArchive& ar, int room) {
    WORD count = 0;
    if (room < 2 || PDRemainingBytes(ar) < 2) {
        return false;
    }
    ar.ReadWord(count);
    // A count the record cannot hold is refused before anything is allocated.
    if (static_cast<int64_t>(count) * kMotionBytesPerPoint > room - 2 ||
        static_cast<int64_t>(count) * kMotionBytesPerPoint > PDRemainingBytes(ar)) {
        return false;
    }
    m_values.pathCount = count;
    m_points.resize(count);
    m_commands.resize(count);
    for (DWORD& p : m_points) {
        WORD x = 0;
        WORD y = 0;
        ar.ReadWord(x).ReadWord(y);
        p = MotionPack(x, y);
    }
    if (count > 0) {
        ar.Read(m_commands.data(), count);
    }
    return true;
}

void CPDAnimMotion::WritePathBody(CPDArchive& ar) {
    // The count written is the number of points held, so the body always reads back.
    WORD count = static_cast<WORD>(m_points.size() < m_commands.size() ? m_points.size() : m_commands.size());
    ar.WriteWord(count);
    for (WORD i = 0; i < count; ++i) {
        ar.WriteWord(LOWORD(m_points[i])).WriteWord(HIWORD(m_points[i]));
    }
    if (count > 0) {
        ar.Write(m_commands.data(), count);
    }
}

bool CPDAnimMotion::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) {
    DropPath();
    m_values.pathCount = 0;
    if (length < kMotionValuesSize || !ReadValues(ar)) {
        return false;
    }
    // A body of just the 24 value bytes carries no path record, which is valid and leaves the path
    // empty.
    if (length == kMotionValuesSize) {
        return true;
    }
    m_pathRecord.SetDocument(doc);
    return m_pathRecord.Read(ar, kPDModeLatest);
}

bool CPDAnimMotion::WriteBody(CPDArchive& ar, IPDRecordDocument* doc) {
    WriteHeaderOnly(ar, kMotionPathRecordLengthWidth);
    WriteValues(ar);
    m_pathRecord.SetDocument(doc);
    return m_pathRecord.Write(ar, kPDModeLatest);
}

bool CPDAnimMotion::ReadEarly(CPDArchive& ar) {
    DropPath();
    m_values.pathCount = 0;
    return ReadValues(ar) && ReadPathBody(ar, PDRemainingBytes(ar));
}

bool CPDAnimMotion::WriteEarly(CPDArchive& ar) {
    WriteValues(ar);
    WritePathBody(ar);
    return true;
}

// pointBytes counts bytes, so 12 of them give 3 points and a remainder below 4 is dropped. Both
// arrays are copied and then freed, whatever their counts. pathCount is not touched; it comes in
// through SetValues, and while it is 0 ComputePosition ignores the path.
void CPDAnimMotion::SetPath(DWORD* points, int pointBytes, BYTE* commands, int commandCount) {
    DropPath();
    if (points && pointBytes > 0) {
        m_points.assign(points, points + pointBytes / static_cast<int>(sizeof(DWORD)));
    }
    if (commands && commandCount > 0) {
        m_commands.assign(commands, commands + commandCount);
    }
    std::free(points);
    std::free(commands);
}

// The flattened path and the captured start are not copied, so the clone builds and captures its
// own when it plays.
CPDAnimMotion* CPDAnimMotion::Clone() {
    CPDAnimMotion* copy = CPDAnimMotionForImport(m_owner);
    if (!copy) {
        return nullptr;
    }
    if (m_document) {
        copy->SetDocument(m_document);
        copy->AttachDocument(m_document);
    }
    copy->m_values = m_values;
    if (!m_points.empty() && !m_commands.empty()) {
        copy->m_points = m_points;
        copy->m_commands = m_commands;
    }
    return copy;
}

bool CPDAnimMotion::Apply(float progress, const RECT* page, IPDAnimRedraw* sequence, const CPDAnimTarget* target) {
    CPDCompositeObject* object = target ? target->object : nullptr;
    if (!m_captured) {
        if (object) {
            m_start = object->GetTargetPosition(target);
        }
        m_captured = true;
    }
    if (!object) {
        return false;
    }
    // Taken before the move, since the area left behind must be repainted along with the new one.
    RECT before = {};
    object->GetTargetBounds(&before, target, true);
    if (progress == kAnimRestoreProgress) {
        object->MoveTargetTo(m_start.x, m_start.y, target);
        m_captured = false;
    } else {
        ComputePosition(progress, page, target);
    }
    RECT after = {};
    object->GetTargetBounds(&after, target, true);
    RECT both = {};
    RectUnion(&both, &before, &after);
    if (sequence) {
        sequence->InvalidateTargetRect(&both);
    }
    return true;
}

// A path wins over from/to, and from/to over by. Path points are used as absolute positions,
// from/to offsets add to the object's original position, and by offsets add to the captured start.
// On a page 1000 wide, from 0 to 5000 at progress 0.5 gives 2500 units, or 250 added to x. Without
// a page both extents are 0, so the offsets vanish.
void CPDAnimMotion::ComputePosition(float progress, const RECT* page, const CPDAnimTarget* target) {
    CPDCompositeObject* object = target ? target->object : nullptr;
    if (!object) {
        return;
    }
    const double w = page ? static_cast<double>(page->right) - page->left : 0.0;
    const double h = page ? static_cast<double>(page->bottom) - page->top : 0.0;
    const PDAnimMotionValues& v = m_values;
    SHORT x = 0;
    SHORT y = 0;
    if (v.pathCount != 0) {
        if (m_flat.empty()) {
            FlattenPath();
        }
        // Without a usable point the target stays where it is.
        if (m_flat.empty()) {
            return;
        }
        DWORD at = PointOnPolyline(progress, static_cast<int>(m_flat.size()), m_flat.data(), m_lengths.data(), m_total);
        x = static_cast<SHORT>(LOWORD(at));
        y = static_cast<SHORT>(HIWORD(at));
    } else if (v.fromX || v.fromY || v.toX || v.toY) {
        POINTS o = object->GetTargetOriginalPosition(target);
        x = AnimRound16((static_cast<double>(v.toX - static_cast<double>(v.fromX)) * progress + v.fromX) * w *
                            kMotionUnit + o.x);
        y = AnimRound16((static_cast<double>(v.toY - static_cast<double>(v.fromY)) * progress + v.fromY) * h *
                            kMotionUnit + o.y);
    } else {
        x = AnimRound16(w * v.byX * progress * kMotionUnit + m_start.x);
        y = AnimRound16(h * v.byY * progress * kMotionUnit + m_start.y);
    }
    object->MoveTargetTo(x, y, target);
}

// For n flattened points there are n - 1 lengths, and m_total is their sum; PointOnPolyline gets
// all three, so they must be built together. Returns false before touching the cache when there is
// nothing to flatten.
bool CPDAnimMotion::FlattenPath() {
    const size_t count = m_points.size() < m_commands.size() ? m_points.size() : m_commands.size();
    if (m_values.pathCount == 0 || count == 0) {
        return false;
    }
    m_flat.clear();
    m_lengths.clear();
    m_total = 0.0f;
    auto append = [&](POINT p) {
        if (!m_flat.empty()) {
            POINT last = MotionPoint(m_flat.back());
            float d = static_cast<float>(PointDistance(&last, &p));
            m_lengths.push_back(d);
            m_total += d;
        }
        m_flat.push_back(MotionPack(p.x, p.y));
    };
    const size_t used = count < m_values.pathCount ? count : m_values.pathCount;
    for (size_t i = 0; i < used;) {
        const BYTE command = m_commands[i];
        if (command == 0 || command == 2) {
            append(MotionPoint(m_points[i]));
            ++i;
        } else if (command == 1 && i >= 1 && i + 2 < used) {
            // A curve takes the preceding stored point as its start and three more points as the
            // rest. With commands 0, 1, 1, 1 the curve begins at i = 1, uses points 0 to 3, and
            // moves i to 4.
            const POINT control[4] = {MotionPoint(m_points[i - 1]), MotionPoint(m_points[i]),
                                      MotionPoint(m_points[i + 1]), MotionPoint(m_points[i + 2])};
            int n = 0;
            POINT* curve = FlattenBezier(control, 4, &n, kMotionCurveStep);
            if (!curve) {
                return false;
            }
            // Starts at 1 because the curve's start is normally the point appended last; curve[0]
            // goes in when the polyline is still empty.
            for (int k = 1; k < n; ++k) {
                if (m_flat.empty()) {
                    append(curve[k - 1]);
                }
                append(curve[k]);
            }
            std::free(curve);
            i += 3;
        } else {
            // Any other command, and a curve without its start point or its two further
            // points, is skipped.
            ++i;
        }
    }
    return true;
}
