// The fill order of the built-in resource registry, in one table.
#include "resources/builtin_resource_store.h"

namespace dovoradad {

const char* const kBuiltinResourceOrder[] = {
    "pose_model", "commonVertexRoraziz", "commonFragment", "vertex2D", "__default_beautify",
    "bgEdgeMask", "bgEdgeV", "bgEdgeF", "headAnimationV", "headAnimationF", "filterRGBAInput2d",
    "filterRGBAYCRCB2d", "filterBGRAInput3d", "filterColorSpace6", "newFilter", "littleFace",
    "shrink", "enlarge", "smoothNew", "guassFilter", "guassFilterV", "beautifyMask", "appleMusle",
    "whitenReddenSigmoid", "lookupReddenSigmoid", "lookupWhitenSigmoid", "lookupWhitenSigmoid2",
    "lookupWhitenSigmoid3", "lookupContrastSigmoid", "lookupWhiten", "contrastSigmoid",
    "saturation", "highPassV", "highPassF", "meanFilterV", "meanFilterF", "meanFilterAndHighpass",
    "meanFilterAlpha", "smoothV", "smoothF", "smoothLip", "standardFaceMask", "sharpen_face_mask",
    "brightFace", "clearTable", "changeAlpha", "bokehFilter", "bokehBright", "bokehProcess",
    "trickHDR", "dofHoriR", "dofHoriG", "dofHoriB", "dofVert", "deformation", "faceMorphVS",
    "faceMorph", "faceMorphBatch", "makeupLips", "makeupNose", "makeupLipLUT", "makeupEyeLash",
    "makeupEyeball", "makeupEyeballVS", "FaceOcclusion", "makeupMerge", "foundation", "blendColor",
    "noisePoint", "eyeMask", "genEyeMaskVS", "genEyeMaskFS", "pose_model", "2DFaceKeyPoints",
    "rgb2gray", "makeupVertex", "DrawPointVertex", "DrawPoint", "SetAlpha",
    "vs_face_stretch_shader", "vs_face_stretch2_shader", "ps_blur_shader", "vs_blur_shader",
    "lightBlurVS", "lightBlurFS", "imageEnhancementF", "ps_several_beautify_shader",
    "vs_several_beautify_shader", "sharpenVS", "sharpenFS", "interplateTable", "coneErodeVS",
    "coneErodeFS", "coneFilterVS", "coneFilterFS", "tryonHaircolorVS", "tryonHaircolorFS",
    "hairDarkBrightness", "hairLightBrightness", "tryonVS", "tryonLipstickFS", "tryonBlushFS",
    "tryonFoundationFS", "tryonContourFS", "tryonEyeshadowFS", "tryonEyelinerFS", "tryonEyelashFS",
    "tryonLiplineFS", "tryonLiplineFullFS", "tryonFadeBrowFS", "tryon2VS", "tryonBrowFS",
    "tryonStamplinerFS", "2dsticker", "Blend", "Blendes2", "DrawFace", "vs_Blend", "vs_Blendes2",
    "vs_Segment", "Segment", "Cutout", "vs_Cutout", "SegmentBlend", "GenMask", "nv21ToRGB",
    "rgb2yuv", "color_convert_v", "FXAA", "faceKeypoints", "defaultFaceMeshObj", "3DStickerHead",
    "ps_diff_spec_bump_env_light_shader", "ps_diff_spec_bump_env_shader",
    "ps_diff_spec_env_light_shader", "ps_diff_spec_env_shader", "ps_particle_add_shader",
    "ps_particle_blend_premultiply_shader", "ps_particle_blend_shader",
    "ps_particle_multiply_shader", "ps_particle_shader", "ps_shadow_depth_shader",
    "ps_shadow_ground_shader", "ps_shadow_skin_depth_shader", "ps_skin_diff_spec_bump_env_shader",
    "ps_skin_diff_spec_bump_env_light_shader", "ps_skin_diff_spec_env_light_shader",
    "ps_skin_diff_spec_env_shader", "ps_skinning_shader", "ps_skybox_shader",
    "vs_cpu_skinning_shader", "vs_diff_spec_bump_env_light_shader", "vs_diff_spec_bump_env_shader",
    "vs_diff_spec_env_light_shader", "vs_diff_spec_env_shader", "vs_particle_shader",
    "vs_shadow_depth_shader", "vs_shadow_ground_shader", "vs_shadow_skin_depth_shader",
    "vs_skin_diff_spec_bump_env_light_shader", "vs_skin_diff_spec_bump_env_shader",
    "vs_skin_diff_spec_env_light_shader", "vs_skin_diff_spec_env_shader", "vs_skinning_shader",
    "vs_skybox_shader", "Common3D", "Common3DV", "FaceMaskV", "vs_background_shader",
    "ps_background_shader", "ps_shader_nv21yuv", "vs_face_shader", "ps_face_shader",
    "vs_ToonShader_FlatColor", "ps_ToonShader_FlatColor", "vs_ToonShader_Outline",
    "ps_ToonShader_Outline", "blendMode", "vs_particle_add_uv_anim_shader",
    // Pieces the try-on programs include.
    "tryonMask", "tryonLipOcclusion", "tryonLayers", "tryonSingleMask",
    // Pieces the colour-filter programs include.
    "toneFilterColour", "toneFilterMask",
    // The piece the face stretch programs include.
    "faceStretchWarp",
    // The piece every program reading a placed segment mask includes.
    "placedMask",
};

const size_t kBuiltinResourceOrderCount =
    sizeof(kBuiltinResourceOrder) / sizeof(kBuiltinResourceOrder[0]);

}  // namespace dovoradad
