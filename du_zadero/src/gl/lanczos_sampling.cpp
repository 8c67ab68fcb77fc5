#include "gl/lanczos_sampling.h"

#include "gl/frame_edge.h"

namespace dovoradad {

// Starts with its own precision line, so it may stand in front of a text
// that declares one (ES allows the repetition).
const char kLanczos3SamplingGlsl[] =
    "precision highp float;\n"
    "uniform vec2 uTexelCount;\n"
    "float lanczos3(float x) {\n"
    "  x = abs(x);\n"
    "  if (x < 1e-4) return 1.0;\n"
    "  if (x >= 3.0) return 0.0;\n"
    "  float a = 3.14159265 * x;\n"
    "  return 3.0 * sin(a) * sin(a / 3.0) / (a * a);\n"
    "}\n"
    "vec4 sampleLanczos3(sampler2D image, vec2 uv) {\n"
    "  vec2 p = uv * uTexelCount - 0.5;\n"
    "  vec2 base = floor(p);\n"
    "  vec2 f = p - base;\n"
    "  float wx[6];\n"
    "  float sumX = 0.0;\n"
    "  for (int i = 0; i < 6; ++i) {\n"
    "    wx[i] = lanczos3(float(i - 2) - f.x);\n"
    "    sumX += wx[i];\n"
    "  }\n"
    "  vec4 sum = vec4(0.0);\n"
    "  float sumY = 0.0;\n"
    "  for (int j = 0; j < 6; ++j) {\n"
    "    float wy = lanczos3(float(j - 2) - f.y);\n"
    "    float v = (clamp(base.y + float(j - 2), 0.0, uTexelCount.y - 1.0) + 0.5) / uTexelCount.y;\n"
    "    vec4 row = vec4(0.0);\n"
    "    for (int i = 0; i < 6; ++i) {\n"
    "      float u = (clamp(base.x + float(i - 2), 0.0, uTexelCount.x - 1.0) + 0.5) / uTexelCount.x;\n"
    "      row += wx[i] * texture2D(image, vec2(u, v));\n"
    "    }\n"
    "    sum += wy * row;\n"
    "    sumY += wy;\n"
    "  }\n"
    "  return clamp(sum / (sumX * sumY), 0.0, 1.0);\n"
    "}\n"
    "vec4 sampleWarpedFrame(sampler2D image, vec2 uv) {\n"
    "  vec2 here = gl_FragCoord.xy / uTexelCount;\n"
    "  vec2 inside = min(gl_FragCoord.xy, uTexelCount - gl_FragCoord.xy) - 0.5;\n"
    "  vec2 reach = (uv - here) * uTexelCount;\n"
    "  reach = max(mix(-reach, reach, step(0.5 * uTexelCount, gl_FragCoord.xy)), 0.0);\n"
    "  vec2 band = max(vec2(" DZ_FRAME_EDGE_BAND_GLSL "), 2.0 * reach);\n"
    "  vec2 keep = clamp(inside / band, 0.0, 1.0);\n"
    "  return sampleLanczos3(image, here + keep * (uv - here));\n"
    "}\n";

}  // namespace dovoradad
