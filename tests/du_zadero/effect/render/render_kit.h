// Test kinds of the render manager: modules whose type, render index and
// package a test chooses, and a renderer whose instances add a constant to
// the picture, either reading a separate input or drawing over the output in
// place, or fail. A CPU model of the drawing chain gives the expected bytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "effect/module/inside_base_module.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_framebuffer.h"

namespace dz_test {

class TestModule : public dovoradad::ar::effect::GXInsideBaseModule {
 public:
  TestModule(int type, int32_t z, int32_t packageId);
  int moduleType() override { return type_; }
  uint64_t detectConfig() override { return detect; }
  uint64_t detect = 0;

 private:
  int type_;
};

// What an instance of a module does.
struct Step {
  int add = 0;         // added to R, G and B
  bool inPlace = false;
  bool fails = false;  // draws nothing and reports it
};

// Shared by every test renderer of a process: steps by module id, and the
// order in which instances drew ("<module id>").
std::map<int32_t, Step>& Steps();
std::vector<int32_t>& DrawOrder();
// The context the last instance drew with.
dovoradad::ar::effect::GXRenderFrameContext& LastContext();
// Whether each instance drew in place, in drawing order.
std::vector<bool>& InPlaceAtRender();
// x of the first key point of face 0 in the record the last instance drew
// with (NaN without a face).
float& FirstFaceXAtRender();

class AddRenderer : public dovoradad::ar::effect::GXKindRenderer,
                    public dovoradad::ar::effect::GXMakeupBatchHooks {
 public:
  dovoradad::ar::effect::GXRenderInstance* createInstance(
      dovoradad::ar::effect::GXInsideBaseModule* module, int32_t targetId) override;
  void setMasks(const dovoradad::ar::effect::GXFrameMasks& masks) override;
  void removeModule(int32_t moduleId) override { removed.push_back(moduleId); }
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override {
    (void)packageIds;
    released.insert(released.end(), moduleIds.begin(), moduleIds.end());
  }

  void setBatchMode(bool on) override { batchMode = on; }
  void setPrepareValue(float value) override { prepare = value; }
  void setUploadClear(bool on) override { (void)on; }
  void setBatchInstances(
      std::vector<std::unique_ptr<dovoradad::ar::effect::GXRenderInstance>> list) override;
  int renderBatch(dovoradad::ar::effect::GXRenderFrameContext& context) override;

  // Draws input + add into output (add < 0 only in place: none).
  void draw(uint32_t input, uint32_t output, int width, int height, int add, bool inPlace);

  bool batchMode = false;
  float prepare = 0.0f;
  std::vector<int32_t> removed;
  std::vector<int32_t> released;
  std::vector<uint32_t> figureMasks;  // figure id of every hand-out
  std::vector<std::unique_ptr<dovoradad::ar::effect::GXRenderInstance>> batch;

 private:
  dovoradad::GXGLShaderProgram addProgram_;
  dovoradad::GXGLShaderProgram constantProgram_;
  dovoradad::GXGLFrameBuffer framebuffer_;
};

// Renderers made so far (newest last), for the test to inspect.
std::vector<AddRenderer*>& MadeRenderers();
std::unique_ptr<dovoradad::ar::effect::GXKindRenderer> MakeAddRenderer(
    const dovoradad::ar::effect::GXRenderKindArgs& args);

}  // namespace dz_test
