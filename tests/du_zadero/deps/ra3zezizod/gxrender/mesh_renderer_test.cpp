// The mesh renderer's choice of material kind per pass and instance, its
// shadow lookups, bounds, copies and face-mesh vertex table, against an
// entity that records the draws it is asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/scene_components.h"
#include "gxrender/toon_material.h"
#include "gxrender_test_kit.h"

using namespace gxrender;

namespace {

// Checks what a MeshRenderer asks of its entity by giving it an entity whose four draw overrides
// append one word to a list and draw nothing. The fixture's Draw and Shadow empty that list, make
// one renderer call with a null context and return what was recorded, so an expectation is the
// complete, ordered result of a single call. Tests fill the renderer's material maps directly,
// keyed by instance, with -1 as the shared key. The copy, bounds and face-mesh tests record no
// draws: they read the renderer's own state, its return values and the captured report lines.
class RecordingEntity : public CMeshEntity {
 public:
  explicit RecordingEntity(std::shared_ptr<CAssimpMesh> mesh = nullptr) : CMeshEntity(std::move(mesh), nullptr) {}
  void DrawMeshes(const RenderContext*, const std::shared_ptr<SubmeshMapping>&, LegacyMaterial* legacy,
                  StandardMaterialDef* standard, ToonMaterialDef* toon, const Mat4&, int, int) override {
    // The kinds are tried in a fixed order, so a call that passed two of them at once would record
    // just the first.
    calls.push_back(legacy ? "legacy" : standard ? "standard" : toon ? "toon" : "none");
  }
  void DrawMeshesWithMaterial(const RenderContext*, const std::shared_ptr<SubmeshMapping>&, BaseMaterial*,
                              const Mat4&, int, int) override {
    calls.push_back("object");
  }
  void DrawShadowCasterMeshes(const RenderContext*, const std::shared_ptr<SubmeshMapping>&, LegacyMaterial* legacy,
                              StandardMaterialDef* standard, ToonMaterialDef* toon, const Mat4&) override {
    calls.push_back(std::string("shadow ") + (legacy ? "legacy" : standard ? "standard" : toon ? "toon" : "none"));
  }
  void DrawShadowCasterMeshesWithMaterial(const RenderContext*, const std::shared_ptr<SubmeshMapping>&,
                                          BaseMaterial*, const Mat4&) override {
    calls.push_back("shadow object");
  }
  std::vector<std::string> calls;
};

// Legacy records carry a program already so no shader manager is needed.
std::unique_ptr<LegacyMaterial> Legacy(bool transparent) {
  std::unique_ptr<LegacyMaterial> m(new LegacyMaterial());
  m->transparent = transparent;
  // This is the address of the record's own name, not a CShader. It makes the program non-null,
  // and nothing on the tested paths may dereference it.
  m->program = reinterpret_cast<CShader*>(&m->name);
  return m;
}

std::unique_ptr<BaseMaterial> Toon(bool depthOff) {
  std::unique_ptr<ToonMaterial> m(new ToonMaterial());
  picojson::object json;
  json["shader"] = picojson::value(std::string("toon"));
  std::string errors;
  m->LoadJson(nullptr, nullptr, "", &errors, json);
  // Set after the load, so that the test decides the flag and not the document. In the draws
  // below, an object with depth testing off appears in pass 1 and one with it on in pass 0.
  for (auto& pass : m->m_passes) pass->m_disableDepthTest = depthOff;
  return std::unique_ptr<BaseMaterial>(m.release());
}

struct RendererFixture {
  // Declared before the renderer, which holds its address, so that it is destroyed after the
  // renderer.
  RecordingEntity entity;
  MeshRenderer renderer{nullptr};
  RendererFixture() {
    renderer.meshEntity = &entity;
    // An empty mapping is enough for a draw to go ahead, since the recording overrides ignore the
    // selected sub-meshes; without a mapping the renderer draws nothing.
    renderer.mSelection = std::make_shared<SubmeshMapping>();
  }
  std::vector<std::string> Draw(int pass, int instance) {
    entity.calls.clear();
    renderer.Draw(nullptr, Mat4(), pass, instance);
    return entity.calls;
  }
  std::vector<std::string> Shadow(int instance) {
    entity.calls.clear();
    renderer.DrawShadow(nullptr, Mat4(), instance);
    return entity.calls;
  }
};

using Calls = std::vector<std::string>;

TEST(MeshRendererSelection, LegacyAloneThenEachKindInItsPass) {
  RendererFixture f;
  f.renderer.mLegacyMaterials[2] = Legacy(true);
  auto standard = std::make_unique<StandardMaterialDef>();
  standard->render_mode = 2;
  // The record's own address makes the program non-null, as in Legacy, so no shader has to be
  // built.
  standard->program = reinterpret_cast<CShaderProgram*>(standard.get());
  f.renderer.mLegacyStandardMaterials[-1] = std::move(standard);
  auto toon = std::make_unique<ToonMaterialDef>();
  toon->pass_index = 1;
  toon->program = reinterpret_cast<CShaderProgram*>(toon.get());
  f.renderer.mLegacyToonMaterials[-1] = std::move(toon);
  f.renderer.mMaterials[-1] = Toon(true);

  EXPECT_EQ(f.Draw(1, 2), Calls{"legacy"}) << "a legacy entry hides every other kind";
  EXPECT_EQ(f.Draw(0, 2), Calls{}) << "and draws only in its own pass";
  EXPECT_EQ(f.Draw(1, 0), (Calls{"standard", "toon", "object"})) << "instance 0 falls back to the shared entries";
  EXPECT_EQ(f.Draw(0, 0), Calls{}) << "a standard entry of another pass stops the whole draw";
  EXPECT_TRUE(f.renderer.MatchesPass(1, 2));
  EXPECT_FALSE(f.renderer.MatchesPass(0, 0));

  // Render mode 1 moves the standard entry to pass 0 while the toon entry stays in pass 1. The
  // standard draw has already been issued when the toon entry ends the call, so one word is left
  // in the list.
  f.renderer.mLegacyStandardMaterials.at(-1)->render_mode = 1;
  EXPECT_EQ(f.Draw(0, 0), Calls{"standard"}) << "the toon pass byte then stops the draw";
  f.renderer.mLegacyToonMaterials.clear();
  f.renderer.mMaterials[-1] = Toon(false);
  EXPECT_EQ(f.Draw(0, 0), (Calls{"standard", "object"}));
  f.renderer.mSelection.reset();
  EXPECT_EQ(f.Draw(0, 0), Calls{}) << "no selection, no draw";
}

TEST(MeshRendererSelection, ShadowLookupsUseExactInstancesForLegacyKinds) {
  RendererFixture f;
  f.renderer.mLegacyMaterials[-1] = Legacy(false);
  f.renderer.mMaterials[-1] = Toon(false);
  EXPECT_EQ(f.Shadow(0), Calls{"shadow object"}) << "the shared legacy entry is not used for shadows";
  f.renderer.mLegacyMaterials[3] = Legacy(false);
  EXPECT_EQ(f.Shadow(3), Calls{"shadow legacy"});
  // No program is set, unlike in the draw test: the shadow path passes a standard record on
  // without one.
  f.renderer.mLegacyStandardMaterials[4] = std::make_unique<StandardMaterialDef>();
  EXPECT_EQ(f.Shadow(4), Calls{"shadow standard"});
  f.renderer.mMaterials.clear();
  // Instance 0 is left with the legacy record under -1 alone, and shadows do not fall back to that
  // one.
  EXPECT_EQ(f.Shadow(0), Calls{});
}

TEST(MeshRendererSelection, CopiesAndInstanceRemoval) {
  RendererFixture f;
  f.renderer.mSubMeshName = "body";
  f.renderer.mLegacyMaterials[-1] = Legacy(false);
  f.renderer.mLegacyMaterials[-1]->name = "shared";
  std::unique_ptr<MeshRenderer> copy(f.renderer.Clone(nullptr));
  ASSERT_EQ(copy->mLegacyMaterials.count(-1), 1u);
  EXPECT_NE(copy->mLegacyMaterials.at(-1).get(), f.renderer.mLegacyMaterials.at(-1).get()) << "a fresh record";
  EXPECT_EQ(copy->mLegacyMaterials.at(-1)->name, "shared");
  EXPECT_EQ(copy->mSubMeshName, "body");
  // Both renderers share one mapping, so a later change made through either of them shows in the
  // other.
  EXPECT_EQ(copy->mSelection, f.renderer.mSelection);

  RendererFixture objectsOnly;
  objectsOnly.renderer.mMaterials[-1] = Toon(false);
  std::unique_ptr<MeshRenderer> bare(objectsOnly.renderer.Clone(nullptr));
  EXPECT_FALSE(bare->MatchesPass(0, 0)) << "material objects are not copied";

  f.renderer.mLegacyStandardMaterials[1] = std::make_unique<StandardMaterialDef>();
  // Removal wants the exact key. Instance 0 can draw with the shared entry, yet it has none of its
  // own to remove, so the answer is false and the entry under -1 stays for the next call.
  EXPECT_FALSE(f.renderer.RemoveInstanceMaterial(0));
  EXPECT_TRUE(f.renderer.RemoveInstanceMaterial(-1));
  EXPECT_TRUE(f.renderer.RemoveInstanceMaterial(1));
  EXPECT_TRUE(f.renderer.mLegacyStandardMaterials.empty());
}

TEST(MeshRendererSelection, BoundsSkipIndicesPastTheBuffers) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  // Two buffers of two vertices: x runs from 0 to 1 in the first and from 10 to 11 in the second,
  // with y the negative of x.
  for (float offset : {0.0f, 10.0f}) {
    auto* buffer = new MeshBuffer(false);
    for (float x : {offset, offset + 1.0f}) {
      Vertex v{};
      v.position[0] = x;
      v.position[1] = -x;
      buffer->vertices.push_back(v);
    }
    mesh->meshGroup->meshes.push_back(buffer);
  }
  RecordingEntity entity(mesh);
  MeshRenderer renderer(nullptr);
  renderer.meshEntity = &entity;
  renderer.mSelection = std::make_shared<SubmeshMapping>();
  // Valid indices are 0 and 1. Index 2 stands once between them and once at the end, so the merged
  // box, x from 0 to 11, comes out right only if the loop skips a bad index and carries on; each
  // of the two occurrences is reported.
  renderer.mSelection->meshIndices = {1, 2, 0, 2};
  renderer.UpdateBounds();
  EXPECT_EQ(capture.Count("==== de3rido error ==== FATAL, mesh index excceeds mesh_buffer[2] limit."), 2);
  EXPECT_EQ(renderer.bounds.min.x, 0.0f);
  EXPECT_EQ(renderer.bounds.max.x, 11.0f);
  EXPECT_EQ(renderer.bounds.min.y, -11.0f);
}

TEST(MeshRendererSelection, FaceMeshVerticesThroughTheDictionary) {
  gxtest::ReportCapture capture;
  RendererFixture f;
  EXPECT_FALSE(f.renderer.RefreshFaceMesh(2)) << "no vertices for the instance: silently nothing";
  EXPECT_TRUE(capture.lines().empty());
  // Unlike the refresh above, this failure is reported. The line ends in 0 for the fixture's
  // renderer and in 1 for the lone one, which has neither entity nor selection.
  EXPECT_FALSE(f.renderer.UpdateFacemeshVertices({0, 0, 0}, 0));
  EXPECT_TRUE(capture.Contains("====  UpdateFacemeshVertices failed 0"));
  MeshRenderer lone(nullptr);
  EXPECT_FALSE(lone.UpdateFacemeshVertices({0, 0, 0}, 0));
  EXPECT_TRUE(capture.Contains("====  UpdateFacemeshVertices failed 1"));
}

}  // namespace
