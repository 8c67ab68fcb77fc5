/*
 * Draws a segmentation mask into a caller's texture through a chain of full-screen GL passes that
 * share one framebuffer object and one quad. The usual path checks the input, uploads the mask,
 * blends it into a history kept per kind and face, blurs the newest history texture and maps it
 * through the thresholds. Entries outside threshold mode skip the blending and are copied, while
 * sky entries given to the refine path use no history at all. Programs and work textures are made
 * when first needed and kept, so the calls need a current GL context that owns them. Results are 0
 * for success, -1 for refused input and -4 when a program cannot be built.
 */
#include "beautify/mask/segment_post_processor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gl/gl_quad.h"
#include "gl/gl_texture_limit.h"
#include "human_action/segment/segment_refine_param.h"
#include "utils/export_checks.h"
#include "utils/log.h"
#include "utils/segment_mask.h"

namespace dovoradad {
namespace beautify {

// The loop bounds are constants, as GLSL ES 1.00 demands, and the radius in u_kernel.x skips the
// taps outside it. With radius 1 only 9 of the 25 taps are summed, so u_kernel.y has to be 1/9 to
// make the sum a mean; changing one value means changing the other.
const char* const kMaskBlurFragment =
    "precision mediump float;\n"
    "varying vec2 vTexCoord;\n"
    "uniform sampler2D uSrcTex;\n"
    "uniform vec2 u_texstep;\n"
    "uniform vec2 u_kernel;\n"
    "void main() {\n"
    "  float sum = 0.0;\n"
    "  for (int dy = -2; dy <= 2; ++dy) {\n"
    "    for (int dx = -2; dx <= 2; ++dx) {\n"
    "      if (abs(float(dx)) > u_kernel.x || abs(float(dy)) > u_kernel.x) continue;\n"
    "      sum += texture2D(uSrcTex, vTexCoord + vec2(float(dx), float(dy)) * u_texstep).r;\n"
    "    }\n"
    "  }\n"
    "  sum *= u_kernel.y;\n"
    "  gl_FragColor = vec4(sum, sum, sum, 1.0);\n"
    "}\n";

// Confidence is lowest, 0.5, for a grey value of 0.5 and about 0.993 at 0 or 1. A sure current
// pixel gets a weight near 0.8: cur 1 over pre 0 gives about 0.79. An unsure one beside a sure
// previous pixel gets about 0.2: cur 0.5 over pre 1 gives about 0.9. When both are unsure they are
// averaged.
const char* const kMaskDecayFragment =
    "precision highp float;\n"
    "varying vec2 vTexCoord;\n"
    "uniform sampler2D uMask;\n"
    "uniform sampler2D uPrevMask;\n"
    "float confidence(float v) { return abs(1.0 / (1.0 + exp(5.0 - 10.0 * v)) - 0.5) + 0.5; }\n"
    "void main() {\n"
    "  float cur = texture2D(uMask, vTexCoord).r;\n"
    "  float pre = texture2D(uPrevMask, vTexCoord).r;\n"
    "  float conf1 = confidence(cur);\n"
    "  float conf2 = confidence(pre);\n"
    "  float conf = conf1 >= 0.85 ? 0.8 * conf1 : (conf2 >= 0.85 ? 1.0 - 0.8 * conf2 : 0.5);\n"
    "  gl_FragColor = vec4(pre + (cur - pre) * conf);\n"
    "}\n";

namespace {

// Stretches the range low to high onto 0 to 1, with u_threshold.z holding 1 / (high - low). For
// low 0.2 and high 0.7 the factor is 2, so a mask value of 0.45 becomes 0.5. With INVERSE_MASK
// defined, u_reverse picks the result: (1, 0) keeps s and (-1, 1) gives 1 - s.
const char* const kThresholdFragment =
    "precision mediump float;\n"
    "varying vec2 vTexCoord;\n"
    "uniform sampler2D uSrcTex;\n"
    "uniform vec3 u_threshold;\n"
    "#ifdef INVERSE_MASK\n"
    "uniform vec2 u_reverse;\n"
    "#endif\n"
    "void main() {\n"
    "  float r = texture2D(uSrcTex, vTexCoord).r;\n"
    "  float s = (clamp(r, u_threshold.x, u_threshold.y) - u_threshold.x) * u_threshold.z;\n"
    "#ifdef INVERSE_MASK\n"
    "  s = s * u_reverse.x + u_reverse.y;\n"
    "#endif\n"
    "  gl_FragColor = vec4(s, s, s, 1.0);\n"
    "}\n";

// The rotation is applied while the position still runs from -1 to 1, so it turns about the
// centre; after the shift to 0..1 it would turn about a corner. Only the frame coordinate is
// rotated, because the probability map already lies the way the target does.
const char* const kRefineVertex =
    "precision highp float;\n"
    "attribute vec2 aPosition;\n"
    "uniform mat2 uRotateMat;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec2 vProbCoord;\n"
    "void main() {\n"
    "  gl_Position = vec4(aPosition, 0.0, 1.0);\n"
    "  vTexCoord = uRotateMat * aPosition * 0.5 + 0.5;\n"
    "  vProbCoord = aPosition * 0.5 + 0.5;\n"
    "}\n";

const char* const kRefineFragment =
    "precision highp float;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec2 vProbCoord;\n"
    "uniform sampler2D uSrcTex;\n"
    "uniform sampler2D uProbTex;\n"
    "uniform vec3 uThreshold;\n"
    "uniform vec2 uBVMin;\n"
    "uniform float uRatio;\n"
    "void main() {\n"
    "  vec3 src = texture2D(uSrcTex, vTexCoord).rgb;\n"
    "  float p = texture2D(uProbTex, vProbCoord).r;\n"
    "  if (p < 0.01) {\n"
    "    gl_FragColor = vec4(vec3(p), 1.0);\n"
    "    return;\n"
    "  }\n"
    "  float q = clamp(p, uThreshold.x, uThreshold.y) * uThreshold.z;\n"
    "  float v = (dot(src * 255.0, vec3(114.0, 587.0, 299.0)) + 500.0) * 0.001;\n"
    "  float w = uRatio * q * min(1.0, src.b / uBVMin.x) * min(1.0, v / uBVMin.y);\n"
    "  gl_FragColor = vec4(vec3(w), 1.0);\n"
    "}\n";

int MaxTextureSide() {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // The limit stays 0 if the query writes nothing, for instance without a current context, and
  // 2048 stands in for it.
  return limit > 0 ? limit : 2048;
}

// The sources matter only while the program has no id, so a given program object must be passed
// the same pair at every call.
bool BuildOnce(GXGLShaderProgram& program, const char* vertex, const std::string& fragment) {
  return program.id() != 0 || program.create(vertex, fragment.c_str());
}

// A texture of the current context with a size.
bool ValidTarget(const du_zadero_texture_t* target) {
  if (!target) {
    DZ_LOGE("segment post process: no target texture");
    return false;
  }
  if (target->width <= 0 || target->height <= 0) {
    DZ_LOGE("segment post process: target %u of %d x %d refused", target->id, target->width,
            target->height);
    return false;
  }
  // glIsTexture also says no to a name that was generated but never bound, so such a target is
  // refused too.
  if (target->id == 0 || glIsTexture(target->id) != GL_TRUE) {
    DZ_LOGE("segment post process: %u is not a texture of the current context", target->id);
    return false;
  }
  return gl_check_output_texture("segment post process", target->id) == 0;
}

}  // namespace

// NaN fails these comparisons and so counts as no threshold mode. Limits of exactly 0 and 1 do as
// well, which sends the entry down the plain copy path in process.
bool SegmentThresholdMode(float low, float high) {
  return low > 0.0f && high < 1.0f && high > low;
}

const char* MaskThresholdFragment(bool inverse) {
  // The joined text is static so that the returned pointer stays valid after the call.
  static const std::string kInverse = std::string("#define INVERSE_MASK\n") + kThresholdFragment;
  return inverse ? kInverse.c_str() : kThresholdFragment;
}

bool UploadSegmentImage(const gx_image_t* image, GXGLTexture& texture) {
  // Declared beside the view and kept until the end, so that pixels converted into it are still
  // alive when the texture is filled.
  std::vector<uint8_t> converted;
  GreyMaskView mask;
  if (!GreyMaskOf(image, converted, &mask)) return false;
  const int limit = MaxTextureSide();
  if (mask.width > limit || mask.height > limit) {
    DZ_LOGE("segment mask of %d x %d refused: a side above the texture limit %d", mask.width,
            mask.height, limit);
    return false;
  }
  // Rows are read at the mask's stride, byte-aligned.
  GXGLUnpackAlignmentGuard alignment(1);
  // One byte per pixel makes the stride a row length in pixels. A mask 720 wide with a stride of
  // 768 has 48 bytes skipped after each row.
  if (mask.stride != mask.width) glPixelStorei(GL_UNPACK_ROW_LENGTH, mask.stride);
  bool made;
  // Storage is reused only when size and format both match; otherwise the texture is made again at
  // the new size.
  if (texture.m_textureId != 0 && texture.m_width == mask.width &&
      texture.m_height == mask.height && texture.m_format == GL_LUMINANCE) {
    made = texture.update(mask.width, mask.height, mask.data);
  } else {
    made = texture.createWithFilter(GL_LUMINANCE, GL_LINEAR, mask.width, mask.height, mask.data);
  }
  // Row length is context-wide state, and leaving it set would skew the next upload made by other
  // code.
  if (mask.stride != mask.width) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return made;
}

SegmentPostProcessor::~SegmentPostProcessor() = default;

// Finds or creates the history for a key and marks it as most recently used. The map holds an
// iterator into the recency list, so the two must change together. The returned reference lasts
// until that history is evicted, which a later call with a new key can cause.
SegmentPostProcessor::SegmentHistory& SegmentPostProcessor::history(const Key& key) {
  auto found = histories_.find(key);
  if (found != histories_.end()) {
    // Splicing moves the node itself, so the iterator stored in the map remains valid.
    recency_.splice(recency_.begin(), recency_, found->second.second);
    return *found->second.first;
  }
  // Face ids that never come back would otherwise grow the map for ever.
  while (histories_.size() >= kMaxSegmentHistories && !recency_.empty()) {
    // The map entry goes first because its key is read from the list node that is removed next.
    histories_.erase(recency_.back());
    recency_.pop_back();
  }
  recency_.push_front(key);
  auto& slot = histories_[key];
  slot.first = std::make_unique<SegmentHistory>();
  slot.second = recency_.begin();
  return *slot.first;
}

// Expects the program in use, its uniforms set and the target framebuffer bound by the caller.
void SegmentPostProcessor::drawQuad(GXGLShaderProgram& program) {
  SetupQuadAttributes(quad_, program, "aPosition", "aTexCoord");
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  quad_.unbind();
  program.disableVertexAttributes();
}

// The size is that of the target, so a source of another size is scaled by the sampling.
int SegmentPostProcessor::copyTexture(GLuint source, int width, int height, GLuint target) {
  if (!BuildOnce(copyProgram_, PassThroughVertexShader, PassThroughFragmentShader)) return -4;
  framebuffer_.bindTexture(target, width, height);
  // With blending left on, the copy would mix with what the target held instead of replacing it.
  glDisable(GL_BLEND);
  copyProgram_.use();
  copyProgram_.setTexture("uSrcTex", source, 0);
  drawQuad(copyProgram_);
  framebuffer_.unbind(0);
  return 0;
}

// Adds the entry's mask to its history, leaving the newest result in history[(counter + 1) % 2].
int SegmentPostProcessor::decay(const gx_segment_entry_t* entry, uint64_t kind) {
  if (!entry) return -1;
  if (!BuildOnce(decayProgram_, PassThroughVertexShader, kMaskDecayFragment)) {
    DZ_LOGE("create mask decay program failed.");
    return -4;
  }
  const gx_image_t* image = entry->p_segment;
  SegmentHistory& h = history({kind, entry->face_id});
  if (!UploadSegmentImage(image, h.upload)) return -1;
  const int w = image->width, ht = image->height;
  // A mask turned another way (a turned-back mask after the frame's rotation
  // changed) has its pixels elsewhere than the history's, even at the same
  // size: blending the two would show the old figure turned.
  if (h.history[0].m_textureId != 0 && h.history[0].m_width == w && h.history[0].m_height == ht &&
      h.rotate == entry->rotate) {
    // The two textures swap roles each frame, since a pass must not sample the texture it draws
    // into. After a reset the counter is 1 and history[0] holds the mask; the next frame reads 0,
    // writes 1 and moves the counter to 2, and the one after reads 1 and writes 0.
    GXGLTexture& into = h.history[h.counter % 2];
    GXGLTexture& previous = h.history[(h.counter + 1) % 2];
    framebuffer_.bindTexture(into.m_textureId, w, ht);
    glDisable(GL_BLEND);
    decayProgram_.use();
    decayProgram_.setTexture("uMask", h.upload.m_textureId, 0);
    decayProgram_.setTexture("uPrevMask", previous.m_textureId, 1);
    drawQuad(decayProgram_);
    // Unit 1 is released and unit 0 made active again, so later binds do not land on the wrong
    // unit.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    framebuffer_.unbind(0);
    ++h.counter;
  } else {
    // Both textures are recreated together, which is why testing the size of history[0] alone is
    // enough above.
    for (GXGLTexture& t : h.history) t.createWithFilter(GL_RGBA, GL_LINEAR, w, ht, nullptr);
    copyTexture(h.upload.m_textureId, w, ht, h.history[0].m_textureId);
    // Points the next frame's write at history[1], so the mask just copied serves as its previous
    // one.
    h.counter = 1;
    h.rotate = entry->rotate;
  }
  return 0;
}

int SegmentPostProcessor::process(const gx_segment_entry_t* entry, uint64_t kind,
                                  const du_zadero_texture_t* target) {
  if (!entry) return -1;
  // Refused before any upload: no mask, a mask of no known format or the
  // wrong size, a target that is no texture.
  if (!entry->p_segment || !entry->p_segment->data) {
    DZ_LOGE("segment post process: entry of kind %llx without a mask",
            static_cast<unsigned long long>(kind));
    return -1;
  }
  std::vector<uint8_t> converted;
  GreyMaskView mask;
  // The view is read here just to refuse bad input before any GL state changes; the upload reads
  // the image again.
  if (!GreyMaskOf(entry->p_segment, converted, &mask) || !ValidTarget(target)) return -1;
  if (target->format != 6) {
    DZ_LOGE("only RGBA supported for segment post process target texture.");
    return -1;
  }
  LogGLError("before segment post process");
  if (!SegmentThresholdMode(entry->min_thres, entry->max_thres)) {
    SegmentHistory& h = history({kind, entry->face_id});
    if (!UploadSegmentImage(entry->p_segment, h.upload)) return -1;
    return copyTexture(h.upload.m_textureId, target->width, target->height, target->id);
  }
  const int decayed = decay(entry, kind);
  if (decayed != 0) return decayed;
  LogGLError("after decay process");
  // decay has just used this key, so the lookup finds the same history and evicts nothing.
  SegmentHistory& h = history({kind, entry->face_id});
  GXGLTexture& latest = h.history[(h.counter + 1) % 2];
  // One blur texture serves every kind and face, because its content is consumed within the same
  // call.
  if (blur_.m_width != latest.m_width || blur_.m_height != latest.m_height ||
      blur_.m_textureId == 0)
    blur_.createWithFilter(GL_RGBA, GL_LINEAR, latest.m_width, latest.m_height, nullptr);
  if (!BuildOnce(blurProgram_, PassThroughVertexShader, kMaskBlurFragment)) return -4;
  framebuffer_.bindTexture(blur_.m_textureId, blur_.m_width, blur_.m_height);
  glDisable(GL_BLEND);
  blurProgram_.use();
  blurProgram_.setTexture("uSrcTex", latest.m_textureId, 0);
  // decay makes the history the size of the mask, so these steps move exactly one texel.
  blurProgram_.setUniform2f("u_texstep", 1.0f / entry->p_segment->width,
                            1.0f / entry->p_segment->height);
  blurProgram_.setUniform2f("u_kernel", 1.0f, 0.11111111f);
  drawQuad(blurProgram_);
  if (!BuildOnce(thresholdProgram_, PassThroughVertexShader, MaskThresholdFragment(true))) {
    DZ_LOGE("create mask threshold program failed.");
    // The blur target is still attached at this point and must be detached on this early exit too.
    framebuffer_.unbind(0);
    return -4;
  }
  framebuffer_.bindTexture(target->id, target->width, target->height);
  thresholdProgram_.use();
  thresholdProgram_.setTexture("uSrcTex", blur_.m_textureId, 0);
  const float low = entry->min_thres, high = entry->max_thres;
  thresholdProgram_.setUniform3f("u_threshold", low, high, 1.0f / (high - low));
  // Sky keeps high mask values high, while the other kinds come out inverted: a mapped 0.8 is
  // written as 0.2.
  if (kind == ar::effect::kMaskSky) thresholdProgram_.setUniform2f("u_reverse", 1.0f, 0.0f);
  else thresholdProgram_.setUniform2f("u_reverse", -1.0f, 1.0f);
  drawQuad(thresholdProgram_);
  framebuffer_.unbind(0);
  glFlush();
  LogGLError("segment post process finished.");
  return 0;
}

int SegmentPostProcessor::refineOnGpu(const gx_segment_entry_t* entry,
                                      const du_zadero_texture_t* source, int rotation,
                                      uint64_t kind, const du_zadero_texture_t* target) {
  LogGLError("before segment gpu post process");
  if (kind != ar::effect::kMaskSky) return process(entry, kind, target);
  if (!entry || !ValidTarget(target)) return -1;
  if (!source) {
    DZ_LOGE("segment refine: no source texture");
    return -1;
  }
  if (!entry->p_extra_info || entry->extra_info_length <= 0)
    return RefuseList("segment refine", "refine byte", entry->p_extra_info,
                      entry->extra_info_length);
  if (source->id == 0 || glIsTexture(source->id) != GL_TRUE) {
    DZ_LOGE("segment refine: source %u is not a texture of the current context", source->id);
    return -1;
  }
  if (gl_check_input_texture("segment refine", source->id) != 0) return -1;
  // Built before the parameters are unpacked, so a failure here leaves nothing to clear.
  if (!BuildOnce(refineProgram_, kRefineVertex, kRefineFragment)) {
    DZ_LOGE("create segment refine program failed.");
    return -4;
  }
  SegmentRefineParam param{};
  if (!UnserializeSegmentRefineParam(entry->p_extra_info, entry->extra_info_length, &param)) {
    DZ_LOGE("unserialize segment refine param failed.");
    return -1;
  }
  const float low = param.threshold_low, high = param.threshold_high;
  const int mw = param.image.width, mh = param.image.height;
  const int limit = MaxTextureSide();
  // A high equal to low would divide by zero in uThreshold. The unpacked parameters are cleared on
  // this exit as they are after drawing.
  if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) ||
      !std::isfinite(param.ratio) || mw <= 0 || mh <= 0 || mw > limit || mh > limit) {
    DZ_LOGE("segment refine param: thresholds %f, %f or map %d x %d unusable", low, high, mw, mh);
    ClearSegmentRefineParam(&param);
    return -1;
  }
  float* first = param.statistics;
  float* fourth = param.statistics + 768;
  float f = *std::max_element(first, first + 256), d = *std::max_element(fourth, fourth + 256);
  if (!(f > 0.0f) || !(d > 0.0f)) {
    std::fill(param.statistics, param.statistics + 1024, 1.0f);
    f = d = 1.0f;
  }
  // Finds the lowest bin above a fifth of its run's peak. With a peak of 50, the first bin over 10
  // wins; if that is bin 40, the shader receives 40 / 255, about 0.157. The peak bin itself passes
  // the test, so a bin is found in both runs.
  int lb = 255, lv = 255;
  for (int i = 0; i < 256; ++i) {
    if (first[i] / f > 0.2f) lb = std::min(lb, i);
    if (fourth[i] / d > 0.2f) lv = std::min(lv, i);
  }
  // Linear filtering of float textures is an extension; nearest otherwise.
  const GLenum filter = IsGLExtensionSupported("GL_OES_texture_float_linear") ? GL_LINEAR : GL_NEAREST;
  if (probability_.m_textureId == 0 || probability_.m_width != mw || probability_.m_height != mh)
    probability_.create(GL_R32F, GL_RED, GL_FLOAT, filter, filter, mw, mh, nullptr);
  probability_.update(0, 0, mw, mh, param.image.data);
  framebuffer_.bindTexture(target->id, target->width, target->height);
  glDisable(GL_BLEND);
  refineProgram_.use();
  const GLint position = refineProgram_.attributeLocation("aPosition");
  if (position >= 0) {
    // With no array buffer bound, QuadPositions is read as a client memory pointer rather than as
    // an offset into a buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 0, QuadPositions);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
  }
  refineProgram_.setUniform3f("uThreshold", low, high, 1.0f / (high - low));
  refineProgram_.setUniform2f("uBVMin", lb / 255.0f, lv / 255.0f);
  refineProgram_.setUniform1f("uRatio", param.ratio);
  // The rotation counts quarter turns, 1.5707964 being half of pi.
  const float theta = -static_cast<float>(rotation) * 1.5707964f;
  // The matrix is column-major. For rotation 1 the angle is -90 degrees, so position (1, 0) turns
  // to (0, -1) and samples the frame at (0.5, 0).
  const float rotate[4] = {std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta)};
  refineProgram_.setUniformMatrix2fv("uRotateMat", 1, rotate);
  refineProgram_.setTexture("uSrcTex", source->id, 0);
  refineProgram_.setTexture("uProbTex", probability_.m_textureId, 1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  refineProgram_.disableVertexAttributes();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(0);
  // The map and statistics live in param, so it is cleared only after the upload and the uniforms
  // have used them.
  ClearSegmentRefineParam(&param);
  LogGLError("after segment gpu post process");
  return 0;
}

}  // namespace beautify
}  // namespace dovoradad
