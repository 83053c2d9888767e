// Shape property readers: colours, the line, the shadow, the action settings with their
// hyperlinks, and the tags of quick-start image buttons with the pictures they carry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../model/memory.h"
#include "pres_importer.h"
#include "win32/file.h"

namespace {

// Copies a shape's formatting out of automation objects into plain import records. The format
// readers start from a record marked with -2, fetch the sub-object that holds the settings and
// return early when it is absent or hidden, so callers know unread settings by that mark. Action
// readers hand out copied text, given back through FreeAction, and match slide links against the
// ids that SetSlideIds must have stored beforehand. The quick-start reader returns a shape's tags,
// released by FreeQsTags, and also writes the pictures held in a two-item group to the temporary
// folder.
constexpr LONG kPropsNotSet = -2;
constexpr LONG kPropsMetafileKind = 32;
constexpr LONG kPropsSchemeColor = 2;
constexpr int kPropsQsVersion = 9;
constexpr char kPropsQsPrefix[] = "OrvaneQS";
const char16_t kPropsQsButton[] = u"ORVANE QS IMAGE BUTTON";
// The order matters: the tag reader reports the kind as position plus one, and treats the middle
// entry as the kind without stored pictures.
const char16_t* const kPropsQsKinds[] = {u"STORE QS PNG", u"STORE QS NONPNG", u"STORE QS ONEPNG"};
const char16_t* const kPropsQsData[] = {u"STORE QS IMAGE DATA1", u"STORE QS IMAGE DATA2"};
constexpr size_t kPropsQsShortest = 3;

// Owns one automation reference for the length of a scope. Getters write into p through its
// address, so p has to be null at that moment, or the reference held before is lost. A copy would
// release the same object twice.
struct PropsDispatch {
    IDispatch* p = nullptr;
    ~PropsDispatch() {
        if (p) p->Release();
    }
};

bool propsSame(BSTR text, const char16_t* literal) { return text && std::u16string(text) == literal; }

// Takes over the BSTR, which is freed here in either case, so the caller must not touch it
// afterwards. The returned copy goes back through PDFree, as in FreeAction and FreeQsTags.
WCHAR* propsTakeWide(BSTR text) {
    WCHAR* copy = text ? pd_wcsdup(text) : nullptr;
    SysFreeString(text);
    return copy;
}

// A colour-format member's RGB.
DWORD propsColor(IDispatch* object, const char* member) {
    PropsDispatch format;
    // A member that cannot be fetched reads as 0, the same value as black, so callers cannot tell
    // the two apart.
    if (!CPPTAutomation::GetColorByName(object, member, &format.p) || !format.p) return 0;
    return static_cast<DWORD>(CPPTAutomation::GetRGB(format.p));
}

int propsHexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    // Other characters count as 0 instead of stopping the decoding: "4G" becomes 0x40.
    return 0;
}

// Import kinds that never carry 3-D: pictures, texts, lines, media and the like.
bool propsThreeDKind(LONG kind) {
    static constexpr LONG kFlat[] = {2, 3, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18, 19, 32, -2};
    for (LONG k : kFlat)
        if (k == kind) return false;
    return true;
}

// Autoshapes whose outline 3-D would not follow.
bool propsThreeDAutoShape(LONG type) {
    // Pairs hold the first and last type of a range, both included: 65 and 66 are refused, 67
    // passes, and 68 is refused as a range of one.
    static constexpr LONG kRanges[][2] = {{13, 17},   {25, 27}, {65, 66}, {68, 68},   {77, 80},
                                          {86, 87},   {97, 102}, {109, 136}, {138, 138}};
    for (const auto& r : kRanges)
        if (type >= r[0] && type <= r[1]) return false;
    return true;
}

}  // namespace

// Two characters a byte, the first the high four bits; an odd last character is dropped.
std::vector<BYTE> DecodeQsHex(const WCHAR* text, size_t length) {
    std::vector<BYTE> bytes;
    if (!text) return bytes;
    bytes.reserve(length / 2);
    // Testing i + 1 rather than length - 1 keeps a length of 0 from wrapping around. "89504" gives
    // 0x89 and 0x50.
    for (size_t i = 0; i + 1 < length; i += 2)
        bytes.push_back(static_cast<BYTE>(propsHexDigit(text[i]) << 4 | propsHexDigit(text[i + 1])));
    return bytes;
}

// The quick-start picture file of that number in the temporary folder.
bool QsPictureFilePath(int number, char* out) {
    char folder[MAX_PATH] = {};
    DWORD n = GetTempPathA(MAX_PATH, folder);
    // A nonzero number makes GetTempFileNameA build the name without creating the file, so a
    // number leads to the same path again: with the first three prefix letters, Orv1.tmp or
    // Orv2.tmp. The out buffer needs room for MAX_PATH characters.
    return n > 0 && n < MAX_PATH && GetTempFileNameA(folder, kPropsQsPrefix, static_cast<UINT>(number), out) != 0;
}

DWORD CPPTImporter::ReadNamedColor(IDispatch* object, const char* member) { return propsColor(object, member); }

ColorTriple CPPTImporter::ReadColorTriple(IDispatch* colorFormat) {
    ColorTriple t{0, kPropsNotSet, 0};
    t.type = CPPTAutomation::GetType(colorFormat);
    if (t.type == kPropsSchemeColor) t.schemeIndex = CPPTAutomation::GetSchemeColor(colorFormat);
    t.color = static_cast<DWORD>(CPPTAutomation::GetRGB(colorFormat));
    return t;
}

ImportedLine CPPTImporter::ImportLineFormat(IDispatch* shape, CPDDocument* document, LONG importKind) {
    (void)document;
    ImportedLine line{};
    line.dashStyle = line.style = line.pattern = kPropsNotSet;
    if (importKind == kPropsMetafileKind) return line;
    PropsDispatch format;
    if (!CPPTAutomation::GetLine(shape, &format.p) || !format.p) return line;
    line.style = CPPTAutomation::GetStyle(format.p);
    // A hidden line still returns with its style filled in, but with pattern and dash style at -2
    // and weight 0; a missing one has -2 in the style too.
    if (line.style == kPropsNotSet || !CPPTAutomation::GetVisible(format.p)) return line;
    line.pattern = CPPTAutomation::GetPattern(format.p);
    line.dashStyle = CPPTAutomation::GetDashStyle(format.p);
    if (line.dashStyle == kPropsNotSet) line.dashStyle = 1;  // mixed dashes draw solid
    line.weight = CPPTAutomation::GetWeight(format.p);
    line.backColor = propsColor(format.p, "BackColor");
    line.foreColor = propsColor(format.p, "ForeColor");
    line.transparency = CPPTAutomation::GetTransparency(format.p);
    line.beginArrowStyle = CPPTAutomation::GetBeginArrowheadStyle(format.p);
    if (line.beginArrowStyle != kPropsNotSet) {
        line.beginArrowLength = CPPTAutomation::GetBeginArrowheadLength(format.p);
        line.beginArrowWidth = CPPTAutomation::GetBeginArrowheadWidth(format.p);
    }
    line.endArrowStyle = CPPTAutomation::GetEndArrowheadStyle(format.p);
    if (line.endArrowStyle != kPropsNotSet) {
        line.endArrowLength = CPPTAutomation::GetEndArrowheadLength(format.p);
        line.endArrowWidth = CPPTAutomation::GetEndArrowheadWidth(format.p);
    }
    return line;
}

ImportedShadow CPPTImporter::ImportShadowFormat(IDispatch* shape, CPDDocument* document, LONG importKind) {
    (void)document;
    ImportedShadow shadow{};
    shadow.type = kPropsNotSet;
    if (importKind == kPropsMetafileKind) return shadow;
    PropsDispatch format;
    if (!CPPTAutomation::GetShadow(shape, &format.p) || !format.p || !CPPTAutomation::GetVisible(format.p))
        return shadow;
    shadow.type = CPPTAutomation::GetType(format.p);
    shadow.offsetX = CPPTAutomation::GetOffsetX(format.p);
    shadow.offsetY = CPPTAutomation::GetOffsetY(format.p);
    if (shadow.type == kPropsNotSet) {
        // A mixed type with no offset is no shadow at all.
        if (shadow.offsetX == 0.0f && shadow.offsetY == 0.0f) return ImportedShadow{kPropsNotSet, 0, 0, 0, 0, 0};
        // Must differ from -2, which tells the caller there is no shadow. A mixed type with
        // offsets 3 and 0 becomes -1, while offsets 0 and 0 have already returned.
        shadow.type = -1;
    }
    shadow.obscured = CPPTAutomation::GetObscured(format.p);
    shadow.foreColor = propsColor(format.p, "ForeColor");
    shadow.transparency = CPPTAutomation::GetTransparency(format.p);
    return shadow;
}

void CPPTImporter::ImportActionSettings(IDispatch* shape, ImportedAction out[2]) {
    PropsDispatch settings;
    CPPTAutomation::GetActionSettings(shape, &settings.p);
    // Automation items count from 1 and the array from 0. Both entries are overwritten, so text
    // still owned by an earlier result has to be freed first.
    for (int i = 0; i < 2; ++i) out[i] = ImportActionSetting(settings.p, i + 1);
}

ImportedAction CPPTImporter::ImportActionSetting(IDispatch* actionSettings, int index) {
    ImportedAction action{kImportedActionNone, nullptr, 0, 0};
    PropsDispatch setting;
    if (!CPPTAutomation::CallActionSettingsItem(index, actionSettings, &setting.p) || !setting.p) return action;
    LONG type = CPPTAutomation::GetAction(setting.p);
    if (type < 0) return action;
    if (type <= 6) {
        action.kind = type;
    } else if (type == kImportedActionHyperlink) {
        LONG target = 0;
        // The hyperlink reader decides the final kind, as one automation type covers plain
        // addresses, slides and links that cannot be read. The target is passed on just for the
        // two slide kinds, because 0 is also a valid slide index.
        action.kind = ImportHyperlinkAction(setting.p, &action.text, &target);
        if (action.kind == kImportedActionSlideWithAddress || action.kind == kImportedActionSlide)
            action.targetSlide = target;
    } else if (type == 8 || type == 9) {
        action.text = propsTakeWide(CPPTAutomation::GetRun(setting.p));
    } else if (type == 11) {
        action.text = propsTakeWide(CPPTAutomation::GetActionVerb(setting.p));
    }
    return action;
}

LONG CPPTImporter::ImportHyperlinkAction(IDispatch* actionSetting, WCHAR** address, LONG* targetSlide) {
    *address = nullptr;
    *targetSlide = 0;
    PropsDispatch link;
    if (!CPPTAutomation::GetHyperlink(actionSetting, &link.p) || !link.p) return kImportedActionNoHyperlink;
    BSTR text = CPPTAutomation::GetAddress(link.p);
    // An empty address becomes null, so that a null copy below means a link without an address and
    // picks the kind for a slide alone.
    if (text && SysStringLen(text) == 0) {
        SysFreeString(text);
        text = nullptr;
    }
    BSTR sub = CPPTAutomation::GetSubAddress(link.p);
    char subText[MAX_PATH] = {};
    bool hasSub = CPPTAutomation::WideToAnsi(sub, subText, sizeof subText) && subText[0];
    SysFreeString(sub);
    if (hasSub) {
        // The sub-address leads with the target slide's id.
        LONG id = std::strtol(subText, nullptr, 10);
        // A sub-address "260,3,Intro" yields 260, since strtol stops at the comma. With stored ids
        // 256, 257 and 260 the target is 2, an index counted from 0. An id that is not in the list
        // falls through to a plain hyperlink.
        for (int i = 0; i < m_slideIdCount; ++i) {
            if (m_slideIds[i] != id) continue;
            *targetSlide = i;
            *address = propsTakeWide(text);
            return *address ? kImportedActionSlideWithAddress : kImportedActionSlide;
        }
    }
    *address = propsTakeWide(text);
    return kImportedActionHyperlink;
}

void CPPTImporter::FreeAction(ImportedAction* action) {
    if (!action) return;
    PDFree(action->text);
    action->text = nullptr;
}

// Keeps its own copy of the ids, so the caller's array may go away. The count is raised last; with
// no ids or a failed allocation it stays 0, and ImportHyperlinkAction then finds no slide.
void CPPTImporter::SetSlideIds(const LONG* ids, int count) {
    delete[] m_slideIds;
    m_slideIds = nullptr;
    m_slideIdCount = 0;
    if (!ids || count <= 0) return;
    m_slideIds = new (std::nothrow) LONG[static_cast<size_t>(count)];
    if (!m_slideIds) return;
    std::memcpy(m_slideIds, ids, sizeof(LONG) * static_cast<size_t>(count));
    m_slideIdCount = count;
}

int CPPTImporter::HasVisibleThreeD(IDispatch* shape) {
    PropsDispatch format;
    if (!CPPTAutomation::GetThreeD(shape, &format.p) || !format.p) return 0;
    return CPPTAutomation::GetVisible(format.p) ? 1 : 0;
}

ImportedThreeD CPPTImporter::ImportThreeDFormat(IDispatch* shape, CPDDocument* document, LONG importKind,
                                                LONG autoShapeType) {
    (void)document;
    ImportedThreeD threeD{};
    threeD.presetFormat = kPropsNotSet;
    if (m_backgroundMode || m_masterMode || !propsThreeDKind(importKind)) return threeD;
    if (importKind == 1 && !propsThreeDAutoShape(autoShapeType)) return threeD;
    PropsDispatch format;
    if (!CPPTAutomation::GetThreeD(shape, &format.p) || !format.p || !CPPTAutomation::GetVisible(format.p))
        return threeD;
    threeD.presetFormat = CPPTAutomation::GetPresetThreeDFormat(format.p);
    // Checked before the details are read, so a preset of -2 or 0 returns with the remaining
    // fields zero.
    if (threeD.presetFormat == kPropsNotSet || threeD.presetFormat == 0) return threeD;
    threeD.perspective = CPPTAutomation::GetPerspective(format.p);
    threeD.extrusionColor = propsColor(format.p, "ExtrusionColor");
    threeD.depth = CPPTAutomation::GetDepth(format.p);
    threeD.extrusionColorType = CPPTAutomation::GetExtrusionColorType(format.p);
    threeD.extrusionDirection = CPPTAutomation::GetPresetExtrusionDirection(format.p);
    threeD.lightingDirection = CPPTAutomation::GetPresetLightingDirection(format.p);
    threeD.lightingSoftness = CPPTAutomation::GetPresetLightingSoftness(format.p);
    threeD.material = CPPTAutomation::GetPresetMaterial(format.p);
    threeD.rotationX = CPPTAutomation::GetRotationX(format.p);
    threeD.rotationY = CPPTAutomation::GetRotationY(format.p);
    return threeD;
}

ImportedQsTags CPPTImporter::ImportQsImageButtons(IDispatch* shape, CPDDocument* document, BYTE* kind) {
    (void)document;
    ImportedQsTags out{0, nullptr};
    if (m_automation.InstalledVersion() != kPropsQsVersion || !kind) return out;
    PropsDispatch tags;
    if (!CPPTAutomation::GetTags(shape, &tags.p) || !tags.p) return out;
    LONG count = CPPTAutomation::GetTagsCount(tags.p);
    if (count > 0) {
        out.tags = static_cast<ImportedQsTag*>(PDAlloc(static_cast<unsigned>(sizeof(ImportedQsTag) * count)));
        // The count is set once the array exists, so a failed allocation skips the loop below and
        // leaves FreeQsTags no entries to walk.
        if (out.tags) {
            std::memset(out.tags, 0, sizeof(ImportedQsTag) * static_cast<size_t>(count));
            out.count = count;
        }
    }
    bool button = false;
    bool stored = false;
    for (LONG i = 1; i <= out.count; ++i) {
        BSTR name = nullptr;
        BSTR value = nullptr;
        CPPTAutomation::CallTagsName(tags.p, static_cast<int>(i), &name);
        CPPTAutomation::CallTagsValue(tags.p, static_cast<int>(i), &value);
        if (propsSame(name, kPropsQsButton)) button = true;
        for (BYTE k = 0; k < 3; ++k) {
            if (!propsSame(name, kPropsQsKinds[k])) continue;
            *kind = static_cast<BYTE>(k + 1);
            if (k != 1) stored = true;
        }
        // The comparisons above must come first, as propsTakeWide frees both strings.
        out.tags[i - 1].name = propsTakeWide(name);
        out.tags[i - 1].value = propsTakeWide(value);
    }
    if (!button || !stored) return out;
    PropsDispatch group;
    if (!CPPTAutomation::GetGroupItems(shape, &group.p) || CPPTAutomation::GetGroupItemsCount(group.p) != 2)
        return out;
    bool found = false;
    // Either group item may carry either picture, so both are searched for each number. The first
    // tag with the right name and at least three characters ends that search.
    for (int number = 1; number <= 2; ++number) {
        std::u16string data;
        for (int item = 1; item <= 2 && data.empty(); ++item) {
            PropsDispatch shapeItem;
            PropsDispatch itemTags;
            if (!CPPTAutomation::CallGroupItemsItem(item, group.p, &shapeItem.p) ||
                !CPPTAutomation::GetTags(shapeItem.p, &itemTags.p) || !itemTags.p)
                continue;
            LONG n = CPPTAutomation::GetTagsCount(itemTags.p);
            for (LONG t = 1; t <= n && data.empty(); ++t) {
                BSTR name = nullptr;
                CPPTAutomation::CallTagsName(itemTags.p, static_cast<int>(t), &name);
                bool match = propsSame(name, kPropsQsData[number - 1]);
                SysFreeString(name);
                BSTR value = nullptr;
                if (match && CPPTAutomation::CallTagsValue(itemTags.p, static_cast<int>(t), &value) &&
                    SysStringLen(value) >= kPropsQsShortest)
                    data.assign(value, SysStringLen(value));
                SysFreeString(value);
            }
        }
        if (data.empty()) continue;
        found = true;
        char path[MAX_PATH] = {};
        if (!QsPictureFilePath(number, path)) continue;
        // Done before opening, so that a failed open does not leave an earlier picture to be taken
        // for this one.
        DeleteFileA(path);
        std::vector<BYTE> bytes = DecodeQsHex(data.data(), data.size());
        if (FILE* file = std::fopen(path, "wb")) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    // With neither picture found, a kind that promises stored ones is lowered to 2. A failed file
    // write does not count as not found.
    if (!found && (*kind == 1 || *kind == 3)) *kind = 2;
    return out;
}

// Frees the strings before the array that holds their pointers, then resets the record so that a
// second call finds a count of 0.
void CPPTImporter::FreeQsTags(ImportedQsTags* tags) {
    if (!tags) return;
    for (LONG i = 0; i < tags->count; ++i) {
        PDFree(tags->tags[i].name);
        PDFree(tags->tags[i].value);
    }
    PDFree(tags->tags);
    *tags = ImportedQsTags{0, nullptr};
}
