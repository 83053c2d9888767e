#pragma once
// The presentation importer: the interface the application drives (one instance per open
// request), its forwarding implementation and the engine that owns the automation session, the
// import state and the progress dialog.
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "pres_automation.h"
#include "pres_point_file.h"
#include "pres_records.h"

class CPDDocument;
class CPDPage;

// What the importer asks of the application that owns it; set by the application.
class IPDImportHost {
public:
    // True while the application opens a file for another viewer instance: no progress dialog,
    // only the first slide.
    virtual bool IsImporting() = 0;
    // The viewer's report that a file could not be loaded.
    virtual void ReportLoadError(const char* path) = 0;
    // The current meeting's text of that kind (1 name, 2 password, 3 host name, 4 teleconference,
    // 5 number, 6 host key, 7 attendee id, 8 agenda, 9 link) in the system code page, or null.
    virtual const char* GetMeetingText(int kind) {
        (void)kind;
        return nullptr;
    }
    // The character set the application uses for a face (the set an installed font of that face,
    // else of `requested`, is listed in; 255 for none), or -1 to leave it to the importer.
    virtual int GetFaceCharset(const char* face, int requested) {
        (void)face;
        (void)requested;
        return -1;
    }
    // True while the viewer the import is for runs online: rich-media objects then keep their
    // files where they are instead of carrying them in the document.
    virtual bool IsOnlineMode() { return false; }

protected:
    ~IPDImportHost() = default;
};
void PDSetImportHost(IPDImportHost* host);
IPDImportHost* PDGetImportHost();

// One design of the presentation (program version 10 and later): its masters, read once, and
// the shapes kept from them for every slide of the design.
enum : int {
    kPPTMasterShapes = 0,
    kPPTMasterBackground = 1,
    kPPTTitleShapes = 2,
    kPPTTitleBackground = 3,
};
using PPTShapeList = std::vector<ImportedShapeEntry*>;  // a null slot stands for a skipped shape
struct PPTDesignRecord {
    std::string name;
    LONG index = 0;
    LONG hasTitleMaster = 0;
    LONG backgroundRead = 0;
    LONG titleBackgroundRead = 0;
    LONG titleShapesRead = 0;
    PPTShapeList lists[4];
    float width = 0, height = 0;
    ImportedColorScheme slideScheme = {};
    ImportedColorScheme titleScheme = {};
    IDispatch* slideMaster = nullptr;
    IDispatch* titleMaster = nullptr;
};

// A shape of the slide that was put on the page, for the animations.
struct PPTPlacedShape {
    LONG id;
    LONG key;
    float left, top, width, height, rotation;
    LONG zOrder;
};

class IPresentationImporter {
public:
    virtual ~IPresentationImporter() = default;
    virtual bool Shutdown() = 0;
    virtual bool Import(const char* path, CPDDocument* document, BYTE flag) = 0;
    virtual void SetOption(BYTE option) = 0;
    virtual bool InstallAddIn(const char* path) = 0;
    virtual bool DisableOtherAddIns() = 0;
    virtual bool RestoreOtherAddIns() = 0;
    virtual bool Open(const char* path, BYTE useActive, BYTE closeFirst) = 0;
    virtual int GetVersion() = 0;
    virtual bool CanImport() = 0;
    virtual bool HasOwnEmbeddedObjects(const char* path) = 0;
    virtual bool RemoveAddIn() = 0;
    // `out` holds 260 characters.
    virtual bool GetAddInPath(char* out) = 0;
};

IPresentationImporter* PresentationImporterFactory();
void ReleasePresentationImporter(IPresentationImporter** holder, bool shutDownFirst);

// Registry switches under HKEY_CURRENT_USER.
inline constexpr char kPPTImporterKey[] = "Software\\Orvane\\OPD";
inline constexpr char kPPTSupportOffice97[] = "SupportOffice97";
inline constexpr char kPPTTurnOffAnimation[] = "TurnOffAnimation";
// Window properties on the viewer's property window.
inline constexpr char kPPTImportingProp[] = "OrvPPTImporting";
inline constexpr char kPPTImportingProgressProp[] = "OrvPPTImportingProgress";

class CPPTImporter {
public:
    CPPTImporter();
    ~CPPTImporter();
    CPPTImporter(const CPPTImporter&) = delete;
    CPPTImporter& operator=(const CPPTImporter&) = delete;

    bool StartAndOpen(const char* path, bool useActive, bool closeFirst);
    bool OpenPresentationFile(const char* path, bool useActive, bool closeFirst);
    int ShutdownPresentationProgram();
    bool IsImportAllowed();
    bool HasOwnEmbeddedObjects(const char* path);
    bool DisableOtherAddIns();
    bool RestoreOtherAddIns();
    bool InstallAddIn(const char* path);
    bool GetAddInPath(char* out);
    bool RemoveAddIn();
    void SetOption(BYTE option) { m_importOption = option; }
    void ReadImportSwitches();
    // The design record's size when one is given, else the importer's.
    void GetSlideSize(const void* design, float* width, float* height) const;

    // The import and its slide loop.
    bool ImportPresentation(const char* path, CPDDocument* document, BYTE flag);
    bool ImportSlides(CPDDocument* document, BYTE flag);

    // Masters and page composition. Layers: 1 the slide's shapes, 2 the slide master's, 3 the
    // title master's shapes and background, 4 backgrounds, 5 the notes page.
    bool ImportSlideMaster(IDispatch* master, CPDDocument* document);
    bool ImportTitleMaster(IDispatch* master, CPDDocument* document, PPTShapeList* list);
    bool ImportMasterBackground(IDispatch* master, CPDDocument* document, PPTShapeList* list);
    void* ImportMasters(IDispatch* slide, CPDDocument* document);
    PPTDesignRecord* FindDesign(LONG index);
    size_t DesignCount() const { return m_designs.size(); }
    bool ImportSlidePage(void* design, CPDDocument* document, CPDPage* page, BYTE flag);
    void PlaceMasterBackground(PPTDesignRecord* design, CPDDocument* document, bool title);
    void PlaceMasterShapes(PPTDesignRecord* design, CPDDocument* document, LONG layout, bool title);
    bool ImportSlideBackground(PPTDesignRecord* design, CPDDocument* document);
    bool ImportSlideShapes(PPTDesignRecord* design, CPDDocument* document, CPDPage* page, BYTE flag);
    static bool HeaderFooterVisibleInRecord(LONG placeholderType, const ImportedHeadersFooters& record);
    static bool IsHeaderFooterShown(LONG placeholderType, IDispatch* headersFooters, IDispatch* shape);
    const PPTShapeList& MasterList(int which) const { return m_masterLists[which]; }
    const std::vector<PPTPlacedShape>& PlacedShapes() const { return m_placed; }
    // Animation conversion: the slide's timeline made the page's animation sequence, its targets
    // found among the placed shapes; false without a document or a page.
    bool ImportSlideAnimation(ImportedTimeline* timeline, CPDDocument* document, CPDPage* page,
                              const ImportedSlide* slide);
    // Sees every entry just before it is converted, with its layer.
    using ShapeLayerSink = void (*)(void* context, const ImportedShapeEntry& entry, int layer);
    void SetShapeLayerSink(ShapeLayerSink sink, void* context) {
        m_layerSink = sink;
        m_layerSinkContext = context;
    }
    static void FreeEntryBlock(ImportedShapeEntry* entry);
    // Pictures imported before, so that equal ones share one resource: textures by their preset
    // number (the image and its bytes copied), pictures by their signature (no bytes kept).
    bool TextureCacheAdd(LONG number, const ImportedImage& image);
    bool TextureCacheLookup(LONG number, ImportedImage* out) const;  // a copy the caller owns
    bool TextureCacheSetValue(LONG number, LONG value);
    static void ComputePictureSignature(ImportedImage* image);
    const ImportedImage* PictureCacheFind(ImportedImage* image);
    bool PictureCacheAdd(const ImportedImage& image);
    void FreeDesigns();
    // Shapes: one top-level shape into the importer's entry (null when it is skipped), its
    // content by kind, the notes page and the title a title placeholder gives the working page.
    // `shapeId` holds the shape's Id and takes a regrouped group's new one; `qsKind` is what
    // ImportQsImageButtons gave (0 none, 1 PNG pictures, 2 not PNG, 3 one PNG).
    ImportedShapeEntry* ImportShape(IDispatch* shape, const ImportedBuildEffect* effect, LONG* shapeId,
                                    CPDDocument* document, bool nested, BYTE qsKind, BYTE pictureFlag);
    void* ImportShapeContent(IDispatch* shape, CPDDocument* document, ImportedShape* record, int qsNumber,
                             BYTE pictureFlag);
    // Empties the entry and frees what it owns; the next top-level shape starts from it.
    void ClearShapeEntry();
    const ImportedShapeEntry& ShapeEntry() const { return m_entry; }
    static void FreeShapeContent(LONG kind, void* content);
    bool ImportNotesPage(CPDDocument* document, CPDPage* page);
    void ReadPageTitle(IDispatch* shape, CPDDocument* document);
    // The import kind of a shape (-2: skipped), filling `info`; a build effect's animate and
    // entry effect are copied into it.
    LONG ClassifyShape(IDispatch* shape, CPDDocument* document, ShapeImportInfo* info, LONG animate = 0,
                       LONG entryEffect = -2);
    // A new record of the shape as classified (PDFree), or null when out of memory.
    ImportedShape* ReadShapeRecord(IDispatch* shape, CPDDocument* document, ShapeImportInfo* info);
    static void ReleaseShapeInfo(ShapeImportInfo* info);
    static LONG NormalizeBool(LONG value) { return value ? 1 : 0; }
    // 1 when an item of the group is visible or it has no item collection.
    static LONG GroupHasVisibleItem(IDispatch* group);
    // Whether a top-level group of `count` items is read item by item on that program version.
    static bool GroupReadItemByItem(int version, LONG count);
    // Notes pages read no actions; background shapes read one by one are exported as pictures.
    void SetShapeModes(bool notes, bool pictureExport) {
        m_notesMode = notes ? 1 : 0;
        m_pictureExportMode = pictureExport ? 1 : 0;
    }
    bool FreeformFallback() const { return m_classifierFlag != 0; }
    // Text.
    // Once per importer, on the first shape with text: the program's defaults for new shapes
    // become that shape's, without its bullets.
    void ApplyShapeDefaultsOnce(IDispatch* shape, IDispatch* range, LONG paragraphs);
    ImportedTextFrame ImportTextFrame(IDispatch* shape, CPDDocument* document, ImportedShape* record,
                                      ShapeImportInfo* info);
    // Paragraph `number` (from 1) of `range`; a lone line end gives an all-zero record.
    ImportedParagraph ImportParagraph(IDispatch* range, LONG number, CPDDocument* document, ImportedShape* record,
                                      LONG orientation);
    // The records of one run (null when it has no character); `line` -1 reads `range` itself.
    // `previous` is the paragraph's run read before it, or null.
    ImportedRun* ImportRun(IDispatch* range, LONG line, LONG lineIndex, CPDDocument* document, ImportedShape* record,
                           int* count, const ImportedRun* previous = nullptr);
    void ImportRunTabs(IDispatch* range, ImportedRun* run);
    // A paragraph's runs, each read on the lines it spans (program version 9 on), and on older
    // versions line by line, each run fitted to its line.
    void ImportParagraphRuns(IDispatch* paragraph, const ImportedParagraph& para, CPDDocument* document,
                             ImportedShape* record, LONG orientation, std::vector<ImportedRun>* runs);
    void ImportParagraphLines(IDispatch* paragraph, CPDDocument* document, ImportedShape* record,
                              std::vector<ImportedRun>* runs);
    // The paragraph numbers (among those kept before, from 1) of the empty paragraphs the last
    // text frame dropped, for the animations that count paragraphs.
    const std::vector<LONG>& DroppedParagraphs() const { return m_droppedParagraphs; }
    bool VerticalText() const { return m_verticalText != 0; }
    // Content records (PDFree; the geometry's adjustments too), null when not read.
    static int AdjustmentCount(LONG autoShapeType);
    static ImportedGeometry* ImportAutoShapeGeometry(IDispatch* shape, ImportedShape* record);
    // Null when the shape is no connector; its content is then the exported picture.
    static ImportedConnector* ImportConnector(IDispatch* shape, ImportedShape* record);
    static ImportedPath* ImportFreeformPath(IDispatch* shape, ImportedShape* record);
    static ImportedLineGeometry* ImportLineGeometry(IDispatch* shape, ImportedShape* record);
    // Pictures exported by the program: the shape as a Windows metafile, as an enhanced metafile
    // (its box then taken from the file's frame), and the box alone from such an export.
    ImportedMetafile* ImportMetafilePicture(IDispatch* shape, CPDDocument* document, ImportedShape* record);
    ImportedMetafile* ImportEmfPicture(IDispatch* shape, CPDDocument* document, ImportedShape* record);
    bool ExportShapeAsEmf(IDispatch* shape, CPDDocument* document, ImportedShape* record);
    static void FreeMetafile(ImportedMetafile* metafile);
    // The single bitmap of the program's metafile export of `object`, as a packed DIB (empty
    // when the export holds none or more than one); `bitmaps` takes the count of bitmap records.
    ImportedImage ExportPictureDib(IDispatch* object, CPDDocument* document, int* bitmaps);
    // The colour a slide or master shows behind its shapes: a picture or texture gives the
    // average of its pixels.
    DWORD ReadBackgroundColor(IDispatch* object, CPDDocument* document);
    // Whether the current slide's background fill keeps to `scheme`.
    bool BackgroundMatchesScheme(const ImportedColorScheme& scheme);
    // A picture shape as PNG (or the quick-start picture of that number), else as a metafile.
    void* ImportPicture(IDispatch* shape, CPDDocument* document, ImportedShape* record, int qsNumber,
                        BYTE pictureFlag);
    ImportedImage ReadPngImage(IDispatch* shape, CPDDocument* document, int qsNumber);
    // Whether the shape, scaled from its size to the new one and exported as PNG, lets the page
    // show through; the shape keeps the new size.
    bool IsScaledPngTransparent(IDispatch* shape, float width, float height, float newWidth, float newHeight);
    // Width over height of an embedded object's unscaled, uncropped size against its displayed one.
    float ReadPictureCropScale(IDispatch* shape, const ShapeImportInfo* info);
    void* ImportOwnObject(IDispatch* shape, CPDDocument* document, ImportedShape* record);
    // Frees what a shape record owns, and the record.
    static void FreeShapeRecord(ImportedShape* record);
    // Right-to-left runs on program version 10 and later: the bounds rebuilt from those of the
    // run's directional stretches, leading spaces dropped.
    static void MeasureRtlRun(IDispatch* range, ImportedRun* run, LONG orientation);
    // Right-to-left runs before program version 10: measured again with the viewer's own text
    // measuring and moved where the program draws them; `position` counts from 0 in the paragraph.
    void AdjustRtlRun(ImportedRun* run, LONG position, const ImportedParagraph& paragraph,
                      const ImportedTextFrame& frame, const ImportedShape& shape);
    // The run's width in points as the viewer measures it.
    static float MeasureRtlWidth(const ImportedRun& run, LONG languageId);
    // Text in the run's font at twenty units a point, the font's own advances, in points; tabs
    // and vertical tabs left out when measured one by one.
    static float MeasureTextWidth(const ImportedFont& font, const WCHAR* text, LONG length, BYTE charset,
                                  bool oneByOne);
    // The first meeting placeholder of the run replaced by the host's text: 0 none, else the
    // number of records, the run first and the others in `extra` (room for two): the words
    // before the placeholder, the meeting text and the words after it, each when there is one.
    // A meeting text after a tab that stops at a right tab stop of `ruler` (tab positions from
    // `shapeLeft`), on the line of `previous`, is set to end, with the words after it, where
    // the run ended.
    static int ReplaceMeetingPlaceholders(IDispatch* range, ImportedRun* run, ImportedRun* extra,
                                          IPDImportHost* host, const ImportedRun* previous = nullptr,
                                          const ImportedRuler* ruler = nullptr, float shapeLeft = 0.0f);
    static LONG CharsetForLanguage(LONG languageId);
    static bool IsTextSpace(WCHAR c);
    // The 1-based line holding `position`, lines following one another from `firstStart`; -1 none.
    static LONG FindLineIndex(LONG firstStart, const LONG* lengths, int count, LONG position);
    static void TrimTrailingSpaces(ImportedRun* run, LONG orientation);
    ImportedRuler ImportRuler(IDispatch* frame);
    static void FreeRuler(ImportedRuler* ruler);
    ImportedFont ImportFontFormat(IDispatch* range);
    static void FreeFont(ImportedFont* font);
    ImportedBullet ImportBulletFormat(IDispatch* paragraphFormat);
    ImportedParagraphFormat ImportParagraphFormat(IDispatch* range);
    static ImportedRun CopyRun(const ImportedRun& run);
    static void FreeImportedRun(ImportedRun* run);
    static void FreeImportedParagraph(ImportedParagraph* paragraph);
    static void FreeTextFrame(ImportedTextFrame* frame);
    // The slide's hyperlink ranges (copied) and the shape whose text is being read.
    void SetHyperlinkRanges(const ImportedHyperlinkRange* ranges, int count);
    // The text ranges of the slide's hyperlinks, by shape name: 1 when it has any, else 0.
    LONG ImportSlideHyperlinks(IDispatch* slide);
    void SetCurrentShapeName(const WCHAR* name);
    bool RunOverlapsHyperlink(const WCHAR* shapeName, LONG start, LONG length, bool partial) const;
    // The run cut at the current shape's hyperlink ranges, the parts inside underlined in the
    // scheme's hyperlink colour; null (count 0) when no range cuts or covers it.
    ImportedRun* SplitRunByHyperlinks(IDispatch* range, const ImportedRun& run, int* count);
    // The run cut into stretches of private-use (symbol font) characters, given charset 2, and
    // the others; null when it holds none.
    static ImportedRun* SplitRunByPrivateUse(IDispatch* range, const ImportedRun& run, int* count);
    // The run cut where the program's own metafile of `range` (copied to the clipboard) switches
    // fonts, each part in the face and character set the program drew it in; parts inside a
    // hyperlink take its underline and colour. Null when the copy or its metafile has no text.
    ImportedRun* SplitRunByMetafile(IDispatch* range, const ImportedRun& run, int* count);
    // The escapement (tenths of a degree) of the first text the program's metafile of the shape
    // draws; false when the copy gives no metafile or no text.
    bool ReadTextEscapement(IDispatch* shape, LONG* tenths);
    // Whether the program draws the run as it stands in its font: the glyph tests of the run's
    // text (the part beside a header/footer field of [fieldStart, fieldStart + fieldLength),
    // when one was noted). May set the run's character set (2, or 0 for an unnamed font).
    bool IsRunDrawable(ImportedRun* run, LONG charset, LONG fieldStart, LONG fieldLength) const;
    // The stretches of a run cut at its private-use characters, each split further by the
    // program's metafile where that is needed and gives parts.
    void RefinePrivateUsePieces(IDispatch* range, const ImportedRun& run, LONG charset, ImportedRun** pieces,
                                int* count);
    bool RightToLeft() const { return m_rightToLeft != 0; }
    void SetSchemeInForce(const ImportedColorScheme& scheme) { m_schemes[0] = scheme; }
    // Slide settings.
    ImportedSlide* ImportSlideSettings(IDispatch* slide, void* design, CPDDocument* document);
    void ImportColorScheme(IDispatch* slide, ImportedColorScheme* out);
    ImportedTransition ImportSlideTransition(IDispatch* slide);
    void ImportHeadersFooters(IDispatch* slide, CPDDocument* document);
    void FreeHeadersFooters();
    LONG GetUiLanguage();
    // Shape property readers.
    static DWORD ReadNamedColor(IDispatch* object, const char* member);
    static ColorTriple ReadColorTriple(IDispatch* colorFormat);
    ImportedLine ImportLineFormat(IDispatch* shape, CPDDocument* document, LONG importKind);
    ImportedShadow ImportShadowFormat(IDispatch* shape, CPDDocument* document, LONG importKind);
    void ImportActionSettings(IDispatch* shape, ImportedAction out[2]);
    ImportedAction ImportActionSetting(IDispatch* actionSettings, int index);
    // The kind, the address (owned by the caller) and the target slide of a hyperlink action.
    LONG ImportHyperlinkAction(IDispatch* actionSetting, WCHAR** address, LONG* targetSlide);
    ImportedFill ImportFillFormat(IDispatch* shape, CPDDocument* document, ImportedShape* record,
                                  ShapeImportInfo* info);
    // The image of a texture or picture fill; empty until pictures are exported.
    ImportedImage ReadFillImage(IDispatch* fill, CPDDocument* document, LONG fillType);
    static int HasVisibleThreeD(IDispatch* shape);
    ImportedThreeD ImportThreeDFormat(IDispatch* shape, CPDDocument* document, LONG importKind, LONG autoShapeType);
    // Backgrounds and masters are read without 3-D.
    void SetReaderModes(bool background, bool master) {
        m_backgroundMode = background ? 1 : 0;
        m_masterMode = master ? 1 : 0;
    }
    ImportedQsTags ImportQsImageButtons(IDispatch* shape, CPDDocument* document, BYTE* kind);
    static void FreeQsTags(ImportedQsTags* tags);
    static void FreeAction(ImportedAction* action);
    // SlideID of every slide in slide order, -1 where it could not be read.
    void SetSlideIds(const LONG* ids, int count);

    // Conversion of the slide's settings onto its page.
    bool ApplySlideSettings(ImportedSlide* slide, CPDDocument* document, CPDPage* page);
    // The animation point file.
    void ResetPointFile();
    bool LoadPointFile();
    void SeekSlideSection(int slide);
    void FreePointFile();

    // Animation import: the old per-shape build effects and the slide's timeline.
    void ImportShapeAnimations(IDispatch* shapes, CPDDocument* document);
    static ImportedBuildEffect ImportAnimationSettings(IDispatch* shape);
    // The build effect of shape `number` (from 1) of the shapes read last; null beyond them.
    const ImportedBuildEffect* BuildEffectAt(LONG number) const;
    LONG BuildEffectCount() const { return static_cast<LONG>(m_buildEffects.size()); }
    ImportedTimeline* ImportSlideTimeline(IDispatch* slide, CPDDocument* document, BYTE flag);
    ImportedEffect** ImportMainSequence(IDispatch* timeline, CPDDocument* document, LONG* count);
    ImportedSequence* ImportInteractiveSequences(LONG number, IDispatch* sequences, CPDDocument* document, BYTE flag);
    ImportedEffect* ImportEffect(LONG number, IDispatch* sequence, CPDDocument* document, BYTE flag);
    static ImportedTiming ImportTiming(IDispatch* object, CPDDocument* document, bool force);
    static ImportedEffectParameters ImportEffectParameters(IDispatch* effect);
    static ImportedEffectInformation ImportEffectInformation(IDispatch* effect, CPDDocument* document, LONG paragraph);
    static ImportedPlaySettings ImportEffectPlaySettings(IDispatch* information);
    static ImportedSoundEffect ImportSoundEffect(IDispatch* information);
    ImportedBehavior* ImportBehavior(ImportedEffect* effect, LONG number, IDispatch* behaviors, CPDDocument* document);
    static void ImportMotionBehavior(IDispatch* behavior, ImportedBehavior* out);
    void ImportColorBehavior(IDispatch* behavior, ImportedBehavior* out);
    static void ImportScaleBehavior(IDispatch* behavior, ImportedBehavior* out);
    static void ImportRotationBehavior(IDispatch* behavior, ImportedBehavior* out);
    void ImportPropertyBehavior(IDispatch* behavior, ImportedBehavior* out);
    void ImportPropertyPoint(LONG number, ImportedAnimPoint* point);
    static void ImportCommandBehavior(IDispatch* behavior, ImportedBehavior* out);
    static void ImportFilterBehavior(IDispatch* behavior, ImportedBehavior* out);
    static void ImportSetBehavior(IDispatch* behavior, ImportedBehavior* out);
    void FixEffectType(ImportedEffect* effect, IDispatch* shape);
    static void SetTextUnitDelay(ImportedEffect* effect);
    static void ApplyEffectFormulas(ImportedEffect* effect);
    static bool IsVisibilityFlipEffect(const ImportedEffect& effect);
    static bool IsEffect52Pattern(const ImportedEffect& effect);
    static void ShiftParagraphIndexes(ImportedTimeline* timeline, LONG shapeId, LONG paragraph);
    static void ShiftSequenceParagraphs(ImportedEffect** effects, LONG count, LONG shapeId, LONG paragraph);
    // A shape's new Id in every effect and trigger of the current timeline.
    void RemapShapeId(LONG oldId, LONG newId);
    static void RemapTimelineShapeId(ImportedTimeline* timeline, LONG oldId, LONG newId);
    // Random effects draw from this seed (the tick count until one is set).
    void SetAnimationSeed(unsigned seed) { m_animationSeed = seed; }
    ImportedTimeline* Timeline() const { return m_timeline; }
    // The engine holds `timeline` as the current slide's and frees it.
    void SetTimeline(ImportedTimeline* timeline) {
        FreeTimeline();
        m_timeline = timeline;
    }
    void FreeTimeline();
    AnimationPointFile& PointFile() { return m_pointFile; }

    CPPTAutomation& Automation() { return m_automation; }
    int InstalledVersion() const { return m_automation.InstalledVersion(); }
    BYTE ImportOption() const { return m_importOption; }
    int AnimationImport() const { return m_animationImport; }
    const ImportedHeadersFooters& HeadersFooters() const { return m_headersFooters; }

    // Shared with the progress thread.
    std::atomic<int> m_cancel{0};
    std::atomic<HWND> m_progressWindow{nullptr};
    HANDLE m_progressThread = nullptr;
    DWORD m_progressThreadId = 0;

    // Turns the entry into the page's objects; 0 when nothing was made.
    LONG ConvertImportedShape(ImportedShapeEntry* entry, CPDDocument* document, BYTE* firstFillDone,
                              int* firstFillKey, bool onBackground, int origin, BYTE pictureFlag);
    // Key of the text body made of the frame, -1 when nothing was made.
    LONG ConvertTextFrame(ImportedTextFrame* frame, ImportedShape* shape, CPDDocument* document);

private:
    bool AllocateEntryItems(LONG count);
    void AppendSubShape(ImportedShape* record, void* content);
    void KeepPlaceholderInfo(ImportedShape* record, const ShapeImportInfo* info);
    void ImportSingleShape(IDispatch* shape, CPDDocument* document, ShapeImportInfo* info,
                           const ImportedBuildEffect* effect, BYTE pictureFlag);
    void ImportGroupItems(IDispatch* group, IDispatch* items, LONG count, CPDDocument* document,
                          const ImportedBuildEffect* effect, LONG* shapeId, BYTE qsKind, BYTE pictureFlag);
    void ImportGroupAsPicture(IDispatch* group, CPDDocument* document, ShapeImportInfo* info,
                              const ImportedBuildEffect* effect, BYTE pictureFlag);
    void FixMetafileBox(IDispatch* shape, CPDDocument* document, ImportedShape* record, ShapeImportInfo* info,
                        ImportedMetafile* content, bool groupItem);
    void SetEntryPlace(IDispatch* shape, const ImportedBuildEffect* effect);
    // The engine's entry moved into a block of its own (null when out of memory); the engine's is
    // then empty.
    ImportedShapeEntry* TakeShapeEntry();
    bool WalkMasterShapes(IDispatch* master, CPDDocument* document, PPTShapeList* list);
    LONG ConvertEntry(ImportedShapeEntry* entry, CPDDocument* document, int layer, BYTE pictureFlag);
    static void ClearList(PPTShapeList* list);
    IDispatch* HeldTitleMaster();

    CPPTAutomation m_automation;
    int m_shapeCounter = 0;
    PPTShapeList m_masterLists[4];
    std::vector<PPTDesignRecord*> m_designs;
    LONG m_masterRead[4] = {};  // background, title shapes and title background read (before 10)
    std::vector<PPTPlacedShape> m_placed;
    std::vector<std::pair<LONG, ImportedImage>> m_textureCache;  // owns each image's bytes
    std::vector<ImportedImage> m_pictureCache;                   // without bytes
    ShapeLayerSink m_layerSink = nullptr;
    void* m_layerSinkContext = nullptr;
    ImportedShapeEntry m_entry = {};
    LONG m_subShapeCount = 0;  // allocated in the entry
    LONG m_nextItem = 0;       // next free position of both arrays
    IDispatch* m_slideMaster = nullptr;
    IDispatch* m_titleMaster = nullptr;
    float m_slideWidth = 0;
    float m_slideHeight = 0;
    int m_firstFillKey = -1;
    BYTE m_firstFillDone = 0;
    int m_hasTitleMaster = 0;
    int m_backgroundMode = 0;
    int m_masterMode = 0;
    BYTE m_importOption = 0;
    int m_classifierFlag = 0;
    int m_showComments = 1;
    int m_notesMode = 0;
    int m_rightToLeft = 0;
    int m_verticalText = 0;
    int m_wrapsText = 0;  // of the text frame being read
    const ImportedRuler* m_ruler = nullptr;  // of the text frame being read
    std::vector<LONG> m_droppedParagraphs;
    std::vector<ImportedHyperlinkRange> m_hyperlinks;
    std::u16string m_currentShapeName;
    int m_pictureExportMode = 0;
    int m_animationImport = 0;
    ImportedSlide* m_slide = nullptr;
    ImportedColorScheme m_schemes[4] = {};  // in force, slide master, title master, current slide
    DWORD m_slideMasterBackground = 0xFFFFFF;
    DWORD m_titleMasterBackground = 0xFFFFFF;
    int m_layoutMode = 2;
    ImportedHeadersFooters m_headersFooters = {};
    int m_footerOnTitleSlide = 0;
    LONG* m_slideIds = nullptr;
    int m_slideIdCount = 0;
    WORD m_uiLanguage = 0;
    int m_final = 1;
    // Animation import.
    AnimationPointFile m_pointFile;
    ImportedTimeline* m_timeline = nullptr;
    std::vector<ImportedBuildEffect> m_buildEffects;
    unsigned m_animationSeed = 0;
};

class PresentationImporter final : public IPresentationImporter {
public:
    bool Shutdown() override;
    bool Import(const char* path, CPDDocument* document, BYTE flag) override;
    void SetOption(BYTE option) override;
    bool InstallAddIn(const char* path) override;
    bool DisableOtherAddIns() override;
    bool RestoreOtherAddIns() override;
    bool Open(const char* path, BYTE useActive, BYTE closeFirst) override;
    int GetVersion() override;
    bool CanImport() override;
    bool HasOwnEmbeddedObjects(const char* path) override;
    bool RemoveAddIn() override;
    bool GetAddInPath(char* out) override;

    CPPTImporter& Engine() { return m_engine; }

private:
    CPPTImporter m_engine;
};

// Quick-start picture data: two characters a byte, the first the high four bits; A-F count as
// a-f, any other character as 0, and an odd last character is dropped.
std::vector<BYTE> DecodeQsHex(const WCHAR* text, size_t length);
// The quick-start picture file of that number (1 or 2) in the temporary folder.
bool QsPictureFilePath(int number, char* out);

// The report counters of the last import: the slide count and the slide being imported.
int PPTReportSlideCount();
int PPTReportCurrentSlide();
