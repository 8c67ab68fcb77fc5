/*
 * Translates blend modes from names and integers to the shader functions that carry them out, and
 * answers small lookups on module types, detection bits and animal IDs. Unknown names and integers
 * are logged and become GX_BLEND_NORMAL, while a mode without a function gives a null name and
 * then an empty define.
 */
#include "gl/blend_mode.h"

#include "utils/log.h"

namespace dovoradad {

namespace {

struct BlendName {
  const char* name;
  GXBlendMode mode;
};

const BlendName kBlendNames[] = {
    {"NONE", GX_BLEND_NORMAL},
    {"NORMAL", GX_BLEND_NORMAL},
    {"SCREEN", GX_BLEND_SCREEN},
    {"LINEARDODGE", GX_BLEND_LINEARDODGE},
    {"MULTIPLY", GX_BLEND_MULTIPLY},
    {"COLORBURN", GX_BLEND_COLORBURN},
    {"LINEARBURN", GX_BLEND_LINEARBURN},
    {"DARKERCOLOR", GX_BLEND_DARKERCOLOR},
    {"LIGHTEN", GX_BLEND_LIGHTEN},
    {"DISSOLVE", GX_BLEND_DISSOLVE},
    {"COLORDODGE", GX_BLEND_COLORDODGE},
    {"DARKEN", GX_BLEND_DARKEN},
    {"LIGHTERCOLOR", GX_BLEND_LIGHTERCOLOR},
    {"OVERLAY", GX_BLEND_OVERLAY},
    {"SOFTLIGHT", GX_BLEND_SOFTLIGHT},
    {"HARDLIGHT", GX_BLEND_HARDLIGHT},
    {"VIVIDLIGHT", GX_BLEND_VIVIDLIGHT},
    {"LINEARLIGHT", GX_BLEND_LINEARLIGHT},
    {"PINLIGHT", GX_BLEND_PINLIGHT},
    {"HARDMIX", GX_BLEND_HARDMIX},
    {"DIFFERENCE", GX_BLEND_DIFFERENCE},
    {"EXCLUSION", GX_BLEND_EXCLUSION},
    {"SUBTRACT", GX_BLEND_SUBTRACT},
    {"DIVIDE", GX_BLEND_DIVIDE},
    {"HUE", GX_BLEND_HUE},
    {"SATURATION", GX_BLEND_SATURATION},
    {"COLOR", GX_BLEND_COLOR},
    {"LUMINANCE", GX_BLEND_LUMINANCE},
    {"LUT", GX_BLEND_LUT},
};

// Indexed by the mode's integer value, so the order must follow the enum. The count 27 is also the
// bound in BlendModeFromInt and BlendModeFunctionName and has to change together with them.
const char* const kFunctionNames[27] = {
    "normal",      "screen",     "linearDodge", "multiply",    "colorBurn",    "linearBurn",
    "darkerColor", "lighten",    "dissolve",    "colorDodge",  "darken",       "lighterColor",
    "overlay",     "softLight",  "hardLight",   "vividLight",  "linearLight",  "pinLight",
    "hardMix",     "difference", "exclusion",   "subtract",    "divide",       "hue",
    "saturation",  "color",      "luminance"};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    // Testing b's terminator first stops the reading at its end when a is longer.
    if (b[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  // A name that is only a prefix fails here: dark does not match DARKEN.
  return b[i] == '\0';
}

}  // namespace

GXBlendMode ParseBlendMode(const std::string& name) {
  // An empty name means normal blending and is not logged as unknown.
  if (name.empty()) return GX_BLEND_NORMAL;
  for (const BlendName& entry : kBlendNames) {
    if (SameIgnoringCase(name, entry.name)) return entry.mode;
  }
  DZ_LOGE("unknown string blendMode, case to 'NONE': %s", name.c_str());
  return GX_BLEND_NORMAL;
}

GXBlendMode BlendModeFromInt(int value) {
  // As unsigned, -1 becomes 4294967295, so one comparison rejects negative values too.
  if (static_cast<unsigned>(value) < 27u) return static_cast<GXBlendMode>(value);
  DZ_LOGE("unknown integer blendMode, case to 0: %d", value);
  return GX_BLEND_NORMAL;
}

const char* BlendModeFunctionName(int mode) {
  return static_cast<unsigned>(mode) < 27u ? kFunctionNames[mode] : nullptr;
}

std::string BlendModeShaderDefine(GXBlendMode mode) {
  const char* function = BlendModeFunctionName(mode);
  if (function == nullptr) {
    DZ_LOGE("blend mode not support");
    return std::string();
  }
  // A use such as blendFun(a, b, c) expands to, say, multiply((a), (b), (c)); the inner
  // parentheses keep expression arguments whole.
  return std::string("#define blendFun(x, y, o) ") + function + "((x), (y), (o))\n";
}

bool IsFaceGeometryModuleType(int type) {
  return type == 2 || type == 4 || type == 14 || type == 17 || type == 22;
}

bool HasSegmentDetectBits(uint64_t configuration) {
  // One set bit of the mask is enough.
  return (configuration & 0x1080000720010000ULL) != 0;
}

const std::map<uint64_t, std::pair<int, int>>& AnimalIdRanges() {
  static const std::map<uint64_t, std::pair<int, int>> ranges = {{1, {100000, 200000}},
                                                                 {16, {200000, 300000}}};
  return ranges;
}

uint64_t AnimalTypeFromId(int id) {
  for (const auto& entry : AnimalIdRanges()) {
    // The upper end is excluded, so neighbouring ranges do not overlap: 199999 gives 1, 200000
    // gives 16 and 300000 falls through to 0.
    if (entry.second.first <= id && id < entry.second.second) return entry.first;
  }
  return 0;
}

}  // namespace dovoradad
