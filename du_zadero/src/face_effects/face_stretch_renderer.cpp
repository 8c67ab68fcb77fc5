/*
 * Warps the frame on the GPU and then moves the landmarks on the CPU with a map built from the
 * same controls. In each render, the faces and the module's table become control pairs, the grid
 * and a program sized for that number of pairs are made or reused, and the grid is drawn from a
 * copy of the input. Only after that draw are the detection's points overwritten, since the
 * controls are computed from their unmoved positions. Paths that cannot or need not warp mostly
 * copy the input to the output instead.
 */
#include "face_effects/face_stretch_renderer.h"

#include <string>

#include "face_effects/face_stretch_module.h"
#include "face_geometry/standard_face.h"
#include "gl/frame_edge.h"
#include "gl/gl_helpers.h"
#include "gl/lanczos_sampling.h"
#include "mask_effects/rgba_target.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Behind the Lanczos sampling text: the stretch moves the pixels around the
// faces by fractions, which a bilinear tap would soften; the frame's border
// keeps its pixels.
const char kStretchFragment[] =
    "uniform sampler2D uSrcTex;\nvarying vec2 vTexCoord;\nvoid main() {\n"
    "   gl_FragColor = sampleWarpedFrame(uSrcTex, vTexCoord);\n}";

// Vectors the stretch program needs besides the two point arrays.
constexpr int kStretchOtherUniforms = 8;

}  // namespace

GXFaceStretchRenderInstance::GXFaceStretchRenderInstance(GXInsideFaceStretchModule* module,
                                                         FaceStretchRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

int GXFaceStretchRenderInstance::render(GXRenderFrameContext& context) {
  return renderer_ ? renderer_->render(this, context) : -4;
}

// Needs the GL context that made these objects to be current. The three buffers are generated
// together, so the first name stands for all of them.
FaceStretchRenderer::~FaceStretchRenderer() {
  if (buffers_[0] != 0) glDeleteBuffers(3, buffers_);
  if (program_) program_->release();
  framebuffer_.release();
  copy_.release();
  frameCopy_.release();
}

// A module of another type gets no instance. That check is what lets render cast the instance's
// module back with a static_cast.
GXRenderInstance* FaceStretchRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  auto* stretch = dynamic_cast<GXInsideFaceStretchModule*>(module);
  return stretch ? new GXFaceStretchRenderInstance(stretch, this) : nullptr;
}

// A budget set by hand wins over the one GL reports; 256 is used when the query yields nothing
// positive.
int FaceStretchRenderer::uniformBudget() {
  if (budget_ > 0) return budget_;
  GLint vectors = 0;
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
  return vectors > 0 ? vectors : 256;
}

// The grid depends on the frame size alone, so it is uploaded again only when that changes. The
// size is recorded last, after the upload, and an empty grid fails before any buffer is touched.
bool FaceStretchRenderer::ensureGrid(int width, int height) {
  if (buffers_[0] != 0 && width == gridWidth_ && height == gridHeight_) return true;
  const StretchGrid grid = BuildStretchGrid(width, height);
  if (grid.indices.empty()) return false;
  if (buffers_[0] == 0) glGenBuffers(3, buffers_);
  glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.positions.size() * sizeof(float)),
               grid.positions.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.texCoords.size() * sizeof(float)),
               grid.texCoords.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[2]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(grid.indices.size() * sizeof(uint32_t)), grid.indices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  indexCount_ = static_cast<GLsizei>(grid.indices.size());
  gridWidth_ = width;
  gridHeight_ = height;
  return true;
}

// The control count is compiled into the shader as CTRL_COUNT, so a face entering or leaving the
// frame, which changes the count, means a rebuild. The program is reused only when both count and
// solution match.
bool FaceStretchRenderer::ensureProgram(int count, int solution) {
  if (program_ && count == programCount_ && solution == solutionInUse_) return true;
  if (program_) program_->release();
  program_.reset();
  // A failure below leaves no program and a count of -1, so the next call starts the build again.
  programCount_ = -1;
  if (solution != 1 && solution != 2) {
    DZ_LOGE("faceStretch: no vertex program for solution %d", solution);
    return false;
  }
  // Each control takes two vectors, one for its source and one for its destination. With a budget
  // of 256, 124 controls just fit (248 + 8) and 125 do not.
  if (2 * count + kStretchOtherUniforms > uniformBudget()) {
    DZ_LOGE("faceStretch: %d control points exceed the vertex uniform budget %d", count,
            uniformBudget());
    return false;
  }
  const std::string vertex =
      "#define CTRL_COUNT " + std::to_string(count) + "\n" +
      "#define FRAME_EDGE_BAND " DZ_FRAME_EDGE_BAND_GLSL "\n" +
      GetBuiltinScriptString(solution == 1 ? "vs_face_stretch_shader" : "vs_face_stretch2_shader");
  program_ = BuildFaceProgram(vertex, std::string(kLanczos3SamplingGlsl) + kStretchFragment,
                              "faceStretch");
  if (!program_) return false;
  programCount_ = count;
  solutionInUse_ = solution;
  return true;
}

int FaceStretchRenderer::render(GXFaceStretchRenderInstance* instance,
                                GXRenderFrameContext& context) {
  drawCalls_ = 0;
  LogGLError("before render faceStretch");
  GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
  GXGLCapabilityGuard noCull(GL_CULL_FACE, GXGLCapabilityGuard::kDisable);
  GXGLCapabilityGuard noDepth(GL_DEPTH_TEST, GXGLCapabilityGuard::kDisable);
  const int w = context.width, h = context.height;
  du_zadero_human_action_t* detection = context.detection;
  const int faceCount = detection && detection->p_face ? std::max(detection->face_count, 0) : 0;
  // Copies the input to the output and returns the given result, so an error code can still come
  // with a complete picture.
  auto passThrough = [&](int result) {
    copy_.copy(context.inputTexture, context.outputTexture, w, h);
    ++drawCalls_;
    return result;
  };
  // With several faces, only the instance of the first face in the result warps, using the
  // controls of all faces; otherwise the frame would be warped once per face. With one face or
  // none, the instance's target is not compared.
  if (faceCount >= 2 && instance->getTargetId() != detection->p_face[0].face106.ID)
    return passThrough(0);
  auto* module = static_cast<GXInsideFaceStretchModule*>(instance->getModule());
  if (!ensureGrid(w, h)) return passThrough(-4);

  // Cleared first so that an unconfigured module reaches the empty check below without the last
  // frame's controls.
  controls_ = StretchControls{};
  if (module->configured()) {
    // The standard face is loaded once and kept. It is cleared on failure so that a later frame
    // tries again rather than using a partial list.
    if (standard_.empty() && !getFaceKeypoints(standard_)) {
      standard_.clear();
      DZ_LOGE("faceStretch getFaceKeypoints failed.");
      return -4;
    }
    const GXExtraInfo* extra = context.extraInfo.get();
    // The extra points are matched to faces by position only, so they are used just when the two
    // counts agree. Otherwise, or when a face has no forehead points, the forehead is estimated
    // from the 106 points.
    const bool perFace = extra && static_cast<int>(extra->size()) == faceCount;
    std::vector<StretchFace> faces(static_cast<size_t>(faceCount));
    for (int i = 0; i < faceCount; ++i) {
      const du_zadero_106_t& f = detection->p_face[i].face106;
      faces[i].points106 = f.points_array;
      faces[i].yaw = f.yaw, faces[i].pitch = f.pitch, faces[i].roll = f.roll;
      faces[i].forehead = perFace && !(*extra)[i].forehead.empty()
                              ? (*extra)[i].forehead
                              : StretchForeheadOf(f.points_array, w, h);
    }
    if (StretchControlPoints(faces, module->controlTable(), standard_, w, h, uniformBudget(),
                             controls_) != 0) {
      DZ_LOGE("faceStretch: the standard face has no eye distance.");
      return -4;
    }
  }
  // Empty only when the module is not configured, since a successful StretchControlPoints adds the
  // four frame corners even without a face.
  if (controls_.sources.empty()) return passThrough(0);

  // The draw samples this copy, so it never reads the texture it is writing, even if input and
  // output are the same one.
  if (!EnsureRgbaTarget(frameCopy_, w, h)) return passThrough(-4);
  copy_.copy(context.inputTexture, frameCopy_.m_textureId, w, h);
  ++drawCalls_;

  const int count = static_cast<int>(controls_.sources.size());
  if (!ensureProgram(count, module->solution())) return passThrough(-4);
  // The indices are 32-bit because a large frame has too many vertices for 16 bits: at a 10-pixel
  // step, 4000 x 3000 gives 401 x 301 = 120701. ES 2 needs the extension for them.
  if (!IsGLES3Available() && !IsGLExtensionSupported("GL_OES_element_index_uint")) {
    DZ_LOGE("The current GL version does not support GL_UNSIGNED_INT");
    copy_.copy(frameCopy_.m_textureId, context.outputTexture, w, h);
    ++drawCalls_;
    return 0;
  }
  framebuffer_.bindTexture(context.outputTexture, w, h);
  program_->use();
  glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
  program_->setVertexAttribute("aPosition", 2, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
  program_->setVertexAttribute("aTexCoord", 2, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const float s = controls_.standardEyeDistance, f = controls_.faceEyeDistance;
  program_->setUniform1i("uCtrlCount", count);
  program_->setUniform2f("uTexSize", static_cast<float>(w), static_cast<float>(h));
  program_->setUniform2f("uTexelStep", 1.0f / w, 1.0f / h);
  program_->setUniform2f("uTexelCount", static_cast<float>(w), static_cast<float>(h));
  program_->setUniform1f("uAlpha", 0.25f);
  // The same ratio as in StretchEpsilon but without its clamp to 1: f = 75, w = 750 and s = 150
  // give 500 * 0.1 / 0.2 = 250.
  program_->setUniform1f("uCtrlParam", 500.0f * (f / w) / (s / 750.0f));
  // Supplies the fade distances to the program and moves the landmarks further down, so picture
  // and points share one reach.
  const StretchFrameMap map(controls_, StretchEpsilon(w, h, f, s), w, h);
  program_->setUniform2f("uReach", map.reach().inner, map.reach().outer);
  // Passes the points as a flat float array, which relies on gx_pointf_t being exactly two packed
  // floats.
  program_->setUniform2fv("uSrcPts", &controls_.sources[0].x, count);
  program_->setUniform2fv("uDstPts", &controls_.destinations[0].x, count);
  program_->setTexture("uSrcTex", frameCopy_.m_textureId, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[2]);
  glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
  ++drawCalls_;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  program_->disableVertexAttributes();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(-1);
  glFlush();

  // The faces' points follow the image.
  auto move = [&](gx_pointf_t& p) { p = map(p); };
  GXExtraInfo* extra = context.extraInfo.get();
  const bool perFace = extra && static_cast<int>(extra->size()) == faceCount;
  std::vector<float> published;
  // The points are changed in place in the detection and the extra info, so whoever reads this
  // frame's context afterwards sees the warped positions. Only the 106 points are published, 212
  // floats per face; a pass-through never gets here, so the module then keeps its earlier list.
  for (int i = 0; i < faceCount; ++i) {
    du_zadero_face_t& face = detection->p_face[i];
    for (gx_pointf_t& p : face.face106.points_array) {
      move(p);
      published.insert(published.end(), {p.x, p.y});
    }
    if (face.p_extra_face_points)
      for (int k = 0; k < face.extra_face_points_count; ++k) move(face.p_extra_face_points[k]);
    if (perFace) {
      for (gx_pointf_t& p : (*extra)[i].forehead) move(p);
      for (gx_pointf_t& p : (*extra)[i].ring) move(p);
    }
  }
  module->setOutputPoints(std::move(published));
  LogGLError("end render faceStretch");
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeFaceStretchRenderer(const GXRenderKindArgs&) {
  return std::make_unique<FaceStretchRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
