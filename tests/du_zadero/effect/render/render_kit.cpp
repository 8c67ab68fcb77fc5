/*
 * Draws real GL pictures whose bytes a test can predict, and logs how they came about.
 * MakeAddRenderer makes and lists the renderers; their instances look up a Step by module id and
 * draw through the AddRenderer that created them. Test and instances share the function-local
 * statics, which keep their contents until a test clears them. A Step must be stored before its
 * instance is created, because the constructor already reads it.
 */
#include "render_kit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effect/render/render_instance.h"
#include "gl/gl_buffer.h"

namespace dz_test {

using namespace dovoradad::ar::effect;

namespace {

const char kVertex[] =
    "attribute vec4 position;\n"
    "attribute vec2 inputTextureCoordinate;\n"
    "varying vec2 coordinate;\n"
    "void main() { gl_Position = position; coordinate = inputTextureCoordinate; }\n";
const char kAdd[] =
    "precision highp float;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float add;\n"
    "varying vec2 coordinate;\n"
    "void main() {\n"
    "  vec4 c = texture2D(inputImageTexture, coordinate);\n"
    "  gl_FragColor = vec4(c.rgb + vec3(add / 255.0), c.a);\n"
    "}\n";
// Alpha is 0 because this output is added to the target by blending, which then keeps the target's
// alpha.
const char kConstant[] =
    "precision highp float;\n"
    "uniform float add;\n"
    "varying vec2 coordinate;\n"
    "void main() { gl_FragColor = vec4(vec3(add / 255.0), 0.0); }\n";

// Triangle strip over the whole target. Each coordinate is (position + 1) / 2, so the picture is
// neither flipped nor scaled.
const float kPositions[] = {-1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f, -1.f};
const float kCoordinates[] = {0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.f};

class AddInstance : public GXRenderInstance {
 public:
  AddInstance(GXInsideBaseModule* module, AddRenderer* renderer)
      : GXRenderInstance(module), renderer_(renderer) {
    // A module id without an entry gets a default Step here: it adds 0 and reads a separate input.
    setNeedsInput(!Steps()[getModuleId()].inPlace);
  }
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override {
    const Step step = Steps()[getModuleId()];
    DrawOrder().push_back(getModuleId());
    // Logs the instance's current mode, not step.inPlace: the mode can change after construction,
    // as for a head animation behind a 2D sticker.
    InPlaceAtRender().push_back(!needsInputTexture());
    LastContext() = context;
    const du_zadero_human_action_t* faces = context.detection;
    FirstFaceXAtRender() = faces && faces->face_count > 0 && faces->p_face
                               ? faces->p_face[0].face106.points_array[0].x
                               : NAN;
    // Reading and writing one texture in one draw is undefined in GL (a
    // software rasteriser may even get it right): never allowed.
    if (needsInputTexture()) {
      EXPECT_NE(context.inputTexture, context.outputTexture);
    }
    // The logs are already written, so a failing instance still counts in the drawing order while
    // the output stays untouched.
    if (step.fails) return -1;
    renderer_->draw(context.inputTexture, context.outputTexture, context.width, context.height,
                    step.add, !needsInputTexture());
    return 0;
  }

 private:
  AddRenderer* renderer_;
};

}  // namespace

TestModule::TestModule(int type, int32_t z, int32_t packageId)
    : GXInsideBaseModule(nullptr, nullptr), type_(type) {
  setZPosition(z);
  setPackageId(packageId);
}

std::map<int32_t, Step>& Steps() {
  static std::map<int32_t, Step> steps;
  return steps;
}

std::vector<int32_t>& DrawOrder() {
  static std::vector<int32_t> order;
  return order;
}

GXRenderFrameContext& LastContext() {
  static GXRenderFrameContext context;
  return context;
}

float& FirstFaceXAtRender() {
  static float x = NAN;
  return x;
}

std::vector<bool>& InPlaceAtRender() {
  static std::vector<bool> flags;
  return flags;
}

std::vector<AddRenderer*>& MadeRenderers() {
  static std::vector<AddRenderer*> made;
  return made;
}

std::unique_ptr<GXKindRenderer> MakeAddRenderer(const GXRenderKindArgs&) {
  auto renderer = std::make_unique<AddRenderer>();
  // The list holds plain pointers and owns nothing; an entry is valid only as long as its renderer
  // lives.
  MadeRenderers().push_back(renderer.get());
  return renderer;
}

GXRenderInstance* AddRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  return new AddInstance(module, this);
}

void AddRenderer::setMasks(const GXFrameMasks& masks) {
  figureMasks.push_back(masks.get(kMaskFigure).id);
}

void AddRenderer::setBatchInstances(std::vector<std::unique_ptr<GXRenderInstance>> list) {
  batch = std::move(list);
}

// Draws the whole batch in one pass by summing the steps: adds of 4 and 6 become one draw with 10.
// Failing instances are logged but add nothing, and if all fail, or the batch is empty, it returns
// -1 without drawing.
int AddRenderer::renderBatch(GXRenderFrameContext& context) {
  int sum = 0;
  bool any = false;
  for (const auto& instance : batch) {
    DrawOrder().push_back(instance->getModuleId());
    const Step step = Steps()[instance->getModuleId()];
    if (step.fails) continue;
    sum += step.add;
    // Kept apart from sum, since steps that add 0 must still copy the input to the output.
    any = true;
  }
  // Destroys the instances, so each batch must be handed over anew.
  batch.clear();
  EXPECT_NE(context.inputTexture, context.outputTexture);
  if (!any) return -1;
  draw(context.inputTexture, context.outputTexture, context.width, context.height, sum, false);
  return 0;
}

void AddRenderer::draw(uint32_t input, uint32_t output, int width, int height, int add,
                       bool inPlace) {
  dovoradad::GXGLShaderProgram& program = inPlace ? constantProgram_ : addProgram_;
  // Each program is built on its first use, so a GL context must be current by then.
  if (program.id() == 0) program.create(kVertex, inPlace ? kConstant : kAdd);
  framebuffer_.bindTexture(output, width, height);
  program.use();
  program.setVertexAttribute("position", 2, kPositions);
  if (!inPlace) program.setVertexAttribute("inputTextureCoordinate", 2, kCoordinates);
  program.setUniform1f("add", static_cast<float>(add));
  if (inPlace) {
    glEnable(GL_BLEND);
    // Target plus source, both unscaled: a target byte of 10 with add 3 becomes 13, without
    // sampling the target.
    glBlendFunc(GL_ONE, GL_ONE);
  } else {
    program.setTexture("inputImageTexture", input, 0);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Blending left on would mix later draws with what their targets already hold.
  glDisable(GL_BLEND);
  program.disableVertexAttributes();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(-1);
}

}  // namespace dz_test
