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

}  // namespace
