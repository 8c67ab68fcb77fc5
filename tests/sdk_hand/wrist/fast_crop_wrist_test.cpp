// The wrist patch crop: where a wrist lands in its patch for every crop kind,
// the zoom of the dynamic crop, the plane standardisation (divided by the
// root mean square, not the sample deviation), mirroring, the border fill,
// unusable wrists and refused requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "imgproc/cv_common_exception.h"
#include "wrist/FastCropWrist.h"
#include "wrist_test_kit.h"

using namespace vizov;
using wrist_test::Frame;
using wrist_test::MakeWrist;
using wrist_test::Wrist;

namespace {

constexpr int kW = 32;
// In a patch of side 32 these put the wrist's midpoint at y = 12.8 and make the wrist 16 pixels
// wide.
constexpr float kCenterY = 0.4f, kScale = 0.5f;

// Copies P0 to P3 into the plain array that WristPatchMatrix takes.
void Outline(const Wrist& w, float p[4][2]) {
  for (int j = 0; j < 4; ++j) {
    p[j][0] = w[j].x;
    p[j][1] = w[j].y;
  }
}

// The crops take pointers to these vectors, so callers keep the result in a local that outlives
// the call.
std::vector<landmark_point> Landmarks(const Wrist& w) {
  std::vector<landmark_point> out;
  for (const auto& p : w) out.push_back({p.x, p.y, 0.0f});
  return out;
}

// Double-precision reference of the standardisation.
std::vector<double> Standardized(const std::vector<float>& v, double* divisor) {
  // The squares are divided by the count and not by the count less one. For 1, 2, 3, 4 the mean is
  // 2.5, the sum of squares 5 and the root 1.118; the added 1e-6 keeps a constant plane from
  // dividing by zero.
  double mean = 0;
  for (float x : v) mean += x;
  mean /= v.size();
  double sq = 0;
  for (float x : v) sq += (x - mean) * (x - mean);
  *divisor = std::sqrt(sq / v.size()) + 1e-6;
  std::vector<double> out;
  for (float x : v) out.push_back((x - mean) / *divisor);
  return out;
}

}  // namespace

TEST(FastCropWrist, PlacesTheWristInThePatch) {
  // The midpoint of P0 P1 lands on the patch centre, P0 -> P1 runs along
  // +x over scale_ratio of the side (mirrored: along -x), the forearm points
  // along +y, whatever the wrist's direction in the image.
  struct Case {
    WristCropKind kind;
    float angle;
    int label;
  };
  const WristCropKind track = WristCropKind::kTracking, detect = WristCropKind::kDetection;
  const Case cases[] = {{track, 0.0f, 0},  {track, 0.5f, 0},   {track, 2.0f, 1},
                        {track, -2.4f, 0}, {WristCropKind::kDynamic, 1.0f, 1},
                        {detect, 0.0f, 0}, {detect, 0.7f, 2},  {detect, -3.0f, 0}};
  // An odd side too: the detection crop centres on its whole half.
  for (const int side : {kW, kW + 1})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "side " << side << " kind " << static_cast<int>(c.kind)
                                      << " angle " << c.angle << " label " << c.label);
      const Wrist w = MakeWrist(200.0f, 150.0f, 60.0f, c.angle);
      float p[4][2];
      Outline(w, p);
      float m[9];
      ASSERT_TRUE(WristPatchMatrix(c.kind, p, c.label, side, kCenterY, kScale, 1.0f, m));
      const Wrist q = wrist_test::Map(m, w);
      // The kinds read the label differently: detection mirrors for any label other than 0, so
      // label 2 counts, while tracking and dynamic mirror for label 1 only.
      const bool mirrored = c.kind == WristCropKind::kDetection ? c.label != 0 : c.label == 1;
      // With side 33 the detection centre is 16 and the others are at 16.5; with side 32 both are
      // 16.
      const float cx = c.kind == WristCropKind::kDetection ? static_cast<float>(side / 2) : side * 0.5f;
      // Mirroring sends column x to side - 1 - x, so for side 32 a centre of 16 moves to 15.
      const float centre_x = mirrored ? static_cast<float>(side - 1) - cx : cx;
      EXPECT_NEAR((q[0].x + q[1].x) / 2, centre_x, 1e-3);
      EXPECT_NEAR((q[0].y + q[1].y) / 2, side * kCenterY, 1e-3);
      EXPECT_NEAR(q[1].x - q[0].x, (mirrored ? -1 : 1) * side * kScale, 1e-3);
      EXPECT_NEAR(q[1].y - q[0].y, 0.0f, 1e-3);
      // P2 has to end up straight below P0 whatever the angle, which shows that the crop has
      // undone the rotation.
      EXPECT_NEAR(q[2].x - q[0].x, 0.0f, 1e-3);
      EXPECT_GT(q[2].y - q[0].y, 0.0f);
    }
}

TEST(FastCropWrist, DynamicZoomFollowsTheWristWidth) {
  const WristZoom zoom{1.5f, 0.4f, 0.6f};
  struct Case {
    WristZoom zoom;
    float d, expected;
  };
  // The factor grows linearly from 1 at 0.4 to 1.5 at 0.6 and is held outside that range: at 0.5
  // it is 1 + 0.5 * (0.1 / 0.2) = 1.25. A largest zoom of 1 or less, or an upper bound not above
  // the lower one, gives 1.
  const Case cases[] = {{zoom, 0.5f, 1.25f},  {zoom, 0.7f, 1.5f},  {zoom, 0.3f, 1.0f},
                        {zoom, 0.4f, 1.0f},   {zoom, 0.6f, 1.5f},  {{1.0f, 0.4f, 0.6f}, 0.5f, 1.0f},
                        {{0.5f, 0.4f, 0.6f}, 0.7f, 1.0f}, {{1.5f, 0.6f, 0.6f}, 0.7f, 1.0f},
                        {{1.5f, 0.7f, 0.4f}, 0.9f, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.zoom.At(c.d), c.expected) << c.d;

  // On a 200 x 400 frame a wrist 100 wide is half the smaller side: zoom
  // 1.25 scales the patch about its centre.
  Frame frame(200, 400);
  const Wrist w = MakeWrist(100.0f, 150.0f, 100.0f);
  const std::vector<landmark_point> pts = Landmarks(w);
  std::vector<WristTransform> plain(1), zoomed(1);
  FastCropWristTracking(frame.get(), {cv_rect_t{}}, {&pts}, {0}, kW, kW, CV_PIX_FMT_BGR888, plain,
                        kCenterY, kScale);
  FastCropWristDynamic(frame.get(), {cv_rect_t{}}, {&pts}, {0}, kW, kW, CV_PIX_FMT_BGR888, zoomed,
                       kCenterY, kScale, 1.5f, 0.4f, 0.6f);
  const Wrist a = wrist_test::Map(plain[0].image_to_patch, w);
  const Wrist b = wrist_test::Map(zoomed[0].image_to_patch, w);
  // The plain crop makes the wrist 16 pixels wide, so the zoomed one has to make it 20.
  EXPECT_NEAR(b[1].x - b[0].x, 1.25f * (a[1].x - a[0].x), 1e-3);
  // P0 is level with the point the zoom is centred on, so its height must not change.
  EXPECT_NEAR(b[0].y, a[0].y, 1e-3);
}

TEST(FastCropWrist, StandardizesByTheRootMeanSquare) {
  std::vector<float> four = {1, 2, 3, 4};
  // The divisor is about 1.118; the sample deviation of the same four numbers would be about
  // 1.291, so the two cannot be confused.
  EXPECT_NEAR(StandardizePlane(four.data(), 4), std::sqrt(1.25) + 1e-6, 1e-6);
  EXPECT_NEAR(four[0], -1.5 / (std::sqrt(1.25) + 1e-6), 1e-6);

  // 7, 8 and 9 lie around a multiple of eight, so a loop working in blocks of that size would have
  // its remainder tested as well. With n = 1 the deviation is 0 and only the 1e-6 is left as
  // divisor.
  for (const int n : {1, 7, 8, 9, 33, 1024}) {
    SCOPED_TRACE(n);
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = std::sin(0.37f * i) * 90.0f + 40.0f;
    double divisor = 0;
    const std::vector<double> expected = Standardized(v, &divisor);
    // The tolerance is relative, because the divisor ranges from 1e-6 for one value to tens for
    // the longer inputs.
    EXPECT_NEAR(StandardizePlane(v.data(), n), divisor, 1e-4 * divisor);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], expected[i], 1e-4);
  }
  // The mean of fifty times 127 is exact in float, so each difference is exactly 0 and the result
  // can be compared without tolerance.
  std::vector<float> constant(50, 127.0f);
  EXPECT_FLOAT_EQ(StandardizePlane(constant.data(), 50), 1e-6f);
  for (float x : constant) EXPECT_EQ(x, 0.0f);
}

TEST(FastCropWrist, PatchesCarryTheSourcePixels) {
  // Every patch pixel is the source pixel nearest to its image position
  // (outside the frame: grey 127) in B, G, R planes, whatever the source's
  // byte order.
  const Wrist w = MakeWrist(30.0f, 40.0f, 40.0f, 0.6f);  // near the corner: part falls outside
  const std::vector<landmark_point> pts = Landmarks(w);
  Frame bgr(120, 90, CV_PIX_FMT_BGR888);
  std::vector<WristTransform> t(1);
  const WristPatches patches = FastCropWristTracking(bgr.get(), {cv_rect_t{}}, {&pts}, {0}, kW, kW,
                                                     CV_PIX_FMT_BGR888, t, kCenterY, kScale);
  ASSERT_EQ(patches.count, 1);
  const size_t plane = kW * kW;
  int outside = 0;
  for (int c = 0; c < 3; ++c) {
    std::vector<float> expected(plane);
    for (int y = 0; y < kW; ++y)
      for (int x = 0; x < kW; ++x) {
        // Nearest pixel: +0.5, truncated toward zero.
        const float* m = t[0].patch_to_image;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // Kept in float and in this grouping because the result is truncated next: near a half, a
        // difference in the last bit could pick the neighbouring pixel.
        const float sx = m[2] + (fx * m[0] + fy * m[1]), sy = m[5] + (fx * m[3] + fy * m[4]);
        // Truncation is not floor: sx = -0.8 gives -0.3 and then column 0, so positions down to
        // just above -1.5 still count as inside the frame.
        const int ix = static_cast<int>(sx + 0.5f), iy = static_cast<int>(sy + 0.5f);
        const bool in = ix >= 0 && iy >= 0 && ix < 120 && iy < 90;
        // Counted for the first plane only, so each patch pixel is counted once and not three
        // times.
        outside += (c == 0 && !in);
        // Rows are 120 pixels of three bytes without padding: pixel (2, 1) starts at byte (120 +
        // 2) * 3 = 366.
        expected[static_cast<size_t>(y * kW + x)] =
            in ? bgr.get()->data[(static_cast<size_t>(iy) * 120 + ix) * 3 + c] : 127.0f;
      }
    double divisor = 0;
    // The grey fill takes part in the mean and the divisor like any other pixel.
    const std::vector<double> want = Standardized(expected, &divisor);
    for (size_t i = 0; i < plane; ++i)
      ASSERT_NEAR(patches.data[c * plane + i], want[i], 1e-4) << "plane " << c << " pixel " << i;
  }
  // Makes sure the wrist really reaches over the border; otherwise the fill would go untested.
  EXPECT_GT(outside, 0);

  // The same pixels in RGBA order give the same planes.
  Frame rgba(120, 90, CV_PIX_FMT_RGBA8888);
  // Swaps blue and red and sets the fourth byte to 9, a value that must have no effect on the
  // planes.
  for (size_t i = 0; i < 120 * 90; ++i) {
    uint8_t* px = rgba.get()->data + 4 * i;
    const uint8_t* src = bgr.get()->data + 3 * i;
    px[0] = src[2], px[1] = src[1], px[2] = src[0], px[3] = 9;
  }
  std::vector<WristTransform> t2(1);
  const WristPatches same = FastCropWristTracking(rgba.get(), {cv_rect_t{}}, {&pts}, {0}, kW, kW,
                                                  CV_PIX_FMT_BGR888, t2, kCenterY, kScale);
  // Exact equality is fair here: the same pixel values go through the same sums in the same order.
  for (size_t i = 0; i < 3 * plane; ++i) ASSERT_EQ(same.data[i], patches.data[i]) << i;
}

TEST(FastCropWrist, LabelsMirrorThePatch) {
  Frame frame(160, 120);
  const Wrist w = MakeWrist(80.0f, 50.0f, 40.0f, 0.3f);
  const std::vector<landmark_point> pts = Landmarks(w);
  // The same wrist is cropped twice in one call, with labels 0 and 1, so the patches should differ
  // only by the mirroring.
  std::vector<WristTransform> t(2);
  const WristPatches p = FastCropWristTracking(frame.get(), {cv_rect_t{}, cv_rect_t{}},
                                               {&pts, &pts}, {0, 1}, kW, kW, CV_PIX_FMT_BGR888, t,
                                               kCenterY, kScale);
  ASSERT_EQ(p.count, 2);
  // One patch is 3 * 32 * 32 = 3072 floats; the 98% bound below is 3010 of them, which leaves room
  // for 62 that differ.
  const size_t per = 3 * kW * kW;
  int equal = 0;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < kW; ++y)
      for (int x = 0; x < kW; ++x)
        equal += std::fabs(p.data[c * kW * kW + y * kW + x] -
                           p.data[per + c * kW * kW + y * kW + (kW - 1 - x)]) < 1e-4f;
  // Nearest sampling may round a rare position the other way; the plane
  // sums run in another order.
  EXPECT_GE(equal, static_cast<int>(0.98 * per));
}

TEST(FastCropWrist, UnusableWristsGetNoPatch) {
  Frame frame(160, 120);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Wrist good = MakeWrist(80.0f, 50.0f, 40.0f);
  struct Case {
    const char* what;
    Wrist w;
    float scale_ratio;
  };
  // Each wrist starts as a copy of the good one and has only the points under test changed.
  Wrist same_p0_p1 = good, same_p2 = good, same_p3 = good, not_finite = good, huge = good;
  same_p0_p1[1] = same_p0_p1[0];
  same_p2[2] = same_p2[0];
  same_p3[3] = same_p3[1];
  not_finite[3].y = nan;
  // Both coordinates are finite, but their distance of 6e38 is beyond the largest float, about
  // 3.4e38, so the width overflows to infinity.
  huge[0].x = -3e38f, huge[1].x = 3e38f;
  const Case cases[] = {{"P0 = P1", same_p0_p1, kScale}, {"P2 = P0", same_p2, kScale},
                        {"P3 = P1", same_p3, kScale},    {"NaN", not_finite, kScale},
                        {"overflowing width", huge, kScale},
                        {"scale ratio 0", good, 0.0f},   {"scale ratio < 0", good, -0.5f},
                        {"scale ratio NaN", good, nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad wrist shares its batch with a good one, so the test also shows that one unusable
    // wrist does not cost its neighbour its patch.
    const std::vector<landmark_point> bad = Landmarks(c.w), fine = Landmarks(good);
    std::vector<WristTransform> t(2);
    const WristPatches p = FastCropWristTracking(frame.get(), {cv_rect_t{}, cv_rect_t{}},
                                                 {&bad, &fine}, {0, 0}, kW, kW, CV_PIX_FMT_BGR888,
                                                 t, kCenterY, c.scale_ratio);
    EXPECT_EQ(p.usable[0], 0);
    // A bad outline affects the first wrist only, leaving one patch. A bad scale ratio applies to
    // both and leaves none; NaN is not equal to kScale, so it takes the 0 branch too.
    EXPECT_EQ(p.count, c.scale_ratio == kScale ? 1 : 0);
    // Indices 0, 4 and 8 are the diagonal, so a wrist without a patch gets the identity matrix.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(t[0].image_to_patch[k], k % 4 == 0 ? 1.0f : 0.0f);
    // The patch count bounds the loop, so data is not read when no wrist was usable.
    for (int i = 0; i < p.count * 3 * kW * kW; ++i) ASSERT_TRUE(std::isfinite(p.data[i]));
  }
  // A detection whose corners coincide.
  std::vector<WristTransform> t(1);
  // A rectangle without width is an unusable wrist and not a bad request: the call returns
  // normally with no patches.
  EXPECT_EQ(FastCropWristDetection(frame.get(), {cv_rect_t{5, 5, 5, 5}}, {0}, kW, kW,
                                   CV_PIX_FMT_BGR888, t, kCenterY, kScale)
                .count,
            0);
}

TEST(FastCropWrist, RefusesRequestsItCannotServe) {
  Frame frame(64, 48);
  Frame grey(64, 48, CV_PIX_FMT_GRAY8);
  const Wrist w = MakeWrist(30.0f, 20.0f, 20.0f);
  const std::vector<landmark_point> pts = Landmarks(w);
  std::vector<WristTransform> one(1), two(2);
  const cv_rect_t r = wrist_test::DetectionRect(w);
  // A copy of the descriptor only: it keeps the pixel pointer of frame, which therefore has to
  // stay alive.
  cv_image_t short_stride = *frame.get();
  // One byte less than the 192 that a row of 64 three-byte pixels needs.
  short_stride.stride = 64 * 3 - 1;
  cv_image_t no_pixels = *frame.get();
  no_pixels.data = nullptr;
  struct Case {
    const char* what;
    const cv_image_t* image;
    int width, height, format;
    std::vector<WristTransform>* transforms;
  };
  // Each row breaks one condition and keeps the rest valid. The first passes two transforms for
  // one rectangle, so the counts do not match.
  const Case cases[] = {{"fewer transforms", frame.get(), kW, kW, CV_PIX_FMT_BGR888, &two},
                        {"not square", frame.get(), kW, kW + 1, CV_PIX_FMT_BGR888, &one},
                        {"empty patch", frame.get(), 0, 0, CV_PIX_FMT_BGR888, &one},
                        {"grey output", frame.get(), kW, kW, CV_PIX_FMT_GRAY8, &one},
                        {"grey source", grey.get(), kW, kW, CV_PIX_FMT_BGR888, &one},
                        {"short stride", &short_stride, kW, kW, CV_PIX_FMT_BGR888, &one},
                        {"no pixels", &no_pixels, kW, kW, CV_PIX_FMT_BGR888, &one}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Caught by hand because the code inside the exception is checked as well as its type.
    try {
      FastCropWristDetection(c.image, {r}, {0}, c.width, c.height, c.format, *c.transforms,
                             kCenterY, kScale);
      // Reached only if the crop did not throw; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const CV_Common_Exception& e) {
      EXPECT_EQ(e.code(), -1);
    }
  }
  // P3 is missing, and this is reported as std::out_of_range, unlike the requests above, which
  // throw CV_Common_Exception.
  const std::vector<landmark_point> three(pts.begin(), pts.begin() + 3);
  EXPECT_THROW(FastCropWristTracking(frame.get(), {r}, {&three}, {0}, kW, kW, CV_PIX_FMT_BGR888,
                                     one, kCenterY, kScale),
               std::out_of_range);
  // Asking for no wrists at all is allowed and gives a count of 0 and a null data pointer.
  std::vector<WristTransform> none;
  const WristPatches empty = FastCropWristDetection(frame.get(), {}, {}, kW, kW,
                                                    CV_PIX_FMT_BGR888, none, kCenterY, kScale);
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.data, nullptr);
}
