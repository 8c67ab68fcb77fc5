// Root programs of the physically based materials. The engine inputs
// (matrices, camera position, vertex attributes) come from the prefix that
// the program builder puts in front.
#include <iterator>
#include <string>
#include <vector>

#include "shader_chunk_texts.h"

namespace gxrender {
namespace {

// Builds a table of named GLSL programs for the physically based and unlit materials and hands it
// out as a pointer and a count. Programs that are complete in themselves sit as literals in a
// constant table, while the four physically based fragment programs are joined at run time from
// shared declaration, include and main pieces. The joined strings and the table that points into
// them live in one static object, built on the first call. Vertex and fragment programs are linked
// by their varyings, so a change to a varying's name, type or guard has to be made on both sides.
const char kPbrFragmentPars[] =
    "#include <common>\n#include <packing>\n#include <dithering_pars_fragment>\n#include <color_pars_fragment>\n"
    "#include <uv_pars_fragment>\n#include <uv2_pars_fragment>\n#include <map_pars_fragment>\n"
    "#include <alphamap_pars_fragment>\n#include <aomap_pars_fragment>\n#include <lightmap_pars_fragment>\n"
    "#include <emissivemap_pars_fragment>\n#include <bsdfs>\n#include <cube_uv_reflection_fragment>\n"
    "#include <envmap_pars_fragment>\n#include <envmap_physical_pars_fragment>\n#include <fog_pars_fragment>\n"
    "#include <lights_pars_begin>\n#include <lights_physical_pars_fragment>\n#include <shadowmap_pars_fragment>\n"
    "#include <bumpmap_pars_fragment>\n#include <normalmap_pars_fragment>\n#include <roughnessmap_pars_fragment>\n"
    "#include <metalnessmap_pars_fragment>\n";

// Material uniforms and varyings shared by the three engine fragment roots.
const char kPbrFragmentDeclarations[] = R"(uniform vec3 diffuse;
uniform vec3 emissive;
uniform float roughness;
uniform float metalness;
uniform float smoothness;
uniform float opacity;
#ifndef STANDARD
uniform float clearCoat;
uniform float clearCoatRoughness;
#endif
varying vec3 eyeVec;
varying vec3 vViewPosition;
#ifndef FLAT_SHADED
varying vec3 wNormal;
varying vec3 vNormal;
#endif
varying vec3 worldPos;
)";

// Opens main and leaves its brace open; one of the fragment endings must follow directly and close
// it. The endings read the locals set up here, diffuseColor, reflectedLight and
// totalEmissiveRadiance, so renaming one breaks them. The alpha test comes after the map and alpha
// map chunks so that it sees the combined alpha, and the occlusion chunk comes last so that the
// light sums exist when it runs.
const char kPbrFragmentMainBegin[] = R"(void main() {
#include <clipping_planes_fragment>
  vec4 diffuseColor = vec4(diffuse, opacity);
  ReflectedLight reflectedLight = ReflectedLight(vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0));
  vec3 totalEmissiveRadiance = emissive;
#include <logdepthbuf_fragment>
#include <map_fragment>
#include <specularmap_fragment>
#include <color_fragment>
#include <alphamap_fragment>
#include <alphatest_fragment>
#include <roughnessmap_fragment>
#include <metalnessmap_fragment>
#include <normal_fragment_begin>
#include <normal_fragment_maps>
#include <emissivemap_fragment>
#include <lights_physical_fragment>
#include <lights_fragment_begin>
#include <lights_fragment_maps>
#include <lights_fragment_end>
#include <aomap_fragment>
)";

// Kept apart from the common include list because the meshphysical fragment program uses that list
// but brings its own depth and clipping includes and takes no specular map. Merging the two would
// include the depth and clipping declarations twice there.
const char kPbrFragmentTail[] =
    "#include <specularmap_pars_fragment>\n#include <logdepthbuf_pars_fragment>\n"
    "#include <clipping_planes_pars_fragment>\n";

// Each vector is one row of the tangent frame: the x, y, z parts hold tangent, binormal and normal
// for one world axis, and w holds the world position on that axis. A dot product of TBN0.xyz with
// a tangent-space normal therefore gives its world x. The closing newline matters, because Guarded
// appends its #endif straight after this text.
const char kTbnVaryings[] = R"(varying vec4 TBN0;
varying vec4 TBN1;
varying vec4 TBN2;
)";

// Programs that need no joining. In the cutout vertex program faceNormal is the model's local -Z
// turned to world space, with w = 0 so that translation drops out, and facePos is a point on that
// plane; the specular cutout ending tests against both. It stores transformedNormal in vNormal and
// worldNormal in wNormal, whereas meshphysical_vert stores worldNormal in vNormal.
const ShaderChunkText kRootTexts[] = {
    {"glim_standard_cutout_vert", R"(#define PHYSICAL
varying vec3 vViewPosition;
varying vec3 eyeVec;
#ifndef FLAT_SHADED
varying vec3 vNormal;
varying vec3 wNormal;
#endif
#ifdef USE_NORMALMAP
attribute vec3 tangent;
attribute vec3 bitangent;
varying vec4 TBN0;
varying vec4 TBN1;
varying vec4 TBN2;
#endif
varying vec3 worldPos;
varying vec3 vertPos;
varying vec3 facePos;
varying vec3 faceNormal;
uniform vec3 occuPos;
#include <common>
#include <uv_pars_vertex>
#include <uv2_pars_vertex>
#include <displacementmap_pars_vertex>
#include <color_pars_vertex>
#include <fog_pars_vertex>
#include <morphtarget_pars_vertex>
#include <skin_params_vert>
#include <shadowmap_pars_vertex>
#include <logdepthbuf_pars_vertex>
#include <clipping_planes_pars_vertex>
#include <scrolling_mask_uniform_varying_declare_vert>
void main() {
#include <uv_vertex>
#include <uv2_vertex>
#include <color_vertex>
#include <beginnormal_vertex>
#include <morphnormal_vertex>
#include <skin_begin_vert>
#include <defaultnormal_vertex>
#ifndef FLAT_SHADED
  vNormal = normalize(transformedNormal);
#endif
#include <begin_vertex>
#include <morphtarget_vertex>
#include <skin_end_vert>
#include <displacementmap_vertex>
#include <project_vertex>
#include <logdepthbuf_vertex>
#include <clipping_planes_vertex>
  vViewPosition = -mvPosition.xyz;
  vertPos = (modelMatrix * vec4(transformed, 1.0)).xyz;
  facePos = (modelMatrix * vec4(occuPos, 1.0)).xyz;
  faceNormal = (modelMatrix * vec4(0.0, 0.0, -1.0, 0.0)).xyz;
  vec4 worldPosition = modelMatrix * vec4(transformed, 1.0);
#include <worldpos_vertex>
#include <shadowmap_vertex>
#include <fog_vertex>
#ifdef USE_NORMALMAP
  worldNormal = normalize(worldNormal);
  vec3 worldTangent = normalize((modelMatrix * vec4(tangent, 0.0)).xyz);
  vec3 worldBinormal = normalize((modelMatrix * vec4(bitangent, 0.0)).xyz);
  TBN0 = vec4(worldTangent.x, worldBinormal.x, worldNormal.x, worldPosition.x);
  TBN1 = vec4(worldTangent.y, worldBinormal.y, worldNormal.y, worldPosition.y);
  TBN2 = vec4(worldTangent.z, worldBinormal.z, worldNormal.z, worldPosition.z);
#endif
#ifndef FLAT_SHADED
  wNormal = normalize(worldNormal);
#endif
  worldPos = worldPosition.xyz;
  eyeVec = normalize(worldPosition.xyz - cameraPosition);
#include <scrolling_mask_varying_calculate_vert>
}
)"},
    {"meshbasic_vert", R"(#include <common>
#include <uv_pars_vertex>
#include <uv2_pars_vertex>
#include <envmap_pars_vertex>
#include <color_pars_vertex>
#include <fog_pars_vertex>
#include <morphtarget_pars_vertex>
#include <skinning_pars_vertex>
#include <logdepthbuf_pars_vertex>
#include <clipping_planes_pars_vertex>
void main() {
#include <uv_vertex>
#include <uv2_vertex>
#include <color_vertex>
#include <skinbase_vertex>
#ifdef USE_ENVMAP
#include <beginnormal_vertex>
#include <morphnormal_vertex>
#include <skinnormal_vertex>
#include <defaultnormal_vertex>
#endif
#include <begin_vertex>
#include <morphtarget_vertex>
#include <skinning_vertex>
#include <project_vertex>
#include <logdepthbuf_vertex>
#include <clipping_planes_vertex>
  vec4 worldPosition = modelMatrix * vec4(transformed, 1.0);
#include <worldpos_vertex>
#include <envmap_vertex>
#include <fog_vertex>
}
)"},
    // Unlit: base colour, light map, occlusion and environment blending.
    {"meshbasic_frag", R"(uniform vec3 diffuse;
uniform float opacity;
#ifndef FLAT_SHADED
varying vec3 vNormal;
#endif
#include <common>
#include <color_pars_fragment>
#include <uv_pars_fragment>
#include <uv2_pars_fragment>
#include <map_pars_fragment>
#include <alphamap_pars_fragment>
#include <aomap_pars_fragment>
#include <lightmap_pars_fragment>
#include <envmap_pars_fragment>
#include <fog_pars_fragment>
#include <specularmap_pars_fragment>
#include <logdepthbuf_pars_fragment>
#include <clipping_planes_pars_fragment>
void main() {
#include <clipping_planes_fragment>
  vec4 diffuseColor = vec4(diffuse, opacity);
#include <logdepthbuf_fragment>
#include <map_fragment>
#include <color_fragment>
#include <alphamap_fragment>
#include <alphatest_fragment>
#include <specularmap_fragment>
  specularStrength = 1.0;
  ReflectedLight reflectedLight = ReflectedLight(vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0));
#ifdef USE_LIGHTMAP
  reflectedLight.indirectDiffuse += texture2D(lightMap, vUv2).xyz * lightMapIntensity;
#else
  reflectedLight.indirectDiffuse += vec3(1.0);
#endif
#include <aomap_fragment>
  reflectedLight.indirectDiffuse *= diffuseColor.rgb;
  vec3 outgoingLight = reflectedLight.indirectDiffuse;
#include <envmap_fragment>
  gl_FragColor = vec4(outgoingLight, diffuseColor.a);
#include <premultiplied_alpha_fragment>
#include <tonemapping_fragment>
#include <encodings_fragment>
#include <fog_fragment>
}
)"},
    // World-space tangent frame and the packed-palette skinning.
    {"meshphysical_vert", R"(#define PHYSICAL
varying vec3 vViewPosition;
#ifndef FLAT_SHADED
varying vec3 vNormal;
#endif
#ifdef USE_NORMALMAP
attribute vec3 tangent;
attribute vec3 bitangent;
varying vec4 TBN0;
varying vec4 TBN1;
varying vec4 TBN2;
#endif
varying vec3 worldPos;
#include <common>
#include <uv_pars_vertex>
#include <uv2_pars_vertex>
#include <displacementmap_pars_vertex>
#include <color_pars_vertex>
#include <fog_pars_vertex>
#include <morphtarget_pars_vertex>
#include <skin_params_vert>
#include <shadowmap_pars_vertex>
#include <logdepthbuf_pars_vertex>
#include <clipping_planes_pars_vertex>
void main() {
#include <uv_vertex>
#include <uv2_vertex>
#include <color_vertex>
#include <beginnormal_vertex>
#include <morphnormal_vertex>
#include <skin_begin_vert>
#include <skinnormal_vertex>
#include <defaultnormal_vertex>
#include <begin_vertex>
#include <morphtarget_vertex>
#include <skin_end_vert>
#ifndef FLAT_SHADED
  vNormal = normalize(worldNormal);
#endif
#include <displacementmap_vertex>
#include <project_vertex>
#include <logdepthbuf_vertex>
#include <clipping_planes_vertex>
  vViewPosition = -mvPosition.xyz;
  vec4 worldPosition = modelMatrix * vec4(transformed, 1.0);
#include <worldpos_vertex>
#include <shadowmap_vertex>
#include <fog_vertex>
#ifdef USE_NORMALMAP
  worldNormal = normalize(worldNormal);
  vec3 worldTangent = normalize((modelMatrix * vec4(tangent, 0.0)).xyz);
  vec3 worldBinormal = normalize((modelMatrix * vec4(bitangent, 0.0)).xyz);
  TBN0 = vec4(worldTangent.x, worldBinormal.x, worldNormal.x, worldPosition.x);
  TBN1 = vec4(worldTangent.y, worldBinormal.y, worldNormal.y, worldPosition.y);
  TBN2 = vec4(worldTangent.z, worldBinormal.z, worldNormal.z, worldPosition.z);
#endif
  worldPos = worldPosition.xyz;
}
)"},
};

// Declares its own inputs instead of sharing kPbrFragmentDeclarations, because meshphysical_vert
// writes neither eyeVec nor wNormal. Both are made as locals in main instead.
const char kMeshPhysicalFragmentHead[] = R"(#define PHYSICAL
uniform vec3 diffuse;
uniform vec3 emissive;
uniform float roughness;
uniform float metalness;
uniform float smoothness;
uniform float opacity;
#ifndef STANDARD
uniform float clearCoat;
uniform float clearCoatRoughness;
#endif
varying vec3 vViewPosition;
#ifndef FLAT_SHADED
varying vec3 vNormal;
#endif
#ifdef USE_NORMALMAP
varying vec4 TBN0;
varying vec4 TBN1;
varying vec4 TBN2;
#endif
varying vec3 worldPos;
)";

// Here vNormal already holds the world normal, so wNormal is a plain copy of it. The vector eyeVec
// runs from the camera to the surface and is not normalized, unlike the varying that the cutout
// vertex program writes. This ending adds all four reflected light sums and the emission, then
// applies tone mapping, encoding, fog, premultiplied alpha and dithering in that order.
const char kMeshPhysicalFragmentMain[] = R"(#include <logdepthbuf_pars_fragment>
#include <clipping_planes_pars_fragment>
void main() {
#include <clipping_planes_fragment>
  vec4 diffuseColor = vec4(diffuse, opacity);
  ReflectedLight reflectedLight = ReflectedLight(vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0));
  vec3 totalEmissiveRadiance = emissive;
#ifndef FLAT_SHADED
  vec3 wNormal = vNormal;
#endif
  vec3 eyeVec = worldPos - cameraPosition;
#include <logdepthbuf_fragment>
#include <map_fragment>
#include <color_fragment>
#include <alphamap_fragment>
#include <alphatest_fragment>
#include <roughnessmap_fragment>
#include <metalnessmap_fragment>
#include <normal_fragment_begin>
#include <normal_fragment_maps>
#include <emissivemap_fragment>
#include <lights_physical_fragment>
#include <lights_fragment_begin>
#include <lights_fragment_maps>
#include <lights_fragment_end>
#include <aomap_fragment>
  vec3 outgoingLight = reflectedLight.directDiffuse + reflectedLight.indirectDiffuse +
                       reflectedLight.directSpecular + reflectedLight.indirectSpecular + totalEmissiveRadiance;
  gl_FragColor = vec4(outgoingLight, diffuseColor.a);
#include <tonemapping_fragment>
#include <encodings_fragment>
#include <fog_fragment>
#include <premultiplied_alpha_fragment>
#include <dithering_fragment>
}
)";

// Outputs direct light only: the indirect sums and the emission gathered earlier in main do not
// reach the colour. Alpha comes from diffuseColor, and the last brace closes the main opened by
// kPbrFragmentMainBegin.
const char kCutoutFragmentEnd[] = R"(
  vec3 outgoingLight = reflectedLight.directDiffuse + reflectedLight.directSpecular;
  gl_FragColor = vec4(outgoingLight, diffuseColor.a);
}
)";

// These serve the mask test in the ending below. With an identity model matrix and occuPos at the
// origin, a fragment at z = -2 gives a dot product of -2 and takes its alpha from the mask, while
// one at z = 3 gives 3 and does not. The mask is looked up by screen position with y flipped: in a
// 640 by 480 image, pixel (160, 120) reads the mask at (0.25, 0.75). A useOccu of zero or less
// turns off both this test and the snapping of alpha to 1.0.
const char kSpecularCutoutUniforms[] = R"(uniform vec3 specular;
uniform float imageWidth;
uniform float imageHeight;
uniform sampler2D segmentMask;
uniform int useOccu;
varying vec3 vertPos;
varying vec3 facePos;
varying vec3 faceNormal;
)";

// Segmentation occlusion: on the far side of the face plane the mask gives
// the alpha.
const char kSpecularCutoutFragmentEnd[] = R"(
  vec3 outgoingLight = reflectedLight.directDiffuse + reflectedLight.directSpecular +
                       reflectedLight.indirectDiffuse + totalEmissiveRadiance;
#include <scrolling_mask_color_calculate_frag>
#ifdef ALPHATEST
  float cutoutThreshold = ALPHATEST;
#else
  float cutoutThreshold = 0.5;
#endif
  if (alpha >= cutoutThreshold && useOccu > 0) alpha = 1.0;
  if (dot(faceNormal, facePos - vertPos) < 0.0 && useOccu > 0) {
    alpha = texture2D(segmentMask, vec2(gl_FragCoord.x / imageWidth, 1.0 - gl_FragCoord.y / imageHeight)).r;
    outgoingLight *= alpha;
  }
  gl_FragColor = vec4(outgoingLight, alpha);
}
)";

// Same light sum as the specular cutout ending, but without threshold or mask, so alpha is written
// as it stands and partial transparency survives.
const char kSpecularTransparentFragmentEnd[] = R"(
  vec3 outgoingLight = reflectedLight.directDiffuse + reflectedLight.directSpecular +
                       reflectedLight.indirectDiffuse + totalEmissiveRadiance;
  gl_FragColor = vec4(outgoingLight, alpha);
}
)";

// Wraps a piece of shader text in an #ifdef on the given name. The text must end with a newline,
// since a GLSL directive has to start its own line. For USE_NORMALMAP and the frame varyings the
// result is the #ifdef line, three varying lines and the #endif line.
std::string Guarded(const char* define, const char* text) {
  return std::string("#ifdef ") + define + "\n" + text + "#endif\n";
}

// The roots assembled from the shared pieces, once.
struct ComposedRoots {
  // The setup define goes first so that each included chunk can see it. The leading std::string is
  // needed because two character pointers cannot be added. The frame varyings are guarded to match
  // the vertex program, which declares them only under USE_NORMALMAP.
  std::string cutout_frag = std::string("#define PBR_UNITY\n") + kPbrFragmentDeclarations +
                            Guarded("USE_NORMALMAP", kTbnVaryings) + kPbrFragmentPars + kPbrFragmentTail +
                            kPbrFragmentMainBegin + kCutoutFragmentEnd;
  // The specular colour uniform comes in with kSpecularCutoutUniforms here, while the transparent
  // program declares it by itself. The scrolling mask declarations must stand before main, because
  // the ending includes the chunk that does the matching colour step.
  std::string specular_cutout_frag = std::string("#define SPECULAR_SETUP\n") + kPbrFragmentDeclarations +
                                     kSpecularCutoutUniforms + kTbnVaryings + kPbrFragmentPars + kPbrFragmentTail +
                                     "#include <scrolling_mask_sampler_varying_declare_frag>\n" +
                                     kPbrFragmentMainBegin + kSpecularCutoutFragmentEnd;
  // The specular-map chunks stay: the specular set-up reads specColor.
  std::string specular_transparent_frag = std::string("#define SPECULAR_SETUP\n") + kPbrFragmentDeclarations +
                                          "uniform vec3 specular;\n" + Guarded("USE_NORMALMAP", kTbnVaryings) +
                                          kPbrFragmentPars + kPbrFragmentTail + kPbrFragmentMainBegin +
                                          kSpecularTransparentFragmentEnd;
  // Needs no setup define in front, as its head already starts with PHYSICAL. The tail piece is
  // left out since the main piece carries the depth and clipping includes.
  std::string mesh_physical_frag = std::string(kMeshPhysicalFragmentHead) + kPbrFragmentPars + kMeshPhysicalFragmentMain;
  std::vector<ShaderChunkText> table;

  // Runs after the member initializers, so the four strings are finished before their addresses
  // are taken. The table stores bare pointers into them: changing a string later, or copying this
  // object and letting the source die, would leave entries pointing at freed text.
  ComposedRoots() {
    // The complete programs are copied as name and text pointers only; the literals themselves
    // live as long as the program.
    table.assign(std::begin(kRootTexts), std::end(kRootTexts));
    // Growing the vector may move the entries but not the strings they point to, so earlier
    // pointers stay good.
    table.push_back({"glim_standard_cutout_frag", cutout_frag.c_str()});
    table.push_back({"glim_standard_specular_cutout_frag", specular_cutout_frag.c_str()});
    table.push_back({"glim_standard_specular_transparent_frag", specular_transparent_frag.c_str()});
    // With this entry the table holds eight: four from kRootTexts and four joined ones.
    table.push_back({"meshphysical_frag", mesh_physical_frag.c_str()});
  }
};

}  // namespace

// Returns a view, not a copy; the caller must not free it.
ShaderChunkTable RootChunkTexts() {
  // A local static is built on the first call, and C++ makes that safe when several threads call
  // at once. Later calls reuse it, and being const it keeps the stored pointers valid.
  static const ComposedRoots roots;
  return {roots.table.data(), roots.table.size()};
}

}  // namespace gxrender
