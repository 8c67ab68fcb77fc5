// Gender, smile and identity on held-out faces (attribute_holdout_labels.json,
// labelled by eye before either network ran on them) as a caller gets them:
// the faces from the face package through the human-action calls, the
// attributes through the exported calls, the identity features through the
// face library's verification calls. The bounds sit a little under what the
// converted networks reach here; they catch a crop, a class order or a
// comparison gone wrong, not the networks' own misses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "FeatureDatabase.h"
#include "cv_common_face_analysis.h"
#include "du_zadero_face_attribute.h"
#include "du_zadero_human_action.h"

namespace {

const std::string kHeldOutModels = DZ_REAL_MODELS_DIR;

// One labelled face and what the library answered for it.
struct HeldOutFace {
  std::string where;  // picture and face number
  nlohmann::json label;
  std::string gender, emotion;
  cv_feature_header_t* feature = nullptr;
};

cv::Mat Picture(const nlohmann::json& p) {
  cv::Mat m;
  if (p.contains("clip")) {
    const char* cache = std::getenv("DZ_VIDEO_CACHE");
    const char* home = std::getenv("HOME");
    const std::string dir = cache ? cache : std::string(home ? home : "") + "/.cache/du_zadero/videos";
    cv::VideoCapture video(dir + "/" + p["clip"].get<std::string>());
    for (int i = 0; i <= p["frame"].get<int>() && video.read(m); ++i) {
    }
  } else {
    m = cv::imread("/usr/share/doc/libdlib19.1/examples/faces/" + p["file"].get<std::string>(), cv::IMREAD_COLOR);
  }
  return m;
}

// The found face whose eyes' middle lies within a quarter of its eye
// distance of the labelled one; -1 when none does.
int Match(const std::vector<du_zadero_face_t>& faces, const nlohmann::json& eyes_mid) {
  const float x = eyes_mid[0].get<float>(), y = eyes_mid[1].get<float>();
  for (size_t i = 0; i < faces.size(); ++i) {
    const gx_pointf_t* q = faces[i].face106.points_array;
    const float d = std::hypot((q[104].x + q[105].x) / 2 - x, (q[104].y + q[105].y) / 2 - y);
    if (d < std::hypot(q[104].x - q[105].x, q[104].y - q[105].y) / 4) return static_cast<int>(i);
  }
  return -1;
}

// The faces are found, described and identified once for the suite.
class RealHeldOutFaces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    faces_ = new std::vector<HeldOutFace>;
    ASSERT_EQ(du_zadero_human_action_create((kHeldOutModels + "/face_video.model").c_str(), 1u << 18, &tracker_), 0)
        << "run scripts/setup-deps.sh, then build the dz_real_models target";
    ASSERT_EQ(du_zadero_face_attribute_create((kHeldOutModels + "/face_attribute.model").c_str(), &attributes_), 0);
    ASSERT_EQ(cv_common_verify_create_from_file((kHeldOutModels + "/face_verify.model").c_str(), &verify_), 0);
    std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/attribute_holdout_labels.json");
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    for (const nlohmann::json& p : doc["pictures"]) {
      const cv::Mat bgr = Picture(p);
      ASSERT_FALSE(bgr.empty()) << p.dump();
      du_zadero_human_action_t found{};
      ASSERT_EQ(du_zadero_human_action_detect(tracker_, bgr.data, GX_PIX_FMT_BGR888, bgr.cols, bgr.rows,
                                              static_cast<int>(bgr.step), 0, DU_ZADERO_FACE_DETECT, &found),
                0);
      const std::vector<du_zadero_face_t> faces(found.p_face, found.p_face + found.face_count);
      du_zadero_attributes_t* records = nullptr;
      ASSERT_EQ(du_zadero_face_attribute_detect2(attributes_, bgr.data, GX_PIX_FMT_BGR888, bgr.cols, bgr.rows,
                                                 static_cast<int>(bgr.step), faces.data(),
                                                 static_cast<int>(faces.size()), &records),
                0);
      cv_image_t image{};
      image.data = bgr.data;
      image.pixel_format = CV_PIX_FMT_BGR888;
      image.width = bgr.cols;
      image.height = bgr.rows;
      image.stride = static_cast<int>(bgr.step);
      for (const nlohmann::json& f : p["faces"]) {
        HeldOutFace face;
        face.where = p.value("file", p.value("clip", "")) + " frame " + std::to_string(p.value("frame", 0)) +
                     " face " + std::to_string(f["number"].get<int>());
        face.label = f;
        const int at = Match(faces, f["eyes_mid"]);
        if (at < 0) {
          ADD_FAILURE() << face.where << " not found";
          continue;
        }
        for (int k = 0; k < records[at].attribute_count; ++k) {
          const du_zadero_attribute_t& a = records[at].p_attributes[k];
          if (std::string(a.category) == "gender") face.gender = a.label;
          if (std::string(a.category) == "emotion") face.emotion = a.label;
        }
        std::vector<float> triples;
        for (const gx_pointf_t& q : faces[static_cast<size_t>(at)].face106.points_array)
          triples.insert(triples.end(), {q.x, q.y, 0.0f});
        cv_landmarks_t marks{};
        marks.points = triples.data();
        marks.point_count = 106;
        cv_feature_header_t** features = nullptr;
        EXPECT_EQ(cv_common_verify_get_feature_with_landmarks(verify_, &image, &marks, 1, 0, &features), 0)
            << face.where;
        if (features != nullptr) {
          face.feature = features[0];
          features[0] = nullptr;
          cv_common_feature_release_array(features, 1);
        }
        faces_->push_back(face);
      }
    }
  }
  static void TearDownTestSuite() {
    for (HeldOutFace& f : *faces_) cv_common_release_buffer(f.feature);
    delete faces_;
    faces_ = nullptr;
    cv_common_verify_destroy(verify_);
    du_zadero_face_attribute_destroy(attributes_);
    du_zadero_human_action_destroy(tracker_);
  }

  static du_zadero_handle_t tracker_;
  static du_zadero_handle_t attributes_;
  static verif_engine::Engine* verify_;
  static std::vector<HeldOutFace>* faces_;
};

du_zadero_handle_t RealHeldOutFaces::tracker_ = nullptr;
du_zadero_handle_t RealHeldOutFaces::attributes_ = nullptr;
verif_engine::Engine* RealHeldOutFaces::verify_ = nullptr;
std::vector<HeldOutFace>* RealHeldOutFaces::faces_ = nullptr;

// Share of the labelled faces whose answer agrees; prints the misses.
struct Tally {
  const char* what;
  int right = 0, all = 0;
  void Count(bool ok, const std::string& where) {
    ++all;
    right += ok;
    if (!ok) std::printf("%s: %s missed\n", what, where.c_str());
  }
  double Share() const { return all > 0 ? static_cast<double>(right) / all : 0.0; }
};

// Gender from the record's label; a clear smile or none from the emotion
// record (the open package has no smile category: "happy" stands for it).
// Here 57 of 58 genders and 42 of 46 smiles agree.
TEST_F(RealHeldOutFaces, GenderAndSmileAgreeWithTheLabels) {
  Tally gender{"gender"}, smile{"smile"};
  ASSERT_NE(faces_, nullptr);
  for (const HeldOutFace& f : *faces_) {
    if (f.label.contains("gender")) gender.Count(f.gender == f.label["gender"].get<std::string>(), f.where);
    if (f.label.contains("smile")) smile.Count((f.emotion == "happy") == f.label["smile"].get<bool>(), f.where);
  }
  std::printf("gender %d of %d, smile %d of %d\n", gender.right, gender.all, smile.right, smile.all);
  EXPECT_GE(gender.all, 55);
  EXPECT_GE(smile.all, 45);
  EXPECT_GE(gender.Share(), 0.94);
  EXPECT_GE(smile.Share(), 0.86);
}

// Every pair of faces: one
// person at or above the package's threshold, two people below it. Here
// 106 of 138 pairs of one person (the webcam man always; the collage's men
// seen years apart down to 0.45) and 1941 of 1942 pairs of two people agree.
TEST_F(RealHeldOutFaces, IdentityTellsTheSamePersonFromOthers) {
  constexpr float kSamePerson = 0.75f;
  Tally same{"same person"}, other{"other people"};
  float lowest_same = 2, highest_other = -2;
  ASSERT_NE(faces_, nullptr);
  for (size_t i = 0; i < faces_->size(); ++i) {
    for (size_t j = i + 1; j < faces_->size(); ++j) {
      const HeldOutFace& a = (*faces_)[i];
      const HeldOutFace& b = (*faces_)[j];
      if (a.feature == nullptr || b.feature == nullptr) continue;
      float score = 0;
      ASSERT_EQ(cv_common_feature_compare(a.feature, b.feature, &score), 0);
      const bool one = a.label.contains("person") && b.label.contains("person") && a.label["person"] == b.label["person"];
      const std::string pair = a.where + " / " + b.where + " " + std::to_string(score);
      if (one) {
        same.Count(score >= kSamePerson, pair);
        lowest_same = std::min(lowest_same, score);
      } else {
        other.Count(score < kSamePerson, pair);
        highest_other = std::max(highest_other, score);
      }
    }
  }
  std::printf("same person %d of %d (lowest %.3f), other people %d of %d (highest %.3f)\n", same.right, same.all,
              lowest_same, other.right, other.all, highest_other);
  EXPECT_GE(same.all, 130);
  EXPECT_GE(same.Share(), 0.72);
  EXPECT_GE(other.Share(), 0.99);
}

// The same two faces of a held-out photograph by every route that keeps
// them the same faces: each colour format at a stride with odd padding (the
// packed ones to the bit; the 4:2:0 ones from the same planes, NV12 and NV21
// read in full range), the frame turned by each quarter turn and mirrored
// with the result's own rotate and mirror calls, set into a larger canvas
// (the same crop up to the rounding of its positions), and doubled. Here
// the floats move by at most 1 year and 0.007 of a score by these routes.
TEST_F(RealHeldOutFaces, SameFacesSameAttributesByEveryRoute) {
  const cv::Mat bgr = cv::imread("/usr/share/doc/libdlib19.1/examples/faces/2009_004587.jpg", cv::IMREAD_COLOR);
  ASSERT_FALSE(bgr.empty());
  du_zadero_human_action_t found{};
  ASSERT_EQ(du_zadero_human_action_detect(tracker_, bgr.data, GX_PIX_FMT_BGR888, bgr.cols, bgr.rows,
                                          static_cast<int>(bgr.step), 0, DU_ZADERO_FACE_DETECT, &found),
            0);
  ASSERT_EQ(found.face_count, 2);
  const std::vector<du_zadero_face_t> faces(found.p_face, found.p_face + 2);
  constexpr int kN = DU_ZADERO_FACE_ATTRIBUTE_FLOATS;
  auto floats = [&](const cv::Mat& m, gx_pixel_format format, int width, int height,
                    std::vector<du_zadero_face_t> at) {
    float* out = nullptr;
    EXPECT_EQ(du_zadero_face_attribute_detect_ext2(attributes_, m.data, format, width, height,
                                                   static_cast<int>(m.step), at.data(), 2, &out),
              0);
    return out != nullptr ? std::vector<float>(out, out + 2 * kN) : std::vector<float>(2 * kN, -1.0f);
  };
  const std::vector<float> base = floats(bgr, GX_PIX_FMT_BGR888, bgr.cols, bgr.rows, faces);
  // Rows of `m` with 7 bytes of padding after each.
  auto padded = [](const cv::Mat& m) {
    cv::Mat out(m.rows, static_cast<int>(m.step) + 7, CV_8UC1, cv::Scalar(77));
    for (int y = 0; y < m.rows; ++y) std::memcpy(out.ptr(y), m.ptr(y), m.step);
    return out;
  };
  struct Route {
    const char* name;
    cv::Mat frame;  // rows at its step
    gx_pixel_format format;
    int width, height;
    std::vector<du_zadero_face_t> faces;
    float age, score;  // the largest moves taken
  };
  std::vector<Route> routes;
  const int w = bgr.cols, h = bgr.rows;
  const std::pair<gx_pixel_format, int> packed[] = {{GX_PIX_FMT_BGRA8888, cv::COLOR_BGR2BGRA},
                                                    {GX_PIX_FMT_RGBA8888, cv::COLOR_BGR2RGBA},
                                                    {GX_PIX_FMT_RGB888, cv::COLOR_BGR2RGB}};
  for (const auto& p : packed) {
    cv::Mat m;
    cv::cvtColor(bgr, m, p.second);
    routes.push_back({"packed colours", padded(m.reshape(1)), p.first, w, h, faces, 0, 0});
  }
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  // I420 planes: luma rows at the stride, chroma rows at half of it.
  const int stride = w + 7;
  cv::Mat planes(h * 3 / 2, stride, CV_8UC1, cv::Scalar(77));
  for (int y = 0; y < h; ++y) std::memcpy(planes.ptr(y), i420.ptr(y), static_cast<size_t>(w));
  const unsigned char* chroma = i420.ptr(h);
  for (int r = 0; r < h; ++r) {
    std::memcpy(planes.ptr(h) + static_cast<size_t>(r) * (stride / 2), chroma + static_cast<size_t>(r) * (w / 2),
                static_cast<size_t>(w / 2));
  }
  routes.push_back({"I420", planes, GX_PIX_FMT_YUV420P, w, h, faces, 1, 0.02f});
  for (const gx_pixel_format f : {GX_PIX_FMT_NV12, GX_PIX_FMT_NV21}) {
    cv::Mat nv = i420.clone();
    const unsigned char* u = i420.ptr(h);
    const unsigned char* v = u + (w / 2) * (h / 2);
    unsigned char* uv = nv.ptr(h);
    for (int i = 0; i < (w / 2) * (h / 2); ++i) {
      uv[2 * i] = f == GX_PIX_FMT_NV12 ? u[i] : v[i];
      uv[2 * i + 1] = f == GX_PIX_FMT_NV12 ? v[i] : u[i];
    }
    routes.push_back({"NV12 or NV21", padded(nv), f, w, h, faces, 1, 0.02f});
  }
  const cv::RotateFlags turns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  for (int k = 1; k <= 4; ++k) {
    cv::Mat m;
    if (k < 4) cv::rotate(bgr, m, turns[k - 1]);
    else cv::flip(bgr, m, 1);
    std::vector<du_zadero_face_t> moved = faces;
    du_zadero_human_action_t result{};
    result.p_face = moved.data();
    result.face_count = 2;
    if (k < 4) du_zadero_human_action_rotate(w, h, k, 0, &result);
    else du_zadero_human_action_mirror(w, &result);
    routes.push_back({k < 4 ? "turned" : "mirrored", m, GX_PIX_FMT_BGR888, m.cols, m.rows, moved, 1, 0.02f});
  }
  cv::Mat canvas(h + 40, w + 60, CV_8UC3, cv::Scalar(30, 200, 90));
  bgr.copyTo(canvas(cv::Rect(37, 21, w, h)));
  cv::Mat doubled;
  cv::resize(bgr, doubled, cv::Size(), 2, 2, cv::INTER_LINEAR);
  std::vector<du_zadero_face_t> inset = faces, twice = faces;
  for (size_t i = 0; i < 2; ++i) {
    for (int k = 0; k < 106; ++k) {
      inset[i].face106.points_array[k].x += 37;
      inset[i].face106.points_array[k].y += 21;
      gx_pointf_t& q = twice[i].face106.points_array[k];
      q = {(q.x + 0.5f) * 2 - 0.5f, (q.y + 0.5f) * 2 - 0.5f};
    }
  }
  routes.push_back({"in a canvas", canvas, GX_PIX_FMT_BGR888, canvas.cols, canvas.rows, inset, 0, 1e-4f});
  routes.push_back({"doubled", doubled, GX_PIX_FMT_BGR888, doubled.cols, doubled.rows, twice, 1, 0.02f});
  for (const Route& r : routes) {
    SCOPED_TRACE(std::string(r.name) + ", format " + std::to_string(r.format));
    const std::vector<float> got = floats(r.frame, r.format, r.width, r.height, r.faces);
    for (int i = 0; i < 2 * kN; ++i) EXPECT_NEAR(got[i], base[i], i % kN == 0 ? r.age : r.score) << "float " << i;
  }
}

}  // namespace
