// Try-on per frame at 1280 x 720. Every iteration ends with glFinish so the
// driver's work is inside the timing on both sides.
#include <opencv2/core.hpp>

#include <memory>
#include <random>
#include <vector>

#include "dz_bench.h"
#include "face_geometry/standard_face.h"
#include "gl/eagl_context.h"
#include "gl/gl_helpers.h"
#include "gl/gl_texture.h"
#include "tryon/tryon_haircolor.h"
#include "tryon/tryon_renderer.h"

namespace {

using dovoradad::ar::effect::GXInsideTryOnModule;
using dovoradad::ar::effect::GXRenderFrameContext;
using dovoradad::ar::effect::Json;

constexpr int kW = 1280, kH = 720, kMask = 256;

bool MakeContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// A given seed yields the same bytes on each run, so results can be compared between runs.
std::vector<unsigned char> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

// Two standard faces side by side, with extra points and ids 1 and 2.
struct Faces {
  // result points to face and face points into extras, so a Faces object must stay where it was
  // built; a copy would still refer to the first one's memory.
  std::vector<gx_pointf_t> extras[2];
  du_zadero_face_t face[2] = {};
  du_zadero_human_action_t result{};
  Faces() {
    std::vector<float> px;
    std::vector<uint16_t> a, b;
    dovoradad::getFaceKeypoints(px, a, b);
    for (int f = 0; f < 2; ++f) {
      auto at = [&](int i) {
        // Shrinks the standard face to 0.4 and sets the second one 500 further right: for f = 1 a
        // point (500, 500) goes to x = 200 + 500 + 200 = 900, y = 60 + 200 = 260.
        return gx_pointf_t{200.0f + 500.0f * f + px[2 * i] * 0.4f, 60.0f + px[2 * i + 1] * 0.4f};
      };
      for (int i = 0; i < 106; ++i) face[f].face106.points_array[i] = at(i);
      // Indices 106 to 239 are the 134 points declared below. The pointer is taken after the loop
      // because push_back may move the storage.
      for (int i = 106; i < 240; ++i) extras[f].push_back(at(i));
      face[f].p_extra_face_points = extras[f].data();
      face[f].extra_face_points_count = 134;
      face[f].face106.ID = f + 1;
    }
    result.p_face = face;
    result.face_count = 2;
  }
};

// The constructor creates GL textures, so a context must be current before a Frame is declared.
struct Frame {
  dovoradad::GXGLTexture input, output;
  Frame() {
    input.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, Noise(size_t{kW} * kH * 4, 1).data());
    output.createWithFilter(GL_RGBA, GL_LINEAR, kW, kH, nullptr);
  }
  // The detection pointer is borrowed: the caller's result has to outlive the returned context.
  GXRenderFrameContext context(du_zadero_human_action_t* detection) {
    GXRenderFrameContext c;
    c.inputTexture = input.m_textureId;
    c.outputTexture = output.m_textureId;
    c.width = kW;
    c.height = kH;
    c.detection = detection;
    return c;
  }
};

std::unique_ptr<GXInsideTryOnModule> MakeModule(const char* json, const du_zadero_human_action_t& faces) {
  auto m = std::make_unique<GXInsideTryOnModule>(nullptr, nullptr, "pkg");
  m->parseJson(Json::parse(json), "1.0");
  m->updateInstances(&faces);
  return m;
}

void BM_regions_ours(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  Faces faces;
  Frame frame;
  dovoradad::TryOnRenderer renderer;
  const char* parts[] = {R"({"tag": "lipstick", "name": "l", "lipstickType": "lustre"})",
                         R"({"tag": "blush", "name": "b"})",
                         R"({"tag": "eyeshadow", "name": "e", "materials": [{}, {}], "effectMaterials": [{}]})"};
  // Instances keep raw module pointers. Holding modules by unique_ptr keeps those addresses steady
  // while the vector grows, and declaring instances second destroys them first.
  std::vector<std::unique_ptr<GXInsideTryOnModule>> modules;
  std::vector<std::unique_ptr<dovoradad::GXTryOnRenderInstance>> instances;
  for (const char* part : parts) {
    modules.push_back(MakeModule(part, faces.result));
    // Three parts times the two face ids set in Faces give six instances, the number of copies the
    // peer makes.
    for (int id : {1, 2}) {
      instances.push_back(std::make_unique<dovoradad::GXTryOnRenderInstance>(modules.back().get(), &renderer));
      instances.back()->setTargetId(id);
    }
  }
  GXRenderFrameContext c = frame.context(&faces.result);
  for (auto& instance : instances) instance->render(c);  // programs and static buffers
  glFinish();
  for (auto _ : state) {
    for (auto& instance : instances) instance->render(c);
    glFinish();
  }
}

// Six full-frame texture copies give the scale for the six region renders.
void BM_regions_copies(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  Frame frame;
  dovoradad::GXTextureCopier copier;
  for (auto _ : state) {
    for (int k = 0; k < 6; ++k) copier.copy(frame.input.m_textureId, kW, kH, frame.output.m_textureId);
    glFinish();
  }
}

struct Hair {
  // Must be declared before image, whose initializer takes mask.data(). The chain result,
  // segments, entry, image holds pointers into this object, so it must not be copied.
  std::vector<unsigned char> mask = std::vector<unsigned char>(kMask * kMask, 0);
  gx_image_t image{mask.data(), GX_PIX_FMT_GRAY8, kMask, kMask, kMask, 0.0};
  gx_segment_entry_t entry{};
  gx_segment_set_t segments{};
  du_zadero_human_action_t result{};
  dovoradad::GXGLTexture maskTexture;
  Hair() {
    // The upper 128 rows become 255 and the lower 128 stay 0, giving two equal halves.
    for (int y = 0; y < kMask / 2; ++y)
      for (int x = 0; x < kMask; ++x) mask[static_cast<size_t>(y) * kMask + x] = 255;
    entry.p_segment = &image;
    segments.p_hair = &entry;
    result.p_segments = &segments;
    std::vector<unsigned char> rgba(size_t{kMask} * kMask * 4);
    // The texture carries the inverse of the mask in its first channel: 0 in the upper half, 255
    // in the lower; the other channels stay 0.
    for (size_t i = 0; i < mask.size(); ++i) rgba[4 * i] = static_cast<unsigned char>(255 - mask[i]);
    maskTexture.createWithFilter(GL_RGBA, GL_LINEAR, kMask, kMask, rgba.data());
  }
};

// Both sides of the pair run this same code and differ only in the setGLES3 flag, so the ratio
// shows what that path alone changes.
void RunHair(benchmark::State& state, bool gles3) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  Hair hair;
  Frame frame;
  dovoradad::GXTryOnHaircolor renderer;
  renderer.setGLES3(gles3);
  renderer.setHairMaskTexture(hair.maskTexture.m_textureId);
  auto module = MakeModule(R"({"tag": "haircolor", "name": "h", "color": [120, 40, 30]})", hair.result);
  GXRenderFrameContext c = frame.context(&hair.result);
  renderer.render(*module, c);  // the first frame waits for its read
  for (auto _ : state) {
    renderer.render(*module, c);
    glFinish();
  }
}

void BM_hair_readback_async(benchmark::State& state) { RunHair(state, true); }
void BM_hair_readback_sync(benchmark::State& state) { RunHair(state, false); }

struct CpuFrame {
  std::vector<unsigned char> pixels = Noise(size_t{kW} * kH * 4, 3);
  // Points into pixels, so pixels has to be declared first.
  gx_image_t image{pixels.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  Hair hair;
};

void BM_cpu_brightness_ours(benchmark::State& state) {
  CpuFrame f;
  float b = 0;
  bool unsupported = false;
  for (auto _ : state) {
    dovoradad::HairBrightnessFromImage(&f.hair.image, f.image, 0, 0, false, b, unsupported);
    benchmark::DoNotOptimize(b);
  }
}

// The same selection as OpenCV would take it: the frame sampled at the mask's
// resolution (prepared outside the loop), grey weights, mean under the mask.
void BM_cpu_brightness_cv_mean(benchmark::State& state) {
  CpuFrame f;
  cv::Mat frame(kH, kW, CV_8UC4, f.pixels.data());
  cv::Mat sampled(kMask, kMask, CV_8UC4);
  // Nearest sampling by integer division: mask row 255 reads frame row 255 * 720 / 256 = 717, and
  // column 255 reads column 1275.
  for (int i = 0; i < kMask; ++i)
    for (int j = 0; j < kMask; ++j)
      sampled.at<cv::Vec4b>(i, j) = frame.at<cv::Vec4b>(i * kH / kMask, j * kW / kMask);
  cv::Mat mask(kMask, kMask, CV_8UC1, f.hair.mask.data());
  // Low mask values are the ones selected, so the mean covers the lower half of Hair's mask, 32768
  // of 65536 samples.
  cv::Mat selected = mask <= 15;
  for (auto _ : state) {
    const cv::Scalar m = cv::mean(sampled, selected);
    // Weighting the channel means equals averaging weighted pixels, since both steps are linear. A
    // uniform 128 gives about 0.502 on the 0 to 1 scale.
    double b = (0.2989 * m[0] + 0.587 * m[1] + 0.114 * m[2]) / 255.0;
    benchmark::DoNotOptimize(b);
  }
}

}  // namespace

DZ_BENCH_PAIR("tryon_lipstick_blush_eyeshadow_2faces_vs_6_copies_1280x720", BM_regions_ours,
              BM_regions_copies);
DZ_BENCH_PAIR("hair_async_readback_vs_sync_1280x720_mask256", BM_hair_readback_async,
              BM_hair_readback_sync);
DZ_BENCH_PAIR("hair_cpu_brightness_vs_cv_mean_mask256", BM_cpu_brightness_ours,
              BM_cpu_brightness_cv_mean);
