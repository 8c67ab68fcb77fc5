// GLSL ES 1.00 texts of the texture-bake passes: a full-screen quad, a
// rectangle placed in the target, and the tint, composite, layer-blend and
// colour-blend fragment programs.
#pragma once

namespace de3rido {

extern const char* const kBakeQuadVertex;       // attribute "position", varying "texcoord"
extern const char* const kBakeRectVertex;       // the quad mapped into "_rect_"
extern const char* const kBakeTintFragment;     // "srctex", "albedo_and_mode"
extern const char* const kBakeCompositeFragment;  // "subtex", premultiplied out
extern const char* const kBakeLayerFragment;    // "texA", "texB", "colorA", "colorB", "blend_type", "color_mode"
extern const char* const kBakeColorFragment;    // "srctex", "blendColor", "blendmode"

}  // namespace de3rido
