#pragma once
// The plain records through which the presentation readers hand a slide to the converters.
// Booleans are 0 or 1, lengths in points, -2 is "not set" for enumerations.
#include <windows.h>

#include "win32/com.h"

// Value tags as the page's animation values use them.
enum : BYTE {
    kImportedValueNotSet = 255,
    kImportedValueBool = 1,
    kImportedValueInt = 2,
    kImportedValueReal = 3,
    kImportedValueText = 4,
    kImportedValueColor = 6,
    kImportedValueByte = 7,
    kImportedValueShort = 8,
};

struct ImportedAnimValue {
    BYTE type;
    BYTE boolean;
    BYTE byteValue;
    WORD shortValue;
    LONG integer;
    float real;
    char* text;  // owned, freed with PDFree
    LONG reserved;
    DWORD color;
};

struct ImportedTransition {
    LONG advanceOnClick;
    LONG advanceOnTime;
    LONG hidden;
    LONG reserved;
    float advanceTime;
    LONG speed;
    LONG entryEffect;
};

struct ImportedSlide {
    void* buffer;  // freed after the slide
    float width;
    float height;
    ImportedTransition transition;
};

struct ImportedColorScheme {
    LONG valid;
    DWORD colors[8];  // background, foreground, shadow, title, fill, accent 1 to 3
};

struct ImportedHeaderFooterItem {
    LONG useFormat;
    LONG visible;
    LONG format;
    WCHAR* text;  // owned
};

struct ImportedHeadersFooters {
    ImportedHeaderFooterItem items[4];  // date and time, footer, header, slide number
    LONG uiLanguage;
};

// A colour as the program gives it: its type (2 a scheme colour), the scheme index (-2 unless
// the type is 2) and the colour value.
struct ColorTriple {
    LONG type;
    LONG schemeIndex;
    DWORD color;
};

struct ImportedLine {
    LONG dashStyle;
    LONG style;
    DWORD foreColor;
    DWORD backColor;
    LONG pattern;
    float transparency;
    float weight;
    LONG reserved;
    LONG beginArrowStyle;
    LONG beginArrowLength;
    LONG beginArrowWidth;
    LONG endArrowStyle;
    LONG endArrowLength;
    LONG endArrowWidth;
};

struct ImportedShadow {
    LONG type;  // -2 none; -1 mixed with an offset
    float offsetX;
    float offsetY;
    DWORD foreColor;
    float transparency;
    LONG obscured;
};

// Kinds beyond the program's action types 0 to 6.
enum : LONG {
    kImportedActionNone = -2,
    kImportedActionHyperlink = 7,
    kImportedActionSlideWithAddress = 13,
    kImportedActionSlide = 14,
    kImportedActionNoHyperlink = 255,
};

struct ImportedAction {
    LONG kind;
    WCHAR* text;  // owned
    LONG targetSlide;
    LONG highlight;  // the object is highlighted while the action runs
};

struct ImportedQsTag {
    WCHAR* name;   // owned
    WCHAR* value;  // owned
};

struct ImportedQsTags {
    LONG count;
    ImportedQsTag* tags;  // owned
};

struct ImportedThreeD {
    LONG presetFormat;  // -2 none
    float depth;
    float rotationX;
    float rotationY;
    LONG lightingDirection;
    LONG lightingSoftness;
    LONG material;
    LONG extrusionColorType;
    DWORD extrusionColor;
    LONG extrusionDirection;
    LONG perspective;
};

// A picture taken from the program: a packed DIB (format 0) or PNG bytes (format 2).
struct ImportedImage {
    LONG made;             // set by the converter once the picture's resource exists
    DWORD checksums[2];    // the picture signature, 0 until computed
    LONG width;
    LONG height;
    LONG bitCount;
    LONG format;
    DWORD imageSize;
    DWORD totalSize;
    BYTE* data;  // owned, PDFree
    LONG key;    // of an equal picture imported before, else -1
};

// Fill kinds: the program's fill types before version 10, and their later forms.
enum : LONG {
    kImportedFillNone = -2,
    kImportedFillSolid = 1,
    kImportedFillPattern = 2,
    kImportedFillGradient = 3,
    kImportedFillTexture = 4,
    kImportedFillBackground = 5,
    kImportedFillPicture = 6,
    kImportedFillGradient10 = 9,
    kImportedFillTexture10 = 10,
    kImportedFillPattern10 = 11,
    kImportedFillPicture10 = 12,
};

// The kind and the payload its kind uses; fields another kind has no use for stay 0.
struct ImportedFill {
    LONG kind;
    ColorTriple fore;
    ColorTriple back;
    float transparency;
    LONG pattern;
    LONG gradientColorType;
    LONG gradientStyle;
    LONG gradientVariant;
    LONG presetGradient;
    float gradientDegree;
    LONG presetTexture;
    ImportedImage image;
    LONG pictureFlag;
    LONG marker;
    LONG secondFlag;   // of a tiled picture
    float factors[2];  // of a tiled picture
};

// How one shape is read, while it is read. The objects are held references, released by
// CPPTImporter::ReleaseShapeInfo.
struct ShapeImportInfo {
    LONG pictureMode;   // 255: the whole shape is exported as a picture; 16: as an enhanced metafile
    IDispatch* fill;    // cached by the text reader, with its type
    LONG fillType;
    LONG textFound;     // the text reader found text
    LONG kind;          // the import kind the classification gave
    LONG shapeType;
    LONG autoShapeType;
    LONG placeholderType;
    LONG oleKind;       // 1 an object; 2 Flash, 4 Word, 5 Excel, 6 a presentation, 7 Excel 97
    LONG readActions;
    LONG animate;       // of the build effect, or 0
    LONG entryEffect;   // of the build effect, or -2
    LONG shadowRead;
    ImportedShadow shadow;
    IDispatch* nodes;
    LONG nodeCount;
    LONG textTested;
    LONG textFillTested;
    IDispatch* textFrame;
    IDispatch* textRange;
    LONG wordWrap;
    // A master's header and footer placeholders draw the texts of the slide they are put on.
    const ImportedHeadersFooters* headersFooters;
};


// Text. Names are in the system code page, texts UTF-16; both owned (PDFree).
struct ImportedFont {
    float size;
    float baselineOffset;
    LONG bold, italic, emboss, underline, subscript, superscript, autoRotateNumbers;
    DWORD color;
    char* name;
    char* asciiName;
    char* complexScriptName;
    char* farEastName;
    char* otherName;
    LONG shadow, embedded, embeddable;
    LONG charset;  // -1 until the run reader decides it
};

struct ImportedBounds {
    float left, top, width, height;
};

struct ImportedRun {
    LONG start;
    LONG length;
    LONG lineIndex;  // 1-based, -1 unknown
    WCHAR* text;
    float left, top, width, height;
    LONG indentLevel;
    LONG languageId;
    DWORD color;
    DWORD backgroundColor;
    ImportedFont font;
    ImportedBounds* tabs;  // one for each tab or vertical tab
    LONG reserved;
    LONG tabCount;
    BYTE meetingField;  // 1-9: the meeting information that replaced a placeholder
};

struct ImportedRulerLevel {
    float firstMargin, leftMargin;
};
struct ImportedTabStop {
    LONG type;
    float position;
};
// At most this many tab stops are kept.
inline constexpr LONG kImportedMaxTabStops = 20;
struct ImportedRuler {
    LONG levelCount;
    ImportedRulerLevel* levels;
    float defaultSpacing;
    LONG tabStopCount;
    ImportedTabStop* tabStops;
};

struct ImportedBullet {
    LONG type;  // 0 none, 1 unnumbered, 2 numbered
    LONG style;
    LONG character;
    LONG startValue;
    LONG number;
    LONG reserved[2];
    float relativeSize;
    LONG useTextColor;
    LONG useTextFont;
    ImportedFont font;
};

struct ImportedParagraphFormat {
    LONG alignment, baseLineAlignment, lineRuleBefore, lineRuleAfter, lineRuleWithin;
    float spaceBefore, spaceAfter, spaceWithin;
    LONG textDirection, wordWrap, farEastLineBreakControl, hangingPunctuation;
    ImportedBullet bullet;
};

struct ImportedParagraph {
    float left, top, width, height;
    LONG indentLevel, languageId;
    LONG count, length;
    WCHAR* text;
    LONG runCount;
    ImportedRun* runs;
    ImportedParagraphFormat format;
};

struct ImportedTextFrame {
    LONG present;
    float marginLeft, marginTop, marginRight, marginBottom;
    LONG horizontalAnchor, verticalAnchor, orientation;
    float textAngle;  // degrees; -360 when the text is not turned
    LONG wordWrap, autoSize;
    ImportedRuler ruler;
    LONG paragraphCount;
    ImportedParagraph* paragraphs;
};

struct ImportedHyperlinkRange {
    WCHAR* shapeName;  // owned
    WORD start;
    WORD length;
};

// Import kinds of a shape record.
enum : LONG {
    kImportedKindAutoShape = 1,
    kImportedKindPicture = 13,
    kImportedKindMetafile = 32,
};

struct ImportedShape {
    DWORD recordSize;
    LONG version;
    LONG importKind;
    LONG shapeType;
    LONG autoShapeType;
    ShapeImportInfo* info;
    float left, top, width, height;
    float rotation;
    LONG horizontalFlip, verticalFlip;
    LONG hasText;
    ImportedFill fill;
    ImportedLine line;
    ImportedShadow shadow;
    ImportedThreeD threeD;
    LONG droppedFillTransparent;
    BYTE hidden;
    ImportedTextFrame text;
};

// Content records of a shape, by import kind.
struct ImportedGeometry {  // kind 1
    LONG valid;
    LONG autoShapeType;  // for a connector (-2) its type in bits 8 to 15
    LONG adjustmentCount;
    float* adjustments;  // owned, PDFree
};

struct ImportedConnector {  // kind 31
    LONG connector;
    LONG connectorType;
    float firstAdjustment;
};

struct ImportedPath {  // kind 5
    LONG valid;
    LONG nodeCount;
    LONG* points;        // x, y pairs in points, turned into place; owned, PDFree
    LONG* segmentTypes;  // owned, PDFree
};

struct ImportedLineGeometry {  // kind 9
    LONG valid;
    float x1, y1, x2, y2;
};

// Kind 32, and whatever falls back to a picture exported by the program. Its first field is 0,
// which the converters read as "draw as a metafile" whatever the shape's kind.
struct ImportedMetafile {
    LONG valid;
    BYTE* bits;  // owned, PDFree
    LONG size;
    LONG boundsLeft, boundsTop, boundsRight, boundsBottom;  // of a placeable header
    LONG unitsPerInch;
    HGLOBAL memory;
    LONG xExtent, yExtent, mappingMode;
    float scale;
    BYTE format;  // 1 Windows metafile, 16 enhanced metafile
};

struct ImportedPicture {  // kind 13
    LONG valid;
    LONG colorType;
    float brightness, contrast;
    float cropLeft, cropRight, cropTop, cropBottom;
    DWORD transparentColor;
    LONG transparent;
    ImportedImage image;
};

struct ImportedOwnObject {  // kinds 33, 35
    LONG propsRead;
    void* node;  // the page's object node carrying it
};

// The old-style animation of a shape; all 0 but `animate` when it has none.
struct ImportedBuildEffect {
    LONG reserved;
    LONG animate;
    LONG animationOrder;
    LONG advanceMode;
    float advanceTime;
    LONG entryEffect;
    LONG afterEffect;
    DWORD dimColor;
    LONG textLevelEffect, textUnitEffect, animateTextInReverse, animateBackground, chartUnitEffect;
};

// One top-level shape, or a group read item by item, with its sub-shapes and their contents.
enum : LONG {
    kImportedEntryGroup = 0,
    kImportedEntrySingle = 4,
};
struct ImportedShapeEntry {
    LONG kind;
    LONG itemCount;
    float left, top, width, height;
    float rotation;
    LONG zOrder;
    void* reserved;  // owned
    const ImportedColorScheme* scheme;
    ImportedAction actions[2];  // mouse click, mouse over
    ImportedBuildEffect buildEffect;
    ImportedQsTags qsTags;
    ImportedShape** shapes;  // itemCount of them, owned
    void** contents;         // the content record of each shape, same order; owned
};

// A slide's timeline as the animation reader hands it to the animation converter.
struct ImportedTiming {
    float duration;
    LONG triggerType;
    float triggerDelayTime;
    LONG triggerShapeId;  // -1 without one
    LONG repeatCount;
    float repeatDuration, speed, accelerate, decelerate;
    LONG autoReverse, smoothStart, smoothEnd, rewindAtEnd, restart;
};

struct ImportedEffectParameters {
    LONG direction;
    float amount, size;
    LONG reserved;
    DWORD color2;
    LONG relative;
    WCHAR* fontName;  // owned
};

struct ImportedPlaySettings {
    char* actionVerb;  // owned
    LONG stopAfterSlides, hideWhileNotPlaying, loopUntilStopped, pauseAnimation, playOnEntry, rewindMovie;
};

struct ImportedSoundEffect {
    LONG type;
};

struct ImportedEffectInformation {
    LONG afterEffect, animateBackground, animateTextInReverse, buildByLevelEffect;
    DWORD dimColor;
    ImportedPlaySettings playSettings;
    ImportedSoundEffect soundEffect;
    LONG textUnitEffect;
    float textUnitDelay;
};

struct ImportedAnimPoint {
    float time;
    ImportedAnimValue value;
    char* formula;  // owned; with a formula the value's type is "not set"
};

enum : LONG {
    kImportedBehaviorMotion = 1,
    kImportedBehaviorColor = 2,
    kImportedBehaviorScale = 3,
    kImportedBehaviorRotation = 4,
    kImportedBehaviorProperty = 5,
    kImportedBehaviorCommand = 6,
    kImportedBehaviorFilter = 7,
    kImportedBehaviorSet = 8,
};

struct ImportedBehavior {
    LONG additive, accumulate;
    ImportedTiming timing;
    LONG type;  // 1 to 8: only the part of the type is filled
    struct {
        float byX, byY, fromX, fromY, toX, toY;
        char* path;  // owned; with a path the six numbers stay 0
    } motion;
    struct {
        WORD flags;
        BYTE code;
        DWORD by, from, to;
    } color;
    struct {
        float byX, byY, fromX, fromY, toX, toY;
    } scale;
    struct {
        float by, from, to;
    } rotation;
    struct {
        LONG property;
        ImportedAnimValue from, to;
        LONG pointCount;
        LONG reserved;
        ImportedAnimPoint* points;  // owned
    } property;
    struct {
        LONG type;
        WCHAR* command;  // owned
    } command;
    struct {
        LONG type, subtype, reveal;
    } filter;
    struct {
        LONG property;
        ImportedAnimValue to;
    } set;
};

struct ImportedEffect {
    LONG shapeId;  // -1 without a shape
    LONG index;
    ImportedTiming timing;
    LONG effectType;
    ImportedEffectParameters parameters;
    ImportedEffectInformation information;
    LONG textStart, textEnd;
    LONG paragraph;
    WCHAR* displayName;  // owned
    LONG exit;
    LONG behaviorCount;
    ImportedBehavior** behaviors;  // owned, behaviorCount of them
};

struct ImportedSequence {
    LONG effectCount;
    ImportedEffect** effects;  // owned
};

struct ImportedTimeline {
    LONG mainEffectCount;
    ImportedEffect** mainEffects;  // owned
    LONG sequenceCount;
    ImportedSequence** sequences;  // owned
};

// Every block of a timeline is allocated with PDAlloc; these free a record and all it owns.
void FreeImportedTimeline(ImportedTimeline* timeline);
void FreeImportedSequences(ImportedSequence** sequences, LONG count);
void FreeImportedEffects(ImportedEffect** effects, LONG count);
void FreeImportedBehavior(ImportedBehavior* behavior);
void FreeImportedPoints(ImportedAnimPoint* points, LONG count);
void FreeImportedAnimValue(ImportedAnimValue* value);
