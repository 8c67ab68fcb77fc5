/*
 * Exercises the matting engine both through its C calls and by driving GenMatting directly, with a
 * scripted network in place of real inference so that expected pixels can be worked out by hand.
 * The usual path is a package built from a name and a JSON document, an engine created from it, a
 * generator call that turns a coarse mask into crop, trimap and rectangle, and a process call that
 * runs the network, decodes its plane and pastes it into the caller's alpha. The script is shared
 * state set without naming an engine, so a test sets it before the process call that relies on it.
 * The engine also remembers whether the last generator call found a region, which changes what the
 * next process call writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "api/cv_common_segmenting.h"
#include "matting/GenMatting.h"
#include "scripted_network.h"
#include "cv_common_image_ops.h"
#include "velrix_filters.h"
#include "velrix_resize.h"

namespace {

using protector::ShadowBlob;

// Owns the pixels that its cv_image_t describes. image.data points into bytes, so bytes must not
// be resized, and a copy would still view the source's buffer. Rows have no padding, which is why
// the tests can index pixel (x, y) as y * w + x. The fill is per byte, so float images are started
// at 0 and written through f().
struct MatImage {
  MatImage(int w, int h, int format, int bpp, unsigned char fill = 0)
      : bytes(static_cast<size_t>(w) * h * bpp, fill) {
    image.data = bytes.data();
    image.pixel_format = format;
    image.width = w;
    image.height = h;
    image.stride = w * bpp;
  }
  // Meaningful only for the four-byte GRAYF32 images; the index counts floats, not bytes.
  float* f() { return reinterpret_cast<float*>(bytes.data()); }
  std::vector<unsigned char> bytes;
  cv_image_t image{};
};
MatImage Bgr(int w, int h, unsigned char v = 90) { return MatImage(w, h, CV_PIX_FMT_BGR888, 3, v); }
MatImage Grayf(int w, int h) { return MatImage(w, h, CV_PIX_FMT_GRAYF32, 4); }
MatImage Gray8(int w, int h, unsigned char v = 0) { return MatImage(w, h, CV_PIX_FMT_GRAY8, 1, v); }

// The name "alpha" has to match the key under which ScriptOutput returns its blob.
const char* kMatDoc = R"({"output_name": ["alpha"]})";

struct Matting {
  explicit Matting(const std::string& name, const std::string& doc = kMatDoc) {
    package = seg_test::MakePackage(doc, "", false, name);
    // The engine is created from the package held in this object. Without a package the call is
    // skipped and code keeps its -99, which tells a failed fixture from a code returned by the
    // engine.
    if (package != nullptr) code = cv_common_genmatting_create(&package->package, &h);
  }
  // Also runs after a failed create, with h still null. The body runs before the members are
  // destroyed, so the package outlives the engine.
  ~Matting() { cv_common_genmatting_destroy(h); }
  // The handle is the GenMatting pointer itself, which lets the tests read and set fields that the
  // C calls do not expose.
  GenMatting* engine() const { return reinterpret_cast<GenMatting*>(h); }
  std::unique_ptr<seg_test::Package> package;
  cv_genmatting_handle_t h = nullptr;
  int code = -99;
};

// The network's output 0: `planes` planes of the input's size, plane k
// filled by f(k, y, x); the input it saw is kept.
std::vector<float> g_seen;
// The blob is one batch of `planes` planes in NCHW order, its height and width taken from the
// network input's shape_[2] and shape_[3]. The lambdas hold f by value, because they run later,
// inside process, when the caller's temporary is gone.
void ScriptOutput(int planes, std::function<float(int, int, int)> f) {
  seg_test::SetScript([planes, f](const ShadowBlob& in, int) {
    const float* d = static_cast<const float*>(in.data());
    g_seen.assign(d, d + in.count_);
    return std::map<std::string, ShadowBlob>{
        {"alpha", seg_test::MakeBlob(1, planes, in.shape_[2], in.shape_[3],
                                     [f](int, int k, int y, int x) { return f(k, y, x); })}};
  });
}

TEST(GenMattingEngine, CreateAndModeWords) {
  ScriptOutput(1, [](int, int, int) { return 0.5f; });
  // The mode comes from words in the name, and case counts: "guided" sets nothing and "trimap"
  // alone gives -8. At most one of the three modes is set: Trimap wins over Matting, and Matting
  // over SoftTri. Whole takes effect only together with Guided, so "M_Trimap_Whole" has both flags
  // at 0.
  struct Case {
    const char* name;
    int code, trimap, matting, softtri, guided, whole;
  } cases[] = {
      {"M_Trimap_Matting", 0, 1, 0, 0, 0, 0},  {"M_SoftTri_Matting", 0, 0, 1, 0, 0, 0},
      {"M_SoftTri", 0, 0, 0, 1, 0, 0},         {"M_Trimap_guided", 0, 1, 0, 0, 0, 0},
      {"M_Trimap_Whole", 0, 1, 0, 0, 0, 0},    {"M_Trimap_Guided_Whole", 0, 1, 0, 0, 1, 1},
      {"M_Segment_trimap", -8, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Matting m(c.name);
    ASSERT_EQ(m.code, c.code) << c.name;
    if (c.code != 0) {
      EXPECT_EQ(m.h, nullptr);
      continue;
    }
    const GenMatting* e = m.engine();
    EXPECT_EQ(e->m_is_trimap, c.trimap) << c.name;
    EXPECT_EQ(e->m_is_matting, c.matting) << c.name;
    EXPECT_EQ(e->m_is_softtri, c.softtri) << c.name;
    EXPECT_EQ(e->m_is_guided, c.guided) << c.name;
    EXPECT_EQ(e->m_is_whole, c.whole) << c.name;
    EXPECT_EQ(e->m_name, c.name);
  }
  // An arbitrary non-null address, compared but not dereferenced, shows that a refused call leaves
  // the caller's handle as it was.
  cv_genmatting_handle_t out = &cases[0];
  EXPECT_EQ(cv_common_genmatting_create(nullptr, &out), -1);
  EXPECT_EQ(out, &cases[0]);
  // A one-hot trimap input cannot be built; a broken document fails too.
  EXPECT_EQ(Matting("M_Trimap", R"({"m_onehot": 1})").code, -8);
  // The same one-hot request loads once "m_guided" is 0, since that switch turns the option off;
  // Configuration shows it doing the same to "m_fba".
  EXPECT_EQ(Matting("M_Trimap", R"({"m_onehot": 1, "m_guided": 0})").code, 0);
  EXPECT_EQ(Matting("M_Trimap", "{").code, -8);
}

TEST(GenMattingEngine, Configuration) {
  // Zero or negative shrink and basesize fall back to 32 and 480 instead of failing the load. A
  // missing output list is accepted as empty, and a given mean replaces the default while std
  // keeps its own.
  struct Case {
    const char* doc;
    int shrink, basesize;
    float mean0;
    size_t outputs;
    int fba;
  } cases[] = {
      {R"({})", 32, 480, 123.675f, 0, 0},
      {R"({"shrink": 0, "basesize": -5, "output_name": ["a", "b"]})", 32, 480, 123.675f, 2, 0},
      {R"({"shrink": -16, "mean": [1, 2, 3], "m_fba": 1})", 32, 480, 1.0f, 0, 1},
      {R"({"shrink": 16, "basesize": 256, "m_fba": 1, "m_guided": 0})", 16, 256, 123.675f, 0, 0},
  };
  for (const Case& c : cases) {
    GenMatting g;
    std::istringstream in(c.doc);
    ASSERT_TRUE(g.ParseParam(in)) << c.doc;
    EXPECT_EQ(g.shrink, c.shrink) << c.doc;
    EXPECT_EQ(g.basesize, c.basesize) << c.doc;
    EXPECT_EQ(g.mean[0], c.mean0) << c.doc;
    EXPECT_EQ(g.std[2], 57.375f) << c.doc;
    EXPECT_EQ(g.output_name.size(), c.outputs) << c.doc;
    EXPECT_EQ(g.m_fba, c.fba) << c.doc;
  }
  GenMatting g;
  int w = 0, h = 0;
  // The longer side is brought to basesize, so 1280 x 720 becomes 480 x 270. 270 is 14 past 256
  // and goes up to 288.
  g.ProcessSize(1280, 720, &w, &h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 288);
  // Sides scale to the nearest pixel (670 / 2.083 = 321.6 to 322), then align
  // down to a multiple of 32 unless within two of the next (321 to 320, 322 to 352).
  struct Size { int W, H, w, h; } sizes[] = {
      {480, 321, 480, 320}, {321, 480, 320, 480}, {1000, 670, 480, 352}, {670, 1000, 352, 480}};
  for (const Size& c : sizes) {
    g.ProcessSize(c.W, c.H, &w, &h);
    EXPECT_EQ(w, c.w) << c.W << " x " << c.H;
    EXPECT_EQ(h, c.h) << c.W << " x " << c.H;
  }
  // A one-pixel-wide region still gives the network one block.
  g.ProcessSize(1, 480, &w, &h);
  // Width 1 is one past a multiple of 32 and would otherwise go down to 0, as 321 goes down to
  // 320.
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 480);
}

// The input is divided by "std": 0 or below is refused; NaN is no JSON.
// This reader saturates a number past the float range to the float limit.
TEST(GenMattingEngine, RefusesDivisorsThatLeaveNothing) {
  for (const char* key : {"std", "mean"}) {
    for (const char* value : {"0", "-1", "1e39", "NaN", "2"}) {
      // The tested value sits in the middle channel, as in {"std": [1, 0, 1]}, so checking just
      // the first entry would not be enough.
      const std::string doc = std::string(R"({")") + key + R"(": [1, )" + value + ", 1]}";
      const std::string v = value;
      // A mean is subtracted, so 0 and -1 are fine there and refused for "std". 1e39 loads for
      // both keys because it saturates to a finite float.
      const bool loads = v == "2" || v == "1e39" || (std::string(key) == "mean" && v != "NaN");
      GenMatting g;
      std::istringstream in(doc);
      EXPECT_EQ(g.ParseParam(in), loads) << doc;
    }
  }
}

TEST(GenMattingEngine, Parameters) {
  ScriptOutput(1, [](int, int, int) { return 0.5f; });
  Matting m("M_Trimap");
  ASSERT_EQ(m.code, 0);
  // A basesize of 0 means keep the current one: the read below still gives 480, while the later
  // set to 320 takes effect.
  cv_genmatting_param_t p{0.7f, 0.9f, 0, 11, 12, -1, -1};
  ASSERT_EQ(cv_common_genmatting_set_param(m.h, &p), 0);
  // 77 and 88 are markers. get_param leaves reserved2 and reserved3 alone, so they survive, and
  // the 11 and 12 passed to set_param do not come back.
  cv_genmatting_param_t r{0, 0, 0, 77, 88, 0, 0};
  ASSERT_EQ(cv_common_genmatting_get_param(m.h, &r), 0);
  EXPECT_EQ(r.reserved0, 0.7f);
  EXPECT_EQ(r.reserved1, 0.9f);
  EXPECT_EQ(r.basesize, 480);
  EXPECT_EQ(r.reserved2, 77);
  EXPECT_EQ(r.reserved3, 88);
  EXPECT_EQ(r.m_guided_kernel, -1);
  p = {0.7f, 0.9f, 320, 0, 0, 5, 7};
  ASSERT_EQ(cv_common_genmatting_set_param(m.h, &p), 0);
  ASSERT_EQ(cv_common_genmatting_get_param(m.h, &r), 0);
  EXPECT_EQ(r.basesize, 320);
  EXPECT_EQ(r.m_softguided_kernel, 7);
  // The two thresholds of -10000 read back as 1 and 0, while the other four fields are stored as
  // given.
  cv_genmatting_post_param_t q{-10000.0f, -10000.0f, 0.01f, 2, 8, 1};
  ASSERT_EQ(cv_common_genmatting_set_post_param(m.h, &q), 0);
  cv_genmatting_post_param_t qr{};
  ASSERT_EQ(cv_common_genmatting_get_post_param(m.h, &qr), 0);
  EXPECT_EQ(qr.m_th_post_high, 1.0f);
  EXPECT_EQ(qr.m_th_post_low, 0.0f);
  EXPECT_EQ(qr.guided_eps, 0.01f);
  EXPECT_EQ(qr.guided_subsample, 2);
  EXPECT_EQ(qr.guided_radius, 8);
  EXPECT_EQ(qr.adaptive_kernel, 1);
  // A null handle gives -2 and a null struct gives -1; the other C calls tested here follow the
  // same split.
  EXPECT_EQ(cv_common_genmatting_set_param(nullptr, &p), -2);
  EXPECT_EQ(cv_common_genmatting_get_param(m.h, nullptr), -1);
  EXPECT_EQ(cv_common_genmatting_get_post_param(nullptr, &qr), -2);
  EXPECT_EQ(cv_common_genmatting_get_post_param(m.h, nullptr), -1);

  // Adaptive windows by the guide's longer side.
  GenMatting g;
  g.m_adaptive_kernel = 1;
  // The steps lie at or below 480 and 720: 400 gives radius 5 and no subsampling, 480 and 640 give
  // 10 and 2, 720 and 1280 give 15 and 4.
  struct Win { int w, h, r, s; } wins[] = {
      {400, 300, 5, 1}, {480, 270, 10, 2}, {640, 360, 10, 2}, {720, 405, 15, 4}, {1280, 720, 15, 4}};
  for (const Win& c : wins) {
    int r = 0, s = 0;
    g.GuidedWindow(c.w, c.h, &r, &s);
    EXPECT_EQ(r, c.r) << c.w;
    EXPECT_EQ(s, c.s) << c.w;
  }
}

TEST(GenMattingTrimap, BoundingBoxes) {
  // Box ends are inclusive. The region grows by 1.2 about its centre, then the shorter side is
  // raised to at least 1.34 times the other, cut to an integer. The 50-pixel square has centre 24
  // and W' = 80, so x runs from -16, clamped to 0, up to 64. The single pixel grows to 1.2, which
  // is cut to 1 and stays one pixel.
  struct Case {
    int x0, x1, y0, y1;  // region of ones
    GenMattingRect box;
  } cases[] = {
      {10, 10, 10, 10, {10, 10, 10, 10}},
      // 100 wide, 200 tall: W' = 120, H' = 240, centre (149, 199).
      {100, 199, 100, 299, {89, 209, 79, 319}},
      // Square 50: H' = 60, W' = 80.
      {0, 49, 0, 49, {0, 64, 0, 54}},
      // 100 wide, 110 tall: W' = 120, H' the larger of 132 and 1.34 W', int(160.8).
      {100, 199, 100, 209, {89, 209, 74, 234}},
  };
  for (const Case& c : cases) {
    MatImage m = Grayf(400, 400);
    for (int y = c.y0; y <= c.y1; ++y)
      for (int x = c.x0; x <= c.x1; ++x) m.f()[y * 400 + x] = 0.5f;
    GenMattingRect b{};
    ASSERT_TRUE(mask_bounding_box(&m.image, &b));
    EXPECT_EQ(b.x0, c.box.x0) << c.x0;
    EXPECT_EQ(b.x1, c.box.x1) << c.x0;
    EXPECT_EQ(b.y0, c.box.y0) << c.x0;
    EXPECT_EQ(b.y1, c.box.y1) << c.x0;
  }
  MatImage faint = Grayf(20, 20);
  // 0.04 does not count as part of the region, so there is no box and the function returns false.
  for (int i = 0; i < 400; ++i) faint.f()[i] = 0.04f;
  GenMattingRect b{};
  EXPECT_FALSE(mask_bounding_box(&faint.image, &b));
}

TEST(GenMattingTrimap, GeneratorModesAndEmptyMask) {
  ScriptOutput(1, [](int, int, int) { return 0.5f; });
  // A mask of the frame's size whose region spans it, so that crop, mask crop
  // and process size are all 64 x 32: columns below 20 hold 1, then 0.51,
  // then 0.5, and the last column 0.
  const char* doc = R"({"output_name": ["alpha"], "basesize": 64, "shrink": 8})";
  // Columns 0 to 62 hold values above 0.04. That region is 63 wide with centre 31, so the grown
  // box passes both edges and is clamped to 0..63. With no resampling left, the mask values reach
  // the trimap unblended and can be compared exactly.
  MatImage mask = Grayf(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 63; ++x) mask.f()[y * 64 + x] = x < 20 ? 1.0f : (x < 40 ? 0.51f : 0.5f);
  MatImage frame = Bgr(64, 32);
  // Trimap mode keeps 255 for the certain foreground and turns both 0.51 and 0.5 into 128. Matting
  // mode cuts strictly above one half, so 0.51 gives 255 and 0.5 gives 0. The -1 for SoftTri means
  // that this column is not checked.
  struct Case {
    const char* name;
    int one, above_half, half;
  } cases[] = {
      {"M_Trimap", 255, 128, 128},
      {"M_Matting", 255, 255, 0},
      {"M_SoftTri", 255, -1, 128},
  };
  for (const Case& c : cases) {
    Matting m(c.name, doc);
    ASSERT_EQ(m.code, 0);
    cv_image_t *crop = nullptr, *trimap = nullptr;
    cv_genmatting_rect_t rect{};
    ASSERT_EQ(cv_common_genmatting_guided_generator(m.h, &frame.image, &mask.image, &crop, &trimap, &rect), 0);
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.x1, 63);
    EXPECT_EQ(rect.y0, 0);
    EXPECT_EQ(rect.y1, 31);
    EXPECT_EQ(crop->width, 64);
    EXPECT_EQ(crop->height, 32);
    EXPECT_EQ(crop->pixel_format, CV_PIX_FMT_BGR888);
    ASSERT_EQ(trimap->pixel_format, CV_PIX_FMT_GRAY8);
    ASSERT_EQ(trimap->width, 64);
    ASSERT_EQ(trimap->height, 32);
    EXPECT_EQ(m.engine()->m_region_found, 1);
    // Row 10, found with the width as row step, so the trimap must come back without row padding.
    const uint8_t* T = trimap->data + 10 * 64;
    EXPECT_EQ(T[63], 0) << c.name;
    EXPECT_EQ(T[5], c.one) << c.name;
    if (c.above_half >= 0) {
      EXPECT_EQ(T[30], c.above_half) << c.name;
    }
    EXPECT_EQ(T[50], c.half) << c.name;
    // The generator allocates both images and the caller has to release them, once for each
    // successful call.
    cv_common_genmatting_release_image(crop);
    cv_common_genmatting_release_image(trimap);
  }

  // A mask of another size than the frame: the box scales by W / w and H / h,
  // its far ends taken one past and clamped.
  {
    Matting m("M_Trimap", doc);
    MatImage small = Grayf(50, 50), big = Bgr(100, 60);
    for (int y = 10; y < 40; ++y)
      for (int x = 10; x < 40; ++x) small.f()[y * 50 + x] = 1.0f;
    cv_image_t *crop = nullptr, *trimap = nullptr;
    cv_genmatting_rect_t rect{};
    // The mask region 10..39 is 30 wide with centre 24, so H' = 36 and W' = 48, which gives the
    // box in mask pixels. One is added to the far ends before scaling, and the results are cut to
    // integers: 43 / 50 * 60 = 51.6 gives 51.
    ASSERT_EQ(cv_common_genmatting_guided_generator(m.h, &big.image, &small.image, &crop, &trimap, &rect), 0);
    // Box (0, 48, 6, 42): 0 / 50 * 100, 49 / 50 * 100, 6 / 50 * 60, 43 / 50 * 60.
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.x1, 98);
    EXPECT_EQ(rect.y0, 7);
    EXPECT_EQ(rect.y1, 51);
    // Both ends of the rectangle are inside the crop: 98 - 0 + 1 = 99 and 51 - 7 + 1 = 45.
    EXPECT_EQ(crop->width, 99);
    EXPECT_EQ(crop->height, 45);
    cv_common_genmatting_release_image(crop);
    cv_common_genmatting_release_image(trimap);
  }

  // A kernel grows the unknown band of a trimap into the certain areas.
  Matting k("M_Trimap", R"({"output_name": ["alpha"], "basesize": 64, "shrink": 8, "m_guided_kernel": 9})");
  cv_image_t *crop = nullptr, *trimap = nullptr;
  cv_genmatting_rect_t rect{};
  ASSERT_EQ(cv_common_genmatting_guided_generator(k.h, &frame.image, &mask.image, &crop, &trimap, &rect), 0);
  // Growing the band must not blend values: each pixel is still exactly 0, 128 or 255, although
  // the kernel covers several of them.
  int unknown = 0;
  for (int i = 0; i < trimap->width * trimap->height; ++i) {
    ASSERT_TRUE(trimap->data[i] == 0 || trimap->data[i] == 128 || trimap->data[i] == 255);
    unknown += trimap->data[i] == 128;
  }
  EXPECT_GT(unknown, 0);
  cv_common_genmatting_release_image(crop);
  cv_common_genmatting_release_image(trimap);

  // Nothing above 0.04: the whole frame, and the next process clears alpha.
  MatImage empty = Grayf(64, 32);
  // An empty mask is no error. The call succeeds with a full-frame rectangle and records the
  // outcome in m_region_found on the engine, so the process call below has to use the same handle.
  ASSERT_EQ(cv_common_genmatting_guided_generator(k.h, &frame.image, &empty.image, &crop, &trimap, &rect), 0);
  EXPECT_EQ(rect.x0, 0);
  EXPECT_EQ(rect.x1, 63);
  EXPECT_EQ(rect.y1, 31);
  EXPECT_EQ(k.engine()->m_region_found, 0);
  MatImage alpha = Grayf(64, 32);
  // The script would give 0.5 and the buffer starts at 0.7, so zeros can only come from the engine
  // clearing alpha.
  std::fill(alpha.f(), alpha.f() + 2048, 0.7f);
  ASSERT_EQ(cv_common_genmatting_process(k.h, crop, &frame.image, trimap, 0, &alpha.image, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(alpha.f()[i], 0.0f);
  cv_common_genmatting_release_image(crop);
  cv_common_genmatting_release_image(trimap);

  // Argument codes of the generator.
  MatImage yuv(64, 32, CV_PIX_FMT_NV21, 1);
  // The null handle gives -2, the missing mask -1 and the NV21 frame -6.
  EXPECT_EQ(cv_common_genmatting_guided_generator(nullptr, &frame.image, &mask.image, &crop, &trimap, &rect), -2);
  EXPECT_EQ(cv_common_genmatting_guided_generator(k.h, &frame.image, nullptr, &crop, &trimap, &rect), -1);
  EXPECT_EQ(cv_common_genmatting_guided_generator(k.h, &yuv.image, &mask.image, &crop, &trimap, &rect), -6);
}

TEST(GenMattingTrimap, SoftTrimapCurve) {
  GenMatting g;
  // No package is loaded here, so the mode flag that would come from the name is set by hand. With
  // basesize and shrink both 8, the 8 x 8 mask needs no scaling.
  g.m_is_softtri = 1;
  g.basesize = 8;
  g.shrink = 8;
  struct Case { float r; int t; } cases[] = {{0.0f, 0}, {0.5f, 128}, {1.0f, 255}};
  for (const Case& c : cases) {
    MatImage mask = Grayf(8, 8), frame = Bgr(8, 8);
    for (int i = 0; i < 64; ++i) mask.f()[i] = c.r;
    cv_image_t *crop = nullptr, *trimap = nullptr;
    GenMattingRect rect{};
    ASSERT_TRUE(g.GuidedGenerator(&frame.image, &mask.image, &crop, &trimap, &rect));
    // The last pixel is read, at width * height - 1, which again relies on unpadded rows. For r =
    // 0 the mask has no region, yet the generator still returns true and gives a trimap of 0.
    EXPECT_EQ(trimap->data[trimap->width * trimap->height - 1], c.t) << c.r;
    cv_image_release(crop);
    cv_image_release(trimap);
  }
}

TEST(GenMattingProcess, NetworkInputAndDecoding) {
  GenMatting g;
  MatImage img = Bgr(4, 1, 0), tri = Gray8(4, 1);
  const uint8_t tv[4] = {0, 128, 255, 64};
  std::memcpy(tri.bytes.data(), tv, 4);
  // Pixels are stored blue, green, red, so offset 2 is red. The other two channels stay 0, which
  // makes a swapped channel order show up in plane 0.
  for (int x = 0; x < 4; ++x) img.bytes[3 * x + 2] = 200;  // red
  // How trimap values 128 and 64 reach the network. Trimap mode snaps any unknown to 128, so both
  // give 128 / 255 = 0.50196. SoftTri divides by 256, giving 0.5 and 0.25, yet 255 still becomes
  // exactly 1. Matting mode turns both into 1.
  struct Case { int trimap, softtri, matting; float t128, t64; } cases[] = {
      {1, 0, 0, 0.5019608f, 0.5019608f}, {0, 1, 0, 0.5f, 0.25f}, {0, 0, 1, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    g.m_is_trimap = c.trimap;
    g.m_is_softtri = c.softtri;
    g.m_is_matting = c.matting;
    std::vector<float> in;
    int planes = 0;
    // The planes lie one after another with 4 values each: three colour planes, then the trimap
    // from index 12.
    ASSERT_TRUE(g.PrepareInput(&img.image, &tri.image, &in, &planes));
    ASSERT_EQ(planes, 4);
    // The expected value multiplies by the reciprocal of std instead of dividing, because the
    // comparison is exact and the two can differ in the last bit.
    EXPECT_EQ(in[0], (200 - 123.675f) * (1 / 58.395f));  // red plane first
    EXPECT_EQ(in[12 + 0], 0.0f);
    EXPECT_EQ(in[12 + 1], c.t128);
    EXPECT_EQ(in[12 + 2], 1.0f);
    EXPECT_EQ(in[12 + 3], c.t64);
  }
  // FBA input: RGB / 255 in planes 3..5, then background (trimap 0) and
  // foreground (255) planes; a soft value is neither.
  g.m_fba = 1;
  std::vector<float> in;
  int planes = 0;
  ASSERT_TRUE(g.PrepareInput(&img.image, &tri.image, &in, &planes));
  ASSERT_EQ(planes, 14);
  // Index 3 * 4 is the first pixel of plane 3, where red again comes first, this time without mean
  // and std.
  EXPECT_EQ(in[3 * 4], 200 / 255.0f);
  const float bg[4] = {1, 0, 0, 0}, fg[4] = {0, 0, 1, 0};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(in[6 * 4 + x], bg[x]) << x;
    EXPECT_EQ(in[7 * 4 + x], fg[x]) << x;
  }
  g.m_fba = 0;
  // Guided coefficients: E = c3 alone here; an unknown trimap value t adds
  // U = (128 - |t - 128|) / 128 times E clamped to [0, 1] to F = (t - 128) / 128.
  {
    // GuidedAlpha is called directly, so the process size it works at is set by hand to match the
    // 4 x 1 coefficient planes.
    g.m_processhape.m_fixed_width = 4;
    g.m_processhape.m_fixed_height = 1;
    protector::ShadowBlob coef(std::array<int, 4>{1, 4, 1, 4}, sdk_cv::ELEM_F32,
                               protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
    float* c = static_cast<float*>(coef.data());
    std::fill(c, c + 16, 0.0f);
    // Written from c + 12, the start of plane 3; with planes 0 to 2 at zero the image has no
    // influence on E.
    const float E[4] = {1.5f, 1.5f, -1.0f, 0.5f};
    std::copy(E, E + 4, c + 12);
    MatImage t4 = Gray8(4, 1);
    const uint8_t tv4[4] = {64, 192, 192, 0};
    std::memcpy(t4.bytes.data(), tv4, 4);
    float alpha[4] = {};
    ASSERT_TRUE(g.GuidedAlpha(coef, &img.image, alpha, &t4.image));
    // For t = 64, U = 0.5 and E is clamped from 1.5 to 1; F = -0.5 counts as 0, so alpha is 0.5.
    // For t = 192, F = 0.5: the clamped E of 1 gives 1, and the E of -1, clamped to 0, gives 0.5.
    // For t = 0, U is 0 and E has no effect.
    EXPECT_FLOAT_EQ(alpha[0], 0.5f);
    EXPECT_FLOAT_EQ(alpha[1], 1.0f);
    EXPECT_FLOAT_EQ(alpha[2], 0.5f);
    EXPECT_EQ(alpha[3], 0.0f);
  }
  // SoftTri decoding: t = 128 gives N, 192 gives 0.5 + 0.5 N, 64 gives 0.5 N.
  g.m_is_trimap = g.m_is_matting = 0;
  g.m_is_softtri = 1;
  // The last two entries are certain areas: 0 and 255 give exactly 0 and 1 whatever the network
  // says, here 0.9 and -3.
  const uint8_t t[5] = {128, 192, 64, 0, 255};
  const float N[5] = {0.4f, 0.4f, 0.4f, 0.9f, -3.0f};
  float out[5];
  g.DecodeAlpha(N, t, 5, out);
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[1], 0.7f);
  EXPECT_FLOAT_EQ(out[2], 0.2f);
  EXPECT_EQ(out[3], 0.0f);
  EXPECT_EQ(out[4], 1.0f);
}

// The FBA distance planes against a brute-force nearest-region search.
TEST(GenMattingProcess, FbaPlanesMatchBruteForceDistance) {
  // Unequal sides and scattered points make a mix-up of x and y visible.
  const int W = 23, H = 17;
  std::vector<float> onehot(W * H, 0.0f);
  const int pts[][2] = {{3, 4}, {20, 15}, {11, 2}};
  for (const auto& p : pts) onehot[p[1] * W + p[0]] = 1.0f;
  std::vector<float> out(3 * W * H);
  ASSERT_TRUE(fba_trimap_transform(onehot.data(), W, H, out.data()));
  // Plane k holds exp(-d * d / div[k]), with d the distance to the nearest marked pixel. At (3, 6)
  // the nearest is (3, 4), so d = 2 and plane 0 holds exp(-4 / 81.92), about 0.952; larger
  // divisors fade more slowly.
  const double div[3] = {81.92, 1310.72, 5242.88};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double best = 1e30;
      for (const auto& p : pts) best = std::min(best, std::hypot(x - p[0], y - p[1]));
      for (int k = 0; k < 3; ++k)
        ASSERT_NEAR(out[k * W * H + y * W + x], std::exp(-best * best / div[k]), 1e-5) << x << "," << y;
    }
}

TEST(GenMattingProcess, PasteStretchGuidedAndForeground) {
  // Trimap-mode network: alpha 0.5 everywhere, foreground corrections +0.1.
  ScriptOutput(4, [](int k, int, int) { return k == 0 ? 0.5f : 0.1f; });
  // Basesize 16 and shrink 8 make the process size equal to the 16 x 8 crop, and the rectangle
  // below covers 16 x 8 pixels too, so nothing is resized and values can be compared exactly.
  Matting m("M_Trimap", R"({"output_name": ["alpha"], "m_fg": 1, "shrink": 8, "basesize": 16})");
  ASSERT_EQ(m.code, 0);
  MatImage crop = Bgr(16, 8, 100), guide = Bgr(64, 32, 100), tri = Gray8(16, 8, 128);
  MatImage alpha = Grayf(64, 32), fg = Bgr(64, 32, 100);
  // A start value of 0.9 proves that pixels outside the rectangle are written as 0 and not just
  // skipped. The foreground differs: outside the rectangle it keeps its colour.
  std::fill(alpha.f(), alpha.f() + 64 * 32, 0.9f);
  // The shape is given as height, then width, while the rectangle is given as x0, x1, y0, y1 with
  // inclusive ends.
  const int shape[2] = {32, 64};
  cv_genmatting_rect_t rect{10, 25, 4, 11};
  // Mode 2 asks for the foreground step. It adds to the colours already in fg, so fg must hold the
  // source image beforehand; 100 + 25.5 is cut to 125.
  ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &guide.image, &tri.image, 2, &alpha.image,
                                         nullptr, nullptr, &fg.image, nullptr, shape, &rect), 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 10 && x <= 25 && y >= 4 && y <= 11;
      ASSERT_EQ(alpha.f()[y * 64 + x], inside ? 0.5f : 0.0f) << x << "," << y;
      ASSERT_EQ(fg.bytes[3 * (y * 64 + x)], inside ? 125 : 100) << x << "," << y;  // 100 + 0.1 * 255
    }
  // Trimap values 11 and 244 are still unknown and take the correction; 10 and 245 are not.
  for (const auto& [t, expect] : {std::pair<int, int>{11, 125}, {244, 125}, {10, 100}, {245, 100}}) {
    // A fresh foreground for each value, because the correction is added in place and would
    // otherwise pile up.
    MatImage edge = Gray8(16, 8, static_cast<uint8_t>(t)), fg3 = Bgr(64, 32, 100);
    ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &guide.image, &edge.image, 2, &alpha.image,
                                           nullptr, nullptr, &fg3.image, nullptr, shape, &rect), 0);
    EXPECT_EQ(fg3.bytes[3 * (5 * 64 + 12)], expect) << t;
  }
  // Stretch between 0.2 and 0.8 (0.5 stays), equal ends make a step.
  GenMatting* e = m.engine();
  e->m_th_post_low = 0.2f;
  e->m_th_post_high = 0.8f;
  // Mode 8 stretches alpha: (0.5 - 0.2) / (0.8 - 0.2) = 0.5. The zeros outside the rectangle would
  // fall below 0 and stay at 0.
  ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &guide.image, &tri.image, 8, &alpha.image,
                                         nullptr, nullptr, nullptr, nullptr, shape, &rect), 0);
  EXPECT_FLOAT_EQ(alpha.f()[5 * 64 + 12], 0.5f);
  EXPECT_EQ(alpha.f()[0], 0.0f);
  e->m_th_post_low = e->m_th_post_high = 0.4f;
  // With equal ends the stretch has no width to divide by, so 0.5 becomes 1 because it lies above
  // 0.4.
  ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &guide.image, &tri.image, 8, &alpha.image,
                                         nullptr, nullptr, nullptr, nullptr, shape, &rect), 0);
  EXPECT_EQ(alpha.f()[5 * 64 + 12], 1.0f);
  EXPECT_EQ(alpha.f()[0], 0.0f);
  e->m_th_post_low = e->m_th_post_high = 0.5f;  // on the step itself: below
  ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &guide.image, &tri.image, 8, &alpha.image,
                                         nullptr, nullptr, nullptr, nullptr, shape, &rect), 0);
  EXPECT_EQ(alpha.f()[5 * 64 + 12], 0.0f);
  e->m_th_post_low = 0.0f;
  e->m_th_post_high = 1.0f;

  // Guided filter: bit for bit the library's fast guided filter on the
  // pasted alpha with the grey guide / 255.
  MatImage textured = Bgr(64, 32);
  // The guide needs varying pixels, since the filter follows the guide's local variation and a
  // flat one would hide errors in how it is prepared.
  for (size_t i = 0; i < textured.bytes.size(); ++i) textured.bytes[i] = static_cast<unsigned char>((i * 37) % 251);
  // Mode 0 first yields the pasted alpha without filtering. It is copied before the mode 4 call
  // overwrites the same buffer and serves as the filter's input.
  ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &textured.image, &tri.image, 0, &alpha.image,
                                         nullptr, nullptr, nullptr, nullptr, shape, &rect), 0);
  std::vector<float> pasted(alpha.f(), alpha.f() + 64 * 32), expect(64 * 32);
  std::vector<float> grey(64 * 32);
  for (int i = 0; i < 64 * 32; ++i) {
    const unsigned char* p = &textured.bytes[3 * i];
    MatImage one = Bgr(1, 1);
    std::memcpy(one.bytes.data(), p, 3);
    MatImage g1 = Gray8(1, 1);
    // Grey comes from the library's own conversion, one pixel at a time, so its rounding to 8 bits
    // matches; a formula in floats would break the bitwise comparison.
    ASSERT_EQ(cv_common_color_convert(&one.image, &g1.image), 0);
    grey[i] = g1.bytes[0] * (1.0f / 255);
  }
  FastImageMat gm = velrix_mat_f32(1, 64, 32, 0, grey.data());
  FastImageMat am = velrix_mat_f32(1, 64, 32, 0, pasted.data());
  FastImageMat om = velrix_mat_f32(1, 64, 32, 0, expect.data());
  // Radius 15, subsampling 4 and this epsilon are what the engine uses when no post parameters
  // were set, as is the case for this handle.
  ASSERT_EQ(velrix_fast_guided_filter_f32_c1(&gm, &am, &om, 15, 4, 7.6893506e-05f), 0);
  ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &textured.image, &tri.image, 4, &alpha.image,
                                         nullptr, nullptr, nullptr, nullptr, shape, &rect), 0);
  EXPECT_EQ(std::memcmp(alpha.f(), expect.data(), expect.size() * 4), 0);

  // A guided model with colour corrections: planes 0..3 are the alpha's
  // coefficients (E = plane 3 = 0.5 here), 4..6 the corrections (+0.1); an
  // output short of those seven planes is refused.
  const char* guided_doc = R"({"output_name": ["alpha"], "m_fg": 1, "shrink": 8, "basesize": 16})";
  for (int planes : {7, 4}) {
    // For a guided model the corrections start at plane 4, not at plane 1 as in the unguided case
    // above. Four planes are therefore too few here, though they were enough there.
    ScriptOutput(planes, [](int k, int, int) { return k == 3 ? 0.5f : (k >= 4 ? 0.1f : 0.0f); });
    Matting guided("M_Trimap_Guided", guided_doc);
    ASSERT_EQ(guided.code, 0);
    MatImage ga = Grayf(16, 8), gfg = Bgr(16, 8, 100);
    const int code = cv_common_genmatting_process(guided.h, &crop.image, &crop.image, &tri.image, 2, &ga.image,
                                                  nullptr, nullptr, &gfg.image, nullptr, nullptr, nullptr);
    if (planes == 4) {
      EXPECT_EQ(code, -4);
      continue;
    }
    ASSERT_EQ(code, 0);
    // The trimap is 128 everywhere, so U = 1 and F = 0 and alpha equals E.
    EXPECT_FLOAT_EQ(ga.f()[20], 0.5f);
    EXPECT_EQ(gfg.bytes[3 * 20], 125);
    EXPECT_EQ(gfg.bytes[3 * 20 + 2], 125);
  }

  // Without a rectangle: pixels of alpha exactly 0 or 1 keep their colour.
  ScriptOutput(4, [](int k, int, int x) { return k == 0 ? (x < 8 ? 1.0f : 0.5f) : 0.1f; });
  Matting w("M_Matting", R"({"output_name": ["alpha"], "m_fg": 1, "shrink": 8, "basesize": 16})");
  MatImage a2 = Grayf(16, 8), fg2 = Bgr(16, 8, 100);
  ASSERT_EQ(cv_common_genmatting_process(w.h, &crop.image, &crop.image, &tri.image, 2, &a2.image,
                                         nullptr, nullptr, &fg2.image, nullptr, nullptr, nullptr), 0);
  // Both pixels have a trimap value of 128, so it is the alpha of 1 that lets pixel 0 keep its
  // 100, while pixel 12 with alpha 0.5 takes the correction.
  EXPECT_EQ(fg2.bytes[0], 100);
  EXPECT_EQ(fg2.bytes[3 * 12], 125);
}

// A region of another size than the process size is resized straight into
// the alpha's rows: padded rows keep their padding, the region holds the
// bilinear resize of the decoded plane, everything else is 0.
TEST(GenMattingProcess, ResizedPasteIntoPaddedAlpha) {
  ScriptOutput(1, [](int, int y, int x) { return 0.05f * x + 0.1f * y; });
  Matting m("M_Trimap", R"({"output_name": ["alpha"], "shrink": 8, "basesize": 16})");
  ASSERT_EQ(m.code, 0);
  MatImage crop = Bgr(16, 8, 100), guide = Bgr(64, 32, 100), tri = Gray8(16, 8, 128);
  const int W = 64, H = 32, row_floats = W + 8;
  // Each row has 8 extra floats holding 7, a value that alpha cannot take, so any write into the
  // padding is seen.
  std::vector<float> bytes(static_cast<size_t>(row_floats) * H, 7.0f);
  cv_image_t alpha{};
  alpha.data = reinterpret_cast<unsigned char*>(bytes.data());
  alpha.pixel_format = CV_PIX_FMT_GRAYF32;
  alpha.width = W;
  alpha.height = H;
  // The stride counts bytes: 72 floats make 288.
  alpha.stride = row_floats * 4;
  const int shape[2] = {H, W};
  cv_genmatting_rect_t rect{10, 41, 4, 19};  // 32 x 16 from a 16 x 8 plane
  ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &guide.image, &tri.image, 0, &alpha,
                                         nullptr, nullptr, nullptr, nullptr, shape, &rect), 0);
  std::vector<float> plane(16 * 8), expect(32 * 16);
  // The scripted plane reaches 0.05 * 15 + 0.1 * 7 = 1.45. It is limited to 1 before the resize;
  // limiting afterwards would give other values along the edge where it passes 1.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) plane[y * 16 + x] = std::min(1.0f, 0.05f * x + 0.1f * y);
  FastImageMat ps = velrix_mat_f32(1, 16, 8, 0, plane.data());
  FastImageMat pd = velrix_mat_f32(1, 32, 16, 0, expect.data());
  // The reference is resized into a packed 32 x 16 buffer and the engine into padded rows, yet the
  // values must be equal, so the stride may not affect the result.
  ASSERT_EQ(velrix_resize_bilinear_f32_c1(&ps, &pd), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < row_floats; ++x) {
      const float v = bytes[y * row_floats + x];
      if (x >= W) {
        ASSERT_EQ(v, 7.0f) << x << "," << y;
      } else if (x >= 10 && x <= 41 && y >= 4 && y <= 19) {
        ASSERT_EQ(v, expect[(y - 4) * 32 + x - 10]) << x << "," << y;
      } else {
        ASSERT_EQ(v, 0.0f) << x << "," << y;
      }
    }
}

TEST(GenMattingProcess, ArgumentCodes) {
  ScriptOutput(1, [](int, int, int) { return 0.5f; });
  Matting m("M_Trimap", R"({"output_name": ["alpha"], "shrink": 8, "basesize": 16})");
  ASSERT_EQ(m.code, 0);
  MatImage crop = Bgr(16, 8), guide = Bgr(64, 32), tri = Gray8(16, 8), alpha = Grayf(64, 32);
  MatImage small_alpha = Grayf(16, 8), gray_alpha = Gray8(64, 32), yuv(16, 8, CV_PIX_FMT_NV21, 1);
  MatImage rgb_tri = Bgr(16, 8), fg_small = Bgr(16, 8), fg_rgba(64, 32, CV_PIX_FMT_RGBA8888, 4);
  const int shape[2] = {32, 64}, bad_shape[2] = {30, 64};
  // The second rectangle ends at x = 70, past the 64 columns of the alpha.
  cv_genmatting_rect_t rect{10, 25, 4, 11}, outside{50, 70, 4, 11};
  int reserved = 0;
  // The rows vary the arguments of the "plain" row, which returns 0 and so shows that the shared
  // ones are valid. -2 is a null handle, -1 a missing or mismatched argument, -6 a wrong pixel
  // format and -4 a request the engine cannot serve. A trimap of the wrong format gives -1, not
  // -6, and the guide is required even in mode 0.
  struct Case {
    const char* what;
    cv_genmatting_handle_t h;
    const cv_image_t *image, *guide, *trimap;
    int mode;
    cv_image_t* alpha;
    void* reserved;
    cv_image_t* fg;
    const int* shape;
    const cv_genmatting_rect_t* rect;
    int code;
  } cases[] = {
      {"null handle", nullptr, &crop.image, &guide.image, &tri.image, 0, &alpha.image, nullptr, nullptr, shape, &rect, -2},
      {"null image", m.h, nullptr, &guide.image, &tri.image, 0, &alpha.image, nullptr, nullptr, shape, &rect, -1},
      {"guided without guide", m.h, &crop.image, nullptr, &tri.image, 4, &alpha.image, nullptr, nullptr, shape, &rect, -1},
      {"null guide", m.h, &crop.image, nullptr, &tri.image, 0, &alpha.image, nullptr, nullptr, shape, &rect, -1},
      {"alpha not float", m.h, &crop.image, &guide.image, &tri.image, 0, &gray_alpha.image, nullptr, nullptr, shape, &rect, -6},
      {"foreground not BGR", m.h, &crop.image, &guide.image, &tri.image, 0, &alpha.image, nullptr, &fg_rgba.image, shape, &rect, -6},
      {"no alpha, no reserved", m.h, &crop.image, &guide.image, &tri.image, 0, nullptr, nullptr, nullptr, shape, &rect, -1},
      {"image not colour", m.h, &yuv.image, &guide.image, &tri.image, 0, &alpha.image, nullptr, nullptr, shape, &rect, -6},
      {"rect without shape", m.h, &crop.image, &guide.image, &tri.image, 0, &alpha.image, nullptr, nullptr, nullptr, &rect, -1},
      {"alpha unlike shape", m.h, &crop.image, &guide.image, &tri.image, 0, &alpha.image, nullptr, nullptr, bad_shape, &rect, -1},
      {"rect outside alpha", m.h, &crop.image, &guide.image, &tri.image, 0, &alpha.image, nullptr, nullptr, shape, &outside, -1},
      {"foreground unlike alpha", m.h, &crop.image, &guide.image, &tri.image, 2, &alpha.image, nullptr, &fg_small.image, shape, &rect, -1},
      {"trimap not GRAY8", m.h, &crop.image, &guide.image, &rgb_tri.image, 0, &alpha.image, nullptr, nullptr, shape, &rect, -1},
      {"no trimap for a trimap network", m.h, &crop.image, &guide.image, nullptr, 0, &alpha.image, nullptr, nullptr, shape, &rect, -1},
      {"guided alpha unlike guide", m.h, &crop.image, &guide.image, &tri.image, 4, &small_alpha.image, nullptr, nullptr, nullptr, nullptr, -1},
      {"reserved", m.h, &crop.image, &guide.image, &tri.image, 0, &alpha.image, &reserved, nullptr, shape, &rect, -4},
      {"foreground without m_fg or m_bg", m.h, &crop.image, &guide.image, &tri.image, 2, &alpha.image, nullptr, &guide.image, shape, &rect, -4},
      {"plain", m.h, &crop.image, &guide.image, &tri.image, 0, &alpha.image, nullptr, nullptr, shape, &rect, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cv_common_genmatting_process(c.h, c.image, c.guide, c.trimap, c.mode, c.alpha, nullptr,
                                           c.reserved, c.fg, nullptr, c.shape, c.rect),
              c.code)
        << c.what;
  // Output 0 with too few planes for the foreground step: -4.
  Matting fgnet("M_Trimap", R"({"output_name": ["alpha"], "shrink": 8, "basesize": 16, "m_fg": 1})");
  // This engine has "m_fg" set, but the script still returns a single plane. The guide image
  // serves as foreground because it is BGR and has the alpha's size.
  EXPECT_EQ(cv_common_genmatting_process(fgnet.h, &crop.image, &guide.image, &tri.image, 2, &alpha.image,
                                         nullptr, nullptr, &guide.image, nullptr, shape, &rect), -4);
  // A network image copy comes back at the process size.
  cv_image_t* copy = nullptr;
  // The seventh argument receives a newly allocated image, which the caller releases like the
  // generator's images.
  ASSERT_EQ(cv_common_genmatting_process(m.h, &crop.image, &guide.image, &tri.image, 0, &alpha.image,
                                         &copy, nullptr, nullptr, nullptr, shape, &rect), 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->width, 16);
  EXPECT_EQ(copy->pixel_format, CV_PIX_FMT_BGR888);
  cv_common_genmatting_release_image(copy);
}

}  // namespace
