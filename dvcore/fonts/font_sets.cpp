/*
 * Tracks which fonts pages and documents use, and carries their glyph data from one to the other.
 * RecordPageFonts turns each usage in a page's set into a package and stores it on the page as a
 * reference that holds the key of a shared usage copy. CPDDocFonts follows such a pair by key and
 * merges it into the entry of the same font. Merging into an existing entry changes only its
 * parsed model and marks it pending; BuildPendingFonts then writes new bytes and reloads the
 * renderer's font. SetRenderer has to come first, since reading, merging and building return false
 * without a renderer.
 */
#include "font_sets.h"

#include <algorithm>
#include <cstring>

#include "font_site.h"
#include "font_package.h"
#include "font_recorder.h"
#include "font_renderer.h"
#include "package_buffer.h"

// Returns the first match of a linear scan, with the variant compared against the record's
// glyphIndex. The list still owns the result, and the pointer survives later AddFont calls because
// the vector holds pointers, not the usages themselves.
CPDFontUsage* CPDFontUsageList::FindFont(const char* face, LONG weight, BYTE charSet, BYTE variant) const {
    for (const auto& f : m_fonts) {
        const PDFontRecord& r = f->GetFontRecord();
        if (r.weight == weight && r.charSet == charSet && r.glyphIndex == variant && f->GetFaceName() == face) {
            return f.get();
        }
    }
    return nullptr;
}

// Takes ownership, so the caller must not delete the usage. Duplicates are not looked for: a
// second usage with the same identity is stored, but FindFont keeps returning the first.
void CPDFontUsageList::AddFont(CPDFontUsage* usage) {
    if (usage) {
        m_fonts.emplace_back(usage);
    }
}

CPDPageFonts* PDGetPageFonts(IPDFontPage* page) {
    if (!page) {
        return nullptr;
    }
    // Taken by reference so that the assignment below lands in the page itself. The
    // shared_ptr<void> remembers how to destroy a CPDPageFonts, but the cast back is valid only
    // while nothing else is put in this slot.
    std::shared_ptr<void>& slot = page->GetFontSetSlot();
    if (!slot) {
        slot = std::make_shared<CPDPageFonts>();
    }
    return static_cast<CPDPageFonts*>(slot.get());
}

CPDDocFonts* PDGetDocFonts(IPDFontDocument* doc) {
    if (!doc) {
        return nullptr;
    }
    std::shared_ptr<void>& slot = doc->GetFontListSlot();
    if (!slot) {
        slot = std::make_shared<CPDDocFonts>();
    }
    return static_cast<CPDDocFonts*>(slot.get());
}

// Defined here because the header only forward-declares CPDFontPackage, and destroying a
// unique_ptr to it needs the complete type.
CPDDocFontEntry::CPDDocFontEntry() = default;
CPDDocFontEntry::~CPDDocFontEntry() = default;
CPDDocFonts::CPDDocFonts() = default;
CPDDocFonts::~CPDDocFonts() = default;

namespace {

// A parsed package that must account for every byte it came from.
std::unique_ptr<CPDFontPackage> DocParsePackage(const std::vector<BYTE>& bytes) {
    auto model = std::make_unique<CPDFontPackage>();
    int read = 0;
    // Trailing bytes count as failure: if 1004 bytes come in and the package ends after 1000, read
    // is 1000 and the result is null.
    if (bytes.empty() || model->Read(bytes.data(), static_cast<int>(bytes.size()), &read) != kPDPackageOk ||
        read != static_cast<int>(bytes.size())) {
        return nullptr;
    }
    return model;
}

}  // namespace

bool CPDDocFonts::ReadFontPackages(IPDFontDocument* doc, DWORD key) {
    if (!m_renderer || !doc) {
        return false;
    }
    // The cast gives null both for an unknown key and for an object of another type, so one test
    // covers both. The usage lookup below works the same way.
    auto* ref = dynamic_cast<CPDFontRef*>(doc->GetSharedObject(static_cast<int>(key)));
    if (!ref) {
        return false;
    }
    auto* usage = dynamic_cast<CPDFontUsage*>(doc->GetSharedObject(static_cast<int>(ref->GetUsageKey())));
    if (!usage) {
        return false;
    }
    return MergeFontPackage(*usage, ref->GetData(), ref->GetSize());
}

bool CPDDocFonts::MergeFontPackage(const CPDFontUsage& usage, const BYTE* bytes, int length) {
    if (!m_renderer || !bytes || length <= 0) {
        return false;
    }
    // Bytes that do not read as a whole package are refused before any entry is touched.
    std::vector<BYTE> incoming(bytes, bytes + length);
    if (!DocParsePackage(incoming)) {
        return false;
    }
    bool visited = false;
    for (auto& entry : m_entries) {
        if (!entry->usage.IsSameFont(usage)) {
            continue;
        }
        // Set before the coverage test, so an entry that is skipped still counts as found and no
        // second entry is made for the font.
        visited = true;
        if (usage.CoversCodes(entry->usage)) {
            continue;
        }
        // The model is absent after DeletePackages, or after a failed merge into a built entry,
        // and is parsed again from the bytes. A pending entry still has its model, so merges not
        // yet built are not lost here.
        if (!entry->model) {
            entry->model = DocParsePackage(entry->bytes);
            if (!entry->model) {
                return false;
            }
        }
        if (entry->model->Merge(bytes, length) != kPDPackageOk) {
            // A half-merged model of a built entry is dropped: its bytes hold the last good package.
            if (!entry->pending) {
                entry->model.reset();
            }
            return false;
        }
        // Codes and the pending mark change only once the merge has succeeded. The bytes and the
        // renderer's font stay at the last built package until BuildPendingFonts runs.
        entry->usage.AddCodes(usage.GetCodes());
        entry->pending = true;
    }
    if (visited) {
        return true;
    }
    auto entry = std::make_unique<CPDDocFontEntry>();
    // The incoming bytes are moved only now, after the loop. The entry lives on the heap, so their
    // storage stays put for the renderer when m_entries grows.
    entry->bytes = std::move(incoming);
    entry->model = DocParsePackage(entry->bytes);
    if (!entry->model) {
        return false;
    }
    entry->usage.SetFontRecord(usage.GetFontRecord());
    entry->usage.SetFaceName(usage.GetFaceName().c_str());
    entry->usage.SetCodes(usage.GetCodes());
    // The mode belongs to the renderer and is not an argument of the load, so it is set for each
    // font just before loading; otherwise the previous font's mode would apply.
    m_renderer->SetGlyphIndexMode(usage.GetFontRecord().glyphIndex != 0);
    entry->rendererFont = m_renderer->LoadFontFromPackage(kPDFontSourceMemory, entry->bytes.data(),
                                                          static_cast<long>(entry->bytes.size()), 0);
    m_renderer->SetFontCharSet(entry->rendererFont, usage.GetFontRecord().charSet);
    m_entries.push_back(std::move(entry));
    return true;
}

bool CPDDocFonts::BuildPendingFonts() {
    if (!m_renderer) {
        return false;
    }
    bool built = false;
    for (auto& entry : m_entries) {
        if (!entry->pending || !entry->model) {
            continue;
        }
        CPDPackageBuffer out(0x4000, 0x1000);
        int written = 0;
        if (entry->model->Write(out, nullptr, 0, &written) != kPDPackageOk || !out.GetData()) {
            return false;
        }
        // Moving the vector keeps its storage, which the renderer's font reads from.
        std::vector<BYTE> fresh(out.GetData(), out.GetData() + out.GetPosition());
        m_renderer->SetGlyphIndexMode(entry->usage.GetFontRecord().glyphIndex != 0);
        // An existing font is reloaded under its own number, so that number stays the same across
        // merges. Zero means no font was loaded yet, and then the character set has to be given as
        // well.
        if (entry->rendererFont) {
            m_renderer->ReloadFontFromPackage(kPDFontSourceMemory, fresh.data(), static_cast<long>(fresh.size()),
                                              entry->rendererFont);
        } else {
            entry->rendererFont = m_renderer->LoadFontFromPackage(kPDFontSourceMemory, fresh.data(),
                                                                  static_cast<long>(fresh.size()), 0);
            m_renderer->SetFontCharSet(entry->rendererFont, entry->usage.GetFontRecord().charSet);
        }
        // This frees the old bytes, so it must follow the reload: until then the renderer's font
        // still reads from them.
        entry->bytes = std::move(fresh);
        entry->pending = false;
        built = true;
    }
    return built;
}

void CPDDocFonts::DeletePackages() {
    for (auto& entry : m_entries) {
        // A pending entry's merged characters live only in its model until it is built.
        if (!entry->pending) {
            entry->model.reset();
        }
    }
}

namespace {

// A copy for the page's tables, which own what they are given.
CPDFontUsage* PageUsageCopy(const CPDFontUsage& usage) {
    auto* copy = new CPDFontUsage;
    copy->SetFontRecord(usage.GetFontRecord());
    copy->SetFaceName(usage.GetFaceName().c_str());
    copy->SetCodes(usage.GetCodes());
    const CPDWordArray& covered = usage.GetCoveredCodes();
    for (int i = 0; i < covered.GetSize(); ++i) {
        copy->CoveredCodes().Add(covered[i]);
    }
    return copy;
}

// Either may be null. Without the first, the installed test is skipped; without the second, the
// family test fails.
PDFaceInstalledFn g_fsFaceInstalled = nullptr;
PDFaceFamilyFn g_fsFaceFamily = nullptr;

// A face the page uses is recorded when its font has outline metrics, when it is not among
// the installed fonts (the system stands another in), or when its family is TrueType.
bool ShouldRecordFace(HDC dc, const char* face, int charSet) {
    OUTLINETEXTMETRICA otm{};
    if (GetOutlineTextMetricsA(dc, sizeof otm, &otm) != 0) {
        return true;
    }
    if (g_fsFaceInstalled && !g_fsFaceInstalled(face)) {
        return true;
    }
    return g_fsFaceFamily && (g_fsFaceFamily(face, charSet) & TRUETYPE_FONTTYPE) != 0;
}

}  // namespace

void PDSetFaceQueries(PDFaceInstalledFn installed, PDFaceFamilyFn family) {
    g_fsFaceInstalled = installed;
    g_fsFaceFamily = family;
}

// True does not mean that every font was recorded: a font that fails is skipped and the loop goes
// on. Keys are appended without clearing what the vector already holds.
bool RecordPageFonts(const CPDPageFonts& fonts, IPDFontPage* page, std::vector<DWORD>& keys) {
    if (!page) {
        return false;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        return false;
    }
    for (int i = 0; i < fonts.GetCount(); ++i) {
        const CPDFontUsage& usage = *fonts.GetAt(i);
        const CPDWordArray& codes = usage.GetCodes();
        // A usage with a single code is recorded too: a page whose only new character is,
        // say, its bullet would otherwise draw that character nowhere in the document.
        if (codes.GetSize() < 1) {
            CPDFontUsage* copy = PageUsageCopy(usage);
            // A zero key leaves ownership with this function, hence the delete. A usage without
            // codes gets no reference and adds nothing to keys.
            if (!page->AddObject(copy, kPDKindResource, true)) {
                delete copy;
            }
            continue;
        }
        const PDFontRecord& record = usage.GetFontRecord();
        LOGFONTA lf{};
        lf.lfHeight = 2048;
        lf.lfWeight = record.weight;
        lf.lfCharSet = record.charSet;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        std::string face = usage.GetFaceName();
        // At most 31 bytes are copied, so the zero from the initializer still ends the name; a
        // face of 40 bytes is cut to its first 31.
        std::memcpy(lf.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
        HFONT font = CreateFontIndirectA(&lf);
        if (!font) {
            continue;
        }
        HGDIOBJ previous = SelectObject(dc, font);
        std::vector<WORD> list(static_cast<size_t>(codes.GetSize()));
        for (int k = 0; k < codes.GetSize(); ++k) {
            list[static_cast<size_t>(k)] = codes[k];
        }
        std::vector<BYTE> package;
        // Both calls work on the font selected into dc, so it must stay selected until they are
        // done.
        bool recorded = ShouldRecordFace(dc, lf.lfFaceName, record.charSet) &&
                        PDRecordCodes(dc, record.glyphIndex, record.charSet, list.data(), static_cast<int>(list.size()),
                                      package);
        // The earlier font goes back first because GDI does not properly delete a font that is
        // still selected into a device context.
        SelectObject(dc, previous);
        DeleteObject(font);
        if (!recorded) {
            continue;
        }
        CPDFontUsage* copy = PageUsageCopy(usage);
        // The usage is added before the reference because the reference stores its key. From here
        // on the page owns the copy, so later failures delete only the reference.
        int usageKey = page->AddObject(copy, kPDKindResource, true);
        if (!usageKey) {
            delete copy;
            continue;
        }
        auto* ref = new CPDFontRef;
        ref->SetRecord(static_cast<DWORD>(package.size()), static_cast<DWORD>(usageKey));
        if (!ref->SetData(package.data(), static_cast<int>(package.size()))) {
            delete ref;
            continue;
        }
        int refKey = page->AddObject(ref, kPDKindResource, true);
        if (refKey) {
            keys.push_back(static_cast<DWORD>(refKey));
        } else {
            delete ref;
        }
    }
    DeleteDC(dc);
    return true;
}
