// Every generated root with every prefix that names it must link, and each
// active uniform must have the type its group uploads.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl_test_fixture.h"
#include "gxrender/engine_names.h"
#include "gxrender/material_defs.h"
#include "gxrender/shader_cache.h"
#include "gxrender/shader_chunk.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"
#include "shader_test_util.h"

namespace gxrender {
namespace {

class ShaderProgramsTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    // The base class has to run first, because creating the texture needs its GL context.
    dz_test::GLTest::SetUp();
    // One white texel is enough: nothing is drawn here, and the map slots only need a texture to
    // point at.
    const uint8_t white[4] = {255, 255, 255, 255};
    texture_.Create2D(1, 1, GL_RGBA, white);
  }
  CTexture texture_;
};

// The full set of maps a standard definition can carry, or none.
void SetMaps(StandardMaterialDef& def, CTexture* t, bool on) {
  // Sets or clears the slots together, so a definition can be switched either way. light_map is
  // left as it is; EachMapAloneLinks covers that one.
  CTexture* v = on ? t : nullptr;
  def.map = def.alpha_map = def.specular_map = def.ao_map = def.roughness_map = v;
  def.metalness_map = def.normal_map = def.emissive_map = def.scrolling_mask = v;
  def.is_env_map = on;
  def.env_reflection_mode = on ? 1 : 0;
  def.env_blend_mode = on ? 2 : 0;
}

TEST_F(ShaderProgramsTest, StandardProgramsLinkForEveryShaderIdAndConfiguration) {
  // Set up before any program is built, so that the failure messages below can quote what was
  // reported during the build.
  gxtest::ReportCapture reports;
  static const char* const kIds[] = {"glim_standard_cutout", "glim_standard_specular_cutout",
                                     "glim_standard_specular_transparent", "glim_standard_specular_fade",
                                     "glim_standard_glsl"};
  // Pairs of light counts, given to GetStandardProgram as its last two arguments. With 5 ids, 3
  // modes, 2 map states and 2 skinning states they make 5 * 3 * 2 * 2 * 4 = 240 programs.
  const std::pair<int, int> kLights[] = {{0, 0}, {1, 0}, {2, 2}, {0, 1}};
  int linked = 0;
  for (const char* id : kIds) {
    for (int mode = 1; mode <= 3; ++mode) {
      for (bool maps : {false, true}) {
        for (bool skinned : {false, true}) {
          for (const auto& lights : kLights) {
            // A new cache for each combination, so that no program can be served from an earlier
            // one and every configuration is really built.
            CShaderCache cache;
            StandardMaterialDef def;
            def.shader_id = BuildShaderFolderPrefix() + id;
            def.render_mode = mode;
            def.skinned = skinned;
            def.alpha_test = mode == 1;
            def.alpha_test_ref = 0.25f;
            // Shadows, vertex colours and double faces follow the maps flag, so the two map states
            // are the barest and the fullest configuration. A fault in one feature alone is looked
            // for in the next test.
            def.receive_shadow = maps;
            def.vertex_colors = maps;
            def.double_face = maps;
            SetMaps(def, &texture_, maps);
            CShaderProgram* program = cache.GetStandardProgram(&def, lights.first, lights.second);
            // A fatal check, since the next statement dereferences the program.
            ASSERT_NE(program, nullptr) << id << " mode " << mode << " maps " << maps << " skinned " << skinned
                                        << " lights " << lights.first << "/" << lights.second << "\n"
                                        << testutil::Joined(reports.lines());
            // The helper returns text describing the mismatches, so an empty string means every
            // type agrees.
            EXPECT_EQ(testutil::UniformTypeMismatches(program->program()), "") << id;
            ++linked;
          }
        }
      }
    }
  }
  // Fails if an edit to the tables leaves the loops with nothing to run.
  EXPECT_GT(linked, 0);
}

TEST_F(ShaderProgramsTest, EachMapAloneLinks) {
  gxtest::ReportCapture reports;
  using Setter = void (*)(StandardMaterialDef&, CTexture*);
  // The lambdas capture nothing, so they convert to plain function pointers. The label appears in
  // the failure message and tells which map broke the build.
  const std::pair<const char*, Setter> kMaps[] = {
      {"map", [](StandardMaterialDef& d, CTexture* t) { d.map = t; }},
      {"alpha", [](StandardMaterialDef& d, CTexture* t) { d.alpha_map = t; }},
      {"specular", [](StandardMaterialDef& d, CTexture* t) { d.specular_map = t; }},
      {"ao", [](StandardMaterialDef& d, CTexture* t) { d.ao_map = t; }},
      {"roughness", [](StandardMaterialDef& d, CTexture* t) { d.roughness_map = t; }},
      {"metalness", [](StandardMaterialDef& d, CTexture* t) { d.metalness_map = t; }},
      {"normal", [](StandardMaterialDef& d, CTexture* t) { d.normal_map = t; }},
      {"emissive", [](StandardMaterialDef& d, CTexture* t) { d.emissive_map = t; }},
      {"scroll", [](StandardMaterialDef& d, CTexture* t) { d.scrolling_mask = t; }},
      {"light", [](StandardMaterialDef& d, CTexture* t) { d.light_map = t; }},
      {"env", [](StandardMaterialDef& d, CTexture*) { d.is_env_map = 1; }},
      {"env refraction, blend out of range", [](StandardMaterialDef& d, CTexture*) {
         // Leaves the reflection mode at its default and uses a blend mode of 9, to check that
         // such a value still gives a program that links.
         d.is_env_map = 1;
         d.env_blend_mode = 9;
       }},
      {"shadow", [](StandardMaterialDef& d, CTexture*) { d.receive_shadow = 1; }},
  };
  // Three ids with 13 entries give 39 programs. Only the definition fields the entry touches
  // differ from the defaults, so a shader that relies on another map's declarations fails here.
  for (const char* id : {"glim_standard_cutout", "glim_standard_specular_cutout", "glim_standard_glsl"}) {
    for (const auto& entry : kMaps) {
      CShaderCache cache;
      StandardMaterialDef def;
      def.shader_id = BuildShaderFolderPrefix() + id;
      def.render_mode = 1;
      entry.second(def, &texture_);
      CShaderProgram* program = cache.GetStandardProgram(&def, 1, 1);
      ASSERT_NE(program, nullptr) << id << " " << entry.first << "\n" << testutil::Joined(reports.lines());
      EXPECT_EQ(testutil::UniformTypeMismatches(program->program()), "") << id << " " << entry.first;
    }
  }
}

// The physically based pass's prefixes (material document properties) in
// front of the two roots it names.
TEST_F(ShaderProgramsTest, PbrPassProgramsLink) {
  gxtest::ReportCapture reports;
  // With 2 roots, 3 modes, 2 map states and 2 skinning states these five pairs give 2 * 3 * 2 * 2
  // * 5 = 120 programs.
  const std::pair<int, int> kLights[] = {{0, 0}, {1, 0}, {2, 1}, {0, 2}, {1, 2}};
  for (const char* fragment_root : {"glim_standard_cutout_frag", "glim_standard_specular_cutout_frag"}) {
    for (int mode = 0; mode <= 2; ++mode) {
      for (bool maps : {false, true}) {
        for (bool skinned : {false, true}) {
          for (const auto& lights : kLights) {
            testutil::PbrPassPrefix prefix = testutil::MakePbrPassPrefix(mode, maps, 2);
            // Order matters: the defines must stand before the expanded root that tests them. The
            // skinning define goes to the vertex stage only.
            std::string vertex = (skinned ? "#define USE_SKINNING\n" : "") + prefix.vertex +
                                 CShaderCache::ExpandIncludes(
                                     ShaderChunk::GetChunk(GetShaderChunks(), "glim_standard_cutout_vert"));
            // The light counts are inserted between the prefix and the root, so the root's text
            // can use them.
            std::string fragment = prefix.fragment + CShaderCache::LightCountBlock(lights.first, lights.second) +
                                   CShaderCache::ExpandIncludes(ShaderChunk::GetChunk(GetShaderChunks(), fragment_root));
            // The program is compiled directly from the joined strings and not through a cache
            // lookup, so the test controls the exact text of both stages.
            CShaderProgram program;
            ASSERT_TRUE(program.Create(vertex, fragment))
                << fragment_root << " mode " << mode << " maps " << maps << " skinned " << skinned << "\n"
                << testutil::Joined(reports.lines());
            EXPECT_EQ(testutil::UniformTypeMismatches(program.program()), "");
          }
        }
      }
    }
  }
}

// Roots that no table names still compile with the standard prefixes.
TEST_F(ShaderProgramsTest, UnnamedRootsLink) {
  gxtest::ReportCapture reports;
  // The third pair joins the cutout vertex root to the transparent fragment root, so the outputs
  // of the one must match the inputs of the other.
  const std::pair<const char*, const char*> kPairs[] = {
      {"meshbasic_vert", "meshbasic_frag"},
      {"meshphysical_vert", "meshphysical_frag"},
      {"glim_standard_cutout_vert", "glim_standard_specular_transparent_frag"},
  };
  for (const auto& pair : kPairs) {
    // The unlit root has no normal-mapped variant.
    for (bool maps : {false, std::string(pair.first) != "meshbasic_vert"}) {
      // For meshbasic_vert both entries of the list are false, so it is built without maps each
      // time; the other two pairs are built without and then with maps.
      testutil::PbrPassPrefix prefix = testutil::MakePbrPassPrefix(0, maps, 0);
      CShaderProgram program;
      ASSERT_TRUE(program.Create(
          prefix.vertex + CShaderCache::ExpandIncludes(ShaderChunk::GetChunk(GetShaderChunks(), pair.first)),
          prefix.fragment + CShaderCache::LightCountBlock(1, 1) +
              CShaderCache::ExpandIncludes(ShaderChunk::GetChunk(GetShaderChunks(), pair.second))))
          << pair.first << " " << maps << "\n"
          << testutil::Joined(reports.lines());
    }
  }
}

}  // namespace
}  // namespace gxrender
