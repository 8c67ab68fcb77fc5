// Avatar work per frame on the CPU. Fit: gx_fit_avatar_model on the
// blend-shape path with two eyes, against the bare library fit with the same
// weight write. Features: UpdateAvatarFeatures with five glasses on a
// skinned avatar's head bone, against a hand-written loop computing the same
// matrices from the same bone lookup.
#include <string>
#include <vector>

#include "Face3DSupport/face3d_support.h"
#include "chain_model_gltf.h"
#include "de3rido/de3rido_avatar.h"
#include "de3rido/gx_memory_pak.h"
#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/blend_shapes.h"
#include "gxrender/game_object.h"
#include "gxrender/scene_components.h"

namespace {

// Fills 53 deterministic weights by stepping 7 through the residues of 50, so neighbours differ
// and none leaves 0 to 0.735. For example i = 7 gives 49 and 0.735, and i = 8 wraps to 56 % 50 = 6
// and 0.09.
std::vector<float> BenchCoefficients() {
  std::vector<float> c(53);
  for (int i = 0; i < 53; ++i) c[i] = 0.015f * float((i * 7) % 50);
  return c;
}

// An avatar node with a 52-shape skinned renderer and two eye nodes.
struct FitScene {
  // The handle probes GL at creation: give it a context.
  dovoradad::EaglContext context{3};
  // Members initialise in declaration order, so the context is made current here before the next
  // member creates the handle. Moving handle above this line would break that.
  bool current = context.makeCurrent();
  gx_render_handle_t* handle = gx_create_render_handle(545);
  gxrender::GameObject avatar_node{nullptr}, left_node{nullptr}, right_node{nullptr};
  gx_render_object_t* avatar = new gx_render_object_t();
  gx_render_object_t* eyes[2] = {new gx_render_object_t(), new gx_render_object_t()};
  gxrender::SkinnedMeshRenderer* renderer = nullptr;

  FitScene() {
    avatar->game_object = &avatar_node;
    eyes[0]->game_object = &left_node;
    eyes[1]->game_object = &right_node;
    avatar->name = "avatar";
    eyes[0]->name = "left_eye";
    eyes[1]->name = "right_eye";
    // From here the handle lists all three objects, and the destructor walks the same list, so a
    // further object belongs here too.
    handle->render_objects = {avatar, eyes[0], eyes[1]};
    renderer = avatar_node.GetOrCreateSkinnedMeshRenderer();
    gxrender::BlendShapes shapes;
    // 500 vertices with three coordinates give 1500 rows, and there is one column per shape. Names
    // s1 to s52 go to columns 1 to 52, which leaves column 0 outside the 52 named shapes.
    shapes.vertices = Eigen::MatrixXf::Constant(3 * 500, 53, 0.1f);
    shapes.names.assign(53, "");
    for (int k = 1; k < 53; ++k) shapes.names[k] = "s" + std::to_string(k);
    renderer->SetBlendShapeData(shapes);
    gx_attach_avatar_model_from_object(handle, nullptr, avatar);
    CFace3DSupport* support = Face3DSupportOf(handle);
    for (int k = 0; k < 2; ++k) support->AttachComponent(0, avatar, eyes[k], k, gxrender::Mat4());
  }
  ~FitScene() {
    // The nodes belong to this record, not to the objects.
    for (gx_render_object_t* o : handle->render_objects) o->game_object = nullptr;
    // Runs while the context is still alive, because members are destroyed only after this body
    // ends.
    gx_destroy_render_handle(handle);
  }
};

void FitOurs(benchmark::State& state) {
  FitScene scene;
  const std::vector<float> input = BenchCoefficients();
  const float pose[3] = {5.0f, -10.0f, 2.0f};
  std::vector<float> c;
  for (auto _ : state) {
    // The weights are restored on each pass, so a fit never starts from the previous result. After
    // the first pass the assignment reuses the vector's storage, and the peer pays for the same
    // copy.
    c = input;
    benchmark::DoNotOptimize(gx_fit_avatar_model(scene.handle, 0, scene.avatar, 1, pose, c.data(), 3));
  }
}

void FitPeer(benchmark::State& state) {
  FitScene scene;
  gx_face3d_handle_t* library = nullptr;
  gx_face3d_create_handle(&library);
  int resource = -1, instance = -1;
  gx_face3d_create_empty_resource(library, &resource);
  gx_face3d_creat_expression_instance(library, resource, &instance);
  const std::vector<float> input = BenchCoefficients();
  std::vector<float> c;
  for (auto _ : state) {
    c = input;
    gx_face3d_fit_expression(library, resource, instance, c.data(), nullptr, 1);
    // Reads 52 fitted values back over the input in c, which is why the loop has to refill c
    // before the next fit.
    gx_face3d_get_expression(library, resource, instance, c.data(), 52);
    scene.renderer->SetBlendShapeWeight2(c.data(), 52, 0, 0, false, false, true);
    benchmark::DoNotOptimize(c.data());
  }
  gx_face3d_destroy_handle(library);
}

// A skinned chain avatar whose head bone wears five features.
struct FeatureScene {
  dovoradad::EaglContext context{3};
  gx_render_handle_t* handle = nullptr;
  gx_render_object_t* avatar = nullptr;
  std::vector<gx_render_object_t*> features;
  std::string body;
  // Becomes true only after the avatar and all five features are in place. Any early return in the
  // constructor leaves it false, and both benchmarks then skip.
  bool ok = false;

  FeatureScene() {
    if (!context.makeCurrent()) return;
    handle = gx_create_render_handle(545);
    body = gxtest::ChainModelGltf(3);
    // Renames the first quoted B2, four characters with its quotes, to the bone that the feature
    // document names as parent. It must happen before the package takes its pointer, since the
    // longer text may move the string's storage.
    for (const char* from : {"\"B2\""}) body.replace(body.find(from), 4, "\"Bip001 Head\"");
    gx_memory_pak_t package;
    package.scene_data = reinterpret_cast<unsigned char*>(&body[0]);
    package.scene_size = body.size();
    if (gx_create_render_object_from_memory(handle, &avatar, &package, "body", nullptr, 1, 1, 1) != 0) return;
    std::vector<float> shapes(24 * 53, 0.5f);
    std::vector<int32_t> triangles = {0, 1, 2};
    // The shape array holds 24 rows of 53 values, matching the two sizes passed here, and the
    // three indices describe a single triangle.
    Face3DSupportOf(handle)->CreateFace3DDataFromArrays(0, avatar, shapes.data(), 24, 53, triangles.data(), 3, 1);
    avatar->face3d_avatar = 1;
    const char* document = R"({"parts3d": {"modelList": [{"featureParams": {"featureType": "glass",
        "parent": {"boneName": "Bip001 Head"},
        "featureTransform": {"localPosition": {"x": 0, "y": 0.5, "z": 0.25},
                             "localRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
                             "localScale": {"x": 1, "y": 1, "z": 1}}}}]}})";
    for (int i = 0; i < 5; ++i) {
      gx_render_object_t* feature = nullptr;
      const std::string name = "feature" + std::to_string(i);
      // The features are loaded from the same package as the avatar, so body has to stay unchanged
      // until this loop is done.
      if (gx_create_render_object_from_memory(handle, &feature, &package, name.c_str(), nullptr, 1, 0, 1) != 0) return;
      if (gx_add_feature_to_avatar_model(handle, 0, avatar, feature, document) != 0) return;
      features.push_back(feature);
    }
    ok = true;
  }
  ~FeatureScene() {
    // Covers partly built scenes as well: the handle is released even when a later load failed,
    // with the context made current first.
    if (handle != nullptr && context.makeCurrent()) gx_destroy_render_handle(handle);
  }
};

void FeaturesOurs(benchmark::State& state) {
  FeatureScene scene;
  if (!scene.ok) return state.SkipWithError("no GL context or models");
  for (auto _ : state) benchmark::DoNotOptimize(UpdateAvatarFeatures(scene.handle, 0, scene.avatar));
}

void FeaturesPeer(benchmark::State& state) {
  FeatureScene scene;
  if (!scene.ok) return state.SkipWithError("no GL context or models");
  gxrender::AssimpSceneAnimator* animator = scene.avatar->animated_entity->animator();
  // The map is copied once outside the timed loop, but its entries still point at the live
  // objects, so the writes below reach the real features.
  const FeatureMap features = Face3DSupportOf(scene.handle)->GetAvatarFeatures(0, scene.avatar);
  for (auto _ : state) {
    for (const auto& entry : features) {
      const gxrender::Mat4 bone = animator->GetBoneWorldTransform(entry.second.bone_name, 0);
      // The product is avatar times bone times local: the feature's own offset applies first, then
      // the bone, then the avatar's placement. Swapping the factors would move the offset out of
      // the bone's space.
      const gxrender::Mat4 m = gxrender::Mat4::Multiply(
          gxrender::Mat4::Multiply(scene.avatar->matrices[0], bone), entry.second.local);
      entry.second.object->matrices[0] = m;
    }
    benchmark::DoNotOptimize(scene.features.data());
  }
}

}  // namespace

// The macro joins the name with ":ours" and ":peer" by literal concatenation, so it must be a
// string literal and not a variable.
DZ_BENCH_PAIR("avatar_fit_blendshapes_two_eyes", FitOurs, FitPeer);
DZ_BENCH_PAIR("avatar_features_five", FeaturesOurs, FeaturesPeer);
