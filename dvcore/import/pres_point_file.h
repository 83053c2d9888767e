#pragma once
// The reader of the animation point file that the viewer's add-in writes: the points of property
// behaviours and the colours of colour behaviours, section by section, walked forward only.
#include <cstddef>
#include <vector>

// The records use IDispatch without declaring it.
#include "win32/com.h"
#include "pres_records.h"

class AnimationPointFile {
public:
    // The whole file at `path`; false (nothing loaded) when it cannot be read.
    bool Load(const char* path);
    // The text from memory, as a file would give it.
    void LoadBytes(const void* data, size_t size);
    void Free();
    bool Loaded() const { return !m_text.empty(); }
    size_t Cursor() const { return m_cursor; }
    size_t Size() const { return m_size; }
    // The line under the cursor ("" at the end of the text).
    const char* Line() const;

    // The cursor after moving it to the start of the next line.
    size_t NextPointToken();
    bool SeekSlideSection(int n);
    bool SeekInteractiveSequenceSection(int n);
    bool SeekEffectSection(int n);
    bool SeekBehaviorSection(int n);
    bool SeekPointSection(int n);
    bool SeekMainSequenceSection();
    bool SeekColorSection();
    bool SkipToEndSlide();
    bool SkipToEndInteractiveSequence();
    bool SkipToEndEffect();
    bool SkipToEndBehavior();
    bool SkipToEndPoint();
    // The point under the cursor (the line after its number) into `point`, which the caller frees
    // (FreeImportedPoints' rules); 1 when its four lines were read, 0 when nothing is loaded or the
    // text ended first (the point keeps what was read).
    int ReadPointValue(ImportedAnimPoint* point);
    // The next three lines as RGB, colour type and scheme index; all 0 when nothing is loaded.
    ColorTriple ReadPointColor();

private:
    bool AtEnd() const { return m_cursor >= m_size; }
    bool LineStarts(const char* keyword) const;
    bool SkipTo(const char* keyword);
    bool SeekNumbered(const char* begin, const char* end, const char* const* stops, int n);
    bool SeekKeyword(const char* keyword, const char* const* stops);

    std::vector<char> m_text;  // the text, prepared, and the NULs after it
    size_t m_cursor = 0;
    size_t m_size = 0;
};

// The point file's name in the temporary folder.
inline constexpr char kAnimationPointFileName[] = "orvpoint.txt";
