// The beautify tone stages (whiten/redden, saturation, contrast) of one frame
// through du_zadero_beautify_process_buffer at 128 x 72 and 1280 x 720, and
// one mask-hub frame (8 segmentation kinds at 320 x 180, two faces: the
// segment update and the face-following warp). No peer: the cases report
// CPU time per frame and, per frame after the first, the draws, shader
// compiles and texture specifications. The face frame runs one face through
// smoothing mode 2, sharpening and four reshape slots (bars: 40 draws, 2 ms
// of CPU at 128 x 72; 720p on llvmpipe for information); the planning case
// plans one face with every warp slot on (bar: 0.3 ms per face).
#include <cstdint>
#include <random>
#include <vector>

#include "beautify/mask/mask_render.h"
#include "beautify/reshape/reshape_planner.h"
#include "face_geometry/standard_face.h"
#include "dz_bench.h"
#include "du_zadero_beautify.h"
#include "gl/eagl_context.h"

namespace {

// Raised by the wrappers below and reset in RunCounted, so they cover one benchmark run at a time.
// They are plain integers, without any locking.
int64_t gDraws = 0, gCompiles = 0, gTexImages = 0;

}  // namespace

extern "C" {
// The __real_ and __wrap_ prefixes belong to the linker's --wrap option: calls to the plain GL
// name land in __wrap_, and __real_ reaches the GL function itself. C linkage keeps the names
// unmangled, as the linker has to match them exactly.
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __real_glCompileShader(GLuint shader);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels);
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++gDraws;
  __real_glDrawArrays(mode, first, count);
}
// Indexed draws share the counter of glDrawArrays, so draws/frame is the sum of both kinds.
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++gDraws;
  __real_glDrawElements(mode, count, type, indices);
}
void __wrap_glCompileShader(GLuint shader) {
  ++gCompiles;
  __real_glCompileShader(shader);
}
// Counts each specification, including one with null pixels that only reserves storage. Updates
// through glTexSubImage2D are not counted.
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels) {
  ++gTexImages;
  __real_glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}
}

namespace {

// The context is created on the first call and then shared by the GL cases. Each case calls this
// before it creates any object that needs GL.
bool MakeContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.valid() && context.makeCurrent();
}

// Runs one frame untimed, then times the rest. The callable returns true on success, and a failed
// first frame skips the case. The function returns normally either way, so callers can still
// destroy their handles.
template <typename Frame>
void RunCounted(benchmark::State& state, Frame frame) {
  if (!frame()) return state.SkipWithError("first frame failed");
  // Reset after the first frame, which pays for one-time set-up. Without this, 10 start-up
  // compiles over 1000 frames would show as 0.01 compiles per frame, and a steady state of zero
  // could not be recognised.
  gDraws = gCompiles = gTexImages = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  // Guards the divisions when the loop ran no frame.
  if (frames > 0) {
    state.counters["draws/frame"] = static_cast<double>(gDraws) / frames;
    state.counters["compiles/frame"] = static_cast<double>(gCompiles) / frames;
    state.counters["teximages/frame"] = static_cast<double>(gTexImages) / frames;
  }
}

// With smoothing at 0 and no detection passed, the tone settings are what remains to be measured.
void BM_tone_frame(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // Four bytes per pixel, matching the row stride of w * 4 passed below. The cast comes first so
  // that the whole product is computed as size_t.
  std::vector<unsigned char> in(static_cast<size_t>(w) * h * 4), out(in.size());
  // A fixed seed gives the same pixels in every run, so timings can be compared.
  std::mt19937 random(3);
  for (auto& b : in) b = static_cast<unsigned char>(random());
  du_zadero_beautify_handle_t handle = nullptr;
  du_zadero_beautify_create(&handle);
  du_zadero_beautify_setparam(handle, GX_BEAUTIFY_SMOOTH_STRENGTH, 0.0f);
  du_zadero_beautify_setparam(handle, GX_BEAUTIFY_WHITEN_STRENGTH, 0.5f);
  du_zadero_beautify_setparam(handle, GX_BEAUTIFY_SATURATION_STRENGTH, 0.4f);
  du_zadero_beautify_setparam(handle, GX_BEAUTIFY_CONTRAST_STRENGTH, 0.4f);
  RunCounted(state, [&] {
    return du_zadero_beautify_process_buffer(handle, in.data(), 6, w, h, w * 4, 0, nullptr,
                                             out.data(), 6, nullptr) == 0;
  });
  du_zadero_beautify_destroy(handle);
}
BENCHMARK(BM_tone_frame)->Args({128, 72})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

// The standard face's key and extra points scaled about (375, 600) and
// placed at (cx, cy).
struct BenchFace {
  // The face points into the extras vector of the same object. A copied BenchFace would still
  // refer to the original's points, so keep it in place and alive while it is in use.
  du_zadero_face_t face{};
  std::vector<gx_pointf_t> extras;
  BenchFace(float cx, float cy, float scale) {
    std::vector<float> p;
    std::vector<uint16_t> a, b;
    dovoradad::getFaceKeypoints(p, a, b);
    // 480 floats are 240 points of x and y. If the standard face supplies fewer, the missing ones
    // become (0, 0) before scaling, and the reads below stay in bounds.
    p.resize(480, 0.0f);
    auto place = [&](int k) {
      // At scale 0.4 around (640, 360), the model point (375, 600) lands on the centre and (475,
      // 600) lands 40 pixels to its right.
      return gx_pointf_t{cx + (p[2 * k] - 375.0f) * scale, cy + (p[2 * k + 1] - 600.0f) * scale};
    };
    for (int k = 0; k < 106; ++k) face.face106.points_array[k] = place(k);
    for (int k = 106; k < 240; ++k) extras.push_back(place(k));
    // Taken after the last push_back, since growth of the vector would move the points. The count
    // is 240 - 106 = 134.
    face.p_extra_face_points = extras.data();
    face.extra_face_points_count = 134;
    face.face106.yaw = 8.0f;
    face.face106.ID = 1;
    // The box is 600 x 800 model units around the centre: at scale 0.4 and centre (640, 360) it
    // runs from (520, 200) to (760, 520).
    face.face106.rect = {static_cast<int>(cx - 300 * scale), static_cast<int>(cy - 400 * scale),
                         static_cast<int>(cx + 300 * scale), static_cast<int>(cy + 400 * scale)};
  }
};

void BM_face_frame(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<unsigned char> in(static_cast<size_t>(w) * h * 4), out(in.size());
  std::mt19937 random(5);
  for (auto& b : in) b = static_cast<unsigned char>(random());
  // The scale follows the frame height: 0.4 at 720 rows and 0.04 at 72, so the face fills the same
  // share of the height in both sizes.
  BenchFace face(w / 2.0f, h / 2.0f, h / 1800.0f);
  du_zadero_human_action_t detection{};
  // The detection only points at the face, so both must outlive the frames run below.
  detection.p_face = &face.face;
  detection.face_count = 1;
  du_zadero_beautify_handle_t handle = nullptr;
  du_zadero_beautify_create(&handle);
  const std::pair<int, float> settings[] = {
      {GX_BEAUTIFY_SMOOTH_MODE, 2.0f},          {GX_BEAUTIFY_SMOOTH_STRENGTH, 0.8f},
      {GX_BEAUTIFY_WHITEN_STRENGTH, 0.0f},      {GX_BEAUTIFY_SHARPEN_STRENGTH, 0.5f},
      {GX_BEAUTIFY_ENLARGE_EYE_RATIO, 0.5f},    {GX_BEAUTIFY_SHRINK_FACE_RATIO, 0.5f},
      {GX_BEAUTIFY_SHRINK_JAW_RATIO, 0.5f},     {GX_BEAUTIFY_THIN_FACE_SHAPE_RATIO, 0.5f}};
  for (const auto& setting : settings) du_zadero_beautify_setparam(handle, setting.first, setting.second);
  RunCounted(state, [&] {
    return du_zadero_beautify_process_buffer(handle, in.data(), 6, w, h, w * 4, 0, &detection,
                                             out.data(), 6, nullptr) == 0;
  });
  du_zadero_beautify_destroy(handle);
}
BENCHMARK(BM_face_frame)->Args({128, 72})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

// Measures planning alone: no GL context is made and nothing is drawn. The planner is kept across
// iterations, and the group start is part of the measured time.
void BM_reshape_planning(benchmark::State& state) {
  BenchFace face(640.0f, 360.0f, 0.4f);
  dovoradad::beautify::ReshapeSlots slots;
  // Slots 1 and 2 get a negative value, the other 34 a positive one, so both signs are planned.
  for (int k = 0; k < 36; ++k) slots.values[k] = (k == 1 || k == 2) ? -0.5f : 0.8f;
  // Sets bits 0 to 35, one per slot. The 64-bit one is needed because shifting a plain int by 36
  // is undefined.
  slots.active = (uint64_t{1} << 36) - 1;
  dovoradad::beautify::ReshapePlanner planner;
  for (auto _ : state) {
    planner.beginGroup(1);
    benchmark::DoNotOptimize(planner.planFace(slots, face.face, 1280, 720, 0, 1, 0, nullptr).data());
  }
}
BENCHMARK(BM_reshape_planning)->Unit(benchmark::kMicrosecond);

// The members point at each other: result to faces and set, set to entries and mouths, and the
// entries to image, which points to pixels. A copy would keep pointers into the original, so build
// each frame where it is used.
struct MaskFrame {
  static constexpr int kW = 320, kH = 180;
  std::vector<uint8_t> pixels;
  gx_image_t image{};
  gx_segment_entry_t entries[8]{};
  gx_segment_entry_t mouths[2]{};
  gx_segment_set_t set{};
  du_zadero_face_t faces[2]{};
  du_zadero_human_action_t result{};
  MaskFrame(float shift) : pixels(static_cast<size_t>(kW) * kH) {
    // A diagonal ramp that wraps at 256: the last pixel, x + y = 498, becomes 242. This gives the
    // masks both smooth slopes and hard edges.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels[y * kW + x] = static_cast<uint8_t>((x + y) & 255);
    image = {pixels.data(), static_cast<gx_pixel_format>(0), kW, kH, kW, 0.0};
    for (int k = 0; k < 8; ++k) {
      entries[k].p_segment = &image;
      entries[k].scale = {1.0f, 1.0f};
      // Odd entries (sky, hair, face occlusion and cloth) get a threshold range; even ones keep
      // zeros, so both settings are exercised. The comma puts both assignments under the
      // condition.
      if (k % 2) entries[k].min_thres = 0.3f, entries[k].max_thres = 0.7f;
    }
    // Every MaskFrame draws the same sequence from this seed, so two frames differ only by shift.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> dx(0.0f, 60.0f), dy(0.0f, 80.0f);
    for (int f = 0; f < 2; ++f) {
      // Before the shift, face 0 lies between x = 40 and 100 and face 1 between 190 and 250, so
      // the two do not overlap.
      for (gx_pointf_t& p : faces[f].face106.points_array) p = {40.0f + 150.0f * f + dx(random) + shift, 50.0f + dy(random)};
      faces[f].face106.ID = f;
      faces[f].face106.score = 0.5f + f * 0.1f;
      // Copies the finished first entry, so this has to come after the loop that fills the
      // entries. Only the face id then differs between the mouths.
      mouths[f] = entries[0];
      mouths[f].face_id = f;
    }
    set.p_figure = &entries[0];
    set.p_sky = &entries[1];
    set.p_skin = &entries[2];
    set.p_hair = &entries[3];
    set.p_head_segment = &entries[4], set.head_segment_count = 1;
    set.p_face_occlusion = &entries[5], set.face_occlusion_count = 1;
    set.p_trouser_leg = &entries[6], set.trouser_leg_count = 1;
    set.p_cloth = &entries[7], set.cloth_count = 1;
    set.p_mouth_parse = mouths, set.mouth_parse_count = 2;
    result.p_face = faces;
    result.face_count = 2;
    result.p_segments = &set;
  }
};

void BM_mask_update(benchmark::State& state) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  // The second frame has the same faces moved 1.5 pixels to the right, which gives the
  // face-following warp a small motion to apply.
  MaskFrame before(0.0f), after(1.5f);
  dovoradad::beautify::MaskRender masks;
  RunCounted(state, [&] {
    masks.UpdateSegmentMasks(&before.result, MaskFrame::kW, MaskFrame::kH, 0);
    const int result = masks.UpdateMask(&before.result, &after.result, MaskFrame::kW,
                                        MaskFrame::kH, 0, nullptr, nullptr);
    // Runs before the result is returned, so the flag is cleared after a failed update as well.
    masks.ClearMaskUpdated();
    return result == 0;
  });
}
BENCHMARK(BM_mask_update)->Unit(benchmark::kMicrosecond);

}  // namespace
