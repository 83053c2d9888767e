// Received player messages: the first byte picks the kind, the rest is the message.
#include "player_pdu.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000)
        return 0;
    static const DWORD kKinds[] = {RVP_PDU_INIT_DATA, RVP_PDU_USER_DATA, RVP_PDU_RAW,   RVP_PDU_POSITION,
                                   RVP_PDU_CACHE_UPLOAD, RVP_PDU_RAW_EX, RVP_PDU_INDEX, RVP_PDU_CACHE};
    const BYTE pick = data[0] % 9;
    std::unique_ptr<CRVPPdu> pdu =
        pick < 8 ? CreatePdu(kKinds[pick]) : std::unique_ptr<CRVPPdu>(std::make_unique<CRVPRequestPdu>());
    const DWORD length = static_cast<DWORD>(size - 1);
    if (DecodePdu(*pdu, data + 1, length)) {
        // What decodes re-encodes to the same length it declared.
        std::vector<BYTE> again = EncodePdu(*pdu);
        if (!again.empty() && again.size() != pdu->GetLength())
            std::abort();
    }
    return 0;
}
