// One frame of the effect handle: argument checks, the detection copy, the
// micro-reshape and beautify stages, the mask and engine updates, the beauty
// overlap resolution, the render-unit list and the output.
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "beautify/mask/mask_render.h"
#include "effect/beauty_types.h"
#include "effect/handle/effect_manager.h"
#include "effect/handle/effect_render_debug.h"
#include "effect/handle/effect_render_units.h"
#include "effect/sticker/sticker_manager.h"
#include "gl/gl_texture_limit.h"
#include "head_pose/extra_face_points.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr uint64_t kRenderBackgroundBit = 0x10000ULL;
constexpr uint64_t kRenderSkinBit = 0x200000000ULL;
constexpr float kRenderStrengthEpsilon = 1.1920929e-7f;

void DeleteRenderDetection(du_zadero_human_action_t* result) {
  du_zadero_human_action_delete(result);
  delete result;
}

bool EngineHasModules(const std::shared_ptr<GXStickerManager>& manager) {
  return manager && !manager->getPackageManager()->getAllModules().empty();
}

// The texture record's size, else the pixel buffer's.
void RecordSize(const gx_effect_texture_t* texture, const gx_image_t* image, int* w, int* h) {
  *w = texture ? texture->width : image->width;
  *h = texture ? texture->height : image->height;
}

// A texture and a pixel buffer side by side must agree in size: the read-back
// and the debug record take the buffer at the texture's size.
bool SidesAgree(const gx_effect_texture_t* texture, const gx_image_t* image) {
  return !texture || !image || (texture->width == image->width && texture->height == image->height);
}

// Bytes of one packed output row, or 0 when the image's rows are packed
// (stride 0 or a row exactly) and the read-back can write them directly.
int64_t PaddedOutputRow(const gx_image_t& image) {
  const int format = EnumValue(image.pixel_format);
  if (!IsPixelFormat(format)) return 0;
  const int64_t row = int64_t{image.width} * FormatPixelBytes(format);
  return image.stride == 0 || image.stride == row ? 0 : row;
}

// An output image's stride: packed, or at least a row for a one-plane format
// with the whole frame within the limit. Planar frames are only read back
// packed: their chroma rows have no stride of their own in the record.
bool OutputStrideFits(const gx_image_t& image) {
  const int format = EnumValue(image.pixel_format);
  if (image.stride < 0) return false;
  if (!IsPixelFormat(format) || PaddedOutputRow(image) == 0) return true;
  return !IsYuv420Format(format) &&
         CheckFrame(image.data, format, image.width, image.height, image.stride) == 0;
}

void MakeTextureSize(GXGLTexture& texture, int width, int height) {
  if (texture.m_textureId == 0 || texture.m_width != width || texture.m_height != height)
    texture.createWithFilter(GL_RGBA, GL_LINEAR, width, height, nullptr);
}

}  // namespace

int GXEffectManager::Render(const gx_effect_render_in_param_t* input,
                            gx_effect_render_out_param_t* output) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!CheckGLCallingEnvironment(m_glContextRecord, "Render")) return -100;
  GXGLStateGuard glState(&m_glState);

  // ---- argument checks ----
  if (!input || !output)
    return RefuseMissing("du_zadero_effect_render", input ? "output record" : "input record");
  if (!input->p_tex && !input->p_image) {
    DZ_LOGE("effect render input param invalid.");
    return -1;
  }
  if (!output->p_tex && !output->p_image) {
    DZ_LOGE("effect render output param invalid.");
    return -1;
  }
  int inW, inH, outW, outH;
  RecordSize(input->p_tex, input->p_image, &inW, &inH);
  RecordSize(output->p_tex, output->p_image, &outW, &outH);
  if (inW != outW || inH != outH) {
    DZ_LOGE("effect render input/output texture/image size mismatch.");
    return -1;
  }
  if (inW <= 0 || inH <= 0 || !SidesAgree(input->p_tex, input->p_image) ||
      !SidesAgree(output->p_tex, output->p_image)) {
    DZ_LOGE("effect render: invalid frame size %d x %d", inW, inH);
    return -1;
  }
  const int sized = gl_check_texture_size("effect render", inW, inH);
  if (sized != 0) return sized;
  if (!IsRotation(input->rotate)) {
    DZ_LOGE("effect render: unknown rotation %d", input->rotate);
    return -1;
  }
  // The animal faces go to the sticker engines, whose own entries refuse
  // the same list given wrongly: the frame is refused here alike.
  if (!ListTaken("effect render", "animal face", input->p_animal_face, input->animal_face_count))
    return -1;
  // The caller's textures must be textures of this context: an unknown name
  // bound as the input would become an empty texture, and as the output
  // would take the frame nowhere.
  for (const gx_effect_texture_t* texture : {input->p_tex, output->p_tex}) {
    if (texture != nullptr && !gl_is_texture(texture->id)) {
      DZ_LOGE("effect render: %u is not a texture of the current context", texture->id);
      return -1;
    }
  }
  if (output->p_tex && gl_check_output_texture("effect render", output->p_tex->id) != 0) return -1;
  if (input->p_tex && gl_check_input_texture("effect render", input->p_tex->id) != 0) return -1;
  if (!input->p_tex) {
    const gx_image_t& image = *input->p_image;
    const int format = EnumValue(image.pixel_format);
    if (format != GX_PIX_FMT_RGBA8888 && format != GX_PIX_FMT_RGB888) {
      DZ_LOGE("only RGB/RGBA format supported for input image.");
      return -1;
    }
    if (!image.data) {
      DZ_LOGE("effect render: input image without pixels");
      return -1;
    }
    // Rows are read at the image's stride (0: packed); a stride shorter
    // than a row would overlap rows, a negative one reach before the data.
    if (CheckFrame(image.data, format, image.width, image.height, image.stride) != 0 ||
        image.stride < 0) {
      DZ_LOGE("effect render: input stride %d for %d x %d", image.stride, image.width,
              image.height);
      return -1;
    }
  }
  // Pixels only go out through an image with pixels of a declared format
  // (the read-back itself refuses the grey and float ones, after the frame).
  if (output->p_image && (!InRange(EnumValue(output->p_image->pixel_format), 0,
                                   GX_PIX_FMT_FLOAT) ||
                          (!output->p_tex && !output->p_image->data))) {
    DZ_LOGE("effect render: output image without pixels or of an unknown format");
    return -1;
  }
  if (output->p_image && output->p_image->data &&
      !ReadbackSidesFit(EnumValue(output->p_image->pixel_format), outW, outH)) {
    DZ_LOGE("effect render: output format %d refused for a %d x %d frame, 4:2:0 needs even sides",
            EnumValue(output->p_image->pixel_format), outW, outH);
    return -1;
  }
  if (output->p_image && output->p_image->data && !OutputStrideFits(*output->p_image)) {
    DZ_LOGE("effect render: output stride %d for %d x %d", output->p_image->stride,
            output->p_image->width, output->p_image->height);
    return -1;
  }
  // Drawing a texture into itself is a GL feedback loop.
  if (input->p_tex && output->p_tex && input->p_tex->id == output->p_tex->id) {
    DZ_LOGE("effect render: source and destination are the same texture %u", input->p_tex->id);
    return -1;
  }
  // The frame's input goes to a running debug record only once the frame
  // is accepted: a refused frame's bytes would land in the next member.
  if (m_debugFramesLeft > 0 && m_debugRecord) {
    if (input->p_human) AppendDebugDetection(m_debugStream, *input->p_human);
    AppendDebugPicture(m_debugStream, input->p_image, input->p_tex);
  }
  // The masks' updated flag belongs to this frame, whatever the frame gives:
  // a frame refused or failed after it placed its masks (a bokeh without a
  // figure mask) left it set, and the next frame kept those placements.
  struct MasksOfThisFrame {
    std::shared_ptr<beautify::MaskRender> masks;
    ~MasksOfThisFrame() {
      if (masks) masks->ClearMaskUpdated();
    }
  } frameMasks{m_maskRender};
  const int result = renderAccepted(*input, *output);
  if (result != 0) m_debugStream.str(std::string());
  return result;
}

int GXEffectManager::renderAccepted(const gx_effect_render_in_param_t& input,
                                    gx_effect_render_out_param_t& output) {
  // ---- working record and detection copy ----
  gx_effect_render_in_param_t working = input;
  GXFaceOverlapFrame overlapIn{input.p_human, input.p_animal_face, input.animal_face_count};
  GXFaceOverlapFrame overlapOut = overlapIn;
  m_faceOverlap.process(overlapIn, &overlapOut);
  working.p_human = const_cast<du_zadero_human_action_t*>(overlapOut.human);
  working.p_animal_face = overlapOut.animals;
  working.animal_face_count = overlapOut.animal_count;
  if (!m_detection)
    m_detection.reset(new du_zadero_human_action_t(), &DeleteRenderDetection);
  du_zadero_human_action_t* detection = m_detection.get();
  if (working.p_human && working.p_human != detection)
    du_zadero_human_action_copy(working.p_human, detection);
  if (!m_extraInfo) m_extraInfo = std::make_shared<GXExtraInfo>();

  // ---- source and destination texture records ----
  gx_effect_texture_t source{};
  if (input.p_tex) {
    source = *input.p_tex;
  } else {
    const gx_image_t& image = *input.p_image;
    const bool rgba = image.pixel_format == GX_PIX_FMT_RGBA8888;
    const GLenum format = rgba ? GL_RGBA : GL_RGB;
    // The texture takes packed rows: padded rows are packed first.
    const size_t row = static_cast<size_t>(image.width) * (rgba ? 4 : 3);
    const unsigned char* pixels = image.data;
    std::vector<unsigned char> packed;
    if (image.stride != 0 && static_cast<size_t>(image.stride) != row) {
      packed.resize(row * static_cast<size_t>(image.height));
      for (int y = 0; y < image.height; ++y) {
        std::memcpy(packed.data() + row * static_cast<size_t>(y),
                    image.data + static_cast<int64_t>(image.stride) * y, row);
      }
      pixels = packed.data();
    }
    if (m_inputTexture.m_textureId != 0 && m_inputTexture.m_width == image.width &&
        m_inputTexture.m_height == image.height && m_inputTexture.m_format == format)
      m_inputTexture.update(image.width, image.height, pixels);
    else
      m_inputTexture.createWithFilter(format, GL_LINEAR, image.width, image.height, pixels);
    source = {m_inputTexture.m_textureId, image.width, image.height, 0};
  }
  gx_effect_texture_t destination{};
  if (output.p_tex) {
    destination = *output.p_tex;
  } else {
    MakeTextureSize(m_outputTexture, output.p_image->width, output.p_image->height);
    destination = {m_outputTexture.m_textureId, output.p_image->width, output.p_image->height, 0};
  }
  if (source.id == 0 || destination.id == 0) {
    DZ_LOGE("effect render: no texture for the frame (%u -> %u)", source.id, destination.id);
    return -1;
  }
  const uint32_t callerDestination = destination.id;

  gx_effect_render_in_param_t stageIn = working;
  stageIn.p_human = detection;
  stageIn.p_tex = &source;
  gx_effect_render_out_param_t stageOut = output;
  stageOut.p_tex = &destination;
  stageOut.p_human = detection;
  if (m_maskRender)
    m_maskRender->sourceTexture = {source.id, source.width, source.height, GX_PIX_FMT_RGBA8888};
  LogGLError("effect-render-0");

  // ---- beauty settings ----
  bool reshape = false, beautifyWork = false;
  if (m_beautify) {
    m_beautify->resetParams();
    if (m_stickerManager) applyOverlapMarks();
    for (const auto& entry : m_beautySettings) {
      const GXBeautySetting& setting = entry.second;
      if (setting.overlapped || !(std::fabs(setting.strength) > kRenderStrengthEpsilon)) continue;
      if (detection->face_count > 0 && IsReshapeType(entry.first)) reshape = true;
      int id = 0;
      if (GetBeautifyId(entry.first, &id)) {
        m_beautify->setParam(id, 0, setting.strength);
        beautifyWork = true;
      }
    }
  }
  const double timeMs =
      m_useCallerTime ? working.time_stamp_ms : EffectMonotonicMs() - m_createTimeMs;
  buildExtraFacePoints(*m_extraInfo, detection, source.width, source.height);
  const bool micro = detection->face_count > 0 && m_microReshapeManager &&
                     m_microReshapeManager->hasDefaultMicroReshapeModule();
  std::unique_ptr<GXExtraInfo> snapshot;
  if (reshape || micro) snapshot.reset(new GXExtraInfo(*m_extraInfo));
  du_zadero_input_params custom{};
  BuildRenderCustomParams(stageIn, &custom);
  const int32_t frame = static_cast<int32_t>(m_frameCount);

  // ---- micro-reshape ----
  if (micro) {
    m_microReshapeManager->setMaskRender(m_maskRender);
    m_microReshapeManager->setFrameTime(frame, timeMs);
    m_microReshapeManager->updateFrame(source.width, source.height, working.rotate,
                                       working.rotate2, working.need_mirror != 0, detection,
                                       &custom, m_extraInfo);
    MakeTextureSize(m_microReshapeTexture, source.width, source.height);
    destination.id = m_microReshapeTexture.m_textureId;
    // A failing reshape leaves the texture's old content as the next source.
    GXStickerRenderUnit(m_microReshapeManager.get()).process(stageIn, stageOut, m_extraInfo);
    source.id = m_microReshapeTexture.m_textureId;
    destination.id = callerDestination;
    LogGLError("effect-render-1");
  }

  // ---- beautify ----
  if (beautifyWork) {
    const uint64_t bits = m_beautify->getDetectConfig();
    GXMaskTexture skin, background;
    if ((bits & (kRenderBackgroundBit | kRenderSkinBit)) && m_maskRender) {
      m_maskRender->UpdateSegmentMasks(working.p_human, destination.width, destination.height,
                                       working.rotate);
      const GXFrameMasks masks = m_maskRender->currentMasks();
      if (bits & kRenderSkinBit) skin = masks.get(kRenderSkinBit);
      if (bits & kRenderBackgroundBit) background = masks.get(kRenderBackgroundBit);
    }
    m_beautify->setMaskTextures(skin, background);
    const int r = GXBeautifyRenderUnit(m_beautify.get()).process(stageIn, stageOut, m_extraInfo);
    if (r != 0) {
      DZ_LOGE("effect render error: %d", r);
      return r;
    }
    source.id = destination.id;
    LogGLError("effect-render-2");
  }

  // ---- masks and engine updates ----
  const bool stickers = EngineHasModules(m_stickerManager);
  const bool makeup = EngineHasModules(m_makeupManager);
  const bool tryon = EngineHasModules(m_tryonManager);
  if (working.p_human && (stickers || makeup || tryon) && m_maskRender) {
    if (reshape || micro)
      m_maskRender->UpdateMask(working.p_human, detection, destination.width, destination.height,
                               working.rotate, snapshot.get(), m_extraInfo.get());
    else if (working.p_human->p_segments)
      m_maskRender->UpdateSegmentMasks(working.p_human, destination.width, destination.height,
                                       working.rotate);
  }
  snapshot.reset();
  LogGLError("effect-render-3");
  auto update = [&](GXStickerManager& manager) {
    manager.setMaskRender(m_maskRender);
    manager.setFrameTime(frame, timeMs);
    manager.updateFrame(source.width, source.height, working.rotate, working.rotate2,
                        working.need_mirror != 0, detection, &custom, m_extraInfo);
  };
  if (stickers) {
    m_stickerManager->updateSparkleSources(source.id, source.width, source.height);
    m_stickerManager->setAnimalFaces(working.p_animal_face, working.animal_face_count);
    update(*m_stickerManager);
    LogGLError("effect-render-4");
  }
  if (makeup) {
    update(*m_makeupManager);
    LogGLError("effect-render-5");
  }
  if (tryon) update(*m_tryonManager);
  if (m_overlapRegistry.mode != 0) resolveBeautyOverlap();

  // ---- render units ----
  GXRenderUnitList units;
  if (tryon) units.push_back(std::make_shared<GXTryonRenderUnit>(m_tryonManager.get()));
  if (makeup) units.push_back(std::make_shared<GXMakeupRenderUnit>(m_makeupManager.get()));
  if (stickers) units.push_back(std::make_shared<GXStickerRenderUnit>(m_stickerManager.get()));
  if (m_filterTakesPart && m_filter)
    units.push_back(std::make_shared<GXFilterRenderUnit>(m_filter.get()));
  int result = 0;
  // Where the output pixel buffer is read from.
  uint32_t readSource = callerDestination;
  if (units.empty()) {
    // Nothing drew and the caller wants pixels only: the frame is the RGBA
    // source itself, read back without a copy into the handle's texture.
    const bool rgbaSource = input.p_tex || input.p_image->pixel_format == GX_PIX_FMT_RGBA8888;
    if (!beautifyWork && !output.p_tex && output.p_image->data && rgbaSource) {
      readSource = source.id;
    } else if (!beautifyWork) {
      result = m_textureCopier.copy(source.id, destination.width, destination.height,
                                    destination.id);
      if (result != 0) DZ_LOGE("effect render: copy failed: %d", result);
    }
  } else {
    GXRenderUnitChain chain;
    chain.input = &stageIn;
    chain.output = &stageOut;
    chain.callerDestination = callerDestination;
    chain.beautified = beautifyWork;
    chain.pingPong = &m_pingPongTexture;
    chain.copier = &m_textureCopier;
    result = RunRenderUnits(units, chain, m_extraInfo);
  }
  if (result != 0) return result;
  LogGLError("effect-render-6");
  for (const auto& manager : managers())
    if (!EngineHasModules(manager)) manager->ClearRemovedResources();

  // ---- output ----
  if (output.p_image && output.p_image->data) {
    if (!m_readback) {
      m_readback.reset(new GXTextureReadback());
      m_readback->setOption(m_imageMode ? 1 : 0);
    }
    const gx_image_t& image = *output.p_image;
    // The frame itself is done: a failing read-back is reported, and the
    // frame still counts.
    const int64_t row = PaddedOutputRow(image);
    if (row == 0) {
      result = m_readback->read(readSource, image.width, image.height, image.data,
                                image.pixel_format);
    } else {
      // The read-back writes packed rows: through a packed copy to the
      // caller's stride, so padding bytes keep what the caller had there.
      std::vector<unsigned char> packed(static_cast<size_t>(row * image.height));
      result = m_readback->read(readSource, image.width, image.height, packed.data(),
                                image.pixel_format);
      for (int y = 0; result == 0 && y < image.height; ++y) {
        std::memcpy(image.data + int64_t{image.stride} * y, packed.data() + row * y,
                    static_cast<size_t>(row));
      }
    }
    if (result != 0) DZ_LOGE("effect render: read-back failed: %d", result);
  }
  if (m_debugFramesLeft > 0 && m_debugRecord) {
    AppendDebugPicture(m_debugStream, output.p_image, &destination);
    const std::string bytes = m_debugStream.str();
    m_debugStream.str(std::string());
    AppendDebugFrame(bytes);
  }
  if (output.p_human && output.p_human != detection) du_zadero_human_action_copy(detection,
                                                                                   output.p_human);
  glFlush();
  ++m_frameCount;
  return result;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
