/*
 * Holds the lookup tables and shader texts that other parts of the effect engine read. The two
 * tables are function-local statics, so initialisers elsewhere can use them in any order, and a
 * constant below builds them at load time. The shader pair shares its varyings, so a change to one
 * text's varyings needs the same change in the other.
 */
#include "effect/module/effect_tables.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Type numbers index the names in ModuleTypeName; 28 lies past the end of that list and is printed
// as "ModuleTypeID-28". Byte order puts "3dMicroPlastic" and the capitalised keys before
// "beautifyParts".
const std::map<std::string, int32_t>& PartSectionTypeMap() {
  static const std::map<std::string, int32_t> table{
      {"parts", 0},           {"soundParts", 1},          {"beautifyParts", 2},
      {"filterParts", 3},     {"faceMattingPart", 11},    {"faceStretchParts", 14},
      {"doublegangerPart", 15}, {"maskFillParts", 16},    {"headAnimationParts", 17},
      {"GanParts", 20},       {"segmentParts", 21},       {"3dMicroPlastic", 22},
      {"SparkleFilter", 28},
  };
  return table;
}

const std::vector<std::string>& LegacyPartSections() {
  static const std::vector<std::string> sections{"parts",    "soundParts",     "partFilters",
                                                 "faceMorph", "backgroundEdge", "parts3d"};
  return sections;
}

namespace {
// Built with the other load-time tables.
[[maybe_unused]] const bool kTablesBuilt =
    !PartSectionTypeMap().empty() && !LegacyPartSections().empty();
}  // namespace

const char* const kCatFaceKindName = "catface";
const char* const kDogFaceKindName = "dogface";

// The source coordinate follows the rotated position and the mask coordinate the unrotated one, so
// the mask turns with the quad. Multiplying by 0.5 and adding 0.5 maps -1..1 to 0..1.
const char* const kSegmentStickerVertexShader =
    "attribute vec4 aPosition;\n"
    "attribute vec2 aInputTextureCoord;\n"
    "uniform mat2 uRotateMat;\n"
    "uniform mat3 uMaskPlace;\n"
    "varying vec2 vSrcCoord;\n"
    "varying vec2 vMaskCoord;\n"
    "varying vec2 vPlacedMaskCoord;\n"
    "varying vec2 vInputTextureCoord;\n"
    "void main() {\n"
    "  gl_Position = vec4(uRotateMat * aPosition.xy, aPosition.zw);\n"
    "  vSrcCoord = gl_Position.xy * 0.5 + 0.5;\n"
    "  vMaskCoord = aPosition.xy * 0.5 + 0.5;\n"
    "  vPlacedMaskCoord = (uMaskPlace * vec3(vMaskCoord, 1.0)).xy;\n"
    "  vInputTextureCoord = aInputTextureCoord;\n"
    "}\n";

// uCoeffs scales and shifts the mask: (1, 0) uses it as it is, while (-1, 1) inverts it, turning
// 0.8 into 0.2 and the area outside the box into 1. uTiled below 1 takes the sticker's own
// coordinates, otherwise the picture repeats. With uTransparent at 1 the alpha falls to zero where
// the mask is full.
const char* const kSegmentStickerFragmentShader =
    "precision highp float;\n"
    "#include <blendMode>\n"
    "uniform sampler2D uMaskTexture;\n"
    "uniform sampler2D uInputImageTexture;\n"
    "uniform sampler2D uSrcTexture;\n"
    "uniform float uOpacity;\n"
    "uniform float uTiled;\n"
    "uniform float uAspect;\n"
    "uniform float uTransparent;\n"
    "uniform vec2 uCoeffs;\n"
    "uniform vec2 uOffset;\n"
    "uniform vec2 uTextureSize;\n"
    "varying vec2 vSrcCoord;\n"
    "varying vec2 vMaskCoord;\n"
    "varying vec2 vPlacedMaskCoord;\n"
    "varying vec2 vInputTextureCoord;\n"
    "void main() {\n"
    "  vec4 src = texture2D(uSrcTexture, vSrcCoord);\n"
    // Outside the box of a mask of part of the frame there is no mask.
    "  vec2 p = vPlacedMaskCoord;\n"
    "  float inBox = step(0.0, p.x) * step(p.x, 1.0) * step(0.0, p.y) * step(p.y, 1.0);\n"
    "  float m = uCoeffs.x * texture2D(uMaskTexture, p).r * inBox + uCoeffs.y;\n"
    "  vec2 c = uTiled < 1.0 ? vInputTextureCoord : fract(fract(vMaskCoord) * uTiled - uOffset);\n"
    "  vec2 f = fract(vec2(vMaskCoord.x, 1.0 - vMaskCoord.y) / uTextureSize - uOffset);\n"
    "  c = mix(c, vec2(f.x, 1.0 - f.y), uAspect);\n"
    "  vec4 sticker = texture2D(uInputImageTexture, c);\n"
    "  vec3 blended = blendFun(sticker.rgb, src.rgb, uOpacity * sticker.a);\n"
    "  float alpha = mix(src.a, mix(src.a, 0.0, m), uTransparent);\n"
    "  gl_FragColor = vec4(mix(src.rgb, blended, m), alpha);\n"
    "}\n";

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
