// Two fake engines for dispatch tests. While a FakeEngineTest runs they
// replace the default context's engine list, so the library's own engines and
// their registrations stay out of the way; every implementation records which
// engine and operation ran and with which arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceContext/Context.h"
#include "ImageAPI/ImageAPI.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {
namespace testing_fake {

// One record per run of a fake implementation, appended in call order, so a test can check both
// which engine was chosen and how many times something ran. Operations with no argument worth
// logging store 0 in arg.
struct Call {
  std::string engine;
  std::string op;
  int arg = 0;  // degree, interpolation, border mode, left ... as the op has
};

// A static local of an inline function is one object for the whole program, so the registered
// lambdas and the test bodies see the same list without passing it around.
inline std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

// The address is the engine's identity: it serves as registry key, as list entry and in Erase. The
// static local makes every call return the same one.
inline const ImageEngine* FakeFast() {
  static const ImageEngine engine("fake_fast", {DEV_CPU});
  return &engine;
}
// Stands second in the engine list, so it is reached for keys the fast fake does not hold.
inline const ImageEngine* FakePortable() {
  static const ImageEngine engine("fake_portable", {DEV_CPU});
  return &engine;
}
// Registered under some keys but never in the engine list.
inline const ImageEngine* FakeOutsider() {
  static const ImageEngine engine("fake_outsider", {DEV_CPU});
  return &engine;
}

// Marks every byte of every image of `out` with `value`.
inline void Fill(IMat& out, uint8_t value) {
  // Steps()[0] is taken as the byte size of one image, so the output must already be allocated
  // when this runs.
  for (int i = 0; i < out.Number(); ++i) {
    std::memset(out.Data(i), value, static_cast<size_t>(out.Steps()[0]));
  }
}

// Lets a test tell from the output bytes which engine ran. Anything other than the fast fake gets
// 0x90.
inline uint8_t Marker(const ImageEngine* engine) { return engine == FakeFast() ? 0xFA : 0x90; }

// Takes the three fakes out of one registry and leaves the entries of other engines alone. Erasing
// an engine that a key does not hold does nothing.
template <typename Registry>
void Erase(Registry& registry) {
  for (auto it = registry.begin(); it != registry.end();) {
    it->second.erase(FakeFast());
    it->second.erase(FakePortable());
    it->second.erase(FakeOutsider());
    // A key left with no engine is dropped entirely, so it looks unregistered again. The iterator
    // is advanced here and not in the loop header, because erasing invalidates it and erase()
    // returns the next one.
    it = it->second.empty() ? registry.erase(it) : std::next(it);
  }
}

// Each test starts with an empty call log, the two fakes as engine list and freshly registered
// functions. A derived fixture that overrides SetUp or TearDown has to call these versions.
class FakeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    Context& ctx = GetDefaultContext();
    // Must be saved before the next line overwrites the list, since TearDown restores from this
    // copy.
    saved_engines_ = ctx.engines;
    ctx.engines = {FakeFast(), FakePortable()};
    Register();
  }

  void TearDown() override {
    Context& ctx = GetDefaultContext();
    ctx.engines = saved_engines_;
    // Clears the per-operation engine choices a test may have set; the context is shared, so they
    // would otherwise carry over into later tests.
    ctx.engine_resize = ctx.engine_crop = ctx.engine_rotate = ctx.engine_flip = nullptr;
    ctx.engine_cvt = ctx.engine_warp_affine = ctx.engine_warp_perspective = nullptr;
    ctx.engine_cvt_layout = ctx.engine_cvt_type = ctx.engine_normalize = nullptr;
    ctx.engine_zscore_normalize = ctx.engine_gaussian_blur = nullptr;
    // Covers the twelve registries. An operation added to Register must also be erased here, or
    // its fake entries stay visible to later tests that walk the registry.
    Erase(resize_funcs());
    Erase(crop_funcs());
    Erase(rotate_funcs());
    Erase(flip_funcs());
    Erase(cvt_color_funcs());
    Erase(warp_affine_funcs());
    Erase(warp_perspective_funcs());
    Erase(convert_layout_funcs());
    Erase(convert_type_funcs());
    Erase(gaussian_blur_funcs());
    Erase(normalize_funcs());
    Erase(zscore_normalize_funcs());
  }

  static void Register() {
    for (const ImageEngine* e : {FakeFast(), FakePortable()}) {
      const std::string name = e->Name();
      // Captures by value because the registry keeps the lambda after this loop turn, when the
      // loop's own e and name are gone.
      auto resize = [e, name](const IMat&, IMat& out, InterpType type, const Context&) {
        Calls().push_back({name, "resize", type});
        Fill(out, Marker(e));
      };
      // Both engines serve GRAY8 and RGBA; only the portable one serves GRAY16.
      RegisterImageFunc(resize_funcs(), {PIX_FMT_GRAY8, PIX_FMT_RGBA}, e, resize);
      // Gives a key that the first engine in the list lacks, so a GRAY16 resize has to fall
      // through to the portable fake.
      if (e == FakePortable()) RegisterImageFunc(resize_funcs(), {PIX_FMT_GRAY16}, e, resize);

      RegisterImageFunc(cvt_color_funcs(), {FormatPair(PIX_FMT_BGR24, PIX_FMT_GRAY8)}, e,
                        [e, name](const IMat&, IMat& out, const Context&) {
                          Calls().push_back({name, "cvt", 0});
                          Fill(out, Marker(e));
                        });
    }
    const ImageEngine* p = FakePortable();
    // BGR24 resize is held by an engine outside the list and by neither listed fake. It leaves the
    // output untouched and only records that it ran.
    RegisterImageFunc(resize_funcs(), {PIX_FMT_BGR24}, FakeOutsider(),
                      [](const IMat&, IMat&, InterpType, const Context&) {
                        Calls().push_back({"fake_outsider", "resize", 0});
                      });
    // Crops the window of a GRAY8 / BGR24 / NV21 batch row by row.
    RegisterImageFunc(crop_funcs(), {PIX_FMT_GRAY8, PIX_FMT_BGR24, PIX_FMT_NV21}, p,
                      [](const IMat& in, int left, int top, IMat& out, const Context&) {
                        // Packs both offsets into one number: left 12 and top 5 give 12005. They
                        // can be told apart while top stays below 1000.
                        Calls().push_back({"fake_portable", "crop", left * 1000 + top});
                        const int pixel = in.Steps()[2];
                        // Input and output rows use their own steps, so padding may differ. With
                        // left 2, top 1 and 3-byte pixels, output row 0 is read from one input row
                        // step plus 6 bytes.
                        for (int i = 0; i < in.Number(); ++i)
                          for (int r = 0; r < out.Rows(); ++r)
                            std::memcpy(out.Data(i) + r * out.Steps()[1],
                                        in.Data(i) + (r + top) * in.Steps()[1] + left * pixel,
                                        static_cast<size_t>(out.Cols()) * pixel);
                      });
    RegisterImageFunc(rotate_funcs(), {PIX_FMT_GRAY8}, p,
                      [](const IMat&, int degree, IMat& out, const Context&) {
                        Calls().push_back({"fake_portable", "rotate", degree});
                        Fill(out, 0x44);
                      });
    // In-place horizontal mirror of packed GRAY8 rows.
    RegisterFlipInPlace({PIX_FMT_GRAY8}, p, [](IMat& image, bool horizontal, const Context&) {
      // The flag is stored as 1 or 0.
      Calls().push_back({"fake_portable", "flip_in_place", horizontal});
      for (int i = 0; i < image.Number(); ++i)
        for (int r = 0; r < image.Rows(); ++r) {
          uint8_t* row = image.Data(i) + r * image.Steps()[1];
          // Swaps inwards from both ends; with 5 columns it swaps 0 and 4, then 1 and 3, and
          // leaves 2. It moves single bytes, so it suits one-byte pixels only.
          for (int a = 0, b = image.Cols() - 1; a < b; ++a, --b) std::swap(row[a], row[b]);
        }
    });
    // Only an out-of-place flip for RGBA: copies and records.
    RegisterFlipOutOfPlace({PIX_FMT_RGBA}, p,
                           [](const IMat& in, bool horizontal, IMat& out, const Context&) {
                             Calls().push_back({"fake_portable", "flip_out_of_place", horizontal});
                             // The pixels are copied unmirrored, so the log entry and not the
                             // image shows that a flip was requested.
                             in.CopyTo(out, false);
                           });
    // Builds one recording function per warp operation. Holding the bare pointer is enough because
    // the names passed in are string literals, which live as long as the program.
    auto warp = [](const char* op) {
      return [op](const IMat&, const Matx33f&, IMat& out, InterpType, BorderMode border,
                  const Vec4d&, const Context&) {
        Calls().push_back({"fake_portable", op, border});
        Fill(out, 0x33);
      };
    };
    // The affine fake serves GRAY8 to GRAYF32 and the perspective fake GRAY8 to GRAY8, so neither
    // pair is served by both.
    RegisterImageFunc(warp_affine_funcs(), {FormatPair(PIX_FMT_GRAY8, PIX_FMT_GRAYF32)}, p,
                      warp("warp_affine"));
    RegisterImageFunc(warp_perspective_funcs(), {FormatPair(PIX_FMT_GRAY8, PIX_FMT_GRAY8)}, p,
                      warp("warp_perspective"));
    // Only this direction is registered; NHWC to NCHW has no fake.
    RegisterImageFunc(convert_layout_funcs(), {LayoutPair(LAYOUT_NCHW, LAYOUT_NHWC)}, p,
                      [](const IMat&, DataLayout, DataLayout, IMat& out, const Context&) {
                        Calls().push_back({"fake_portable", "cvt_layout", 0});
                        Fill(out, 0x22);
                      });
    RegisterImageFunc(convert_type_funcs(), {ElemTypePair(ELEM_U8, ELEM_F32)}, p,
                      [](const IMat&, IMat& out, const Context&) {
                        Calls().push_back({"fake_portable", "cvt_type", 0});
                        // All-zero bytes read as 0.0f, so the float output holds well-defined
                        // values.
                        Fill(out, 0);
                      });
    RegisterImageFunc(gaussian_blur_funcs(), {PIX_FMT_GRAY8}, p,
                      [](const IMat&, IMat& out, int, float, BorderMode border, const Context&) {
                        Calls().push_back({"fake_portable", "gaussian_blur", border});
                        Fill(out, 0x11);
                      });
    // Keyed by element type, not by pixel format.
    RegisterImageFunc(normalize_funcs(), {ELEM_U8, ELEM_F32}, p,
                      [](const IMat&, IMat& out, const Vec4d&, const Vec4d&, const Context&) {
                        Calls().push_back({"fake_portable", "normalize", 0});
                        Fill(out, 0);
                      });
    RegisterImageFunc(zscore_normalize_funcs(), {ELEM_U8, ELEM_F32}, p,
                      [](const IMat&, IMat& out, const Context&) {
                        Calls().push_back({"fake_portable", "zscore_normalize", 0});
                        Fill(out, 0);
                      });
  }

  std::vector<const ImageEngine*> saved_engines_;
};

// Runs `fn`, expecting std::invalid_argument; returns what it carried and
// what went to standard error.
template <typename F>
std::pair<std::string, std::string> Refusal(F&& fn) {
  ::testing::internal::CaptureStderr();
  // Stays in place if fn returns normally, so a missing refusal shows up in the caller's
  // comparison.
  std::string what = "<no exception>";
  try {
    fn();
  } catch (const std::invalid_argument& e) {
    what = e.what();
  }
  return {what, ::testing::internal::GetCapturedStderr()};
}

}  // namespace testing_fake
}  // namespace sdk_cv
