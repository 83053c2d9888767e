// Fill descriptions from stored fill records.
#include "fill_attributes.h"

#include <cstring>

#include "fill_engine.h"

namespace {

uint32_t U32At(const BYTE* record, size_t at) {
    uint32_t value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

uint32_t SignExtended(BYTE value) { return uint32_t(int32_t(int8_t(value))); }

}  // namespace

PDFillAttr* BuildFillAttrFromRecord(PDFillAttr* out, const BYTE* record, size_t size) {
    *out = PDFillAttr{};
    out->slots[0] = uint32_t(kPDFillNone);
    if (!record || size < kPDFillRecordSize)
        return out;
    const BYTE kind = record[0];
    if (kind == 0 || kind == 5 || kind == 8 || kind > 14)
        return out;
    out->slots[0] = kind;
    auto& s = out->slots;
    switch (kind) {
    case 1:
        s[3] = Colour24(record + 4);
        out->SetFloat(4, PercentToFraction(record[7]));
        break;
    case 2:
        s[1] = record[4];
        s[2] = Colour24(record + 5);
        s[3] = Colour24(record + 8);
        break;
    case 3:
        s[1] = record[4];
        s[2] = record[5];
        s[3] = record[6];
        if (record[4] == 1) {
            s[6] = Colour24(record + 7);
            out->SetFloat(7, PercentToFraction(record[10]));
        } else if (record[4] == 2) {
            s[6] = Colour24(record + 7);
            s[9] = Colour24(record + 10);
        } else if (record[4] == 3) {
            s[4] = record[7];
        }
        break;
    case 7:
        s[1] = SignExtended(record[4]);
        s[2] = Colour24(record + 5);
        s[3] = Colour24(record + 8);
        s[4] = record[11];
        s[5] = U32At(record, 16);
        s[6] = U32At(record, 20);
        break;
    case 9:
        s[1] = record[4];
        s[2] = record[5];
        s[3] = record[6];
        s[4] = record[7];
        s[7] = Colour24(record + 8);
        s[11] = Colour24(record + 11);
        out->SetFloat(12, PercentToFraction(record[14]));
        out->SetFloat(13, PercentToFraction(record[15]));
        s[14] = U32At(record, 20);
        s[15] = U32At(record, 24);
        s[16] = U32At(record, 28);
        s[17] = U32At(record, 32);
        s[18] = record[16];
        break;
    case 11:
        s[1] = record[4];
        s[2] = Colour24(record + 5);
        s[3] = Colour24(record + 8);
        out->SetFloat(4, PercentToFraction(record[11]));
        s[5] = record[12];
        break;
    default:
        break;  // the picture and stop kinds keep only their kind here
    }
    return out;
}
