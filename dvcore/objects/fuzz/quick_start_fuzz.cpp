// Reads hostile bytes as quick-start placeholder and item records, writes what was read
// back and reads it again to the same bytes; then makes controls from fuzzed class names
// and parameter texts (string resources of the page, 8-bit or wide) and drives every
// property, mouse event and appearance call through the placeholder.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../app/dv_app.h"
#include "../../document/fuzz/fuzz_document.h"
#include "page_resources.h"
#include "quick_start.h"
#include "quick_start_controls.h"
#include "quick_start_site.h"
#include "record_run.h"

namespace {

// Drives quick-start placeholders from two sources in one input: stored records, and controls
// built from pairs of texts. Records are first checked for a stable round trip, then each
// placeholder read gets a site and its controls. The text pairs become string resources on the
// shared page, whose keys are given to new items of a separate placeholder. Both paths end in
// QsFuzzDrive, whose calls can come back through the site and the host, where the pointers handed
// over are read.
constexpr int kQsFuzzMaxRecords = 8;
constexpr size_t kQsFuzzMaxControls = 8;

class QsFuzzHost : public IPDQsHost {
public:
    struct Tip : IPDQsTipWindow {
        int SetText(const char* text) override { return text ? 1 : 0; }
        void StartTimer() override {}
        void Hide() override {}
    };
    // A non-zero value1 is taken as a NUL-terminated string. Measuring it reads every byte up to
    // the terminator, and the bound lies far above the 65536 bytes an input may have.
    void CallHost(int, int, DWORD_PTR value1, DWORD_PTR) override {
        if (value1) {
            FuzzCheck(std::strlen(reinterpret_cast<const char*>(value1)) < (1 << 20));
        }
    }
    // The host keeps no pointer to the window, so it is left to the caller.
    IPDQsTipWindow* CreateTipWindow() override { return new Tip(); }
};

// Touches what every notification points to, as the page's dispatcher would.
class QsFuzzSite : public CPDQsControlSite {
public:
    // The code decides what value points to: text for the tip, colour bytes for the two colour
    // notifications. Codes not listed are accepted without touching value.
    bool OnControlEvent(int code, const char* id, DWORD_PTR value, DWORD_PTR extra) override {
        if (code == kPDQsNotifyShowTip) {
            ShowTooltip(id, reinterpret_cast<const char*>(value), extra);
        } else if (code == kPDQsNotifyHideTip) {
            HideTooltip();
        } else if (code == kPDQsNotifyAction) {
            NotifyHost(id, value);
        } else if (value && (code == kPDQsNotifyHoverTextColor || code == kPDQsNotifyTextColor)) {
            const auto* colours = reinterpret_cast<const BYTE*>(value);
            // Three bytes for each colour, and an extra of 0 or 1 both mean one colour: extra = 2
            // reads 6 bytes, the size of the table QsFuzzDrive passes. Summing them lets a memory
            // checker notice an array that is too short.
            size_t n = extra > 1 ? extra * 3 : 3;
            for (size_t i = 0; i < n; ++i) {
                sum += colours[i];
            }
        }
        return true;
    }
    unsigned sum = 0;
};

struct QsFuzzScene {
    QsFuzzScene() {
        page = doc.NewPage();
        // The host is registered by address, so it must outlive every use of the placeholders; the
        // scene is static for that.
        PDSetQsHost(&host);
    }
    CDvApp app;
    CPDDocument doc{&app};
    CPDPage* page = nullptr;
    QsFuzzHost host;
};

// Returns the key under which the page holds the new string. The document is set before the string
// is added.
DWORD QsFuzzAddString(QsFuzzScene& scene, const std::string& text, bool wide) {
    auto* string = new CPDStringObject();
    if (wide) {
        std::u16string w;
        // Two bytes make one character, low byte first, and an odd last byte is dropped: "abc"
        // becomes the single unit 0x6261.
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            w.push_back(static_cast<char16_t>(BYTE(text[i]) | (BYTE(text[i + 1]) << 8)));
        }
        string->SetText(w.data(), true, static_cast<DWORD>(w.size()));
    } else {
        string->SetText(text.data(), false, static_cast<DWORD>(text.size()));
    }
    string->SetDocument(&scene.doc);
    return static_cast<DWORD>(scene.page->AddObject(string, kPDKindResource, true));
}

// Sets and reads back options 0 to 7 for each id, then sends appearance and mouse calls to the
// placeholder as a whole. With an empty id list only that second part runs.
void QsFuzzDrive(CPDQsPlaceholder& placeholder, const std::vector<std::string>& ids) {
    static const BYTE kColours[6] = {1, 2, 3, 4, 5, 6};
    for (const std::string& id : ids) {
        for (int option = 0; option <= 7; ++option) {
            // The tooltip and URL options take a pointer to text, here the id itself; the others
            // get the low bit of their number, so 0 or 1.
            DWORD_PTR value = option == kPDQsOptionTooltip || option == kPDQsOptionUrl
                                  ? reinterpret_cast<DWORD_PTR>(id.c_str())
                                  : static_cast<DWORD_PTR>(option & 1);
            placeholder.SetControlProperty(id.c_str(), option, value);
            DWORD_PTR out = 0;
            if (placeholder.GetControlProperty(id.c_str(), option, &out) &&
                (option == kPDQsOptionTooltip || option == kPDQsOptionUrl) && out) {
                // The text read back may not be longer than the one just set.
                FuzzCheck(std::strlen(reinterpret_cast<const char*>(out)) <= id.size());
            }
        }
    }
    placeholder.SetAppearance(1, kColours, 2);
    for (int kind = 0; kind <= 2; ++kind) {
        // Enter comes first and leave last, so each kind goes through a whole visit before the
        // next begins.
        for (int event : {kPDQsMouseEnter, kPDQsMouseMove, kPDQsMouseClick, kPDQsMouseLeave}) {
            placeholder.ForwardMouse(event, 0, kind);
        }
    }
    placeholder.SetControlProperty(nullptr, kPDQsOptionEnabled, 0);
    // This click arrives while the enabled option is off; the next line turns it on again.
    placeholder.ForwardMouse(kPDQsMouseClick, 0, 0);
    placeholder.SetControlProperty(nullptr, kPDQsOptionEnabled, 1);
    placeholder.SetControlProperty(nullptr, kPDQsOptionHover, 0);
    QsHasButton(&placeholder);
    if (const char* text = QsGetButtonText(&placeholder)) {
        FuzzCheck(std::strlen(text) < (1 << 20));
    }
}

}  // namespace

// Input: a 16-bit length, that many record bytes, then NUL-separated pairs of a class name
// and a parameter text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three bytes are the least: the flags and the two length bytes.
    if (size < 3 || size > (1 << 16)) {
        return 0;
    }
    static QsFuzzScene scene;
    const BYTE flags = data[0];
    size_t recordBytes = data[1] | (size_t(data[2]) << 8);
    // The stated length is cut to what is there: 0xFFFF in an input of 100 bytes gives 97.
    recordBytes = recordBytes < size - 3 ? recordBytes : size - 3;
    std::vector<BYTE> records(data + 3, data + 3 + recordBytes);
    auto take = [](WORD type) { return type == kPDTypeQsPlaceholder || type == kPDTypeQsItem; };
    auto objects = ReadRecordRun(records.data(), static_cast<int>(records.size()), &scene.doc, kPDModeLatest,
                                 kQsFuzzMaxRecords, take);
    std::vector<BYTE> written = WriteRecordRun(objects, kPDModeLatest);
    auto again = ReadRecordRun(written.data(), static_cast<int>(written.size()), &scene.doc, kPDModeLatest,
                               kQsFuzzMaxRecords, take);
    FuzzCheck(again.size() == objects.size());
    FuzzCheck(WriteRecordRun(again, kPDModeLatest) == written);
    QsFuzzSite site;
    for (auto& object : objects) {
        if (auto* placeholder = dynamic_cast<CPDQsPlaceholder*>(object.get())) {
            placeholder->SetSite(&site);
            placeholder->CreateControls();
            // Fixed names, which need not match any control the records produced, so lookups that
            // fail are tried as well.
            QsFuzzDrive(*placeholder, {"a", "b"});
        }
    }

    std::vector<std::string> texts;
    std::string current;
    for (size_t i = 3 + recordBytes; i < size; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    // The last text needs no terminator. "A", NUL, "p", NUL, "B" gives three texts, and the loop
    // below leaves out "B" because it has no partner.
    texts.push_back(current);
    CPDQsPlaceholder placeholder;
    placeholder.SetDocument(&scene.doc);
    placeholder.SetSite(&site);
    std::vector<std::string> ids;
    for (size_t i = 0; i + 1 < texts.size() && placeholder.GetItemCount() < kQsFuzzMaxControls; i += 2) {
        auto* item = new CPDQsItem();
        item->SetDocument(&scene.doc);
        // Bit n of the flags makes the parameter text of pair n wide: i = 4 is pair 2 and tests
        // bit 2. Class names are always added as 8-bit text.
        bool wide = (flags >> (i / 2 % 8)) & 1;
        // The name's string first, whatever order the compiler evaluates arguments in.
        const DWORD nameKey = QsFuzzAddString(scene, texts[i], false);
        const DWORD paramsKey = QsFuzzAddString(scene, texts[i + 1], wide);
        item->SetKeys(nameKey, paramsKey);
        if (!placeholder.AddItem(item)) {
            // A refused item still belongs to this function; an accepted one is left to the
            // placeholder.
            delete item;
            break;
        }
        item->CreateControl();
        // An item may end up without a control, and a control without an id; the latter is driven
        // under the empty name.
        if (CPDQsControl* control = item->GetControl()) {
            ids.emplace_back(control->GetId() ? control->GetId() : "");
        }
    }
    QsFuzzDrive(placeholder, ids);
    return 0;
}
