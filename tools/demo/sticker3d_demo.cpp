// A 3D glasses sticker on the bundled photograph through the exported calls:
// the face found by the human-action calls with the converted face package,
// a glasses model (two dark lenses and a bridge) written here as an ASCII FBX
// at the eyes of the head model the face pose is fitted with, packed as a 3D
// sticker package and drawn by du_zadero_effect_render
// (effect_3d_sticker.png).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"
#include "effect/material/material_package.h"
#include "effect/module/module_kinds.h"
#include "effect/render/render_kinds.h"
#include "head_pose/face_pose_calc.h"
#include "sticker_ring.h"

namespace {

// The module and render kinds (the 3D sticker among them) stay linked.
[[maybe_unused]] volatile auto kKeep3DModuleKinds = &dovoradad::ar::effect::RegisterModuleKinds;
[[maybe_unused]] volatile auto kKeep3DRenderKinds = &dovoradad::ar::effect::RegisterRenderKinds;

struct Point3 {
  double x, y, z;
};

// Mean of the head model's base points [first, last].
Point3 ModelMean(const solve_pose::KeypointModel& model, int first, int last) {
  Point3 p{0, 0, 0};
  for (int i = first; i <= last; ++i) {
    p.x += model.basePoints(0, i);
    p.y += model.basePoints(1, i);
    p.z += model.basePoints(2, i);
  }
  const double n = last - first + 1;
  return {p.x / n, p.y / n, p.z / n};
}

// One mesh of triangles (vertices in head-model axes, and index triples)
// written as an ASCII FBX document with one dark material; every vertex faces
// `forward` along the head model's z. A face-placed sticker is drawn in the
// head model's own axes, so the vertices are written as they are.
std::string GlassesFbx(const std::vector<Point3>& vertices, const std::vector<int>& triangles,
                       double forward) {
  std::ostringstream f;
  f << "; FBX 7.4.0 project file\n"
       "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
       "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
       "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n\t}\n}\n"
       "Objects:  {\n\tGeometry: 1000, \"Geometry::glasses\", \"Mesh\" {\n";
  f << "\t\tVertices: *" << 3 * vertices.size() << " {\n\t\t\ta: ";
  for (size_t i = 0; i < vertices.size(); ++i)
    f << (i ? "," : "") << vertices[i].x << "," << vertices[i].y << "," << vertices[i].z;
  f << "\n\t\t}\n\t\tPolygonVertexIndex: *" << triangles.size() << " {\n\t\t\ta: ";
  for (size_t i = 0; i < triangles.size(); ++i)
    f << (i ? "," : "") << (i % 3 == 2 ? -triangles[i] - 1 : triangles[i]);
  f << "\n\t\t}\n\t\tGeometryVersion: 124\n"
       "\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
       "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
       "\t\t\tReferenceInformationType: \"Direct\"\n";
  f << "\t\t\tNormals: *" << 3 * triangles.size() << " {\n\t\t\t\ta: ";
  for (size_t i = 0; i < triangles.size(); ++i) f << (i ? "," : "") << "0,0," << forward;
  f << "\n\t\t\t}\n\t\t}\n"
       "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
       "\t\t\tMappingInformationType: \"AllSame\"\n"
       "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
       "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
       "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
       "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
       "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
       "\t\t}\n\t}\n"
       "\tModel: 2000, \"Model::glasses\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
       "\tMaterial: 3000, \"Material::lens\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n"
       "\t\tProperties70:  {\n"
       "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.06,0.06,0.1\n"
       "\t\t\tP: \"AmbientColor\", \"Color\", \"\", \"A\",0.03,0.03,0.05\n"
       "\t\t\tP: \"Opacity\", \"double\", \"Number\", \"\",1\n"
       "\t\t}\n\t}\n"
       "\tTexture: 4000, \"Texture::lens\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
       "\t\tTextureName: \"Texture::lens\"\n\t\tFileName: \"lens.png\"\n\t\tRelativeFilename: \"lens.png\"\n\t}\n}\n"
       "Connections:  {\n\tC: \"OO\",1000,2000\n\tC: \"OO\",2000,0\n\tC: \"OO\",3000,2000\n"
       "\tC: \"OP\",4000,3000, \"DiffuseColor\"\n}\n";
  return f.str();
}

// Two round lenses over the head model's eyes (points 52-57 and 58-63) and a
// bridge between them, a little in front of the eyes towards the nose tip
// (point 46); empty when the model is missing.
std::string GlassesModel() {
  solve_pose::KeypointModel model;
  if (!dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model) || model.basePoints.cols() < 106)
    return std::string();
  const Point3 left = ModelMean(model, 52, 57), right = ModelMean(model, 58, 63), nose = ModelMean(model, 46, 46);
  const double span = std::hypot(right.x - left.x, right.y - left.y);
  const double eyesZ = 0.5 * (left.z + right.z), z = eyesZ + 0.6 * (nose.z - eyesZ);
  const double forward = nose.z > eyesZ ? 1.0 : -1.0, radius = 0.42 * span;
  std::vector<Point3> v;
  std::vector<int> t;
  for (const Point3& eye : {left, right}) {
    const int centre = static_cast<int>(v.size());
    v.push_back({eye.x, eye.y, z});
    constexpr int kRim = 24;
    for (int i = 0; i < kRim; ++i) {
      const double a = 2.0 * M_PI * i / kRim;
      v.push_back({eye.x + radius * std::cos(a), eye.y + 0.8 * radius * std::sin(a), z});
      t.insert(t.end(), {centre, centre + 1 + i, centre + 1 + (i + 1) % kRim});
    }
  }
  const double half = 0.06 * span, midY = 0.5 * (left.y + right.y) - 0.25 * radius;
  const double x0 = std::min(left.x, right.x) + 0.9 * radius, x1 = std::max(left.x, right.x) - 0.9 * radius;
  const int b = static_cast<int>(v.size());
  v.insert(v.end(), {{x0, midY - half, z}, {x1, midY - half, z}, {x1, midY + half, z}, {x0, midY + half, z}});
  t.insert(t.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  return GlassesFbx(v, t, forward);
}

// The lenses' picture: a dark, slightly blue tint (the untextured legacy
// material draws white).
std::string LensPng() {
  const unsigned char tint[4] = {18, 20, 34, 255};
  std::vector<unsigned char> pixels;
  for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), tint, tint + 4);
  return PngBytes(2, 2, 4, pixels.data());
}

// A 3D sticker package: one face-placed model read from its own FBX file
// with its picture, kept in front of the face (no head occluder).
std::string GlassesPackage(const std::string& fbx) {
  const std::string json =
      R"({"version":"2.0","parts3d":{"modelList":[{"fileName":"glasses.fbx","textureSubPath":"tex","positionType":"FACE",)"
      R"("positionOcclusion":false}],"lights":{"enable":true,"envLight":[0.4,0.4,0.4,1]}}})";
  dovoradad::ar::GXZipWriter writer;
  writer.addFile("glasses/glasses.json", json.data(), json.size(), 0);
  writer.addFile("glasses/glasses.fbx", fbx.data(), fbx.size(), 0);
  const std::string lens = LensPng();
  writer.addFile("glasses/tex/lens.png", lens.data(), lens.size(), 0);
  const std::shared_ptr<dovoradad::ar::GXMemoryBuffer> archive = writer.finishToBuffer();
  if (!archive || !archive->data) return std::string();
  return std::string(reinterpret_cast<const char*>(archive->data), static_cast<size_t>(archive->size));
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  std::vector<unsigned char> photo;
  int W = 0, H = 0;
  std::string models;
  if (!StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, photo, W, H, models)) return 1;
  const std::string error = ModelsProblem(models);
  if (!error.empty()) {
    std::fprintf(stderr, "%s", error.c_str());
    return 1;
  }
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }

  // The face from the converted face package, tracked over a few frames
  // on this thread as a video would be.
  du_zadero_handle_t tracker = nullptr;
  if (!demo.Check(du_zadero_human_action_create((models + "/face_video.model").c_str(), 1u << 16, &tracker),
                  "du_zadero_human_action_create"))
    return 1;
  du_zadero_human_action_t faces{};
  bool detected = true;
  for (int frame = 0; frame < 3 && detected; ++frame)
    detected = demo.Check(du_zadero_human_action_detect(tracker, photo.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0,
                                                        DU_ZADERO_FACE_DETECT, &faces),
                          "du_zadero_human_action_detect");
  if (!detected || faces.face_count < 1) {
    std::fprintf(stderr, "no face on the photograph\n");
    du_zadero_human_action_destroy(tracker);
    return 1;
  }
  const du_zadero_106_t& f = faces.p_face[0].face106;
  std::printf("face at (%d, %d)-(%d, %d), yaw %.1f, pitch %.1f, roll %.1f\n", f.rect.left, f.rect.top,
              f.rect.right, f.rect.bottom, f.yaw, f.pitch, f.roll);

  const std::string fbx = GlassesModel();
  const std::string package = fbx.empty() ? std::string() : GlassesPackage(fbx);
  du_zadero_effect_handle_t effect = nullptr;
  int packageId = -1;
  std::vector<unsigned char> out(photo.size(), 0);
  gx_effect_buffer_t buffer{package.data(), static_cast<int>(package.size())};
  if (demo.Check(package.empty() ? -1 : 0, "glasses package") &&
      demo.Check(du_zadero_effect_create_handle(0, &effect), "du_zadero_effect_create_handle") &&
      demo.Check(du_zadero_effect_add_package_from_buffer(effect, &buffer, &packageId),
                 "du_zadero_effect_add_package_from_buffer")) {
    gx_image_t src{photo.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0.0};
    gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0.0};
    gx_effect_render_in_param_t input{};
    input.p_human = &faces;
    input.p_image = &src;
    gx_effect_render_out_param_t output{};
    output.p_image = &dst;
    // The first frames make the renderer and load the model.
    bool rendered = true;
    for (int frame = 0; frame < 3 && rendered; ++frame)
      rendered = demo.Check(du_zadero_effect_render(effect, &input, &output), "du_zadero_effect_render");
    if (rendered) {
      size_t changed = 0;
      for (size_t i = 0; i < out.size(); ++i) changed += out[i] != photo[i];
      std::printf("glasses: %zu channel values changed\n", changed);
      if (changed == 0) ++demo.failures;
      demo.Write("effect_3d_sticker.png", out.data(), W, H, 4, W * 4, "3D glasses sticker");
    }
  }
  if (effect) du_zadero_effect_destroy_handle(effect);
  du_zadero_human_action_destroy(tracker);
  return demo.failures == 0 ? 0 : 1;
}
