// The 3D micro-reshape module's document, strength groups, index dictionary
// and its two load paths.
#include <gtest/gtest.h>

#include <cmath>
#include <system_error>

#include "effect3d/face_mesh_model.h"
#include "effect3d/micro_plastic_document.h"
#include "effect3d/micro_plastic_module.h"
#include "effect3d_test_kit.h"
#include "../human_action/log_capture.h"

namespace {

using namespace dovoradad::ar::effect;
using e3d_test::HasLine;

// Two groups: "nose" with a negative and a positive shape, "chin" positive
// only; every shape in sub-mesh 0.
constexpr const char* kTwoGroups = R"({
  "fbx": "face.fbx", "faceMeshName": "face", "plasticArray": [
    {"groupName": "nose", "groupWeight": -0.5, "groupBlendShapes": [
      {"name": "narrow", "blendshapeIndex": 0, "submeshIndex": 0, "minWeight": 0, "maxWeight": 1,
       "isNegativeBS": true},
      {"name": "wide", "blendshapeIndex": 1, "submeshIndex": 0, "minWeight": 0, "maxWeight": 0.8,
       "weight": 0.25}]},
    {"groupName": "chin", "groupWeight": 2, "groupBlendShapes": [
      {"name": "long", "blendshapeIndex": 2, "submeshIndex": 0.0, "minWeight": 0.2,
       "maxWeight": 0.6}]}]})";

// A module parsed from `text` in package "micro" of `env`.
std::unique_ptr<GX3DMicroPlasticModule> MakeModule(e3d_test::Env& env, const std::string& text,
                                                   FaceMeshModel* model, int* result,
                                                   bool waitForMaterial = false) {
  auto module = std::make_unique<GX3DMicroPlasticModule>(env.zip.get(), env.manager.get(), model);
  // The name and the wait flag go in ahead of parseJson, which uses both: "face.fbx" is looked up
  // as "micro/face.fbx", and the flag decides whether the load runs inside the parse or on a
  // loader thread.
  module->setPackageName("micro");
  module->setWaitForMaterial(waitForMaterial);
  *result = module->parseJson(Json::parse(text), "3.0");
  return module;
}

// Gives the first shape of that name in the module's list, or null. Callers dereference the result
// unchecked, so the name has to be one of those in kTwoGroups. They look the shape up again for
// each check and so read its current weight.
const GX3DMicroPlasticBlendShape* Shape(const GX3DMicroPlasticModule& m, const std::string& name) {
  for (const auto& shape : m.getBlendShapes())
    if (shape.name == name) return &shape;
  return nullptr;
}

TEST(MicroPlasticDocument, GroupsAndInitialWeights) {
  struct Case {
    const char* name;
    const char* shapes;  // the "groupBlendShapes" array
    float groupWeight;
    // A driven shape gets min + s * (max - min), where s is the size of the group weight cut to at
    // most 1. Bounds 0.2 and 0.6 with group weight 2 give 0.2 + 1 * 0.4 = 0.6. A shape whose sign
    // does not match the group's keeps its own "weight". The 0 in the row with no accepted shape
    // is never compared.
    float weight;  // of the first accepted shape
    // Reads 3 here, and -1 for the sub-mesh, in the rows whose first accepted shape leaves those
    // keys out: these are the expected defaults. A fractional index loses its fraction, so 1.9
    // becomes 1.
    int32_t blendshape;
    int32_t submesh;
    size_t accepted;
    // Follows the marks in the document, not the accepted shapes: a negative shape dropped for
    // reversed bounds still makes this true.
    bool negativeGroup;
  } cases[] = {
      {"negative group drives a negative shape", R"([{"minWeight": 0, "maxWeight": 1,
         "isNegativeBS": true}])", -0.5f, 0.5f, 3, -1, 1, true},
      {"negative group keeps a positive shape's weight", R"([{"maxWeight": 1, "weight": 0.3}])",
       -0.5f, 0.3f, 3, -1, 1, false},
      {"group weight above 1 counts 1", R"([{"minWeight": 0.2, "maxWeight": 0.6}])", 2.0f, 0.6f,
       3, -1, 1, false},
      {"positive group keeps a negative shape's weight", R"([{"maxWeight": 1, "weight": 0.7,
         "isNegativeBS": true}])", 0.4f, 0.7f, 3, -1, 1, true},
      {"indices truncated", R"([{"blendshapeIndex": 5, "submeshIndex": 1.9, "maxWeight": 1}])",
       0.5f, 0.5f, 5, 1, 1, false},
      {"reversed bounds dropped, negative mark counts",
       R"([{"minWeight": 1, "maxWeight": 0, "isNegativeBS": true}, {"maxWeight": 1}])", 0.5f,
       0.5f, 3, -1, 1, true},
      {"bounds beyond float range dropped", R"([{"minWeight": -1e300, "maxWeight": 1e300}])",
       0.5f, 0.0f, 3, -1, 0, false},
      {"group weight 0 drives a positive shape to its minimum",
       R"([{"minWeight": 0.2, "maxWeight": 0.8, "weight": 0.7}])", 0.0f, 0.2f, 3, -1, 1, false},
      {"equal bounds fix the weight", R"([{"minWeight": 0.4, "maxWeight": 0.4}])", 0.5f, 0.4f, 3,
       -1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GXMicroPlasticDocument document;
    // std::to_string writes six decimals, such as "-0.500000", which is enough for each weight in
    // the table to come back as the same float.
    const std::string text = std::string(R"({"fbx": "f", "faceMeshName": "m", "plasticArray": [
        {"groupName": "g", "groupWeight": )") + std::to_string(c.groupWeight) +
                             R"(, "groupBlendShapes": )" + c.shapes + "}]}";
    dztest::LogCapture log(3);
    ASSERT_EQ(ParseMicroPlasticDocument(Json::parse(text), document), 0);
    ASSERT_EQ(document.groups.size(), 1u);
    const GX3DMicroPlasticGroup& group = document.groups.at(0);
    EXPECT_EQ(group.blendShapes.size(), c.accepted);
    // Fatal on a mismatch, because element 0 is indexed further down.
    ASSERT_EQ(document.blendShapes.size(), c.accepted);
    EXPECT_EQ(group.hasNegativeShapes(), c.negativeGroup);
    // The group keeps the number as the document gave it, 2 included; only the weight derived from
    // it uses the value cut to 1. setGroupWeight differs in that it stores the clamped strength.
    EXPECT_FLOAT_EQ(group.weight, c.groupWeight);
    // A dropped shape does not fail the parse: the result is still 0 and the group exists, just
    // without shapes.
    if (c.accepted == 0) {
      EXPECT_TRUE(HasLine(log.Lines(), "weight min max value error"));
      continue;
    }
    const GX3DMicroPlasticBlendShape& shape = document.blendShapes[0];
    EXPECT_FLOAT_EQ(shape.weight, c.weight);
    EXPECT_FLOAT_EQ(shape.initialWeight, c.weight);
    EXPECT_EQ(shape.blendshapeIndex, c.blendshape);
    EXPECT_EQ(shape.submeshIndex, c.submesh);
    EXPECT_EQ(shape.groupName, "g");
  }
}

TEST(MicroPlasticDocument, RequiredKeysAndDefaults) {
  struct Case {
    const char* text;
    int result;
    // The failing rows share the code -8, so only the log line tells which check fired. An empty
    // text means no line is looked for.
    const char* log;
  } cases[] = {
      {R"({"faceMeshName": "m", "plasticArray": [{}]})", -8, "no fbx path in json."},
      {R"({"fbx": "f", "faceMeshName": "m", "plasticArray": []})", -8,
       "no 3d beautify parts in json."},
      {R"({"fbx": "f", "faceMeshName": "m", "plasticArray": {"a": 1}})", -8,
       "no 3d beautify parts in json."},
      {R"({"fbx": "f", "plasticArray": [{}]})", -8, "no fbx mesh name in json."},
      {R"({"fbx": "f", "faceMeshName": "m", "plasticArray": [{}]})", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dztest::LogCapture log(3);
    GXMicroPlasticDocument document;
    EXPECT_EQ(ParseMicroPlasticDocument(Json::parse(c.text), document), c.result);
    if (*c.log) {
      EXPECT_TRUE(HasLine(log.Lines(), c.log));
    }
    if (c.result == 0) {
      // A group object without keys: "empty", weight 0, no shapes.
      EXPECT_EQ(document.groups.at(0).name, "empty");
      EXPECT_EQ(document.groups.at(0).blendShapes.size(), 0u);
      EXPECT_FALSE(document.hasIndexDictionary);
    }
  }
  // Groups are numbered in their order in the array.
  GXMicroPlasticDocument document;
  ASSERT_EQ(ParseMicroPlasticDocument(
                Json::parse(R"({"fbx": "f", "faceMeshName": "m", "plasticArray": [{}, {}, {}]})"), document),
            0);
  ASSERT_EQ(document.groups.size(), 3u);
  // The position is the only thing that tells these groups apart, as three objects without keys
  // all get the name "empty".
  for (int32_t g = 0; g < 3; ++g) EXPECT_EQ(document.groups.at(g).index, g);
}

TEST(MicroPlasticDocument, IndexDictionaryLines) {
  struct Case {
    const char* name;
    const char* text;
    // A line counts only if it splits into exactly two pieces and both numbers lie in 0 to
    // 2147483647. An empty piece counts in front of the colon but not after it: "5:" is one piece
    // and is ignored, while ":6" has an empty first piece that reads as 0 and gives 0 to 6.
    std::map<int32_t, int32_t> expected;
  } cases[] = {
      {"plain lines", "0:5\n1:7\n", {{0, 5}, {1, 7}}},
      {"two colons or none ignored", "0:5:6\n17\n2:3", {{2, 3}}},
      {"first line of a vertex wins", "4:1\n4:2", {{4, 1}}},
      {"negative vertices dropped", "-1:3\n3:-2\n6:6", {{6, 6}}},
      {"vertices outside int32 dropped",
       "0:0\n-2147483648:1\n2147483647:2147483647\n2147483648:4\n5:4294967296\n",
       {{0, 0}, {2147483647, 2147483647}}},
      {"carriage returns and blanks", "8:9\r\n 10 : 11 \r\n", {{8, 9}, {10, 11}}},
      {"text reads as 0", "a:b", {{0, 0}}},
      {"a trailing colon is one piece", "5:\n:6", {{0, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int32_t, int32_t> map;
    ReadMicroIndexDictionary(c.text, std::strlen(c.text), map);
    EXPECT_EQ(map, c.expected);
  }
  // Entries given beforehand stay.
  std::map<int32_t, int32_t> map{{1, 100}};
  // The length is passed apart from the text: "1:2\n3:4" has 7 characters. The result 1 matches
  // the single entry added, as vertex 1 was already taken and keeps 100.
  EXPECT_EQ(ReadMicroIndexDictionary("1:2\n3:4", 7, map), 1);
  EXPECT_EQ(map, (std::map<int32_t, int32_t>{{1, 100}, {3, 4}}));
}

TEST(MicroPlasticModule, DocumentWithoutModelKeepsGroupsAndRefusesToLoad) {
  e3d_test::Env env;
  env.Load("micro", {{"micro/face.fbx", "FBX"}, {"micro/dic.txt", "0:3\n1:4\n-2:5\n"}});
  dztest::LogCapture log(3);
  int result = 0;
  std::string text = kTwoGroups;
  // Position 1 is just behind the opening brace, so the new key becomes the first one and its
  // trailing comma keeps the JSON valid.
  text.insert(1, R"("indexDicPath": "dic.txt", )");
  auto m = MakeModule(env, text, nullptr, &result);
  EXPECT_EQ(result, -4);
  EXPECT_TRUE(HasLine(log.Lines(), "lib not ready to load fbx yet."));
  EXPECT_EQ(m->moduleType(), 22);
  // The dictionary was read although the parse ended with -4, so the missing model is reported
  // only after the package files were handled. The line "-2:5" is dropped for its negative vertex.
  EXPECT_EQ(m->getFbxToObjMap(), (std::map<int32_t, int32_t>{{0, 3}, {1, 4}}));
  EXPECT_EQ(m->getFaceMeshName(), "face");
  const std::vector<GXMicroGroup> groups = m->microGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "nose");
  EXPECT_TRUE(groups[0].acceptsNegative);
  EXPECT_FLOAT_EQ(groups[0].strength, -0.5f);
  EXPECT_EQ(groups[1].id, 1);
  EXPECT_FALSE(groups[1].acceptsNegative);
  // The chin group starts at 1 (2 clamped): "long" at its maximum.
  EXPECT_FLOAT_EQ(Shape(*m, "long")->weight, 0.6f);
  // The group weight -0.5 drives the negative shape by its size, 0 + 0.5 * (1 - 0) = 0.5, while
  // the positive "wide" keeps the 0.25 from the document.
  EXPECT_FLOAT_EQ(Shape(*m, "narrow")->weight, 0.5f);
  EXPECT_FLOAT_EQ(Shape(*m, "wide")->weight, 0.25f);
  EXPECT_TRUE(m->hasActiveWeight());
  EXPECT_EQ(m->detectConfig(), 0x0040000001000000ULL);
  // No load was started, so the status stays at 0 and does not take over the parse result -4.
  EXPECT_EQ(m->getStatus(), 0);
}

TEST(MicroPlasticModule, FilesMissingFromThePackage) {
  e3d_test::Env env;
  env.Load("micro", {{"micro/face.fbx", "FBX"}});
  FaceMeshModel model;
  dztest::LogCapture log(3);
  int result = 0;
  std::string text = kTwoGroups;
  text.insert(1, R"("indexDicPath": "nothere.txt", )");
  MakeModule(env, text, &model, &result);
  // The FBX is in the package, so this code can only come from the dictionary file.
  EXPECT_EQ(result, -7);
  EXPECT_TRUE(HasLine(log.Lines(), "critical file invalid in asset."));
  std::string other = kTwoGroups;
  // Both names have 8 characters, and the first match is the value of "fbx". This text names no
  // dictionary, so the FBX is the only file that can be missing.
  other.replace(other.find("face.fbx"), 8, "gone.fbx");
  MakeModule(env, other, &model, &result);
  EXPECT_EQ(result, -8);
  EXPECT_TRUE(HasLine(log.Lines(), "fbx file micro/gone.fbx invalid."));
}

TEST(MicroPlasticModule, GroupStrengthBeforeTheLoadEnds) {
  e3d_test::Env env;
  env.Load("micro", {{"micro/face.fbx", "FBX"}});
  int result = 0;
  // Without a model no load begins and the status remains 0, which lets the test set strengths in
  // the state before a load ends without racing a thread.
  auto m = MakeModule(env, kTwoGroups, nullptr, &result);
  dztest::LogCapture log(3);
  // No negative shapes in "chin": refused, nothing changes.
  EXPECT_EQ(m->setGroupWeight(1, -0.3f), -1);
  EXPECT_TRUE(HasLine(log.Lines(), "set negative strength to a non negative part. id is 1"));
  EXPECT_FLOAT_EQ(Shape(*m, "long")->weight, 0.6f);
  EXPECT_EQ(m->setGroupWeight(7, 0.3f), -1);
  EXPECT_TRUE(HasLine(log.Lines(), "3D beauty group with id 7 not found"));
  // 1.7 stores 1; the weight is kept for the model while loading (status 0).
  EXPECT_EQ(m->setGroupWeight(1, 1.7f), 0);
  EXPECT_FLOAT_EQ(m->getGroups().at(1).weight, 1.0f);
  EXPECT_EQ(m->setGroupWeight(1, 0.5f), 0);
  // 0.2 + 0.5 * (0.6 - 0.2) = 0.4.
  EXPECT_FLOAT_EQ(Shape(*m, "long")->weight, 0.4f);
  // Below -1 clamps to -1 on a group with negative shapes; NaN counts 0.
  EXPECT_EQ(m->setGroupWeight(0, -3.0f), 0);
  EXPECT_FLOAT_EQ(m->getGroups().at(0).weight, -1.0f);
  EXPECT_FLOAT_EQ(Shape(*m, "narrow")->weight, 1.0f);
  EXPECT_EQ(m->setGroupWeight(0, std::nanf("")), 0);
  EXPECT_FLOAT_EQ(m->getGroups().at(0).weight, 0.0f);
  // Strength 0 belongs to the positive side, so "wide" is driven to its minimum of 0 and no longer
  // keeps 0.25.
  EXPECT_FLOAT_EQ(Shape(*m, "wide")->weight, 0.0f);
  // By name, and a name of no group.
  EXPECT_EQ(m->setMeshWeight("chin", "long", 1.0f), 0);
  // The value 1 ends at the shape's maximum of 0.6, not at 1.
  EXPECT_FLOAT_EQ(Shape(*m, "long")->weight, 0.6f);
  EXPECT_EQ(m->setBlendShapeWeightByName("M_FaceMesh", "long", 1.0f), -4);
  EXPECT_TRUE(HasLine(log.Lines(), "no blendshape long in group M_FaceMesh found."));
  EXPECT_EQ(m->setBlendShapeWeight(0, 9, 1.0f), -4);
  EXPECT_TRUE(HasLine(log.Lines(), "no blendshape index 9 in group 0 found."));
  float out = 0.0f;
  EXPECT_EQ(m->getBlendShapeWeight(0, 9, &out), -4);
  EXPECT_TRUE(HasLine(log.Lines(), "no blendshape 9 in group 0 for getting weight"));
  // Back to the weights the document gave.
  m->resetWeights();
  EXPECT_FLOAT_EQ(Shape(*m, "long")->weight, 0.6f);
  EXPECT_FLOAT_EQ(Shape(*m, "narrow")->weight, 0.5f);
}

// Replaces the loader thread with one that cannot start.
class NoThreadModule : public GX3DMicroPlasticModule {
 public:
  using GX3DMicroPlasticModule::GX3DMicroPlasticModule;
  // Tells a thread that was tried and failed apart from a load that never asked for one.
  int starts = 0;

 protected:
  // Throws the exception type std::thread itself uses when no thread can be started, so the module
  // has to catch it inside parseJson. The override is reached because the call comes after
  // construction; from the base constructor the base version would run.
  std::thread startLoaderThread() override {
    ++starts;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

TEST(MicroPlasticModule, LoadPathsReportTheFailedLoad) {
  // An FBX the importer refuses: the load's code shows as the parse result
  // on the calling thread, else as the status once the loader is done.
  e3d_test::Env env;
  env.Load("micro", {{"micro/face.fbx", "not an fbx"}});
  // Shared by the three modules below and declared before them, so it outlives them and the loader
  // thread that may still be using it.
  FaceMeshModel model;
  dztest::LogCapture log(3);
  int result = 0;
  auto waiting = MakeModule(env, kTwoGroups, &model, &result, true);
  // The importer's exact code is left open; the other two load paths are compared with the one
  // found here.
  EXPECT_LT(result, 0);
  EXPECT_EQ(waiting->getStatus(), result);
  EXPECT_TRUE(HasLine(log.Lines(), "create 3d micro plastic resource failed"));

  auto threaded = MakeModule(env, kTwoGroups, &model, &result, false);
  // On the threaded path 0 says only that the load was started, not that it worked.
  EXPECT_EQ(result, 0);
  // The status may be read only after this: before the loader is done it could still show the
  // loading value 0.
  threaded->waitForLoad();
  EXPECT_EQ(threaded->getStatus(), waiting->getStatus());

  // Built by hand because MakeModule creates the base class. The wait flag is left unset, and the
  // count of starts shows that the thread path is then taken.
  auto fallback = std::make_unique<NoThreadModule>(env.zip.get(), env.manager.get(), &model);
  fallback->setPackageName("micro");
  result = fallback->parseJson(Json::parse(kTwoGroups), "3.0");
  EXPECT_EQ(fallback->starts, 1);
  // With no thread the load runs on the calling thread, so its code comes back from the parse just
  // as it does for the waiting module.
  EXPECT_EQ(result, waiting->getStatus());
  EXPECT_EQ(fallback->getStatus(), result);
  EXPECT_TRUE(HasLine(log.Lines(), "loader thread not started"));

  // A failed load: weights are kept and the status returned; the frame
  // reports it too.
  EXPECT_EQ(threaded->setBlendShapeWeight(0, 2, 1.0f), threaded->getStatus());
  // The requested 1.0 lies above the shape's maxWeight, so the weight kept is 0.6.
  EXPECT_FLOAT_EQ(Shape(*threaded, "long")->weight, 0.6f);
  EXPECT_TRUE(HasLine(log.Lines(), "for weight"));
  GXEventList events;
  EXPECT_EQ(threaded->update(1, 64, 64, nullptr, events, 0, 40.0f), threaded->getStatus());
}

}  // namespace
