/*
 * Turns a frame and its hair mask into a recoloured frame through a chain of GL quad passes, with
 * the brightness arithmetic kept in free functions that need no GL. render works out the grid,
 * then prepare makes the programs, tables, matrices and targets and measures brightness_, which
 * steers the table blend and, for solution 2, the mid-tone. The mask passes follow in a fixed
 * order: filter, sharpen, erode, colour. The filter reads eroded_ before the erosion overwrites
 * it, so that texture carries the last frame's mask into the present one.
 */
#include "tryon/tryon_haircolor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gl/gl_quad.h"
#include "resources/builtin_resource_store.h"
#include "tryon/tryon_lips.h"
#include "utils/image/utils_image.h"
#include "utils/log.h"
#include "utils/segment_mask.h"

namespace dovoradad {

namespace {

constexpr int kSampledMax = 15;  // mask values at or below this are sampled
// The span is the high end less the low end (0.619 - 0.12445 = 0.49455), so HairLookupRatio runs
// from 0 to 1. Change the three together.
constexpr float kLowBrightness = 0.12445f, kBrightnessSpan = 0.49455f, kHighBrightness = 0.619f;

const char* const kPassThroughVS =
    "precision highp float;\n"
    "attribute vec4 aPosition;\nattribute vec2 aTexCoord;\nvarying vec2 vTexCoord;\n"
    "void main() {\n  gl_Position = aPosition;\n  vTexCoord = aTexCoord;\n}\n";
const char* const kRotateCopyVS =
    "attribute vec4 aPosition;\nattribute vec2 aTexCoord;\nuniform mat3 uRotMat;\n"
    "varying vec2 vTexCoord;\n"
    "void main() {\n  gl_Position = aPosition;\n  vTexCoord = (uRotMat * vec3(aTexCoord, 1)).xy;\n}\n";
const char* const kRotateCopyFS =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\n"
    "void main() {\n  gl_FragColor = texture2D(uSrcTex, vTexCoord);\n}\n";
// The grid of a hair mask of part of the frame: the mask read through its
// placement, no hair outside its box.
const char* const kPlaceFS =
    "precision highp float;\n#include <placedMask>\nvarying vec2 vTexCoord;\n"
    "uniform sampler2D uMaskTex;\nuniform mat3 uMaskPlace;\n"
    "void main() {\n  float m = placedMask(uMaskTex, (uMaskPlace * vec3(vTexCoord, 1.0)).xy);\n"
    "  gl_FragColor = vec4(m, m, m, 1.0);\n}\n";

// Channels of 0 to 255 give about 0 to 1. The weights add up to 0.9999, so white comes out just
// below 1.
double Luminance(double r, double g, double b) {
  return 0.2989 * r / 255.0 + 0.587 * g / 255.0 + 0.114 * b / 255.0;
}

// The hair mask's rows as grey levels (a float mask converted into
// scratch), or null when it cannot be read as a mask.
const uint8_t* MaskRows(const gx_image_t* mask, int64_t& stride, std::vector<uint8_t>& scratch) {
  // The rows may lie inside scratch, so the caller has to keep scratch alive and unchanged for as
  // long as it reads them.
  GreyMaskView view;
  if (!GreyMaskOf(mask, scratch, &view)) return nullptr;
  stride = view.stride;
  return view.data;
}

// A texture that already has the size is left alone, contents included, even with clear set: the
// zeros go in only when the texture is made anew. The eroded mask relies on this to survive from
// frame to frame.
void ResizeTarget(GXGLTexture& texture, int width, int height, bool clear) {
  if (texture.m_textureId != 0 && texture.m_width == width && texture.m_height == height) return;
  texture.release();
  std::vector<uint8_t> zeros;
  if (clear) zeros.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
  texture.createWithFilter(GL_RGBA, GL_LINEAR, width, height, clear ? zeros.data() : nullptr);
}

}  // namespace

// The bytes must be tightly packed, 4 per pixel and W pixels per row, with the mask's own width
// and height; only the mask has a stride here. On false the brightness keeps its earlier value.
bool HairBrightnessFromRGBA(const gx_image_t* mask, const uint8_t* rgba, float& brightness) {
  int64_t stride = 0;
  std::vector<uint8_t> scratch;
  const uint8_t* rows = MaskRows(mask, stride, scratch);
  if (!rows || !rgba) return false;
  const int W = mask->width, H = mask->height;
  double sum = 0.0;
  int64_t n = 0;
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      if (rows[i * stride + j] > kSampledMax) continue;
      const uint8_t* p = rgba + 4 * (static_cast<int64_t>(i) * W + j);
      sum += Luminance(p[0], p[1], p[2]);
      ++n;
    }
  // The extra 1 keeps the division defined when no pixel was sampled (the result is then 0). It
  // weighs only on tiny samples: one pixel of luminance 0.5 measures 0.25, a thousand of them
  // 0.4995.
  brightness = static_cast<float>(sum / static_cast<double>(n + 1));
  return true;
}

bool HairBrightnessFromImage(const gx_image_t* mask, const gx_image_t& image, int r, int q,
                             bool mirror, float& brightness, bool& unsupported) {
  unsupported = false;
  int64_t stride = 0;
  std::vector<uint8_t> scratch;
  const uint8_t* rows = MaskRows(mask, stride, scratch);
  if (!rows || !image.data || image.width <= 0 || image.height <= 0) return false;
  // Bytes per pixel of the plane that is read; 0 marks a format without luminance here. The YUV
  // formats use 1, as only their luma plane at the start of the data is needed.
  int bpp = 0;
  int red = 0, blue = 2;
  switch (image.pixel_format) {
    case GX_PIX_FMT_BGRA8888: bpp = 4, red = 2, blue = 0; break;
    case GX_PIX_FMT_BGR888: bpp = 3, red = 2, blue = 0; break;
    case GX_PIX_FMT_RGBA8888: bpp = 4; break;
    case GX_PIX_FMT_RGB888: bpp = 3; break;
    case GX_PIX_FMT_YUV420P:
    case GX_PIX_FMT_NV12:
    case GX_PIX_FMT_NV21: bpp = 1; break;
    default: unsupported = true; break;
  }
  // The stride is in bytes. One shorter than a row of pixels would make the column offsets below
  // run into the next row and, on the last row, past the image.
  if (bpp != 0 && image.stride < static_cast<int64_t>(image.width) * bpp) {
    DZ_LOGE("tryon input image stride %d below its width %d", image.stride, image.width);
    return false;
  }
  // The sizes are widened to 64 bits because the mapping multiplies a mask coordinate by an image
  // size before it divides.
  const int64_t W = mask->width, H = mask->height, B = image.width, C = image.height;
  double sum = 0.0;
  int64_t n = 0;
  for (int64_t i = 0; i < H; ++i)
    for (int64_t j = 0; j < W; ++j) {
      if (rows[i * stride + j] > kSampledMax) continue;
      // Counted before the format test, so an unsupported format gives a brightness of 0 and still
      // returns true; the caller learns of it through the flag.
      ++n;
      if (bpp == 0) continue;
      int64_t X, Y;
      // Scales the mask pixel to the image and undoes the frame's turn in one step. With r = 1, a
      // 100 x 200 mask and a 400 x 200 image, the pixel i = 50, j = 25 lands on X = 50 * 400 / 200
      // = 100 and Y = (100 - 25) * 200 / 100 = 150.
      switch (r) {
        case 1: X = i * B / H, Y = (W - j) * C / W; break;
        case 2: X = B - j * B / W, Y = C - i * C / H; break;
        case 3: X = (H - i) * B / H, Y = j * C / W; break;
        default: X = j * B / W, Y = i * C / H; break;
      }
      if (mirror) X = B - X;
      int64_t column, row;
      switch (q) {
        case 1: column = C - Y, row = X; break;
        case 2: column = B - X, row = C - Y; break;
        case 3: column = Y, row = B - X; break;
        default: column = X, row = Y; break;
      }
      // The reversed axes count down from the full size, so their first pixel lands one past the
      // end: j = 0 with r = 1 gives Y = C. The clamp brings it back to the last row or column.
      column = std::clamp<int64_t>(column, 0, B - 1);
      row = std::clamp<int64_t>(row, 0, C - 1);
      const uint8_t* p = image.data + row * image.stride + column * bpp;
      // I420 luma is limited range (16 to 235), NV12 and NV21 full range as
      // the luminance of colour frames is: read as it was, one picture in
      // I420 measured brighter hair than in BGR.
      if (bpp == 1) {
        sum += (image.pixel_format == GX_PIX_FMT_YUV420P ? FullRangeLuma(p[0]) : p[0]) / 255.0;
      } else {
        sum += Luminance(p[red], p[1], p[blue]);
      }
    }
  brightness = static_cast<float>(sum / static_cast<double>(n + 1));
  return true;
}

// The clamped value is written back to the caller's variable, so whatever reads the brightness
// after this sees it inside the range. A brightness of 0.25 gives (0.25 - 0.12445) / 0.49455,
// about 0.254.
float HairLookupRatio(float& brightness) {
  brightness = std::clamp(brightness, kLowBrightness, kHighBrightness);
  return (brightness - kLowBrightness) / kBrightnessSpan;
}

float HairSolution2Midtone(const float color[3], float m) {
  const float Y = 0.2989f * color[0] + 0.587f * color[1] + 0.114f * color[2];
  const float t = std::fabs(m - Y);
  float v;
  // The upper curve peaks at about 95.2 near t = 0.495, so the constant 95 takes over past 0.5,
  // where the curve would fall again. The lower curve first rises a little above 50 and drops
  // below it only from t of about 0.26.
  if (m > Y)
    v = t > 0.5f ? 95.0f : 50.0f + 182.7f * t - 184.6f * t * t;
  else
    v = 50.0f + 36.08f * t - 139.63f * t * t;
  v = std::clamp(v, 0.0f, 100.0f);
  // The two halves have different slopes: v from 50 down to 0 raises the factor from 1 to 10, v
  // from 50 up to 100 lowers it from 1 to 0. The final clamp keeps it off both ends.
  const float w = v < 50.0f ? 1.0f + 9.0f * (50.0f - v) / 50.0f
                            : (v == 50.0f ? 1.0f : 1.0f - (v - 50.0f) / 50.0f);
  return std::clamp(w, 0.01f, 9.99f);
}

// The largest distance between points 74 and 77 over the detected faces, as a share of half the
// frame width: 90 pixels in a 720 wide frame give 90 / 360 = 0.25. With several faces the biggest
// one decides the step for the whole mask. Without a face, or with a result that is not finite,
// the middle value 0.5 stands in.
float HairFaceSizeRatio(const du_zadero_human_action_t* detection, int frameWidth) {
  if (!detection || !detection->p_face || detection->face_count <= 0 || frameWidth <= 0) return 0.5f;
  float d = 0.0f;
  for (int i = 0; i < detection->face_count; ++i) {
    const gx_pointf_t a = detection->p_face[i].face106.points_array[74];
    const gx_pointf_t b = detection->p_face[i].face106.points_array[77];
    d = std::max(d, std::hypot(a.x - b.x, a.y - b.y));
  }
  const float ratio = d / (static_cast<float>(frameWidth) * 0.5f);
  return std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.5f;
}

// ---- renderer ----

GXTryOnHaircolor::GXTryOnHaircolor() : gles3_(IsGLES3Available()) {}

GXTryOnHaircolor::~GXTryOnHaircolor() { release(); }

// hairMask_ is not deleted, as that texture is set from outside. brightness_ stays too and serves
// until the next measurement succeeds.
void GXTryOnHaircolor::release() {
  framebuffer_.release();
  quad_.release();
  for (GXGLShaderProgram* p : {&hair_, &blend_, &erode_, &filter_, &sharpen_, &rotate_, &place_})
    p->release();
  for (GXGLTexture* t :
       {&dark_, &light_, &table_, &eroded_, &filtered_, &sharpened_, &rotated_, &placed_})
    t->release();
  for (GXGLBufferObj& b : pack_) b.release();
  // New pack buffers will hold no earlier frame, so the read-back has to begin again with its
  // first-frame case.
  readbacks_ = 0;
}

// A name that is not listed gives the colour program, so a misspelt one goes unnoticed.
GXGLShaderProgram& GXTryOnHaircolor::program(const char* which) {
  const std::string name = which;
  if (name == "blend") return blend_;
  if (name == "erode") return erode_;
  if (name == "filter") return filter_;
  if (name == "sharpen") return sharpen_;
  if (name == "rotate") return rotate_;
  return hair_;
}

// Leaves the target bound and the program in use, so the caller sets uniforms and textures between
// this and finishQuad, which draws and undoes the bindings. The two calls come in pairs.
void GXTryOnHaircolor::quad(GXGLShaderProgram& program, GLuint target, int width, int height) {
  framebuffer_.bindTexture(target, width, height);
  program.use();
  SetupQuadAttributes(quad_, program, "aPosition", "aTexCoord");
}

void GXTryOnHaircolor::finishQuad(GXGLShaderProgram& program) {
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  quad_.unbind();
  program.disableVertexAttributes();
  framebuffer_.unbind(0);
}

// Draws the frame at the mask's size, turned upright by frameRot_, so that pixel n of the
// read-back lies under pixel n of the mask. prepare must have set frameRot_ before this runs.
void GXTryOnHaircolor::measureByReadback(GXRenderFrameContext& frame, const gx_image_t* mask, int W,
                                         int H) {
  const int64_t bytes = 4 * static_cast<int64_t>(W) * static_cast<int64_t>(H);
  if (bytes > std::numeric_limits<int32_t>::max()) {
    DZ_LOGE("hair mask of %d x %d is too large to read back", W, H);
    return;
  }
  ResizeTarget(rotated_, W, H, false);
  quad(rotate_, rotated_.m_textureId, W, H);
  rotate_.setUniformMatrix3fv("uRotMat", frameRot_);
  rotate_.setTexture("uSrcTex", frame.inputTexture, 0);
  finishQuad(rotate_);
  // Without pixel buffers the read waits for the GPU, so here the brightness belongs to the
  // present frame.
  if (!gles3_) {
    std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
    framebuffer_.bindTexture(rotated_.m_textureId, W, H);
    framebuffer_.readPixels(0, 0, W, H, pixels.data());
    framebuffer_.unbind(0);
    HairBrightnessFromRGBA(mask, pixels.data(), brightness_);
    return;
  }
  // The caller's pack buffer binding is put back at the end; left changed, a later glReadPixels of
  // the caller would write into one of these buffers.
  GLint callerPack = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &callerPack);
  // After a change of size the other buffer holds no usable earlier frame, so both are made again
  // and the count restarts.
  if (pack_[0].getId() == 0 || static_cast<int64_t>(pack_[0].getSize()) != bytes) {
    for (GXGLBufferObj& b : pack_) b.create(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    readbacks_ = 0;
  }
  framebuffer_.bindTexture(rotated_.m_textureId, W, H);
  // The buffers take turns: frame 0 writes and reads buffer 0, frame 1 writes 1 and reads 0, frame
  // 2 writes 0 and reads 1. From frame 1 on the buffer read was filled a frame earlier, which
  // spares a wait on the present frame's copy.
  pack_[readbacks_ % 2].bind();
  // With a pack buffer bound the last argument is an offset into it, so null means its start.
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GXGLBufferObj& source = readbacks_ == 0 ? pack_[0] : pack_[(readbacks_ + 1) % 2];
  if (readbacks_ == 0) glFinish();
  source.bind();
  const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
  framebuffer_.unbind(0);
  if (mapped) {
    // The mapped pixels were turned by the earlier frame's rotation. If that has changed since,
    // they do not line up with this mask, and the old brightness is kept.
    if (lastRotation_ == frame.rotate)
      HairBrightnessFromRGBA(mask, static_cast<const uint8_t*>(mapped), brightness_);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  } else {
    DZ_LOGE("hair read-back buffer could not be mapped");
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(callerPack));
  ++readbacks_;
}

// The order matters: the matrices come before the measurement, which draws with frameRot_, and
// lastRotation_ is updated after it, as the read-back compares the old value with the new.
void GXTryOnHaircolor::prepare(GXRenderFrameContext& frame, const gx_image_t* mask, int W, int H) {
  // 1-3. Programs, tables, the sharpened frame.
  if (blend_.id() == 0) blend_.create(kPassThroughVS, GetBuiltinScriptString("interplateTable"));
  EnsureTryOnProgram(sharpen_, "sharpenVS", "sharpenFS", "#define GX_SHARPEN_USE_MASK \n");
  EnsureTryOnProgram(erode_, "coneErodeVS", "coneErodeFS");
  EnsureTryOnProgram(filter_, "coneFilterVS", "coneFilterFS");
  if (rotate_.id() == 0) rotate_.create(kRotateCopyVS, kRotateCopyFS);
  if (dark_.m_textureId == 0) LoadBuiltinTexture("hairDarkBrightness", dark_);
  if (light_.m_textureId == 0) LoadBuiltinTexture("hairLightBrightness", light_);
  // The blended table takes its size from the dark table, so it can only be made once that has
  // loaded. Until then its id stays 0 and render skips the blend.
  if (table_.m_textureId == 0 && dark_.m_textureId != 0)
    table_.createWithFilter(GL_RGBA, GL_LINEAR, dark_.m_width, dark_.m_height, nullptr);
  ResizeTarget(sharpened_, frame.width, frame.height, false);
  // 5. Rotations.
  QuarterTurnMatrix(frame.rotate, 1.0f, hairRot_);
  // The opposite turn to hairRot_: this one brings the frame upright to the mask, the other brings
  // the mask to the frame.
  QuarterTurnMatrix(frame.rotate, -1.0f, frameRot_);
  // 6-7. Brightness.
  if (frame.inputImage && frame.inputImage->data) {
    bool unsupported = false;
    HairBrightnessFromImage(mask, *frame.inputImage, frame.rotate, 0, frame.flag != 0, brightness_,
                            unsupported);
    if (unsupported)
      DZ_LOGE("only RGB/RGBA/BGR/BGRA/NV12/NV21/YUV420P format support for tryon input image");
  } else if (W > 0 && H > 0) {
    measureByReadback(frame, mask, W, H);
  }
  lastRotation_ = frame.rotate;
  // 8. Mask targets; the eroded mask starts clear (the filter reads it).
  if (W > 0 && H > 0) {
    // This clears only on a new size; with the size unchanged the last frame's erosion stays for
    // the filter to join.
    ResizeTarget(eroded_, W, H, true);
    ResizeTarget(filtered_, W, H, false);
  } else {
    // No hair on this frame: the masks of earlier frames must not colour it,
    // and the next mask starts from a clear eroded mask as on a first frame.
    eroded_.release();
    filtered_.release();
  }
}

GLuint GXTryOnHaircolor::gridTexture() {
  // A mask that is its own grid needs no drawing and is used directly.
  if (!grid_.placed) return hairMask_;
  if (place_.id() == 0) place_.create(kPassThroughVS, kPlaceFS);
  ResizeTarget(placed_, grid_.width, grid_.height, false);
  quad(place_, placed_.m_textureId, grid_.width, grid_.height);
  place_.setTexture("uMaskTex", hairMask_, 0);
  place_.setUniformMatrix3fv("uMaskPlace", grid_.place);
  finishQuad(place_);
  return placed_.m_textureId;
}

void GXTryOnHaircolor::render(GXInsideTryOnModule& module, GXRenderFrameContext& frame) {
  LogGLError("before render tryon haircolor");
  const gx_segment_set_t* segments = frame.detection ? frame.detection->p_segments : nullptr;
  const gx_image_t* mask =
      segments && segments->p_hair && segments->p_hair->p_segment ? segments->p_hair->p_segment : nullptr;
  const int maskW = mask && mask->data ? std::max(0, mask->width) : 0;
  const int maskH = mask && mask->data ? std::max(0, mask->height) : 0;
  const bool haveMask = maskW > 0 && maskH > 0;
  // From here on the passes work on the grid, a whole-frame mask's own size
  // for one; the placement enters nowhere else.
  if (haveMask) HairGridOf(*segments->p_hair, maskW, maskH, frame.rotate, frame.width, frame.height, grid_);
  // grid_ still holds an earlier frame's size when there is no mask, so the size is forced to 0
  // here; prepare takes that as no hair.
  const int W = haveMask ? grid_.width : 0, H = haveMask ? grid_.height : 0;
  prepare(frame, haveMask ? &grid_.image : mask, W, H);
  const GLuint maskTexture = haveMask ? gridTexture() : hairMask_;
  // Lookup blend.
  if (table_.m_textureId != 0) {
    quad(blend_, table_.m_textureId, table_.m_width, table_.m_height);
    blend_.setTexture("uDarkLUTTex", dark_.m_textureId, 0);
    blend_.setTexture("uBrightLUTTex", light_.m_textureId, 1);
    // This also clamps brightness_ itself, which solution 2 reads further down.
    blend_.setUniform1f("uRatio", HairLookupRatio(brightness_));
    finishQuad(blend_);
  }
  // The filtered mask: the hair mask turned to the frame, softened, joined
  // with the last eroded mask.
  if (haveMask) {
    // Has to run before the erosion below, while eroded_ still holds the last frame's result.
    quad(filter_, filtered_.m_textureId, W, H);
    filter_.setTexture("uMaskTex", maskTexture, 0);
    filter_.setTexture("uErodeMask", eroded_.m_textureId, 1);
    filter_.setUniform1f("widthOffset", 2.0f / static_cast<float>(W));
    filter_.setUniform1f("heightOffset", 2.0f / static_cast<float>(H));
    filter_.setUniformMatrix3fv("uHairSegRot", hairRot_);
    finishQuad(filter_);
  }
  // Sharpen inside the filtered mask.
  quad(sharpen_, sharpened_.m_textureId, frame.width, frame.height);
  sharpen_.setUniform1f("width_offset", static_cast<float>(1.0 / frame.width));
  sharpen_.setUniform1f("height_offset", static_cast<float>(1.0 / frame.height));
  sharpen_.setTexture("src_tex", frame.inputTexture, 0);
  sharpen_.setTexture("mask_tex", filtered_.m_textureId, 1);
  sharpen_.setUniform1f("u_strength", 0.7f);
  sharpen_.setUniform1i("useMask", 1);  // sharpening stays inside the hair
  finishQuad(sharpen_);
  // Erosion.
  faceRatio_ = HairFaceSizeRatio(frame.detection, frame.width);
  if (haveMask) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    quad(erode_, eroded_.m_textureId, eroded_.m_width, eroded_.m_height);
    // The step is a fraction of a texel, twice as many texels down as across. At a face ratio of
    // 0.5 it is 0.1875 texel across and 0.375 down.
    erode_.setUniform2f("uTexelStep", faceRatio_ * 0.375f / static_cast<float>(eroded_.m_width),
                        faceRatio_ * 0.75f / static_cast<float>(eroded_.m_height));
    // No turn here: the eroded mask stays upright like its source, and the colour pass turns it
    // with hairRot_.
    erode_.setUniformMatrix3fv("uHairSegRot", identity);
    erode_.setTexture("uMaskTex", maskTexture, 0);
    finishQuad(erode_);
  }
  // Hair colour.
  const int solution = module.getSolution();
  // The solution is compiled into the shader by a define, so a change of solution drops the
  // program and builds it again.
  if (hair_.id() == 0 || solution != solution_) {
    solution_ = solution;
    hair_.release();
    EnsureTryOnProgram(hair_, "tryonHaircolorVS", "tryonHaircolorFS",
                       solution == 1 ? "#define HAIRCOLOR_SOLUTION1\n" : "#define HAIRCOLOR_SOLUTION2\n");
  }
  float midtone = module.getMidtone(), highlight = module.getHighlight();
  const float* c = module.getColor();
  const float color[3] = {std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f),
                          std::clamp(c[2], 0.0f, 1.0f)};
  quad(hair_, frame.outputTexture, frame.width, frame.height);
  hair_.setUniformMatrix3fv("uHairSegRot", hairRot_);
  hair_.setTexture("uSrcTex", sharpened_.m_textureId, 0);
  hair_.setTexture("uMaskTex", eroded_.m_textureId, 1);
  if (solution == 1) hair_.setTexture("uTableTex", table_.m_textureId, 2);
  hair_.setUniform3f("uTarColor", color[0], color[1], color[2]);
  // Solution 2 replaces the module's mid-tone by one computed from the colour and the measured
  // brightness, and fixes the highlight at 1.
  if (solution == 2) {
    midtone = HairSolution2Midtone(color, brightness_);
    highlight = 1.0f;
  }
  hair_.setUniform1f("uStrength", module.getStrength());
  hair_.setUniform1f("uMidtone", midtone);
  hair_.setUniform1f("uHighlight", highlight);
  finishQuad(hair_);
  LogGLError("end render tryon haircolor");
}

}  // namespace dovoradad
