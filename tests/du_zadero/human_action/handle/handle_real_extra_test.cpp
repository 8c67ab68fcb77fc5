// The eyeball and extra face points a caller of the human-action calls gets
// from the packages the build converts from the open networks: what
// can_detect answers per loaded package, the iris centres and rings on the
// hand-labelled pupils and irises (eyeball-contour package with the face
// package, and the advanced 282-point package), the lips, lids and brows
// on the hand-labelled photograph, the mirror operation's pairing of the
// points against the mirrored photograph, and the faces of a group
// photograph the advanced package holds by fits in its mirror image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "du_zadero_human_action.h"
#include "face_motion.h"
#include "face_reference.h"

// Named apart from the other files of the program, which build as one unit.
namespace real_extra {

using face_motion::Affine;
using face_motion::Frame;

constexpr uint32_t kVideoCalling = 1u << 16;
constexpr uint32_t kImage = 1u << 18;
constexpr uint64_t kFace = DU_ZADERO_FACE_DETECT;
constexpr uint64_t kExtra = DU_ZADERO_DETECT_EXTRA_FACE_POINTS;
constexpr uint64_t kCentre = DU_ZADERO_DETECT_EYEBALL_CENTER;
constexpr uint64_t kContour = DU_ZADERO_DETECT_EYEBALL_CONTOUR;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::string Model(const char* name) { return std::string(DZ_REAL_MODELS_DIR) + "/" + name; }

// The y where the polyline through `points` first crosses the column x,
// NaN when it does not.
double YAt(const std::vector<gx_pointf_t>& points, double x) {
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const gx_pointf_t a = points[i], b = points[i + 1];
    if ((a.x <= x && x <= b.x) || (b.x <= x && x <= a.x)) {
      const double t = a.x == b.x ? 0.0 : (x - a.x) / (b.x - a.x);
      return a.y + t * (b.y - a.y);
    }
  }
  return NAN;
}

std::vector<gx_pointf_t> Line(const gx_pointf_t* p,
                              std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<gx_pointf_t> out;
  for (const auto& [from, to] : ranges)
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
      out.push_back(p[i]);
  return out;
}

bool Inside(const std::vector<gx_pointf_t>& ring, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

class RealExtraPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { photo_ = new face_motion::Photo(face_motion::LoadPhoto()); }
  static void TearDownTestSuite() { delete photo_; }
  void SetUp() override {
    const std::string error = Slurp(Model("ERROR.txt"));
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GT(photo_->width, 0);
    labels_ = nlohmann::json::parse(
        Slurp(std::string(DZ_TEST_DATA_DIR) + "/astronaut_eye_mouth_labels.json"), nullptr, false);
    ASSERT_TRUE(labels_.is_object());
  }
  void TearDown() override {
    for (du_zadero_handle_t h : handles_) du_zadero_human_action_destroy(h);
    for (du_zadero_human_action_t& r : copies_) du_zadero_human_action_delete(&r);
  }

  du_zadero_handle_t Handle(const std::vector<std::string>& packages, uint32_t config) {
    std::vector<const char*> paths;
    for (const std::string& p : packages) paths.push_back(p.c_str());
    du_zadero_handle_t h = nullptr;
    EXPECT_EQ(du_zadero_human_action_create_with_sub_models(
                  paths.data(), static_cast<int>(paths.size()), config, &h),
              0);
    if (h != nullptr) handles_.push_back(h);
    return h;
  }

  // The first face of `frames` detections of the frame, as an owned copy.
  const du_zadero_face_t* Detect(du_zadero_handle_t h, const Frame& f, uint64_t bits,
                                 int frames = 1) {
    const std::vector<uint8_t> rgba = face_motion::Convert(f, "rgba");
    du_zadero_human_action_t r{};
    for (int i = 0; i < frames; ++i)
      EXPECT_EQ(du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, f.width,
                                              f.height, f.width * 4, 0, bits, &r),
                0);
    copies_.emplace_back();
    EXPECT_EQ(du_zadero_human_action_copy(&r, &copies_.back()), 0);
    return copies_.back().face_count > 0 ? copies_.back().p_face : nullptr;
  }

  // The photograph itself.
  Frame Photo() const {
    return face_motion::Render(*photo_, Affine(), photo_->width, photo_->height);
  }

  std::array<double, 2> Label(const char* name, const Affine& map) const {
    return map.Apply(labels_[name][0].get<double>(), labels_[name][1].get<double>());
  }

  static face_motion::Photo* photo_;
  nlohmann::json labels_;
  std::vector<du_zadero_handle_t> handles_;
  std::vector<du_zadero_human_action_t> copies_;
};

face_motion::Photo* RealExtraPoints::photo_ = nullptr;

// The eyeball-contour package serves the eyeball centre and contour with a
// face package that finds the faces they sit on, the advanced package those
// and the extra points; the face library's eyeball model is not a package of
// the handle's. What is answered served, a detection of the photograph
// delivers.
TEST_F(RealExtraPoints, CanDetectAnswersWhatTheLoadedPackagesServe) {
  struct Case {
    std::vector<std::string> packages;
    bool face, extra, centre, contour;
  };
  const Case cases[] = {
      {{Model("face_video.model")}, true, false, false, false},
      {{Model("iris.model")}, false, false, false, false},
      {{Model("face_video.model"), Model("iris.model")}, true, false, true, true},
      {{Model("iris.model"), Model("face_video.model")}, true, false, true, true},
      {{Model("face_video.model"), Model("face_advanced_video.model")}, true, true, true, true},
      {{Model("face_advanced_video.model")}, true, true, true, true},
  };
  const Frame photo = Photo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packages.front() + " " + c.packages.back());
    du_zadero_handle_t h = Handle(c.packages, kImage);
    ASSERT_NE(h, nullptr);
    const std::pair<uint64_t, bool> asked[] = {
        {kFace, c.face}, {kExtra, c.extra}, {kCentre, c.centre}, {kContour, c.contour}};
    for (const auto& [bit, served] : asked) {
      uint64_t out = ~0ull;
      EXPECT_EQ(du_zadero_human_action_can_detect(h, bit, &out), served ? 0 : -31)
          << std::hex << bit;
      EXPECT_EQ(out, served ? bit : 0) << std::hex << bit;
    }
    // The advanced package gives its irises with its extra points.
    const du_zadero_face_t* face =
        Detect(h, photo, kFace | kCentre | kContour | (c.extra ? kExtra : 0));
    EXPECT_EQ(face != nullptr, c.face);
    EXPECT_EQ(face != nullptr && face->eyeball_center_points_count > 0, c.centre);
    EXPECT_EQ(face != nullptr && face->eyeball_contour_points_count > 0, c.contour);
  }
  // The face package removed, the irises it carried go with it.
  du_zadero_handle_t both = Handle({Model("face_video.model"), Model("iris.model")}, kImage);
  ASSERT_EQ(du_zadero_human_action_remove_model_by_config(both, 0), 0);
  uint64_t out = ~0ull;
  EXPECT_EQ(du_zadero_human_action_can_detect(both, kCentre | kContour, &out), -31);
  EXPECT_EQ(out, 0u);
  du_zadero_handle_t h = Handle({Model("face_video.model")}, kImage);
  EXPECT_EQ(du_zadero_human_action_add_sub_model(h, Model("eyeball.model").c_str()), -4);
}

// Each route's iris centres on the labelled pupils and its rings of 19
// points per eye on the iris edges (their mean distance from the centre
// within a tenth of the labelled radius), in the order the result's mirror
// operation pairs: the first eye's point k at the angle 2 pi k / 19 from
// +x towards +y, the second eye's the mirror image. On the photograph in
// image mode and on a camera frame in video mode (the face detected on a
// frame reduced to half).
TEST_F(RealExtraPoints, IrisCentresAndRingsOnTheLabelledIrises) {
  struct Route {
    const char* name;
    std::vector<std::string> packages;
    uint64_t bits;
  };
  const Route routes[] = {{"eyeball-contour package",
                           {Model("face_video.model"), Model("iris.model")},
                           kFace | kCentre | kContour},
                          {"advanced package",
                           {Model("face_video.model"), Model("face_advanced_video.model")},
                           kFace | kExtra | kCentre | kContour}};
  for (const Route& route : routes) {
    for (const bool video : {false, true}) {
      SCOPED_TRACE(std::string(route.name) + (video ? ", video" : ", image"));
      const Frame frame =
          video ? face_motion::Render(
                      *photo_, face_motion::Place(*photo_, 224, 130, 320, 240, 1.0, 0.0), 640, 480)
                : Photo();
      du_zadero_handle_t h = Handle(route.packages, video ? kVideoCalling : kImage);
      ASSERT_NE(h, nullptr);
      const du_zadero_face_t* face = Detect(h, frame, route.bits, video ? 3 : 1);
      ASSERT_NE(face, nullptr);
      ASSERT_EQ(face->eyeball_center_points_count, 2);
      ASSERT_EQ(face->eyeball_contour_points_count, 38);
      for (int eye = 0; eye < 2; ++eye) {
        const auto pupil = Label(eye == 0 ? "left_pupil" : "right_pupil", frame.map);
        const double radius =
            labels_[eye == 0 ? "left_iris_radius" : "right_iris_radius"].get<double>();
        const gx_pointf_t c = face->p_eyeball_center[eye];
        const double error = std::hypot(c.x - pupil[0], c.y - pupil[1]);
        std::printf("%s, %s: pupil %d at (%.2f, %.2f), %.2f px from the label\n", route.name,
                    video ? "video" : "image", eye, c.x, c.y, error);
        EXPECT_LE(error, video ? 2.0 : 1.5) << "eye " << eye;
        double mean = 0;
        for (int k = 0; k < 19; ++k) {
          const gx_pointf_t p = face->p_eyeball_contour[19 * eye + k];
          const double r = std::hypot(p.x - c.x, p.y - c.y);
          mean += r / 19;
          EXPECT_GE(r, 0.75 * radius) << "eye " << eye << " point " << k;
          EXPECT_LE(r, 1.25 * radius) << "eye " << eye << " point " << k;
          const double along = 2 * M_PI * k / 19, want = eye == 0 ? along : M_PI - along;
          const double turn = std::remainder(std::atan2(p.y - c.y, p.x - c.x) - want, 2 * M_PI);
          EXPECT_LE(std::fabs(turn), 0.6) << "eye " << eye << " point " << k;
        }
        // A ring read from a view of the eye other than the network's own
        // comes out a sixth or more too small.
        std::printf("%s, %s: ring %d of mean radius %.2f, labelled %.2f\n", route.name,
                    video ? "video" : "image", eye, mean, radius);
        EXPECT_NEAR(mean, radius, 0.1 * radius) << "eye " << eye;
      }
    }
  }
}

// Each route's eye scores tell how much of each eyeball is seen: on the
// photograph, where the labelled lids leave nine tenths of each iris open,
// both eyes score at least the aligners' 0.8 for an eye seen and at most 1;
// with one eye painted over in grey that eye scores below 0.5 (a caller's
// cut) and the other keeps its score. In image mode and in video mode; and
// on a montage of portraits every open eye passes the cut.
TEST_F(RealExtraPoints, EyeScoresTellWhetherEachEyeballIsSeen) {
  struct Route {
    const char* name;
    std::vector<std::string> packages;
    uint64_t bits;
  };
  const Route routes[] = {
      {"eyeball-contour package", {Model("face_video.model"), Model("iris.model")}, kFace | kCentre},
      {"advanced package",
       {Model("face_video.model"), Model("face_advanced_video.model")},
       kFace | kExtra | kCentre}};
  for (const Route& route : routes) {
    for (const bool video : {false, true}) {
      du_zadero_handle_t h = Handle(route.packages, video ? kVideoCalling : kImage);
      ASSERT_NE(h, nullptr);
      for (int covered = -1; covered < 2; ++covered) {
        SCOPED_TRACE(std::string(route.name) + (video ? ", video" : ", image") + ", eye covered " +
                     std::to_string(covered));
        Frame frame = Photo();
        if (covered >= 0) {
          const auto pupil = Label(covered == 0 ? "left_pupil" : "right_pupil", frame.map);
          const int px = static_cast<int>(std::lround(pupil[0]));
          const int py = static_cast<int>(std::lround(pupil[1]));
          for (int y = py - 8; y <= py + 8; ++y)
            for (int x = px - 13; x <= px + 13; ++x)
              std::fill_n(&frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3], 3, 128);
        }
        if (video) {
          ASSERT_EQ(du_zadero_human_action_reset(h), 0);
        }
        const du_zadero_face_t* face = Detect(h, frame, route.bits, video ? 3 : 1);
        ASSERT_NE(face, nullptr);
        ASSERT_EQ(face->eyeball_center_points_count, 2);
        const float scores[2] = {face->left_eyeball_score, face->right_eyeball_score};
        std::printf("%s, %s, eye covered %d: eye scores %.3f, %.3f\n", route.name,
                    video ? "video" : "image", covered, scores[0], scores[1]);
        for (int eye = 0; eye < 2; ++eye) {
          EXPECT_GE(scores[eye], 0.0f) << "eye " << eye;
          EXPECT_LE(scores[eye], 1.0f) << "eye " << eye;
          if (eye == covered) {
            EXPECT_LT(scores[eye], 0.5f) << "eye " << eye;
          } else {
            EXPECT_GE(scores[eye], 0.8f) << "eye " << eye;
          }
        }
      }
    }
    // A montage of portraits, every eye open (some in a smile), faces of
    // 60 to 130 pixels between the eyes: every eye of every face found
    // scores 0.5 or more.
    SCOPED_TRACE(std::string(route.name) + ", portraits");
    const model_convert::RgbImage im =
        model_convert::LoadPng(model_convert::DlibExamplePhoto("bald_guys.jpg"));
    std::vector<uint8_t> rgba(static_cast<size_t>(im.width) * im.height * 4, 255);
    for (size_t i = 0; i < static_cast<size_t>(im.width) * im.height; ++i)
      std::copy_n(&im.rgb[3 * i], 3, &rgba[4 * i]);
    du_zadero_handle_t h = Handle(route.packages, kImage);
    ASSERT_NE(h, nullptr);
    du_zadero_human_action_t r{};
    ASSERT_EQ(du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, im.width,
                                            im.height, im.width * 4, 0, route.bits, &r),
              0);
    EXPECT_GE(r.face_count, 8);
    for (int f = 0; f < r.face_count; ++f) {
      const du_zadero_face_t& face = r.p_face[f];
      std::printf("%s, portrait %d: eye scores %.3f, %.3f\n", route.name, f,
                  face.left_eyeball_score, face.right_eyeball_score);
      EXPECT_GE(face.left_eyeball_score, 0.5f) << "face " << f;
      EXPECT_GE(face.right_eyeball_score, 0.5f) << "face " << f;
    }
  }
}

// The 134 extra points of the advanced package on the photograph's open
// smile: each lip line crosses the mouth's middle column on its labelled
// edge and runs from the image-left corner across; the teeth lie between the
// inner lines and the lips between the inner and the outer ones; the lids
// cross the pupils' columns on the labelled lid margins and the brows'
// lines straddle the labelled brows.
TEST_F(RealExtraPoints, LipsLidsAndBrowsFollowTheOpenSmile) {
  du_zadero_handle_t h =
      Handle({Model("face_video.model"), Model("face_advanced_video.model")}, kImage);
  ASSERT_NE(h, nullptr);
  const du_zadero_face_t* face = Detect(h, Photo(), kFace | kExtra);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->extra_face_points_count, 134);
  const gx_pointf_t* e = face->p_extra_face_points;

  // The mesh network draws this smile's upper lip thinner than it is: its
  // inner line lies 2.4 pixels above the teeth's edge in the middle (and
  // some 60 of the upper lip's 190 pixels fall between the inner lines).
  const double column = labels_["mouth_column"].get<double>();
  struct Lip {
    const char* name;
    std::vector<gx_pointf_t> line;
    double tolerance;
  };
  const Lip lips[] = {{"outer_upper_lip", Line(e, {{70, 86}}), 1.5},
                      {"inner_upper_lip", Line(e, {{87, 103}}), 3.0},
                      {"inner_lower_lip", Line(e, {{104, 118}}), 1.5},
                      {"outer_lower_lip", Line(e, {{119, 133}}), 1.5}};
  for (const Lip& lip : lips) {
    EXPECT_LT(lip.line.front().x + 10, lip.line.back().x) << lip.name;
    const double y = YAt(lip.line, column);
    std::printf("%s at %.2f, labelled %.2f\n", lip.name, y, labels_[lip.name].get<double>());
    EXPECT_NEAR(y, labels_[lip.name].get<double>(), lip.tolerance) << lip.name;
  }
  // Certain teeth (whitish) and certain lips (red) in the mouth's box.
  const std::vector<gx_pointf_t> inner = Line(e, {{87, 103}, {118, 104}});
  const std::vector<gx_pointf_t> outer = Line(e, {{70, 86}, {133, 119}});
  int teeth = 0, teeth_in = 0, lip = 0, lip_in = 0, lip_outer = 0;
  for (int y = 136; y <= 158; ++y)
    for (int x = 204; x <= 246; ++x) {
      const uint8_t* px = &photo_->rgb[(static_cast<size_t>(y) * photo_->width + x) * 3];
      const int red = px[0] - px[1], grey = (px[0] + px[1] + px[2]) / 3;
      if (red < 22 && grey > 170) {
        ++teeth;
        teeth_in += Inside(inner, x, y);
      } else if (red > 50) {
        ++lip;
        lip_in += Inside(outer, x, y) && !Inside(inner, x, y);
        lip_outer += Inside(outer, x, y);
      }
    }
  ASSERT_GT(teeth, 50);
  ASSERT_GT(lip, 150);
  EXPECT_GE(teeth_in, 0.9 * teeth)
      << teeth_in << " of " << teeth << " teeth pixels between the inner lines";
  EXPECT_GE(lip_outer, 0.95 * lip)
      << lip_outer << " of " << lip << " lip pixels inside the outer lines";
  EXPECT_GE(lip_in, 0.6 * lip) << lip_in << " of " << lip << " lip pixels between the lines";

  for (int eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye);
    const nlohmann::json& lids = labels_[eye == 0 ? "left_lids" : "right_lids"];
    const int b = 22 * eye;
    // Each lid from the outer corner (point 11) to the inner one (10).
    const std::vector<gx_pointf_t> lower =
        Line(e, {{b + 11, b + 11}, {b, b + 9}, {b + 10, b + 10}});
    const std::vector<gx_pointf_t> upper =
        Line(e, {{b + 11, b + 11}, {b + 12, b + 21}, {b + 10, b + 10}});
    const double up = YAt(upper, lids[0].get<double>()), down = YAt(lower, lids[0].get<double>());
    std::printf("eye %d: lids at %.2f and %.2f, labelled %.2f and %.2f\n", eye, up, down,
                lids[1].get<double>(), lids[2].get<double>());
    EXPECT_NEAR(up, lids[1].get<double>(), 2.0);
    EXPECT_NEAR(down, lids[2].get<double>(), 2.0);
    const nlohmann::json& brow = labels_[eye == 0 ? "left_brow" : "right_brow"];
    const int w = 44 + 13 * eye;
    const double top = YAt(Line(e, {{w, w + 6}}), brow[0].get<double>());
    const double bottom = YAt(Line(e, {{w + 7, w + 12}}), brow[0].get<double>());
    EXPECT_LT(top, bottom);
    std::printf("eye %d: brow lines at %.2f and %.2f, labelled brow %.2f\n", eye, top, bottom,
                brow[1].get<double>());
    EXPECT_NEAR((top + bottom) / 2, brow[1].get<double>(), 2.5);
  }
}

// The result mirrored by the mirror operation against the result of the
// mirrored photograph: the pairing of the extra points, eyeball centres and
// rings (first eye with second, each line reversed where it runs across the
// face) puts every point where the mirrored photograph's own point is.
TEST_F(RealExtraPoints, MirroredResultMatchesTheMirroredPhotograph) {
  du_zadero_handle_t h =
      Handle({Model("face_video.model"), Model("face_advanced_video.model")}, kImage);
  ASSERT_NE(h, nullptr);
  const uint64_t bits = kFace | kExtra | kCentre | kContour;
  const du_zadero_face_t* plain = Detect(h, Photo(), bits);
  const Frame mirror_frame = face_motion::Render(
      *photo_, face_motion::Place(*photo_, 0, 0, photo_->width - 1, 0, 1.0, 0.0, true),
      photo_->width, photo_->height);
  const du_zadero_face_t* seen = Detect(h, mirror_frame, bits);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(seen, nullptr);
  du_zadero_human_action_t& mirrored = copies_.front();
  du_zadero_human_action_mirror(photo_->width, &mirrored);
  const du_zadero_face_t* m = mirrored.p_face;
  // The networks are not quite symmetric: a brow point moves by 2 pixels.
  struct Array {
    const char* name;
    const gx_pointf_t *got, *want;
    int count;
    double tolerance;
  };
  const Array arrays[] = {{"extra", m->p_extra_face_points, seen->p_extra_face_points, 134, 3.0},
                          {"centre", m->p_eyeball_center, seen->p_eyeball_center, 2, 1.0},
                          {"contour", m->p_eyeball_contour, seen->p_eyeball_contour, 38, 1.0}};
  for (const Array& a : arrays) {
    double worst = 0;
    int at = -1;
    for (int i = 0; i < a.count; ++i) {
      const double d = std::hypot(a.got[i].x - a.want[i].x, a.got[i].y - a.want[i].y);
      if (d > worst) worst = d, at = i;
    }
    EXPECT_LE(worst, a.tolerance) << a.name << " point " << at;
  }
}

// A face the networks read well only in the mirror image of a still
// picture is held by the fit made there, brought back to the picture; a fit
// of the 282-point package comes back as the 106-point one does, its further
// points renamed with the 106 (eyes, brows and irises exchanged, each lip
// run reversed). On a group photograph whose rightmost face is such a face,
// the advanced package finds the faces the face package finds, with the
// same 106 points, and on every face the extra points' eye and mouth
// corners are the 106 points' own, each ring lies on its eye in its order
// and each brow above its eye; in each pixel format.
TEST_F(RealExtraPoints, AdvancedPackageKeepsFacesReadInTheMirrorImage) {
  const model_convert::RgbImage im =
      model_convert::LoadPng(model_convert::DlibExamplePhoto("2007_007763.jpg"));
  ASSERT_GT(im.width, 0);
  // Even sides for the 4:2:0 formats.
  Frame picture;
  picture.width = im.width & ~1;
  picture.height = im.height & ~1;
  for (int y = 0; y < picture.height; ++y)
    picture.rgb.insert(picture.rgb.end(), &im.rgb[static_cast<size_t>(y) * im.width * 3],
                       &im.rgb[(static_cast<size_t>(y) * im.width + picture.width) * 3]);
  // BGRA, NV21, and I420 from the NV21 planes.
  auto pixels = [](const Frame& f, int format) {
    if (format == GX_PIX_FMT_BGRA8888) return face_motion::Convert(f, "bgra");
    std::vector<uint8_t> nv21 = face_motion::Convert(f, "nv21");
    if (format == GX_PIX_FMT_NV21) return nv21;
    const size_t luma = static_cast<size_t>(f.width) * f.height, chroma = (nv21.size() - luma) / 2;
    std::vector<uint8_t> i420(nv21.begin(), nv21.begin() + static_cast<std::ptrdiff_t>(luma));
    for (const size_t first : {size_t{1}, size_t{0}})
      for (size_t k = 0; k < chroma; ++k) i420.push_back(nv21[luma + 2 * k + first]);
    return i420;
  };
  du_zadero_handle_t face = Handle({Model("face_video.model")}, kImage);
  du_zadero_handle_t advanced =
      Handle({Model("face_video.model"), Model("face_advanced_video.model")}, kImage);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(advanced, nullptr);
  copies_.reserve(copies_.size() + 6);  // the results below point into it
  auto detect = [&](du_zadero_handle_t h, int format, uint64_t bits) {
    const std::vector<uint8_t> buffer = pixels(picture, format);
    du_zadero_human_action_t r{};
    EXPECT_EQ(du_zadero_human_action_detect(h, buffer.data(), format, picture.width,
                                            picture.height, 0, 0, bits, &r),
              0);
    copies_.emplace_back();
    EXPECT_EQ(du_zadero_human_action_copy(&r, &copies_.back()), 0);
    return &copies_.back();
  };
  auto apart = [](gx_pointf_t a, gx_pointf_t b) {
    return static_cast<double>(std::hypot(a.x - b.x, a.y - b.y));
  };
  const std::pair<const char*, int> formats[] = {
      {"BGRA", GX_PIX_FMT_BGRA8888}, {"NV21", GX_PIX_FMT_NV21}, {"I420", GX_PIX_FMT_YUV420P}};
  for (const auto& [name, format] : formats) {
    SCOPED_TRACE(name);
    const du_zadero_human_action_t* plain = detect(face, format, kFace);
    const du_zadero_human_action_t* full =
        detect(advanced, format, kFace | kExtra | kCentre | kContour);
    ASSERT_GE(plain->face_count, 7);
    EXPECT_EQ(full->face_count, plain->face_count);
    for (int i = 0; i < plain->face_count; ++i) {
      const gx_pointf_t* p = plain->p_face[i].face106.points_array;
      double moved = 1e9;
      for (int j = 0; j < full->face_count; ++j) {
        double d = 0;
        for (int k = 0; k < 106; ++k)
          d = std::max(d, apart(p[k], full->p_face[j].face106.points_array[k]));
        moved = std::min(moved, d);
      }
      std::printf("%s, face at x %.0f: the 106 points %.2f px from the face package's\n", name,
                  p[46].x, moved);
      EXPECT_LE(moved, 0.5) << "face at x " << p[46].x;
    }
    for (int i = 0; i < full->face_count; ++i) {
      const du_zadero_face_t& f = full->p_face[i];
      SCOPED_TRACE(::testing::Message() << "face at x " << f.face106.points_array[46].x);
      ASSERT_EQ(f.extra_face_points_count, 134);
      ASSERT_EQ(f.eyeball_center_points_count, 2);
      ASSERT_EQ(f.eyeball_contour_points_count, 38);
      const gx_pointf_t *e = f.p_extra_face_points, *p = f.face106.points_array;
      // Eye corners (outer, inner of each eye) and the four lip runs' ends.
      const int same[][2] = {{11, 52}, {10, 55}, {33, 61}, {32, 58},
                             {70, 84}, {86, 90}, {87, 96}, {103, 100}};
      for (const auto& s : same) EXPECT_LE(apart(e[s[0]], p[s[1]]), 0.01) << "extra point " << s[0];
      for (int eye = 0; eye < 2; ++eye) {
        const gx_pointf_t c = f.p_eyeball_center[eye];
        EXPECT_LE(apart(c, p[104 + eye]), 0.2 * f.face106.eye_dist) << "eye " << eye;
        for (int k = 0; k < 19; ++k) {
          const gx_pointf_t q = f.p_eyeball_contour[19 * eye + k];
          const double along = 2 * M_PI * k / 19, want = eye == 0 ? along : M_PI - along;
          const double turn = std::remainder(std::atan2(q.y - c.y, q.x - c.x) - want, 2 * M_PI);
          EXPECT_LE(std::fabs(turn), 0.6) << "eye " << eye << " point " << k;
        }
        // The brow's upper line over its own eye's outline, not the other's.
        const gx_pointf_t brow = e[44 + 13 * eye + 3], lid = e[22 * eye + 17];
        const gx_pointf_t other = e[22 * (1 - eye) + 17];
        EXPECT_LT(apart(brow, lid), apart(brow, other)) << "brow " << eye;
        EXPECT_LT(brow.y, lid.y) << "brow " << eye;
      }
    }
  }
}

}  // namespace real_extra

