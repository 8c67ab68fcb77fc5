// Load-time tables of the effect engine: package sections and their module
// types, the legacy part sections, the animal kind names and the
// segment-sticker shader texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dovoradad {
namespace ar {
namespace effect {

// Generic package sections -> module type, read in key (byte) order.
const std::map<std::string, int32_t>& PartSectionTypeMap();
// Sections whose parts carry trigger keys in packages below version 3.
const std::vector<std::string>& LegacyPartSections();

extern const char* const kCatFaceKindName;  // "catface"
extern const char* const kDogFaceKindName;  // "dogface"

// GLSL ES 1.00 texts of the segment sticker, without a version line: the
// renderer puts its blendFun definition in front of the fragment text, which
// sets the float precision and then includes the blend functions (they
// declare floats, so the precision must come first).
extern const char* const kSegmentStickerVertexShader;
extern const char* const kSegmentStickerFragmentShader;

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
