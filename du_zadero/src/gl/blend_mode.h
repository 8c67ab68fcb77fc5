// Blend modes of effect layers (parsed from package names or numbers, turned
// into the GLSL line selecting the built-in "blendMode" function) and small
// effect-type classifications.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace dovoradad {

enum GXBlendMode {
  GX_BLEND_NORMAL = 0,
  GX_BLEND_SCREEN,
  GX_BLEND_LINEARDODGE,
  GX_BLEND_MULTIPLY,
  GX_BLEND_COLORBURN,
  GX_BLEND_LINEARBURN,
  GX_BLEND_DARKERCOLOR,
  GX_BLEND_LIGHTEN,
  GX_BLEND_DISSOLVE,
  GX_BLEND_COLORDODGE,
  GX_BLEND_DARKEN,
  GX_BLEND_LIGHTERCOLOR,
  GX_BLEND_OVERLAY,
  GX_BLEND_SOFTLIGHT,
  GX_BLEND_HARDLIGHT,
  GX_BLEND_VIVIDLIGHT,
  GX_BLEND_LINEARLIGHT,
  GX_BLEND_PINLIGHT,
  GX_BLEND_HARDMIX,
  GX_BLEND_DIFFERENCE,
  GX_BLEND_EXCLUSION,
  GX_BLEND_SUBTRACT,
  GX_BLEND_DIVIDE,
  GX_BLEND_HUE,
  GX_BLEND_SATURATION,
  GX_BLEND_COLOR,
  GX_BLEND_LUMINANCE,
  GX_BLEND_LUT,
};

// Case-insensitive name; empty gives 0 silently, unknown 0 with a message.
GXBlendMode ParseBlendMode(const std::string& name);
// 0 ... 26; anything else 0 with a message (the lookup-table mode included).
GXBlendMode BlendModeFromInt(int value);
// "#define blendFun(x, y, o) <function>((x), (y), (o))\n", or empty.
std::string BlendModeShaderDefine(GXBlendMode mode);
// The GLSL function name of a mode 0 ... 26, or null.
const char* BlendModeFunctionName(int mode);

bool IsFaceGeometryModuleType(int type);
bool HasSegmentDetectBits(uint64_t configuration);
// Animal kind -> id range [first, end).
const std::map<uint64_t, std::pair<int, int>>& AnimalIdRanges();
uint64_t AnimalTypeFromId(int id);

}  // namespace dovoradad
