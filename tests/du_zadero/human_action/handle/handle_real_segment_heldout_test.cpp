// The figure mask a caller gets with the converted person-segmentation
// package on eight pictures no other segmentation test uses, against the
// regions of figure_mask_regions.json that are certainly person and
// certainly background: a panorama, people cut by the frame's edges, a tall
// frame, small people, a dark group, webcam frames and a frame of odd
// sides; in image mode and in video mode (a clip's frames before the
// labelled one fed first); one picture in every pixel format and quarter
// turn. The mask is also judged along the frame's edges, where no region
// reaches: its edge pixels read as the pixels just inside them.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "real_figure_kit.h"

// Named apart from the other files of the program, which build as one unit.
namespace real_segment_heldout {
namespace {

constexpr uint32_t kVideoCalling = 1u << 16;
constexpr uint32_t kImage = 1u << 18;
using real_figure_kit::Frame;
using real_figure_kit::MakeFrame;
using real_figure_kit::Picture;
using real_figure_kit::Rect;

// The network's own misreadings on the held-out set, not the library's:
// the 2.5 : 1 panorama squeezed into the square input reads the sunlit
// foliage between two heads partly as person and loses part of the grey
// hair and forehead of the right man. Every other region meets the common
// bounds.
struct Allowance {
  const char* picture;
  const char* region;
  double bound;
};
const Allowance kAllowances[] = {
    {"panorama", "foliage between the left man and the woman", 0.45},
    {"panorama", "right man's face", 0.85},
};
constexpr double kFigureShare = 0.9, kBackgroundShare = 0.1;

double Bound(const std::string& picture, const std::string& region, double common) {
  for (const Allowance& a : kAllowances)
    if (picture == a.picture && region == a.region) return a.bound;
  return common;
}

struct Mask {
  cv::Mat m;  // one byte a pixel
  gx_pointf_t offset{}, scale{};
  int rotate = 0;
  // The mask pixel under a frame position.
  int At(double fx, double fy) const {
    const int x = std::clamp(static_cast<int>((fx - offset.x) / scale.x), 0, m.cols - 1);
    const int y = std::clamp(static_cast<int>((fy - offset.y) / scale.y), 0, m.rows - 1);
    return m.at<unsigned char>(y, x);
  }
};

double FigureShare(const Mask& k, const Rect& r) {
  int on = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) on += k.At(x + 0.5, y + 0.5) >= 128;
  return static_cast<double>(on) / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

cv::Mat Turned(const cv::Mat& m, int turns) {
  static const int kCodes[] = {0, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  if (turns % 4 == 0) return m.clone();
  cv::Mat t;
  cv::rotate(m, t, kCodes[turns % 4]);
  return t;
}

class RealFigureMaskHeldOut : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pictures_ = new std::vector<Picture>(real_figure_kit::LoadPictures()); }
  static void TearDownTestSuite() { delete pictures_; }
  void SetUp() override {
    ASSERT_EQ(pictures_->size(), 8u) << "figure_mask_regions.json and its pictures (libdlib-dev, opencv-doc, "
                                        "the video cache of scripts/setup-deps.sh)";
    for (const Picture& p : *pictures_) ASSERT_FALSE(p.bgr.empty()) << p.name << " cannot be read";
  }
  du_zadero_handle_t Handle(uint32_t config, bool back = false) { return handles_.Make(config, back); }
  static const Picture& Named(const std::string& name) {
    for (const Picture& p : *pictures_)
      if (p.name == name) return p;
    return pictures_->front();
  }
  static std::vector<Picture>* pictures_;
  real_figure_kit::FigureHandles handles_;
};
std::vector<Picture>* RealFigureMaskHeldOut::pictures_ = nullptr;

// One detection's figure mask; rc receives the detection's code.
::testing::AssertionResult Detect(du_zadero_handle_t h, const Frame& f, int rotate, Mask* k, int* rc = nullptr) {
  du_zadero_human_action_t r{};
  const int code = du_zadero_human_action_detect(h, f.bytes.data(), f.format, f.width, f.height, f.stride,
                                                 rotate, DU_ZADERO_SEG_BACKGROUND, &r);
  if (rc != nullptr) *rc = code;
  if (code != 0) return ::testing::AssertionFailure() << "detect: " << code;
  const gx_segment_entry_t* e = r.p_segments != nullptr ? r.p_segments->p_figure : nullptr;
  if (e == nullptr || e->p_segment == nullptr || e->p_segment->data == nullptr)
    return ::testing::AssertionFailure() << "no figure entry";
  const gx_image_t& im = *e->p_segment;
  if (im.pixel_format != GX_PIX_FMT_GRAY8 || im.width < 2 || im.height < 2 || !(e->scale.x > 0.f) ||
      !(e->scale.y > 0.f))
    return ::testing::AssertionFailure() << "mask of format " << im.pixel_format;
  k->m = cv::Mat(im.height, im.width, CV_8UC1, im.data, im.stride).clone();
  k->offset = e->offset;
  k->scale = e->scale;
  k->rotate = e->rotate;
  return ::testing::AssertionSuccess();
}

// Figure regions read as figure, background regions as background; the
// mask spans the frame from its corner.
void ExpectRegions(const Picture& p, const Mask& k, const std::string& how) {
  SCOPED_TRACE(p.name + ", " + how);
  EXPECT_NEAR(k.offset.x, 0.0, 0.01);
  EXPECT_NEAR(k.offset.y, 0.0, 0.01);
  EXPECT_NEAR(k.m.cols * k.scale.x, p.bgr.cols, 0.5);
  EXPECT_NEAR(k.m.rows * k.scale.y, p.bgr.rows, 0.5);
  std::string shares;
  for (const Rect& r : p.figure) {
    const double s = FigureShare(k, r);
    shares += " " + std::to_string(s).substr(0, 5);
    EXPECT_GE(s, Bound(p.name, r.what, kFigureShare)) << r.what;
  }
  shares += " |";
  for (const Rect& r : p.background) {
    const double s = 1.0 - FigureShare(k, r);
    shares += " " + std::to_string(s).substr(0, 5);
    EXPECT_GE(s, 1.0 - Bound(p.name, r.what, kBackgroundShare)) << r.what;
  }
  ::testing::Test::RecordProperty(p.name + " " + how, shares);
  // To look at the masks: DZ_SEGMENT_REAL_PNG names a folder for them.
  if (const char* dir = std::getenv("DZ_SEGMENT_REAL_PNG")) {
    std::string file = p.name + "_" + how + ".png";
    std::replace_if(file.begin(), file.end(), [](char c) { return c == ' ' || c == ','; }, '_');
    cv::imwrite(std::string(dir) + "/" + file, k.m);
  }
}

// Along each edge of the frame, the share of edge pixels whose mask reads
// the other way from the frame pixel four inward: a mask cut, shifted or
// padded at an edge shows there as a band (the map column the crop box
// left out of a 565 x 800 frame read figure down the whole right edge, 39
// percent of it against the inside), while outlines that leave the frame
// aslant make at most 8 percent on these pictures.
void ExpectEdgesFollowTheInside(const Picture& p, const Mask& k, const std::string& how) {
  const int W = p.bgr.cols, H = p.bgr.rows, in = 4;
  struct Edge {
    const char* name;
    int n;
  } edges[] = {{"left", H}, {"right", H}, {"top", W}, {"bottom", W}};
  for (int e = 0; e < 4; ++e) {
    int other = 0;
    for (int i = 0; i < edges[e].n; ++i) {
      const double c = i + 0.5;
      double x = 0.5, y = 0.5, xi = 0.5, yi = 0.5;
      if (e < 2) {
        y = yi = c;
        x = e == 0 ? 0.5 : W - 0.5;
        xi = e == 0 ? x + in : x - in;
      } else {
        x = xi = c;
        y = e == 2 ? 0.5 : H - 0.5;
        yi = e == 2 ? y + in : y - in;
      }
      other += (k.At(x, y) >= 128) != (k.At(xi, yi) >= 128);
    }
    EXPECT_LE(static_cast<double>(other) / edges[e].n, 0.15) << p.name << ", " << how << ": " << edges[e].name;
  }
}

// Image mode keeps the frame's size; video mode works on a smaller map, the
// clip's earlier frames first, and the labelled frame three times.
TEST_F(RealFigureMaskHeldOut, RegionsAndEdgesInImageAndVideoMode) {
  for (const Picture& p : *pictures_) {
    Frame f;
    ASSERT_TRUE(MakeFrame(p.bgr, GX_PIX_FMT_BGR888, &f));
    Mask k;
    du_zadero_handle_t image = Handle(kImage);
    ASSERT_TRUE(Detect(image, f, 0, &k)) << p.name;
    EXPECT_EQ(k.m.cols, p.bgr.cols) << p.name;
    EXPECT_EQ(k.m.rows, p.bgr.rows) << p.name;
    ExpectRegions(p, k, "image");
    ExpectEdgesFollowTheInside(p, k, "image");
    du_zadero_handle_t video = Handle(kVideoCalling);
    for (const cv::Mat& m : p.lead) {
      Frame lead;
      ASSERT_TRUE(MakeFrame(m, GX_PIX_FMT_BGR888, &lead));
      ASSERT_TRUE(Detect(video, lead, 0, &k)) << p.name;
    }
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(Detect(video, f, 0, &k)) << p.name;
      EXPECT_LE(std::max(k.m.cols, k.m.rows), 320) << p.name;
      ExpectRegions(p, k, "video " + std::to_string(frame));
      ExpectEdgesFollowTheInside(p, k, "video " + std::to_string(frame));
    }
  }
}

// The mask stood upright (turned by its entry's rotate) against the mask of
// the upright BGR frame: the pixels that read the other way.
double Flipped(const Mask& upright, const Mask& k) {
  const cv::Mat t = Turned(k.m, k.rotate);
  if (t.size() != upright.m.size()) return 1.0;
  cv::Mat a = upright.m >= 128, b = t >= 128, x;
  cv::bitwise_xor(a, b, x);
  return static_cast<double>(cv::countNonZero(x)) / t.total();
}

// Every pixel format and quarter turn of a webcam frame, and of the frame of
// odd sides (641 x 479), in image and in video mode, gives the mask of the
// upright BGR frame: the colour formats pixel for pixel up to the
// resampling of a turned odd frame, grey and the 4:2:0 formats up to their
// lost colour. A turned-back mask comes back in the frame as handed in. The
// 4:2:0 formats refuse odd sides (-1).
TEST_F(RealFigureMaskHeldOut, PixelFormatsAndTurnsGiveOneMask) {
  for (const char* name : {"webcam", "odd size"}) {
    const Picture& p = Named(name);
    const bool odd = p.bgr.cols % 2 == 1 || p.bgr.rows % 2 == 1;
    for (uint32_t config : {kImage, kVideoCalling}) {
      const int frames = config == kImage ? 1 : 3;
      const std::string mode = config == kImage ? "image" : "video";
      Mask upright;
      {
        Frame f;
        ASSERT_TRUE(MakeFrame(p.bgr, GX_PIX_FMT_BGR888, &f));
        du_zadero_handle_t h = Handle(config);
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(Detect(h, f, 0, &upright)) << name;
      }
      for (int format = GX_PIX_FMT_GRAY8; format <= GX_PIX_FMT_RGB888; ++format) {
        const bool yuv = format >= GX_PIX_FMT_YUV420P && format <= GX_PIX_FMT_NV21;
        const double tolerance = format == GX_PIX_FMT_GRAY8 || yuv ? 0.01 : 0.001;
        for (int back = 0; back < 2; ++back) {
          // Turned back only in one colour and one 4:2:0 format.
          if (back && format != GX_PIX_FMT_RGBA8888 && format != GX_PIX_FMT_NV21) continue;
          du_zadero_handle_t h = Handle(config, back != 0);
          for (int turns = 0; turns < 4; ++turns) {
            const std::string how = mode + ", format " + std::to_string(format) + ", turned " +
                                    std::to_string(turns) + (back ? ", back" : "");
            SCOPED_TRACE(std::string(name) + ", " + how);
            const int rotate = (4 - turns) % 4;
            const cv::Mat turned = Turned(p.bgr, turns);
            Mask k;
            if (yuv && odd) {
              const Frame f{std::vector<unsigned char>(p.bgr.total() * 2), format, turned.cols, turned.rows,
                            turned.cols};
              int rc = 0;
              EXPECT_FALSE(Detect(h, f, rotate, &k, &rc));
              EXPECT_EQ(rc, -1);
              continue;
            }
            Frame f;
            ASSERT_TRUE(MakeFrame(turned, format, &f));
            for (int i = 0; i < frames; ++i) ASSERT_TRUE(Detect(h, f, rotate, &k));
            EXPECT_EQ(k.rotate, back ? rotate : 0);
            EXPECT_LE(Flipped(upright, k), tolerance);
            if (!back) ExpectRegions(p, k, how);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace real_segment_heldout
