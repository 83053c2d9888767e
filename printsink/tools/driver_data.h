// The document-capture printer's driver data, built from its tables: characterization
// data, NT extra data, device fonts, the character translation table, the version record
// and the resource directory the module exports them in.
#pragma once

#include <cstdint>
#include <vector>

namespace printsink {

inline constexpr char kModelName[] = "Orvane Document Loader";
inline constexpr char kResolutionName[] = "%d x %d";
inline constexpr char kModuleFileName[] = "printsink.dll";

// Resource types and ids the printer driver looks for.
inline constexpr uint16_t kDataType = 257;
inline constexpr uint16_t kGpcId = 1;
inline constexpr uint16_t kNtExtraId = 2;
inline constexpr uint16_t kFontType = 258;
inline constexpr int kFontCount = 4;
inline constexpr uint16_t kTranslationType = 259;
inline constexpr uint16_t kTranslationId = 19;
inline constexpr uint16_t kVersionType = 16;
inline constexpr uint16_t kVersionId = 1;
inline constexpr uint16_t kModelNameId = 1;
inline constexpr uint16_t kResolutionNameId = 257;

std::vector<uint8_t> BuildGpcData();
std::vector<uint8_t> BuildNtExtraData();
// Font ids 1 to kFontCount; empty for any other id.
std::vector<uint8_t> BuildDeviceFont(int id);
std::vector<uint8_t> BuildTranslationTable();
std::vector<uint8_t> BuildVersionResource();
std::vector<uint8_t> BuildResourceDirectory();

}  // namespace printsink
