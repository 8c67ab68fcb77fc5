// Render objects on a GL context: models from glTF and OBJ files and from
// memory packages, synchronous and on the loader threads; duplicate names,
// failed imports, the legacy program table, and face occluders.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "de3rido_test_kit.h"
#include "gl_test_fixture.h"
#include "chain_model_gltf.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace {

using de3rido_test::Handle;

// Writes its model files to a scratch directory and builds one handle per test on the GL context
// of the base fixture.
class RenderObjectsGL : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    dir_ = gxtest::ScratchDir();
    gltf_ = gxtest::TwoMeshModel();
    Write("two.gltf", gltf_);
    // One triangle whose top corner is (0, 2, 0.5). The bounds checks look for that 2 and 0.5.
    Write("tri.obj", "v -1 -1 0\nv 1 -1 0\nv 0 2 0.5\nf 1 2 3\n");
    // Created after the base set-up, which provides the GL context the handle's programs and
    // textures need.
    handle_.reset(gx_create_render_handle(545));
  }
  void TearDown() override {
    // The handle must go while the context still exists. Left to the member's destructor, it would
    // be released after the base class has torn the context down.
    handle_.reset();
    dz_test::GLTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    gxtest::WriteFile(dir_ + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Polls every 10 ms for up to 6000 rounds, about a minute, then asks once more, so a load that
  // never completes fails the test instead of hanging it.
  bool WaitReady(gx_render_object_t* o) {
    for (int i = 0; i < 6000 && !gx_is_render_object_ready(handle_.get(), o); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return gx_is_render_object_ready(handle_.get(), o) == 1;
  }

  std::string dir_, gltf_;
  Handle handle_;
  gxtest::ReportCapture reports_;
};

TEST_F(RenderObjectsGL, ModelsFromFilesWithBounds) {
  gx_render_object_t* gltf = nullptr;
  // The last three arguments are the projection, the animated switch and the lighting switch. This
  // model is static and lit, so it gets a mesh_entity and no animated_entity.
  ASSERT_EQ(gx_create_render_object(handle_.get(), &gltf, Path("two.gltf").c_str(), "two", nullptr, 1, 0, 1), 0);
  ASSERT_NE(gltf, nullptr);
  EXPECT_TRUE(gltf->mesh_entity);
  EXPECT_FALSE(gltf->animated_entity);
  EXPECT_EQ(gltf->lighting, 1);
  EXPECT_EQ(gltf->bounds.min.x, -1.0f);
  EXPECT_EQ(gltf->bounds.max.x, 1.0f);
  EXPECT_EQ(gltf->bounds.max.y, 1.0f);
  EXPECT_EQ(gltf->bounds.min.z, 0.0f);
  // Lit and static: every material takes the lit static program.
  for (gxrender::LegacyMaterial* m : gltf->mesh_entity->mesh()->meshGroup->materials) {
    EXPECT_TRUE(m->useLegacyLights);
    EXPECT_EQ(m->program, handle_->shader_manager->GetDiffSpecEnvLightShader());
  }
  gx_render_object_t* obj = nullptr;
  ASSERT_EQ(gx_create_render_object(handle_.get(), &obj, Path("tri.obj").c_str(), "tri", nullptr, 0, 0, 0), 0);
  EXPECT_EQ(obj->projection, 0);
  EXPECT_EQ(obj->bounds.max.y, 2.0f);
  EXPECT_EQ(obj->bounds.max.z, 0.5f);
  EXPECT_EQ(handle_->render_objects.size(), 2u);
  // The package made current for a load must not stay current after it, or later lookups would go
  // to the wrong package.
  EXPECT_EQ(handle_->cache->GetCurrentPak(), "");
}

TEST_F(RenderObjectsGL, DuplicatesFailuresAndBadArguments) {
  gx_render_object_t* o = nullptr;
  ASSERT_EQ(gx_create_render_object(handle_.get(), &o, Path("two.gltf").c_str(), "two", nullptr, 1, 0, 0), 0);
  // Starts non-null, so the null seen after the failed call proves that the call cleared it.
  gx_render_object_t* again = o;
  testing::internal::CaptureStdout();
  // A different file under a name already in use: the name decides, not the path. This path prints
  // its message to stdout, hence the capture; the memory loader sends the same text to the
  // reports.
  EXPECT_EQ(gx_create_render_object(handle_.get(), &again, Path("tri.obj").c_str(), "two", nullptr, 1, 0, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "3D object with the same name two exists.\n");
  EXPECT_EQ(again, nullptr);

  // A failed import leaves no object and no current package behind.
  EXPECT_EQ(gx_create_render_object(handle_.get(), &o, Path("missing.gltf").c_str(), "gone", nullptr, 1, 0, 0), -1);
  EXPECT_TRUE(reports_.Contains("[Fail] fails to load model file " + Path("missing.gltf")));
  EXPECT_EQ(handle_->cache->GetCurrentPak(), "");
  EXPECT_EQ(handle_->render_objects.size(), 1u);

  // A null handle or output pointer gives -4. A missing path, a missing name or a projection other
  // than 0 and 1 gives -1.
  EXPECT_EQ(gx_create_render_object(nullptr, &o, Path("two.gltf").c_str(), "x", nullptr, 1, 0, 0), -4);
  EXPECT_EQ(gx_create_render_object(handle_.get(), nullptr, Path("two.gltf").c_str(), "x", nullptr, 1, 0, 0), -4);
  EXPECT_EQ(gx_create_render_object(handle_.get(), &o, nullptr, "x", nullptr, 1, 0, 0), -1);
  EXPECT_EQ(gx_create_render_object(handle_.get(), &o, Path("two.gltf").c_str(), nullptr, nullptr, 1, 0, 0), -1);
  for (int projection : {2, -1}) {
    EXPECT_EQ(gx_create_render_object(handle_.get(), &o, Path("two.gltf").c_str(), "x", nullptr, projection, 0, 0),
              -1);
  }
  EXPECT_EQ(handle_->render_objects.size(), 1u);
}

// Releasing every render object also frees the cache's built-in textures;
// they are made again when next asked for.
TEST_F(RenderObjectsGL, ReleaseAllFreesTheBuiltinTextures) {
  gx_render_object_t* o = nullptr;
  ASSERT_EQ(
      gx_create_render_object(handle_.get(), &o, Path("two.gltf").c_str(), "two", nullptr, 1, 0, 0),
      0);
  // The ids are kept as plain numbers, because the texture objects they come from are gone after
  // the release.
  const GLuint white = handle_->cache->GetWhiteColorTexture()->id();
  const GLuint normal = handle_->cache->GetDefaultNormalTexture()->id();
  ASSERT_TRUE(glIsTexture(white) && glIsTexture(normal));
  gx_release_all_render_objects(handle_.get());
  EXPECT_TRUE(handle_->render_objects.empty());
  EXPECT_FALSE(glIsTexture(white));
  EXPECT_FALSE(glIsTexture(normal));
  // Asking again must create a new texture. GL may hand out the same id, so the test doesn't
  // compare it with the old one.
  EXPECT_TRUE(glIsTexture(handle_->cache->GetWhiteColorTexture()->id()));
}

TEST_F(RenderObjectsGL, ModelFromMemoryOnAndOffTheLoaderThreads) {
  de3rido_test::SideMaterials side;
  // Holds bare pointers into gltf_ and side_bytes. Both must stay alive until the loader threads
  // have finished with them, which WaitReady ensures.
  gx_memory_pak_t package;
  package.scene_data = reinterpret_cast<unsigned char*>(&gltf_[0]);
  package.scene_size = gltf_.size();
  unsigned char side_bytes[1] = {0};
  package.material_data = side_bytes;
  package.material_size = 1;
  // The synchronous round comes first. Its object stays in the handle, so the second round needs
  // another name, and the duplicate check further down can use the first.
  for (uint8_t async : {0, 1}) {
    gx_set_async_loading(handle_.get(), async);
    const std::string name = async ? "async.gltf" : "sync.gltf";
    gx_render_object_t* o = nullptr;
    // Held in the queue until the threads start again.
    if (async) handle_->cache->Stop();
    ASSERT_EQ(gx_create_render_object_from_memory(handle_.get(), &o, &package, name.c_str(), nullptr, 1, 0, 0), 0);
    // With the threads stopped, the queued load can't finish early, so the 0 expected in the
    // asynchronous round doesn't depend on timing.
    EXPECT_EQ(gx_is_render_object_ready(handle_.get(), o), async ? 0 : 1);
    if (async) handle_->cache->Start();
    ASSERT_TRUE(WaitReady(o)) << name;
    EXPECT_EQ(o->mesh_entity->mesh()->meshGroup->meshes.size(), 2u);
    if (async) {
      // Programs and bounds come with the first frame after the load.
      EXPECT_EQ(o->bounds.max.x, 0.0f);
      const GLuint texture = dz_test::RawTexture(8, 8, nullptr);
      // Renders one small frame, which assigns the programs and works out the bounds of the model
      // that has just loaded.
      EXPECT_EQ(gx_render_objects_to_texture(handle_.get(), texture, 8, 8, 0, 1, 0, 1, 0, texture, nullptr, nullptr),
                0);
      glDeleteTextures(1, &texture);
    }
    // From here on both rounds must agree: the same bounds and the unlit static program.
    EXPECT_EQ(o->bounds.max.x, 1.0f);
    for (gxrender::LegacyMaterial* m : o->mesh_entity->mesh()->meshGroup->materials) {
      EXPECT_EQ(m->program, handle_->shader_manager->GetDiffSpecEnvShader()) << name;
    }
  }
  // Back to synchronous loading, so the failures below come out as the return value of the call
  // itself.
  gx_set_async_loading(handle_.get(), 0);
  gx_render_object_t* o = nullptr;
  EXPECT_EQ(gx_create_render_object_from_memory(handle_.get(), &o, &package, "sync.gltf", nullptr, 1, 0, 0), -1);
  EXPECT_TRUE(reports_.Contains("3D object with the same name sync.gltf exists."));
  gx_memory_pak_t broken;
  const std::string junk = "not a model";
  broken.scene_data = reinterpret_cast<unsigned char*>(const_cast<char*>(junk.data()));
  broken.scene_size = junk.size();
  EXPECT_EQ(gx_create_render_object_from_memory(handle_.get(), &o, &broken, "junk", nullptr, 1, 0, 0), -1);
  EXPECT_TRUE(reports_.Contains("[Fail] fails to load model junk from memory."));
  EXPECT_EQ(handle_->cache->GetCurrentPak(), "");
  EXPECT_EQ(gx_create_render_object_from_memory(handle_.get(), &o, nullptr, "none", nullptr, 1, 0, 0), -1);
}

TEST_F(RenderObjectsGL, LegacyProgramTable) {
  gx_render_object_t* o = nullptr;
  ASSERT_EQ(gx_create_render_object(handle_.get(), &o, Path("two.gltf").c_str(), "two", nullptr, 1, 0, 0), 0);
  gxrender::CAssimpMesh* mesh = o->mesh_entity->mesh().get();
  gxrender::CShaderMgr& s = *handle_->shader_manager;
  // The choice of program depends on whether a normal map is set, so any non-null address will do.
  // This one is not a texture, so nothing may draw with the materials or read through the pointer
  // while it is in place.
  gxrender::CTexture* some_normal_map = reinterpret_cast<gxrender::CTexture*>(&s);
  // All eight combinations of lighting, skinning and normal map, each with the program it must
  // select.
  const struct {
    bool lit, skinned, bump;
    gxrender::CShader* program;
  } rows[] = {
      {true, true, true, s.GetSkinDiffSpecBumpEnvLightShader()}, {true, true, false, s.GetSkinDiffSpecEnvLightShader()},
      {true, false, true, s.GetDiffSpecBumpEnvLightShader()},    {true, false, false, s.GetDiffSpecEnvLightShader()},
      {false, true, true, s.GetSkinDiffSpecBumpEnvShader()},     {false, true, false, s.GetSkinDiffSpecEnvShader()},
      {false, false, true, s.GetDiffSpecBumpEnvShader()},        {false, false, false, s.GetDiffSpecEnvShader()},
  };
  for (const auto& row : rows) {
    for (gxrender::LegacyMaterial* m : mesh->meshGroup->materials) m->normalTexture = row.bump ? some_normal_map : nullptr;
    // Called directly on a static mesh: the skinned column comes from the argument, not from the
    // mesh itself.
    de3rido::SetLegacyMaterialPrograms(handle_.get(), mesh, row.skinned, row.lit);
    for (gxrender::LegacyMaterial* m : mesh->meshGroup->materials) {
      EXPECT_EQ(m->program, row.program) << row.lit << row.skinned << row.bump;
      EXPECT_EQ(m->useLegacyLights, row.lit);
      EXPECT_NE(row.program->program(), 0u);
    }
  }
  // Takes the false texture pointers out again before the handle and its materials are torn down.
  for (gxrender::LegacyMaterial* m : mesh->meshGroup->materials) m->normalTexture = nullptr;
}

TEST_F(RenderObjectsGL, FaceOccluders) {
  gx_render_object_t* file = nullptr;
  ASSERT_EQ(gx_load_face_occluder(handle_.get(), &file, Path("tri.obj").c_str(), 1), 0);
  // An occluder loaded from a file gets an empty name, while one loaded from memory keeps the name
  // it is given.
  EXPECT_EQ(file->name, "");
  EXPECT_EQ(file->occluder_shader, handle_->face_program.get());
  EXPECT_TRUE(handle_->face_program->Validate() || handle_->face_program->program() != 0);
  gx_memory_pak_t package;
  package.scene_data = reinterpret_cast<unsigned char*>(&gltf_[0]);
  package.scene_size = gltf_.size();
  gx_render_object_t* memory = nullptr;
  ASSERT_EQ(gx_load_face_occluder_from_memory(handle_.get(), &memory, &package, "mask.gltf", 0), 0);
  EXPECT_EQ(memory->name, "mask.gltf");
  EXPECT_EQ(memory->projection, 0);
  // Occluders are kept in load order in a list of their own, and render_objects stays empty.
  EXPECT_EQ(handle_->occluders, (std::vector<gx_render_object_t*>{file, memory}));
  EXPECT_TRUE(handle_->render_objects.empty());

  gx_render_object_t* bad = nullptr;
  EXPECT_EQ(gx_load_face_occluder(handle_.get(), &bad, Path("missing.obj").c_str(), 1), -1);
  gx_memory_pak_t empty;
  EXPECT_EQ(gx_load_face_occluder_from_memory(handle_.get(), &bad, &empty, "e", 1), -1);
  EXPECT_TRUE(reports_.Contains("fails to load face occluder model from memory."));
  // A null handle or output pointer gives -2, and an unknown projection such as 5 gives -1.
  EXPECT_EQ(gx_load_face_occluder(nullptr, &bad, Path("tri.obj").c_str(), 1), -2);
  EXPECT_EQ(gx_load_face_occluder_from_memory(handle_.get(), nullptr, &package, "m", 1), -2);
  EXPECT_EQ(gx_load_face_occluder(handle_.get(), &bad, Path("tri.obj").c_str(), 5), -1);
  // Removes just the file occluder; the one from memory is left for the handle to release at
  // tear-down.
  EXPECT_EQ(gx_remove_face_occluder(handle_.get(), file), 0);
  EXPECT_EQ(handle_->occluders.size(), 1u);
}

}  // namespace

namespace {

TEST_F(RenderObjectsGL, AnimatedModelInstancesGetSkeletons) {
  Write("chain.gltf", gxtest::ChainModelGltf(3));
  gx_render_object_t* o = nullptr;
  // The animated switch is on, so the model gets an animated_entity and the skinned, unlit
  // program.
  ASSERT_EQ(gx_create_render_object(handle_.get(), &o, Path("chain.gltf").c_str(), "chain", nullptr, 1, 1, 0), 0);
  ASSERT_TRUE(o->animated_entity);
  EXPECT_EQ(o->animated, 1);
  gxrender::AssimpSceneAnimator* animator = o->animated_entity->animator();
  ASSERT_NE(animator, nullptr);
  for (gxrender::LegacyMaterial* m : o->animated_entity->mesh()->meshGroup->materials) {
    EXPECT_EQ(m->program, handle_->shader_manager->GetSkinDiffSpecEnvShader());
  }
  int slot = -1;
  ASSERT_EQ(gx_create_render_object_instance(handle_.get(), o, &slot), 0);
  EXPECT_EQ(slot, 1);
  // Creating the instance also gives slot 1 a skeleton of its own in the animator, so its pose can
  // be kept apart from slot 0.
  EXPECT_TRUE(animator->HasInstance(1));
  EXPECT_FALSE(reports_.Contains("has no AssimpSceneAnimator"));
  // Frames advance every visible instance; destroying one drops its skeleton.
  ASSERT_EQ(gx_update_render_objects(handle_.get()), 0);
  ASSERT_EQ(gx_destroy_render_object_instance(handle_.get(), 1, o), 0);
  // The skeleton must go with the slot. Slot 0 is still in use, so the object itself survives and
  // can be read on the next line.
  EXPECT_FALSE(animator->HasInstance(1));
  EXPECT_EQ(o->visible[1], 0);
}

}  // namespace
