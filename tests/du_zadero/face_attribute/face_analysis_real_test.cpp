// Face attributes and face verification on the packages the build converts
// from the open face-analysis networks (build/*/real_models), on real
// photographs: the faces and their 106 points come from the face package
// through the human-action calls, the attributes through the exported
// face-attribute calls, the identity features through the face library's
// verification and feature-search calls. A missing or damaged model cache
// fails these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "FeatureDatabase.h"
#include "cv_common_face_analysis.h"
#include "du_zadero_face_attribute.h"
#include "du_zadero_human_action.h"

namespace {

constexpr uint32_t kImage = 1u << 18;
// A cosine similarity of the two descriptors at or above this is one person
// (the package's score normalisation maps it to 0.5).
constexpr float kSamePerson = 0.75f;
const std::string kModels = DZ_REAL_MODELS_DIR;
const std::string kDlibFaces = "/usr/share/doc/libdlib19.1/examples/faces/";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

cv::Mat Load(const std::string& path) {
  cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
  EXPECT_FALSE(m.empty()) << path;
  return m;
}

// The face path's faces on a BGR picture, left to right.
std::vector<du_zadero_face_t> FindFaces(du_zadero_handle_t h, const cv::Mat& bgr) {
  du_zadero_human_action_t r{};
  EXPECT_EQ(du_zadero_human_action_detect(h, bgr.data, GX_PIX_FMT_BGR888, bgr.cols, bgr.rows,
                                          static_cast<int>(bgr.step), 0, DU_ZADERO_FACE_DETECT, &r),
            0);
  std::vector<du_zadero_face_t> faces;
  if (r.p_face != nullptr) faces.assign(r.p_face, r.p_face + r.face_count);
  std::sort(faces.begin(), faces.end(), [](const du_zadero_face_t& a, const du_zadero_face_t& b) {
    return a.face106.points_array[104].x < b.face106.points_array[104].x;
  });
  return faces;
}

// A picture with its faces and who they are.
struct Scene {
  std::string name;
  cv::Mat bgr;
  std::vector<du_zadero_face_t> faces;
  std::vector<std::string> people;  // one per face, left to right
};

cv::Mat Turned(const cv::Mat& m, double degrees) {
  cv::Mat out;
  const cv::Mat r = cv::getRotationMatrix2D(cv::Point2f(m.cols * 0.5f, m.rows * 0.5f), degrees, 1.0);
  cv::warpAffine(m, out, r, m.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

cv::Mat Scaled(const cv::Mat& m, double s) {
  cv::Mat out;
  cv::resize(m, out, cv::Size(), s, s, s < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  return out;
}

cv::Mat Relit(const cv::Mat& m, double gain, double shift) {
  cv::Mat out;
  m.convertTo(out, -1, gain, shift);
  return out;
}

class RealFaceAnalysis : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string error = Slurp(kModels + "/ERROR.txt");
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(du_zadero_human_action_create((kModels + "/face_video.model").c_str(), kImage, &tracker_), 0)
        << "run scripts/setup-deps.sh, then build the dz_real_models target";
    scenes_ = new std::vector<Scene>;
    const cv::Mat astronaut = Load(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
    // The woman astronaut, then the same face turned, scaled and re-lit.
    Add("astronaut", astronaut, {"astronaut"});
    Add("astronaut turned 25 degrees", Turned(astronaut, 25), {"astronaut"});
    Add("astronaut turned -20 degrees", Turned(astronaut, -20), {"astronaut"});
    Add("astronaut at half size", Scaled(astronaut, 0.5), {"astronaut"});
    Add("astronaut at 1.6 times", Scaled(astronaut, 1.6), {"astronaut"});
    Add("astronaut darker", Relit(astronaut, 0.55, -10), {"astronaut"});
    Add("astronaut brighter", Relit(astronaut, 1.25, 45), {"astronaut"});
    // dlib's example faces: a girl above her mother; a man; two men with a
    // woman between them (her face some 60 pixels wide in a 500-pixel
    // picture); three other men.
    Add("mother and daughter", Load(kDlibFaces + "2008_001009.jpg"), {"daughter|mother"});
    Add("man", Load(kDlibFaces + "Tom_Cruise_avp_2014_4.jpg"), {"man"});
    Add("two men", Load(kDlibFaces + "2008_001322.jpg"), {"younger man", "woman", "older man"});
    Add("three men", Load(kDlibFaces + "2008_002506.jpg"), {"man 1", "man 2", "man 3"});
  }
  static void TearDownTestSuite() {
    delete scenes_;
    scenes_ = nullptr;
    du_zadero_human_action_destroy(tracker_);
    tracker_ = nullptr;
  }

  // "a|b": two faces, the upper one first.
  static void Add(const std::string& name, const cv::Mat& bgr, std::vector<std::string> people) {
    Scene s{name, bgr, FindFaces(tracker_, bgr), people};
    if (people.size() == 1 && people[0].find('|') != std::string::npos) {
      const std::string both = people[0];
      std::sort(s.faces.begin(), s.faces.end(), [](const du_zadero_face_t& a, const du_zadero_face_t& b) {
        return a.face106.points_array[104].y < b.face106.points_array[104].y;
      });
      s.people = {both.substr(0, both.find('|')), both.substr(both.find('|') + 1)};
    }
    scenes_->push_back(std::move(s));
  }

  static const Scene& Find(const std::string& name) {
    for (const Scene& s : *scenes_)
      if (s.name == name) return s;
    static const Scene none;
    ADD_FAILURE() << "no scene " << name;
    return none;
  }

  static du_zadero_handle_t tracker_;
  static std::vector<Scene>* scenes_;
};

du_zadero_handle_t RealFaceAnalysis::tracker_ = nullptr;
std::vector<Scene>* RealFaceAnalysis::scenes_ = nullptr;

TEST_F(RealFaceAnalysis, EveryPhotographShowsItsFaces) {
  for (const Scene& s : *scenes_) EXPECT_EQ(s.faces.size(), s.people.size()) << s.name;
}
// One face's attributes as the exported calls give them.
struct Attributes {
  std::string gender, emotion;
  int age = -1;
  float gender_score = 0, emotion_score = 0;
  float floats[DU_ZADERO_FACE_ATTRIBUTE_FLOATS] = {};
};

std::vector<Attributes> Describe(du_zadero_handle_t h, const Scene& s) {
  std::vector<Attributes> out(s.faces.size());
  if (s.faces.empty()) return out;
  du_zadero_attributes_t* records = nullptr;
  EXPECT_EQ(du_zadero_face_attribute_detect2(h, s.bgr.data, GX_PIX_FMT_BGR888, s.bgr.cols, s.bgr.rows,
                                             static_cast<int>(s.bgr.step), s.faces.data(),
                                             static_cast<int>(s.faces.size()), &records),
            0);
  if (records == nullptr) return out;
  for (size_t i = 0; i < s.faces.size(); ++i) {
    for (int k = 0; k < records[i].attribute_count; ++k) {
      const du_zadero_attribute_t& a = records[i].p_attributes[k];
      const std::string category = a.category;
      if (category == "age") out[i].age = std::atoi(a.label);
      if (category == "gender") out[i].gender = a.label, out[i].gender_score = a.score;
      if (category == "emotion") out[i].emotion = a.label, out[i].emotion_score = a.score;
    }
  }
  float* floats = nullptr;
  EXPECT_EQ(du_zadero_face_attribute_detect_ext2(h, s.bgr.data, GX_PIX_FMT_BGR888, s.bgr.cols, s.bgr.rows,
                                                 static_cast<int>(s.bgr.step), s.faces.data(),
                                                 static_cast<int>(s.faces.size()), &floats),
            0);
  for (size_t i = 0; i < s.faces.size() && floats != nullptr; ++i) {
    std::copy(floats + i * DU_ZADERO_FACE_ATTRIBUTE_FLOATS, floats + (i + 1) * DU_ZADERO_FACE_ATTRIBUTE_FLOATS,
              out[i].floats);
  }
  return out;
}

// Age, gender and expression in plausible ranges. Ages are the network's
// expectation over 100 classes; on these photographs it reads adults a few
// years young, so the ranges are wide. Every face here smiles but one.
TEST_F(RealFaceAnalysis, AttributesOfThePhotographsArePlausible) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_face_attribute_create((kModels + "/face_attribute.model").c_str(), &h), 0);
  struct Expect {
    const char* scene;
    const char* person;
    const char* gender;  // null: not asserted
    int min_age, max_age;
    const char* emotion;  // null: not asserted
  };
  const Expect cases[] = {
      {"astronaut", "astronaut", "female", 25, 50, "happy"},
      {"mother and daughter", "mother", "female", 20, 55, "happy"},
      {"mother and daughter", "daughter", nullptr, 5, 25, nullptr},
      {"man", "man", "male", 30, 65, "happy"},
      {"two men", "younger man", "male", 30, 65, nullptr},
      {"two men", "woman", "female", 35, 80, "happy"},
      {"two men", "older man", "male", 45, 85, nullptr},
      {"three men", "man 2", "male", 20, 55, "happy"},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + ": " + c.person);
    const Scene& s = Find(c.scene);
    const std::vector<Attributes> all = Describe(h, s);
    const auto at = std::find(s.people.begin(), s.people.end(), c.person) - s.people.begin();
    ASSERT_LT(static_cast<size_t>(at), all.size());
    const Attributes& a = all[at];
    EXPECT_GE(a.age, c.min_age);
    EXPECT_LE(a.age, c.max_age);
    // Slot 0 holds the same age as the record's label; slot 1 the
    // probability of a man's face.
    EXPECT_EQ(a.floats[0], static_cast<float>(a.age));
    if (c.gender != nullptr) {
      EXPECT_EQ(a.gender, c.gender);
      EXPECT_GE(a.gender_score, 0.8f);
      EXPECT_NEAR(a.floats[1], a.gender == "male" ? a.gender_score : 1 - a.gender_score, 1e-6);
    }
    if (c.emotion != nullptr) {
      EXPECT_EQ(a.emotion, c.emotion);
      EXPECT_GE(a.emotion_score, 0.6f);
      EXPECT_FLOAT_EQ(a.floats[17], a.emotion_score);  // the happy slot
    }
  }
  du_zadero_face_attribute_destroy(h);
}

// The same face turned, scaled and re-lit keeps its gender and expression,
// and its age within 8 years of the photograph's.
TEST_F(RealFaceAnalysis, AttributesHoldAcrossTurnsScalesAndLight) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_face_attribute_create((kModels + "/face_attribute.model").c_str(), &h), 0);
  const std::vector<Attributes> base = Describe(h, Find("astronaut"));
  ASSERT_EQ(base.size(), 1u);
  for (const Scene& s : *scenes_) {
    if (s.people.size() != 1 || s.people[0] != "astronaut" || s.name == "astronaut") continue;
    SCOPED_TRACE(s.name);
    const std::vector<Attributes> a = Describe(h, s);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].gender, "female");
    EXPECT_EQ(a[0].emotion, "happy");
    EXPECT_NEAR(a[0].age, base[0].age, 8);
  }
  du_zadero_face_attribute_destroy(h);
}

// The float form of every face of a frame.
std::vector<float> Floats(du_zadero_handle_t h, const unsigned char* pixels, gx_pixel_format format, int width,
                          int height, int stride, const std::vector<du_zadero_face_t>& faces) {
  float* floats = nullptr;
  EXPECT_EQ(du_zadero_face_attribute_detect_ext2(h, pixels, format, width, height, stride, faces.data(),
                                                 static_cast<int>(faces.size()), &floats),
            0);
  if (floats == nullptr) return std::vector<float>(faces.size() * DU_ZADERO_FACE_ATTRIBUTE_FLOATS, -1.0f);
  return std::vector<float>(floats, floats + faces.size() * DU_ZADERO_FACE_ATTRIBUTE_FLOATS);
}

// The attributes follow the face, not the route it came by: three faces
// given in the other order, or each alone, or in an RGBA frame at a padded
// stride, give the same floats to the bit; in the frame turned a quarter
// turn, with the faces turned by the library's own result rotation, they
// are the same crops up to resampling (the network itself moves more when
// the points move half a pixel: 3 years, 0.07 of the male score).
TEST_F(RealFaceAnalysis, AttributesFollowTheFaceThroughOrderFormatAndTurn) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_face_attribute_create((kModels + "/face_attribute.model").c_str(), &h), 0);
  const Scene& s = Find("three men");
  ASSERT_EQ(s.faces.size(), 3u);
  constexpr size_t kN = DU_ZADERO_FACE_ATTRIBUTE_FLOATS;
  const std::vector<float> base =
      Floats(h, s.bgr.data, GX_PIX_FMT_BGR888, s.bgr.cols, s.bgr.rows, static_cast<int>(s.bgr.step), s.faces);
  auto same_face = [&](const std::vector<float>& got, size_t at, size_t face, const char* route) {
    for (size_t k = 0; k < kN; ++k) EXPECT_EQ(got[at * kN + k], base[face * kN + k]) << route << ", face " << face << ", float " << k;
  };
  const std::vector<du_zadero_face_t> reversed(s.faces.rbegin(), s.faces.rend());
  const std::vector<float> back =
      Floats(h, s.bgr.data, GX_PIX_FMT_BGR888, s.bgr.cols, s.bgr.rows, static_cast<int>(s.bgr.step), reversed);
  for (size_t i = 0; i < 3; ++i) {
    same_face(back, 2 - i, i, "reversed");
    same_face(Floats(h, s.bgr.data, GX_PIX_FMT_BGR888, s.bgr.cols, s.bgr.rows, static_cast<int>(s.bgr.step),
                     {s.faces[i]}),
              0, i, "alone");
  }
  cv::Mat rgba;
  cv::cvtColor(s.bgr, rgba, cv::COLOR_BGR2RGBA);
  cv::Mat padded(rgba.rows, rgba.cols + 3, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  rgba.copyTo(padded(cv::Rect(0, 0, rgba.cols, rgba.rows)));
  const std::vector<float> four = Floats(h, padded.data, GX_PIX_FMT_RGBA8888, rgba.cols, rgba.rows,
                                         static_cast<int>(padded.step), s.faces);
  for (size_t i = 0; i < 3; ++i) same_face(four, i, i, "RGBA padded");
  cv::Mat turned;
  cv::rotate(s.bgr, turned, cv::ROTATE_90_CLOCKWISE);
  std::vector<du_zadero_face_t> moved(3);
  for (size_t i = 0; i < 3; ++i) moved[i].face106 = s.faces[i].face106;
  du_zadero_human_action_t result{};
  result.p_face = moved.data();
  result.face_count = 3;
  du_zadero_human_action_rotate(s.bgr.cols, s.bgr.rows, 1, 0, &result);
  const std::vector<float> quarter =
      Floats(h, turned.data, GX_PIX_FMT_BGR888, turned.cols, turned.rows, static_cast<int>(turned.step), moved);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("turned a quarter, face " + std::to_string(i));
    EXPECT_NEAR(quarter[i * kN], base[i * kN], 1.0f);  // age
    EXPECT_NEAR(quarter[i * kN + 1], base[i * kN + 1], 0.01f);
    EXPECT_NEAR(quarter[i * kN + 17], base[i * kN + 17], 0.01f);  // happy
  }
  du_zadero_face_attribute_destroy(h);
}

// The face library's identity features of every face of every scene.
struct Identity {
  std::string scene, person;
  cv_feature_header_t* feature = nullptr;
};

class RealFaceVerification : public RealFaceAnalysis {
 protected:
  void SetUp() override {
    ASSERT_EQ(cv_common_verify_create_from_file((kModels + "/face_verify.model").c_str(), &engine_), 0);
    for (const Scene& s : *scenes_) {
      if (s.faces.empty()) continue;
      std::vector<std::vector<float>> triples(s.faces.size());
      std::vector<cv_landmarks_t> marks(s.faces.size());
      for (size_t i = 0; i < s.faces.size(); ++i) {
        for (int k = 0; k < 106; ++k) {
          triples[i].insert(triples[i].end(), {s.faces[i].face106.points_array[k].x,
                                               s.faces[i].face106.points_array[k].y, 0.0f});
        }
        marks[i].points = triples[i].data();
        marks[i].point_count = 106;
      }
      cv_image_t image{};
      image.data = s.bgr.data;
      image.pixel_format = CV_PIX_FMT_BGR888;
      image.width = s.bgr.cols;
      image.height = s.bgr.rows;
      image.stride = static_cast<int>(s.bgr.step);
      cv_feature_header_t** features = nullptr;
      ASSERT_EQ(cv_common_verify_get_feature_with_landmarks(engine_, &image, marks.data(),
                                                            static_cast<int>(marks.size()), 0, &features),
                0)
          << s.name;
      for (size_t i = 0; i < s.faces.size(); ++i) {
        ids_.push_back({s.name, i < s.people.size() ? s.people[i] : "?", features[i]});
        features[i] = nullptr;
      }
      cv_common_feature_release_array(features, static_cast<int>(s.faces.size()));
    }
  }
  void TearDown() override {
    for (Identity& id : ids_) cv_common_release_buffer(id.feature);
    cv_common_verify_destroy(engine_);
  }

  verif_engine::Engine* engine_ = nullptr;
  std::vector<Identity> ids_;
};

// Every pair of faces: one person at or above the threshold, two people
// below it.
TEST_F(RealFaceVerification, SamePersonAboveTheThresholdOthersBelow) {
  int length = 0;
  ASSERT_EQ(cv_common_verify_get_feature_length(engine_, &length), 0);
  EXPECT_EQ(length, 1024);
  ASSERT_GE(ids_.size(), 15u);
  float lowest_same = 2, highest_other = -2;
  for (size_t i = 0; i < ids_.size(); ++i) {
    for (size_t j = i + 1; j < ids_.size(); ++j) {
      float score = 0;
      ASSERT_EQ(cv_common_feature_compare(ids_[i].feature, ids_[j].feature, &score), 0);
      const bool same = ids_[i].person == ids_[j].person;
      const std::string pair = ids_[i].scene + " / " + ids_[i].person + " vs " + ids_[j].scene + " / " +
                               ids_[j].person + ": " + std::to_string(score);
      if (same) {
        EXPECT_GE(score, kSamePerson) << pair;
        lowest_same = std::min(lowest_same, score);
      } else {
        EXPECT_LT(score, kSamePerson) << pair;
        highest_other = std::max(highest_other, score);
      }
    }
  }
  std::printf("lowest same-person score %.3f, highest other-person score %.3f\n", lowest_same, highest_other);
}

// The feature database of the test photographs' people: a turned, a scaled
// and a re-lit astronaut find her first, above the threshold, also from
// packed features; the package's score normalisation puts the threshold at
// 0.5.
TEST_F(RealFaceVerification, GalleryFindsTheSamePerson) {
  FeatureDatabase db;
  std::vector<const cv_feature_header_t*> gallery;
  std::vector<std::string> who;
  for (const Identity& id : ids_) {
    if (id.scene.rfind("astronaut ", 0) == 0) continue;  // only the photograph itself
    gallery.push_back(id.feature);
    who.push_back(id.person);
  }
  std::vector<int32_t> gallery_ids(gallery.size(), -1);
  ASSERT_TRUE(db.AddFeatures(gallery.data(), static_cast<int>(gallery.size()), gallery_ids.data()));
  for (const Identity& q : ids_) {
    if (q.scene.rfind("astronaut ", 0) != 0) continue;
    SCOPED_TRACE(q.scene);
    const size_t bytes = static_cast<size_t>(q.feature->len);
    std::unique_ptr<char[]> packed(new char[bytes]);
    std::copy(reinterpret_cast<const char*>(q.feature), reinterpret_cast<const char*>(q.feature) + bytes,
              packed.get());
    auto* p = reinterpret_cast<cv_feature_header_t*>(packed.get());
    ASSERT_EQ(cv_common_feature_compress(p), 0);
    for (const cv_feature_header_t* query : {static_cast<const cv_feature_header_t*>(q.feature),
                                             static_cast<const cv_feature_header_t*>(p)}) {
      int32_t ids[3] = {-1, -1, -1}, count = 0;
      float scores[3] = {};
      ASSERT_TRUE(db.Search(query, 3, ids, scores, &count));
      ASSERT_EQ(count, 3);
      const size_t at = std::find(gallery_ids.begin(), gallery_ids.end(), ids[0]) - gallery_ids.begin();
      ASSERT_LT(at, who.size());
      EXPECT_EQ(who[at], "astronaut");
      EXPECT_GE(scores[0], kSamePerson);
      EXPECT_LT(scores[1], kSamePerson);
    }
  }
  FeatureDatabase* search = nullptr;
  ASSERT_EQ(cv_common_feature_search_create_from_file((kModels + "/face_verify.model").c_str(), &search), 0);
  float score = 0;
  ASSERT_EQ(cv_common_feature_search_normalize_score(search, &score, kSamePerson), 0);
  EXPECT_FLOAT_EQ(score, 0.5f);
  cv_common_feature_search_destroy(search);
}

}  // namespace
