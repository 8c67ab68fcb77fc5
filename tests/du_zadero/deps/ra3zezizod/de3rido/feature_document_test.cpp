// Feature documents: the type table, the lenient member rules, rotations in
// both forms, bindings, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <Eigen/Geometry>

#include "Face3DSupport/feature_document.h"
#include "gl_test_fixture.h"

namespace {

// Passes the length explicitly, so an empty text reaches the reader as zero bytes.
int Read(const std::string& text, FeatureDocument* doc) { return ReadFeatureDocument(text.data(), text.size(), doc); }

// Places params, itself a JSON value, as the featureParams of the single model in the list. The
// tail closes the model, the list, parts3d and the root in that order.
std::string Document(const std::string& params) {
  return R"({"parts3d": {"modelList": [{"name": "x", "featureParams": )" + params + "}]}}";
}

// Every row names Bip001 Head as parent bone. The five body-wear types must replace it with Bip001
// Pelvis, the others keep it. Glass with a capital shows that matching is case-sensitive and that
// an unknown type still loads with 0.
TEST(FeatureDocument, TypesAndTheirFlags) {
  struct Case {
    const char* type;
    FeatureType want;
    bool attached, same_skeleton;
    const char* bone;
  };
  const Case cases[] = {
      {"glass", FeatureType::kGlass, false, false, "Bip001 Head"},
      {"tail", FeatureType::kTail, false, false, "Bip001 Head"},
      {"hair", FeatureType::kHair, true, false, "Bip001 Head"},
      {"cloth", FeatureType::kCloth, true, true, "Bip001 Pelvis"},
      {"pants", FeatureType::kPants, true, true, "Bip001 Pelvis"},
      {"socks", FeatureType::kSocks, true, true, "Bip001 Pelvis"},
      {"shoes", FeatureType::kShoes, true, true, "Bip001 Pelvis"},
      {"suits", FeatureType::kSuits, true, true, "Bip001 Pelvis"},
      {"test", FeatureType::kTest, false, false, "Bip001 Head"},
      {"Glass", FeatureType::kUnknown, false, false, "Bip001 Head"},
  };
  for (const Case& c : cases) {
    // A fresh document for each row, so no flag can carry over from the row before.
    FeatureDocument doc;
    const std::string params = std::string(R"({"featureType": ")") + c.type +
                               R"(", "parent": {"boneName": "Bip001 Head", "metaSceneName": "s"}})";
    ASSERT_EQ(Read(Document(params), &doc), 0) << c.type;
    EXPECT_EQ(doc.type, c.want) << c.type;
    EXPECT_EQ(doc.description.attached, c.attached) << c.type;
    EXPECT_EQ(doc.description.sameSkeleton, c.same_skeleton) << c.type;
    EXPECT_EQ(doc.description.bone_name, c.bone) << c.type;
    // No row has a bindBones member, and hair alone does not count as having bound bones.
    EXPECT_FALSE(doc.description.boundBones) << c.type;
  }
  // Body wear: only a present true or an absent member shares the skeleton.
  FeatureDocument doc;
  ASSERT_EQ(Read(Document(R"({"featureType": "cloth", "IsSameSkeletal": false})"), &doc), 0);
  EXPECT_FALSE(doc.description.sameSkeleton);
  // The number 1 is not the JSON value true, so it does not share the skeleton.
  ASSERT_EQ(Read(Document(R"({"featureType": "cloth", "IsSameSkeletal": 1})"), &doc), 0);
  EXPECT_FALSE(doc.description.sameSkeleton);
}

TEST(FeatureDocument, TransformRotationsInBothForms) {
  FeatureDocument doc;
  ASSERT_EQ(Read(Document(R"({"featureType": "glass", "featureTransform": {
      "localPosition": {"x": 1, "y": "two", "z": 3},
      "localRotation": {"x": 0.1, "y": 0.2, "z": 0.3, "w": 0.9},
      "localScale": {"x": 2, "y": 2}}})"),
                 &doc),
            0);
  const FeatureDescription& d = doc.description;
  EXPECT_EQ(d.position[0], 1.0f);
  EXPECT_EQ(d.position[1], 0.0f);  // wrong type reads 0
  EXPECT_EQ(d.position[2], 3.0f);
  // An absent member reads 0 as well, so a scale given without z becomes 0 there and not 1.
  EXPECT_EQ(d.scale[2], 0.0f);
  // With a w member the four values are stored as given, without normalising. Their squared length
  // is 0.01 + 0.04 + 0.09 + 0.81 = 0.95, so normalising would turn 0.1 into about 0.103 and break
  // the exact comparison.
  EXPECT_EQ(d.rotation[0], 0.1f);
  EXPECT_EQ(d.rotation[3], 0.9f);

  // Three members: Euler radians, composed x, then y, then z.
  ASSERT_EQ(Read(Document(R"({"featureTransform": {"localRotation": {"x": 0.3, "y": -0.5, "z": 1.1}}})"), &doc), 0);
  const Eigen::Quaterniond want = Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX()) *
                                  Eigen::AngleAxisd(-0.5, Eigen::Vector3d::UnitY()) *
                                  Eigen::AngleAxisd(1.1, Eigen::Vector3d::UnitZ());
  // The components are compared one by one, with w last, so the sign must match too, although q
  // and -q describe the same rotation.
  EXPECT_NEAR(doc.description.rotation[0], want.x(), 1e-6);
  EXPECT_NEAR(doc.description.rotation[1], want.y(), 1e-6);
  EXPECT_NEAR(doc.description.rotation[2], want.z(), 1e-6);
  EXPECT_NEAR(doc.description.rotation[3], want.w(), 1e-6);

  // Numbers past the float range are clamped, not converted blindly.
  ASSERT_EQ(Read(Document(R"({"featureTransform": {"localPosition": {"x": 1e300, "y": -1e300, "z": 0},
      "localRotation": {"x": 1e300, "y": 0, "z": 0}}})"), &doc), 0);
  // The largest finite float. Converting 1e300 to float directly would be undefined behaviour,
  // which is why the limit is applied while the value is still a double.
  EXPECT_EQ(doc.description.position[0], 3.4028234663852886e38f);
  EXPECT_EQ(doc.description.position[1], -3.4028234663852886e38f);

  // Empty rotation object: the zero quaternion.
  ASSERT_EQ(Read(Document(R"({"featureTransform": {"localRotation": {}}})"), &doc), 0);
  // Three absent angles read as 0 would give the identity with w = 1, so the empty object has to
  // be told apart from the Euler form.
  for (float v : doc.description.rotation) EXPECT_EQ(v, 0.0f);
}

TEST(FeatureDocument, HairBindings) {
  FeatureDocument doc;
  ASSERT_EQ(Read(Document(R"({"featureType": "hair", "parent": {"boneName": "Bip001 Head"}, "bindBones": [
      {"featureBone": "hair_root", "parentBone": "Bip001 Head",
       "boneTransform": {"localPosition": {"x": 0, "y": 1, "z": 0},
                         "localRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
                         "localScale": {"x": 1, "y": 1, "z": 1}}},
      {"featureBone": "hair_tip", "parentBone": "Bip001 Neck",
       "boneTransform": {"localRotation": {"x": 0, "y": 0, "z": 1.5707963}}}]})"),
                 &doc),
            0);
  const FeatureDescription& d = doc.description;
  EXPECT_TRUE(d.attached);
  EXPECT_TRUE(d.boundBones);
  EXPECT_EQ(d.feature_bones, (std::vector<std::string>{"hair_root", "hair_tip"}));
  EXPECT_EQ(d.parent_bones, (std::vector<std::string>{"Bip001 Head", "Bip001 Neck"}));
  // The second binding has no localPosition but still adds an entry, which keeps positions at the
  // same index as the bone names.
  ASSERT_EQ(d.bone_positions.size(), 2u);
  EXPECT_EQ(d.bone_positions[0].y, 1.0f);
  ASSERT_EQ(d.bone_rotations.size(), 2u);
  EXPECT_EQ(d.bone_rotations[0].w, 1.0f);
  // The Euler binding keeps its angles and gets a quaternion too.
  ASSERT_EQ(d.bone_euler_angles.size(), 1u);
  // A quarter turn about z has the half angle 0.785, and its sine and cosine are both sqrt(0.5),
  // about 0.707.
  EXPECT_NEAR(d.bone_rotations[1].z, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(d.bone_rotations[1].w, std::sqrt(0.5), 1e-6);
}

// Two codes split the failures: -8 when the text parses but holds no model (empty list, no list,
// root not an object), and -1 when it does not parse, which includes empty text.
TEST(FeatureDocument, Refusals) {
  FeatureDocument doc;
  EXPECT_EQ(Read(R"({"parts3d": {"modelList": []}})", &doc), -8);
  EXPECT_EQ(Read(R"({"parts3d": {}})", &doc), -8);
  EXPECT_EQ(Read("[]", &doc), -8);
  // Starts here so that it holds just the messages of the two parse failures.
  dz_test::LogCapture log;
  EXPECT_EQ(Read("{not json", &doc), -1);
  EXPECT_EQ(Read("", &doc), -1);
  EXPECT_NE(log.text().find("feature json error"), std::string::npos);
  // A first element that is no object reads as an empty description.
  ASSERT_EQ(Read(R"({"parts3d": {"modelList": [7]}})", &doc), 0);
  EXPECT_EQ(doc.type, FeatureType::kUnknown);
  EXPECT_TRUE(doc.description.bone_name.empty());
}

}  // namespace
