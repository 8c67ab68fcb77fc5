// Scene set-up of the 3D renderer on zip packages whose models are ASCII FBX
// documents, read by the package reader as an application's package would
// be: a legacy sticker from its own model file (glTF and OBJ ones with the
// files they name beside them), one metascene load serving
// every module of the package with all its models hidden, asynchronous
// loading releasing the decoded data once, lights turned with the frame, and
// a trousers occluder that the package lacks, and the trouser-leg mask its
// occluder reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ascii_fbx_kit.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect3d/texture_sequence_node.h"
#include "effect3d_test_kit.h"
#include "foot_points_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/texture.h"
#include "gxrender/scene_components.h"
#include "../human_action/log_capture.h"

namespace {

using namespace dovoradad::ar::effect;

// One FBX document of three squares of distinct sizes (half sides 0.25, 0.5
// and 1), the hat textured with the picture beside the document.
std::string FbxSetupModels() {
  dz_test::FbxDocument doc;
  doc.materials.push_back(dz_test::FbxMaterial{"felt", "felt.png", {0.8f, 0.8f, 0.8f}});
  doc.meshes.push_back(dz_test::FbxSquare("hat", 0.25f));
  doc.meshes.back().material = 0;
  doc.meshes.push_back(dz_test::FbxSquare("cap", 0.5f));
  doc.meshes.push_back(dz_test::FbxSquare("boot", 1.0f));
  return dz_test::AsciiFbx(doc);
}

// A metascene placing one node per model, each drawing its FBX node.
const char kFbxSetupScene[] = R"({"gameobject": [
    {"name": "root", "children": [1, 2, 3]},
    {"name": "hat", "meshrenderer": {"mesh": "models.fbx", "submesh": "hat"}},
    {"name": "cap", "meshrenderer": {"mesh": "models.fbx", "submesh": "cap"}},
    {"name": "boot", "meshrenderer": {"mesh": "models.fbx", "submesh": "boot"}}],
  "scene": {"nodes": [0]}})";

dz_test::Members FbxSetupMembers() {
  return {{"bear/3d/bear.metascene", kFbxSetupScene},
          {"bear/3d/models.fbx", FbxSetupModels()},
          {"bear/3d/felt.png", dz_test::ColourPng(4, 4, 200, 30, 30, 255)}};
}

// The half width of the box the object's node draws (its selected submesh).
float FbxSetupHalfWidth(gx_render_object_t* object) {
  if (!object || !object->game_object) return -1.0f;
  gxrender::MeshRenderer* renderer = object->game_object->FindMeshRenderer();
  if (!renderer) return -1.0f;
  if (!renderer->GetSubMeshIndices()) return -2.0f;
  renderer->UpdateBounds();
  if (!renderer->bounds.IsValid()) return -1.0f;
  return 0.5f * (renderer->bounds.max.x - renderer->bounds.min.x);
}

// True when the first material of the object's model has a diffuse picture.
bool FbxSetupHasTexture(gx_render_object_t* object) {
  if (!object) return false;
  gxrender::CMeshEntity* entity = object->mesh_entity.get();
  if (!entity && object->game_object)
    if (gxrender::MeshRenderer* renderer = object->game_object->FindMeshRenderer()) entity = renderer->meshEntity;
  if (!entity || !entity->mesh() || !entity->mesh()->meshGroup) return false;
  const auto& materials = entity->mesh()->meshGroup->materials;
  return !materials.empty() && materials[0] && materials[0]->diffuseTexture;
}

class Sticker3DFbxSetupGL : public dz_test::GLTest {
 protected:
  void TearDown() override {
    instances_.clear();
    modules_.clear();
    if (env_ && packageId_ > 0) env_->manager->removePackage(packageId_);
    renderer_.reset();
    env_.reset();
    dz_test::GLTest::TearDown();
  }
  // Loads the members as package "bear" and reads its description with
  // the package reader; the reader makes the modules and the 3D part.
  void Read(bool synchronous, const dz_test::Members& members, const std::string& description) {
    env_.reset(new e3d_test::Env(synchronous));
    env_->Load("bear", members);
    packageId_ = env_->manager->PackageReader(Json::parse(description), "bear");
    ASSERT_GT(packageId_, 0);
    renderer_.reset(new Sticker3DRenderer(synchronous, false));
    for (GXInsideBaseModule* module : env_->manager->getModulesOfPackage(packageId_)) {
      auto* m3d = dynamic_cast<GXInsideBase3DModule*>(module);
      ASSERT_NE(m3d, nullptr);
      modules_.push_back(m3d);
      instances_.emplace_back(renderer_->createInstance(m3d, 0));
    }
  }
  GXRenderInstance* InstanceOf(const std::string& name) {
    for (size_t i = 0; i < modules_.size(); ++i)
      if (modules_[i]->getName() == name) return instances_[i].get();
    return nullptr;
  }
  GXRenderFrameContext Frame(int rotation = 0) {
    GXRenderFrameContext c;
    c.width = 32, c.height = 32, c.rotate = rotation;
    c.frameIndex = frame_++;
    return c;
  }
  // Repeats the set-up of `instance` frame after frame until it reports
  // ready (asynchronous loading never waits).
  bool SetUpWithin(GXRenderInstance* instance, int frames) {
    for (int f = 0; f < frames; ++f) {
      if (renderer_->setupScene(instance, Frame())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::unique_ptr<e3d_test::Env> env_;
  std::unique_ptr<Sticker3DRenderer> renderer_;
  std::vector<GXInsideBase3DModule*> modules_;  // owned by the package manager
  std::vector<std::unique_ptr<GXRenderInstance>> instances_;
  int32_t packageId_ = 0;
  int frame_ = 0;
};

// Three named models: the reader makes three modules from one load.
const char kFbxThreeModels[] = R"({"version": "2.0", "parts3d": {"metaScenePath": "3d",
    "modelList": [{"name": "hat", "positionType": "FRONT", "positionOcclusion": false},
                  {"name": "cap", "positionType": "FRONT", "positionOcclusion": false},
                  {"name": "boot", "positionType": "FRONT", "positionOcclusion": false}]}})";

TEST_F(Sticker3DFbxSetupGL, OneMetasceneLoadServesEveryModuleWithItsModelsHidden) {
  Read(true, FbxSetupMembers(), kFbxThreeModels);
  ASSERT_EQ(modules_.size(), 3u);
  ASSERT_TRUE(renderer_->setupScene(InstanceOf("cap"), Frame()));
  gx_render_handle_t* handle = renderer_->handle();
  ASSERT_NE(handle, nullptr);
  PackageScene& scene = renderer_->sceneOf(packageId_);
  ASSERT_NE(scene.metascene, nullptr);
  // The first set-up of any module makes every model of the package, hidden,
  // each drawing its own FBX node.
  ASSERT_EQ(scene.objects.size(), 3u);
  const std::vector<std::pair<std::string, float>> halves = {{"hat", 0.25f}, {"cap", 0.5f}, {"boot", 1.0f}};
  for (const auto& want : halves) {
    SCOPED_TRACE(want.first);
    gx_render_object_t* object = scene.objects[want.first];
    ASSERT_NE(object, nullptr);
    for (int s = 0; s < kGxInstanceSlots; ++s) EXPECT_EQ(object->visible[s], 0) << "slot " << s;
    EXPECT_NEAR(FbxSetupHalfWidth(object), want.second, 1e-4f);
  }
  EXPECT_TRUE(FbxSetupHasTexture(scene.objects["hat"])) << "the picture beside the document";
  // The synchronous set-up hands the decoded package data back at once.
  GX3DPackage* package = modules_[0]->get3DPackage();
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->resourceManager()->memoryPak().scene_data, nullptr);

  // The other modules reuse the scene and find their own model.
  const auto objects = scene.objects;
  for (const char* name : {"hat", "boot"}) {
    ASSERT_TRUE(renderer_->setupScene(InstanceOf(name), Frame())) << name;
    EXPECT_EQ(renderer_->findRenderObject(dynamic_cast<GXInsideBase3DModule*>(InstanceOf(name)->getModule())),
              objects.at(name));
  }
  EXPECT_EQ(handle->scenes.size(), 1u);
  EXPECT_EQ(renderer_->sceneOf(packageId_).objects, objects);
  EXPECT_EQ(handle->render_objects.size(), 3u);
  renderer_->releasePackages({packageId_});
  EXPECT_TRUE(handle->scenes.empty());
  EXPECT_TRUE(handle->render_objects.empty());
}

TEST_F(Sticker3DFbxSetupGL, AsynchronousLoadPollsThenReleasesThePackageDataOnce) {
  Read(false, FbxSetupMembers(), kFbxThreeModels);
  ASSERT_EQ(modules_.size(), 3u);
  GX3DPackage* package = modules_[0]->get3DPackage();
  ASSERT_NE(package, nullptr);
  EXPECT_FALSE(package->resourceManager()->isSynchronous());
  EXPECT_EQ(renderer_->retainedPackages(), 1u) << "kept alive for the loader threads";
  ASSERT_TRUE(SetUpWithin(InstanceOf("hat"), 12000));
  PackageScene& scene = renderer_->sceneOf(packageId_);
  for (int f = 0; f < 12000 && !scene.dataReleased; ++f) {
    renderer_->setupScene(InstanceOf("hat"), Frame());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(scene.dataReleased);
  EXPECT_EQ(package->resourceManager()->memoryPak().scene_data, nullptr);
  EXPECT_TRUE(package->resourceManager()->memoryPak().files.empty());
  // Every model was imported on the loader threads before the data went.
  for (const auto& entry : scene.objects) {
    ASSERT_NE(entry.second, nullptr) << entry.first;
    EXPECT_NE(gx_is_render_object_ready(renderer_->handle(), entry.second), 0) << entry.first;
    EXPECT_GT(FbxSetupHalfWidth(entry.second), 0.2f) << entry.first;
  }
  // With the data gone every module is still ready and nothing is made again.
  const auto objects = scene.objects;
  for (const char* name : {"hat", "cap", "boot"})
    EXPECT_TRUE(renderer_->setupScene(InstanceOf(name), Frame())) << name;
  EXPECT_EQ(renderer_->sceneOf(packageId_).objects, objects);
  EXPECT_EQ(renderer_->handle()->scenes.size(), 1u);
  renderer_->releasePackages({packageId_});
  EXPECT_EQ(renderer_->retainedPackages(), 0u);
}

// The package goes from the package manager while the loader threads still
// import its models: the renderer keeps the decoded data alive until it has
// released the scene (ASan and ThreadSanitizer watch this one).
TEST_F(Sticker3DFbxSetupGL, PackageRemovedWhileItsModelsLoad) {
  Read(false, FbxSetupMembers(), kFbxThreeModels);
  ASSERT_EQ(modules_.size(), 3u);
  GXRenderInstance* hat = InstanceOf("hat");
  // Until the metascene load has started.
  for (int f = 0; f < 12000 && !renderer_->sceneOf(packageId_).metascene; ++f) {
    renderer_->setupScene(hat, Frame());
    if (!renderer_->sceneOf(packageId_).metascene) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(renderer_->sceneOf(packageId_).metascene, nullptr);
  std::vector<int32_t> moduleIds;
  for (GXInsideBase3DModule* module : modules_) moduleIds.push_back(module->getModuleId());
  instances_.clear();
  modules_.clear();
  env_->manager->removePackage(packageId_);
  renderer_->releaseRemoved({packageId_}, moduleIds);
  EXPECT_EQ(renderer_->retainedPackages(), 0u);
  EXPECT_FALSE(renderer_->hasScene(packageId_));
  EXPECT_TRUE(renderer_->handle()->scenes.empty());
  EXPECT_TRUE(renderer_->handle()->render_objects.empty());
  packageId_ = 0;
}

// A legacy sticker: no "name", its own model file and texture folder; the
// package has no metascene, so the set-up lights the scene itself.
const char kFbxLegacySticker[] = R"({"version": "2.0", "parts3d": {
    "modelList": [{"fileName": "hat.fbx", "textureSubPath": "tex", "positionType": "FRONT",
                   "positionOcclusion": false}],
    "lights": {"light0": {"position": [1, 0, 0.5]}, "light1": {"position": [0, 2, -1]}}}})";

dz_test::Members FbxLegacyMembers() {
  dz_test::FbxDocument doc;
  doc.materials.push_back(dz_test::FbxMaterial{"felt", "tex/felt.png", {0.8f, 0.8f, 0.8f}});
  doc.meshes.push_back(dz_test::FbxSquare("hat", 0.5f));
  doc.meshes.back().material = 0;
  return {{"bear/hat.fbx", dz_test::AsciiFbx(doc)},
          {"bear/tex/felt.png", dz_test::ColourPng(4, 4, 30, 200, 30, 255)}};
}

TEST_F(Sticker3DFbxSetupGL, LegacyStickerLoadsItsOwnModelAndTurnsTheLights) {
  Read(true, FbxLegacyMembers(), kFbxLegacySticker);
  ASSERT_EQ(modules_.size(), 1u);
  auto* sticker = dynamic_cast<GXInside3DStickerModule*>(modules_[0]);
  ASSERT_NE(sticker, nullptr);
  ASSERT_TRUE(sticker->isLegacyModel());
  GX3DPackage* package = sticker->get3DPackage();
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(package->hasNoMetaScene());
  ASSERT_NE(sticker->resourceManager().memoryPak().scene_data, nullptr) << "the module read its model file";

  ASSERT_TRUE(renderer_->setupScene(instances_[0].get(), Frame(1)));
  PackageScene& scene = renderer_->sceneOf(packageId_);
  EXPECT_EQ(scene.metascene, nullptr);
  gx_render_object_t* object = renderer_->findRenderObject(sticker);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(scene.objects.at("hat.fbx"), object);
  EXPECT_TRUE(FbxSetupHasTexture(object)) << "the picture from the texture folder";
  EXPECT_EQ(sticker->resourceManager().memoryPak().scene_data, nullptr) << "released after the import";
  ASSERT_TRUE(renderer_->setupScene(instances_[0].get(), Frame(1)));
  EXPECT_EQ(renderer_->findRenderObject(sticker), object) << "made once";

  // Rotation 1 turns the lights by 270 degrees about z: (x, y) -> (y, -x).
  const GXLightSet& lights = package->lightSet();
  const float* p0 = renderer_->handle()->lights[0].position;
  const float* p1 = renderer_->handle()->lights[1].position;
  EXPECT_NEAR(p0[0], 0.0f, 1e-5f);
  EXPECT_NEAR(p0[1], -1.0f, 1e-5f);
  EXPECT_NEAR(p0[2], 0.5f, 1e-5f);
  EXPECT_NEAR(p1[0], lights.lights[1].position[1], 1e-5f);
  EXPECT_NEAR(p1[1], -lights.lights[1].position[0], 1e-5f);
  EXPECT_NEAR(p1[2], -1.0f, 1e-5f);
  // Upright again: the lights stand as written.
  ASSERT_TRUE(renderer_->setupScene(instances_[0].get(), Frame(0)));
  EXPECT_NEAR(p0[0], 1.0f, 1e-5f);
  EXPECT_NEAR(p0[1], 0.0f, 1e-5f);
}

// A legacy model is made lit unless the package turns its lights off, and a
// wrist sticker reads its own model file as a face or screen sticker does.
TEST_F(Sticker3DFbxSetupGL, LegacyModelsAreLitByThePackageAndWristStickersAreLegacyToo) {
  struct Case {
    const char* description;
    uint8_t lighting;
  };
  const Case cases[] = {
      {R"({"version": "2.0", "parts3d": {"modelList": [{"fileName": "hat.fbx", "positionType": "FRONT",
          "positionOcclusion": false}]}})", 1},
      {R"({"version": "2.0", "parts3d": {"modelList": [{"fileName": "hat.fbx", "positionType": "FRONT",
          "positionOcclusion": false}], "lights": {"enable": false}}})", 0},
      {R"({"version": "2.0", "parts3d": {"wristList": [{"fileName": "hat.fbx", "positionType": "WRIST",
          "positionOcclusion": false}]}})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    instances_.clear();
    modules_.clear();
    Read(true, FbxLegacyMembers(), c.description);
    ASSERT_EQ(modules_.size(), 1u);
    auto* sticker = dynamic_cast<GXInside3DStickerModule*>(modules_[0]);
    ASSERT_NE(sticker, nullptr);
    ASSERT_TRUE(sticker->isLegacyModel());
    ASSERT_TRUE(renderer_->setupScene(instances_[0].get(), Frame()));
    gx_render_object_t* object = renderer_->findRenderObject(sticker);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(renderer_->sceneOf(packageId_).objects.at("hat.fbx"), object);
    EXPECT_EQ(object->lighting, c.lighting);
  }
}

// Two legacy stickers of one package load asynchronously, each from its own
// data: the first one ready must not make the second one ready before its
// model is, nor keep the second one's decoded data for good.
TEST_F(Sticker3DFbxSetupGL, AsynchronousLegacyStickersEachReleaseTheirOwnData) {
  dz_test::Members members = FbxLegacyMembers();
  dz_test::FbxDocument cap;
  cap.meshes.push_back(dz_test::FbxSquare("cap", 0.75f));
  members.emplace_back("bear/cap.fbx", dz_test::AsciiFbx(cap));
  Read(false, members, R"({"version": "2.0", "parts3d": {"modelList": [
      {"fileName": "hat.fbx", "textureSubPath": "tex", "positionType": "FRONT", "positionOcclusion": false},
      {"fileName": "cap.fbx", "positionType": "FRONT", "positionOcclusion": false}]}})");
  ASSERT_EQ(modules_.size(), 2u);
  for (const char* name : {"hat.fbx", "cap.fbx"}) {
    SCOPED_TRACE(name);
    GXRenderInstance* instance = InstanceOf(name);
    ASSERT_NE(instance, nullptr);
    auto* module = dynamic_cast<GXInsideBase3DModule*>(instance->getModule());
    // Done once the set-up reports ready and the module's data have gone.
    bool released = false;
    for (int f = 0; f < 12000 && !released; ++f) {
      const bool ready = renderer_->setupScene(instance, Frame());
      gx_render_object_t* object = renderer_->findRenderObject(module);
      if (ready) {
        ASSERT_NE(object, nullptr);
        ASSERT_NE(gx_is_render_object_ready(renderer_->handle(), object), 0) << "ready before its model";
      }
      released = ready && module->resourceManager().memoryPak().scene_data == nullptr;
      if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(released) << "the module's decoded data stayed";
    EXPECT_TRUE(renderer_->setupScene(instance, Frame()));
  }
}

// Legacy stickers whose model names files beside itself: a glTF with its
// vertices in an external buffer (and its picture beside it), an OBJ with its
// material library. The package reader's modules gather those files with the
// model, in either loading mode, so the engine's import finds them.
TEST_F(Sticker3DFbxSetupGL, LegacyModelsFindTheFilesTheyNameBesideThem) {
  // A square of half side 0.5: four positions, then six 16-bit indices.
  const float positions[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  std::string buffer(reinterpret_cast<const char*>(positions), sizeof(positions));
  buffer.append(reinterpret_cast<const char*>(indices), sizeof(indices));
  const std::string gltf = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"mesh": 0}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0},
      "indices": 1, "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
      "textures": [{"source": 0}], "images": [{"uri": "felt.png"}],
      "buffers": [{"byteLength": 60, "uri": "./quad.bin"}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                      {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
                     "min": [-0.5, -0.5, 0], "max": [0.5, 0.5, 0]},
                    {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}]})";
  const dz_test::Members members = {
      {"bear/m/quad.gltf", gltf},
      {"bear/m/quad.bin", buffer},
      {"bear/m/felt.png", dz_test::ColourPng(4, 4, 30, 200, 30, 255)},
      {"bear/o/tri.obj", "mtllib tri.mtl\nv -1 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n"},
      {"bear/o/tri.mtl", "newmtl skin\nKd 0.5 0.25 1\n"}};
  const char description[] = R"({"version": "2.0", "parts3d": {"modelList": [
      {"fileName": "m/quad.gltf", "positionType": "FRONT", "positionOcclusion": false},
      {"fileName": "o/tri.obj", "positionType": "FRONT", "positionOcclusion": false}]}})";
  for (const bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
    instances_.clear();
    modules_.clear();
    if (env_ && packageId_ > 0) env_->manager->removePackage(packageId_);
    dztest::LogCapture log(3);
    Read(synchronous, members, description);
    ASSERT_EQ(modules_.size(), 2u);
    std::map<std::string, gxrender::MeshGroup*> groups;
    for (const char* name : {"m/quad.gltf", "o/tri.obj"}) {
      GXRenderInstance* instance = InstanceOf(name);
      ASSERT_NE(instance, nullptr) << name;
      auto* module = dynamic_cast<GXInsideBase3DModule*>(instance->getModule());
      gx_render_object_t* object = nullptr;
      for (int f = 0; f < 12000 && !groups[name]; ++f) {
        if (renderer_->setupScene(instance, Frame())) object = renderer_->findRenderObject(module);
        if (object && gx_is_render_object_ready(renderer_->handle(), object))
          groups[name] = object->mesh_entity->mesh()->meshGroup.get();
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_NE(groups[name], nullptr) << name << " never imported";
    }
    float left = 1e9f, right = -1e9f;
    for (const auto* mesh : groups["m/quad.gltf"]->meshes)
      for (const auto& v : mesh->vertices) left = std::min(left, v.position[0]), right = std::max(right, v.position[0]);
    EXPECT_NEAR(right - left, 1.0f, 1e-5f) << "the external buffer's square";
    const auto& pictured = groups["m/quad.gltf"]->materials;
    EXPECT_TRUE(!pictured.empty() && pictured[0] && pictured[0]->diffuseTexture) << "the picture the glTF names";
    bool fromLibrary = false;
    for (const auto* material : groups["o/tri.obj"]->materials)
      fromLibrary = fromLibrary || (material && material->diffuse[1] == 0.25f);
    EXPECT_TRUE(fromLibrary) << "the colour of the OBJ's material library";
    EXPECT_EQ(e3d_test::CountLines(log.Lines(), "could not open"), 0);
    EXPECT_EQ(e3d_test::CountLines(log.Lines(), "unknown legacy 3D package file type"), 0);
  }
}

// A package with a scene document and a legacy sticker: the legacy model
// ready first must not stand for the document's models, whose shared data
// still go once they are all ready.
TEST_F(Sticker3DFbxSetupGL, AsynchronousLegacyStickerDoesNotStandForTheScene) {
  dz_test::Members members = FbxSetupMembers();
  const dz_test::Members legacy = FbxLegacyMembers();
  members.insert(members.end(), legacy.begin(), legacy.end());
  Read(false, members, R"({"version": "2.0", "parts3d": {"metaScenePath": "3d", "modelList": [
      {"fileName": "hat.fbx", "textureSubPath": "tex", "positionType": "FRONT", "positionOcclusion": false},
      {"name": "cap", "positionType": "FRONT", "positionOcclusion": false}]}})");
  ASSERT_EQ(modules_.size(), 2u);
  GXRenderInstance* sticker = InstanceOf("hat.fbx");
  GXRenderInstance* cap = InstanceOf("cap");
  ASSERT_TRUE(sticker && cap);
  ASSERT_TRUE(SetUpWithin(sticker, 12000));
  GX3DPackage* package = modules_[0]->get3DPackage();
  bool released = false;
  for (int f = 0; f < 12000 && !released; ++f) {
    const bool ready = renderer_->setupScene(cap, Frame());
    if (ready) {
      gx_render_object_t* object = renderer_->findRenderObject(dynamic_cast<GXInsideBase3DModule*>(cap->getModule()));
      ASSERT_NE(object, nullptr);
      ASSERT_NE(gx_is_render_object_ready(renderer_->handle(), object), 0) << "ready before its model";
    }
    released = ready && package->resourceManager()->memoryPak().files.empty();
    if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(released) << "the package's decoded data stayed";
  EXPECT_TRUE(renderer_->sceneOf(packageId_).dataReleased);
}

// Releasing a package with a scene document and a legacy sticker removes
// both kinds of object, while another package keeps the handle's objects.
TEST_F(Sticker3DFbxSetupGL, ReleaseRemovesLegacyObjectsBesideTheScene) {
  dz_test::Members members = FbxSetupMembers();
  const dz_test::Members legacy = FbxLegacyMembers();
  members.insert(members.end(), legacy.begin(), legacy.end());
  Read(true, members, R"({"version": "2.0", "parts3d": {"metaScenePath": "3d", "modelList": [
      {"fileName": "hat.fbx", "positionType": "FRONT", "positionOcclusion": false},
      {"name": "cap", "positionType": "FRONT", "positionOcclusion": false}]}})");
  ASSERT_EQ(modules_.size(), 2u);
  ASSERT_TRUE(renderer_->setupScene(InstanceOf("hat.fbx"), Frame()));
  ASSERT_TRUE(renderer_->setupScene(InstanceOf("cap"), Frame()));
  gx_render_handle_t* handle = renderer_->handle();
  ASSERT_EQ(handle->render_objects.size(), 2u);
  // Another package's scene stays, so the handle is not simply emptied.
  renderer_->sceneOf(packageId_ + 1);
  renderer_->releasePackages({packageId_});
  EXPECT_TRUE(handle->render_objects.empty());
  EXPECT_TRUE(handle->scenes.empty());
}

// An import that fails with all its data present is not tried again every
// frame: logged once. A model the document lacks keeps only its own module
// from showing, not the package's other models.
TEST_F(Sticker3DFbxSetupGL, FailedImportsAreLoggedOnceAndStopOnlyTheirOwnModule) {
  {
    SCOPED_TRACE("legacy model file that does not import");
    dztest::LogCapture log(3);
    Read(true, {{"bear/hat.fbx", "; FBX 7.4.0 project file\nObjects: {\n\tModel: 1, \"Model::x\""}},
         R"({"version": "2.0", "parts3d": {"modelList": [{"fileName": "hat.fbx", "positionType": "FRONT",
             "positionOcclusion": false}]}})");
    ASSERT_EQ(modules_.size(), 1u);
    for (int f = 0; f < 3; ++f) EXPECT_FALSE(renderer_->setupScene(instances_[0].get(), Frame()));
    EXPECT_EQ(e3d_test::CountLines(log.Lines(), "create 3DSticker render object #hat.fbx# failed"), 1);
    instances_.clear();
    modules_.clear();
    env_->manager->removePackage(packageId_);
    packageId_ = 0;
  }
  SCOPED_TRACE("model name the document lacks, listed first");
  dztest::LogCapture log(3);
  Read(true, FbxSetupMembers(), R"({"version": "2.0", "parts3d": {"metaScenePath": "3d", "modelList": [
      {"name": "ghost", "positionType": "FRONT", "positionOcclusion": false},
      {"name": "cap", "positionType": "FRONT", "positionOcclusion": false}]}})");
  ASSERT_EQ(modules_.size(), 2u);
  for (int f = 0; f < 3; ++f) EXPECT_FALSE(renderer_->setupScene(InstanceOf("ghost"), Frame()));
  EXPECT_TRUE(renderer_->setupScene(InstanceOf("cap"), Frame()));
  EXPECT_NE(renderer_->sceneOf(packageId_).objects["cap"], nullptr);
  EXPECT_EQ(e3d_test::CountLines(log.Lines(), "create 3DSticker render object #ghost# failed"), 1);
}

// A sticker with a picture sequence paints the current frame into its
// scene node's picture, one frame per call.
TEST_F(Sticker3DFbxSetupGL, TextureSequenceFramesReachTheNodePicture) {
  dz_test::Members members = FbxSetupMembers();
  members[0].second = R"({"gameobject": [
      {"name": "root", "children": [1]},
      {"name": "tv", "meshrenderer": {"mesh": "models.fbx", "submesh": "cap",
                                      "materialdef": {"diffusemap": "felt.png"}}}],
    "scene": {"nodes": [0]}})";
  const unsigned char colours[2][3] = {{250, 0, 0}, {0, 250, 0}};
  for (int i = 0; i < 2; ++i)
    members.emplace_back("bear/anim/anim_00" + std::to_string(i + 1) + ".png",
                         dz_test::ColourPng(4, 4, colours[i][0], colours[i][1], colours[i][2], 255));
  Read(true, members, R"({"version": "2.0", "parts3d": {"metaScenePath": "3d", "modelList": [
      {"name": "tv", "positionType": "FRONT", "positionOcclusion": false,
       "sequenceTexSubPath": "anim", "texAnimNodeName": "tv"}]}})");
  ASSERT_EQ(modules_.size(), 1u);
  auto* tv = dynamic_cast<GXInside3DStickerModule*>(modules_[0]);
  ASSERT_NE(tv, nullptr);
  ASSERT_EQ(tv->sequenceLength(), 2);
  tv->updateInstances(nullptr);  // a front sticker plays on target 0
  GXPlayingParam play;
  GXEventList events;
  tv->setInstanceState(GX_STATE_PLAYING, &play, events, 0);
  ASSERT_TRUE(renderer_->setupScene(instances_[0].get(), Frame()));
  gx_render_object_t* object = renderer_->findRenderObject(tv);
  ASSERT_TRUE(object && object->game_object);
  gxrender::MeshRenderer* node = object->game_object->FindMeshRenderer();
  ASSERT_NE(node, nullptr);
  gxrender::LegacyMaterial* material = node->GetLegacyMaterial(0);
  ASSERT_TRUE(material && material->diffuseTexture);
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    renderer_->updateTextureSequence(instances_[0].get(), tv, packageId_, frame_++);
    const std::vector<uint8_t> pixels = dz_test::ReadTexture(material->diffuseTexture->id(), 4, 4);
    ASSERT_GE(pixels.size(), 4u);
    EXPECT_NEAR(pixels[0], colours[call][0], 2);
    EXPECT_NEAR(pixels[1], colours[call][1], 2);
  }
}

// The package's picture sequences go to their nodes of the loaded scene,
// loaded synchronously or asynchronously.
struct FbxSetupUploads {
  static int Record(void*, void* scene, const char* node, const gx_memory_image_t*) {
    calls.emplace_back(scene, node);
    return 0;
  }
  static std::vector<std::pair<void*, std::string>> calls;
};
std::vector<std::pair<void*, std::string>> FbxSetupUploads::calls;

TEST_F(Sticker3DFbxSetupGL, PackageSequencesReachTheirNodesInBothLoadingModes) {
  dz_test::Members members = FbxSetupMembers();
  members.emplace_back("bear/anim/anim_001.png", dz_test::ColourPng(4, 4, 250, 0, 0, 255));
  SetNodeTextureUpdate(&FbxSetupUploads::Record);
  for (const bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous);
    FbxSetupUploads::calls.clear();
    instances_.clear();
    modules_.clear();
    Read(synchronous, members, R"({"version": "2.0", "parts3d": {"metaScenePath": "3d",
        "modelList": [{"name": "hat", "positionType": "FRONT", "positionOcclusion": false}],
        "texSequenceObjects": [{"gameObject": "tv", "texSequencePath": "anim"}]}})");
    ASSERT_EQ(modules_.size(), 1u);
    ASSERT_TRUE(SetUpWithin(instances_[0].get(), 12000));
    // The picture may still be decoding: a few more frames.
    for (int f = 0; f < 2000 && FbxSetupUploads::calls.empty(); ++f) {
      renderer_->setupScene(instances_[0].get(), Frame());
      if (FbxSetupUploads::calls.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(FbxSetupUploads::calls.empty());
    EXPECT_EQ(FbxSetupUploads::calls[0].first, static_cast<void*>(renderer_->sceneOf(packageId_).metascene));
    EXPECT_EQ(FbxSetupUploads::calls[0].second, "tv");
  }
  SetNodeTextureUpdate(nullptr);
}

// A frame clock far from 0 (the sticker handle's is the wall clock in
// milliseconds, a camera's timestamps may be its uptime) still steps the
// package's picture sequences at their interval (40 ms): the frame time
// reached them as a float, whose steps there are minutes long, and the
// sequence stood still. Each step waits (a bounded number of set-ups) for
// the frame due to be decoded and sent to its node.
TEST_F(Sticker3DFbxSetupGL, PackageSequencesStepOnAClockFarFromZero) {
  dz_test::Members members = FbxSetupMembers();
  members.emplace_back("bear/anim/anim_001.png", dz_test::ColourPng(4, 4, 250, 0, 0, 255));
  members.emplace_back("bear/anim/anim_002.png", dz_test::ColourPng(4, 4, 0, 250, 0, 255));
  SetNodeTextureUpdate(&FbxSetupUploads::Record);
  FbxSetupUploads::calls.clear();
  Read(true, members, R"({"version": "2.0", "parts3d": {"metaScenePath": "3d",
      "modelList": [{"name": "hat", "positionType": "FRONT", "positionOcclusion": false}],
      "texSequenceObjects": [{"gameObject": "tv", "texSequencePath": "anim",
                              "targetFPS": 25}]}})");
  ASSERT_EQ(modules_.size(), 1u);
  ASSERT_TRUE(SetUpWithin(instances_[0].get(), 12000));
  // Each run starts on an odd frame and each step moves one frame on, so
  // every step is due a frame other than the one shown.
  for (const double start : {1.8e12 + 40.0, 3.6e8 + 40.0}) {
    SCOPED_TRACE(start);
    for (int step = 0; step < 4; ++step) {
      SCOPED_TRACE(step);
      const size_t before = FbxSetupUploads::calls.size();
      for (int f = 0; f < 2000 && FbxSetupUploads::calls.size() == before; ++f) {
        GXRenderFrameContext context = Frame();
        context.timeMs = start + 40.0 * step + 20.0;
        renderer_->setupScene(instances_[0].get(), context);
        if (FbxSetupUploads::calls.size() == before)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(FbxSetupUploads::calls.size(), before + 1);
    }
  }
  SetNodeTextureUpdate(nullptr);
}

TEST_F(Sticker3DFbxSetupGL, TrousersOccluderLoadsFromThePackageAndAMissingFileOnlyLogs) {
  const char* kBoots = R"({"version": "2.0", "parts3d": {"metaScenePath": "3d",
      "modelList": [{"name": "boot", "positionType": "FOOT", "positionOcclusion": false,
                     "trousersOccluder": "%s"}]}})";
  struct Case {
    const char* name;
    const char* file;
    bool present;
  } cases[] = {{"present", "legs.fbx", true}, {"missing", "pants.fbx", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dz_test::Members members = FbxSetupMembers();
    dz_test::FbxDocument legs;
    legs.meshes.push_back(dz_test::FbxSquare("legs", 1.0f));
    members.emplace_back("bear/legs.fbx", dz_test::AsciiFbx(legs));
    char description[512];
    std::snprintf(description, sizeof(description), kBoots, c.file);
    dztest::LogCapture log(3);
    Read(true, members, description);
    ASSERT_EQ(modules_.size(), 1u);
    // The sticker shows either way.
    ASSERT_TRUE(renderer_->setupScene(instances_[0].get(), Frame()));
    EXPECT_NE(renderer_->findRenderObject(modules_[0]), nullptr);
    gx_render_handle_t* handle = renderer_->handle();
    EXPECT_EQ(handle->occluders.size(), c.present ? 1u : 0u);
    EXPECT_EQ(e3d_test::CountLines(log.Lines(), std::string("unzip file failed: bear/") + c.file),
              c.present ? 0 : 1);
    // Releasing another package's scene leaves the shoes' occluder; releasing
    // the shoes' own package takes it.
    renderer_->sceneOf(packageId_ + 100);
    renderer_->releasePackages({packageId_ + 100});
    EXPECT_EQ(handle->occluders.size(), c.present ? 1u : 0u);
    renderer_->releasePackages({packageId_});
    EXPECT_EQ(handle->occluders.size(), 0u);
    modules_.clear();
    instances_.clear();
    env_->manager->removePackage(packageId_);
    packageId_ = 0;
  }
}

// The trousers occluder reads the trouser-leg mask over the engine's upright
// target by its texture alone. A mask of part of the frame (placed at an
// offset, 3 x 4 frame pixels a mask pixel) reaches it as the mask inside its
// box and no mask elsewhere, whichever way the frame is turned.
TEST_F(Sticker3DFbxSetupGL, TrousersOccluderReadsATrouserLegMaskOfPartOfTheFrameInsideItsBoxOnly) {
  dz_test::Members members = FbxSetupMembers();
  dz_test::FbxDocument legs;
  legs.meshes.push_back(dz_test::FbxSquare("legs", 1.0f));
  members.emplace_back("bear/legs.fbx", dz_test::AsciiFbx(legs));
  Read(true, members, R"({"version": "2.0", "parts3d": {"metaScenePath": "3d",
      "modelList": [{"name": "boot", "positionType": "FOOT", "positionOcclusion": false,
                     "trousersOccluder": "legs.fbx"}]}})");
  ASSERT_EQ(modules_.size(), 1u);
  ASSERT_TRUE(renderer_->setupScene(instances_[0].get(), Frame()));
  gx_render_handle_t* handle = renderer_->handle();
  ASSERT_EQ(handle->occluders.size(), 1u);
  const int w = 48, h = 64;
  // A left foot 0.6 in front of a portrait camera (fovy 60).
  std::vector<gx_pointf_t> points = e3d_test::FootPointsInFront(dovoradad::FootPoseSolver(), w, h, 0.6f);
  e3d_test::Detection detection;
  detection.addFoot(50);
  detection.feet[0].left_right = 1;
  detection.feet[0].p_key_points = points.data();
  detection.feet[0].key_points_count = int(points.size());
  instances_[0]->setTargetId(50);
  std::vector<GLuint> textures;
  // Opaque grey masks: the occluder reads the red.
  auto solid = [&](int mw, int mh, uint8_t value) {
    std::vector<uint8_t> pixels(4 * size_t(mw) * mh, value);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    textures.push_back(dz_test::RawTexture(mw, mh, pixels.data()));
    return textures.back();
  };
  const float box[4] = {9, 12, 33, 36};  // upright frame pixels
  const int MW = 8, MH = 6;
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(testing::Message() << "rotation " << rotation);
    const int rw = (rotation & 1) ? h : w, rh = (rotation & 1) ? w : h;
    // The texture the occluder reads, sampled over the upright frame.
    auto handed = [&](const GXMaskTexture& mask) {
      GXFrameMasks masks;
      masks.kinds[kMaskTrouserLeg] = mask;
      renderer_->setMasks(masks);
      handle->occluders[0]->user_int = 0;
      GXRenderFrameContext frame = Frame(rotation);
      frame.width = w, frame.height = h, frame.detection = detection.get();
      renderer_->placeModels(instances_[0].get(), frame, 0);
      const GLuint texture = GLuint(handle->occluders[0]->user_int);
      EXPECT_NE(texture, 0u) << "the foot is placed";
      return texture ? dz_test::SampleTexture(texture, rw, rh) : std::vector<uint8_t>();
    };
    const float sx = rw / 4.0f, sy = rh / 4.0f;  // whole frame: 4 x 4 mask pixels
    const std::vector<uint8_t> inside = handed({solid(4, 4, 255), 4, 4, 0, 0, sx, sy, 0});
    const std::vector<uint8_t> outside = handed({solid(4, 4, 0), 4, 4, 0, 0, sx, sy, 0});
    const std::vector<uint8_t> out = handed({solid(MW, MH, 255), MW, MH, box[0], box[1],
                                             (box[2] - box[0]) / MW, (box[3] - box[1]) / MH, 0});
    dz_test::ExpectInsideBoxOnly(out, inside, outside, rw, rh, 0, box, 400, 1500);
  }
  glDeleteTextures(GLsizei(textures.size()), textures.data());
}

}  // namespace
