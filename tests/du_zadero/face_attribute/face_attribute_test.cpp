// The face-attribute handle over a scripted attribute detector: the record
// and float rules of both detector kinds as tables, the exported family's
// argument checks, result ownership and failures part-way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cv_common_model.h"
#include "du_zadero_face_attribute.h"
#include "face_attribute/GXFaceAttribute.h"
#include "comma_locale.h"
#include "largest_allocation.h"
#include "log_capture.h"
#include "package_writer.h"
#include "scripted_network.h"

namespace {

using dovoradad::GXFaceAttribute;

struct Category {
  std::string name;
  int best;
  std::vector<std::pair<std::string, float>> labels;
};

// The scripted detector: each detect answers the next list of categories.
struct Script {
  std::deque<std::vector<Category>> answers;
  std::deque<int> codes;  // detector codes per call (0 when empty)
  std::vector<int> borders;
  int live = 0;
  std::string package_name;
  std::vector<float> landmarks;  // the label model's latest face
  int crop_code = 0;
  int destroyed = 0;        // network detectors
  int labels_destroyed = 0;  // label-model detectors
  // Destroyed from inside the next detect, where a callback would.
  du_zadero_handle_t destroy_during_detect = nullptr;
};
Script* g_script = nullptr;
int g_detector_tag;

void GetName(cv_common_model_t package, char* name) {
  if (package == nullptr) {
    std::strcpy(name, g_script->package_name.c_str());
  } else {
    cv_common_model_get_name(package, name);
  }
}

int Create(cv_common_model_t, vizov::AttributeBase** out) {
  *out = reinterpret_cast<vizov::AttributeBase*>(&g_detector_tag);
  return g_script->codes.empty() || g_script->codes.front() == 0 ? 0 : -9;
}

void Release(cv_attribute_category_t* result, int count);

// As a detector's C entry does, memory that runs out while the list is made
// is answered with -3 and nothing handed out.
int Answer(cv_attribute_category_t** out, int* count) {
  du_zadero_face_attribute_destroy(std::exchange(g_script->destroy_during_detect, nullptr));
  int code = 0;
  if (!g_script->codes.empty()) {
    code = g_script->codes.front();
    g_script->codes.pop_front();
  }
  if (code != 0) return code;
  cv_attribute_category_t* list = nullptr;
  int listed = 0;
  try {
    std::vector<Category> cats;
    if (!g_script->answers.empty()) {
      cats = g_script->answers.front();
      g_script->answers.pop_front();
    }
    list = new cv_attribute_category_t[cats.size() + 1]();
    listed = static_cast<int>(cats.size());
    ++g_script->live;
    for (size_t i = 0; i < cats.size(); ++i) {
      cv_attribute_category_t& c = list[i];
      std::memcpy(c.name, cats[i].name.c_str(), std::min<size_t>(32, cats[i].name.size() + 1));
      c.best = cats[i].best;
      // Exactly the labels listed: a read past the list shows under
      // AddressSanitizer.
      c.labels = new cv_attribute_label_t[cats[i].labels.size()]();
      c.label_count = static_cast<int>(cats[i].labels.size());
      for (size_t k = 0; k < cats[i].labels.size(); ++k) {
        std::strncpy(c.labels[k].label, cats[i].labels[k].first.c_str(), 31);
        c.labels[k].score = cats[i].labels[k].second;
      }
    }
  } catch (const std::bad_alloc&) {
    if (list != nullptr) Release(list, listed);
    return -3;
  }
  *out = list;
  *count = listed;
  return 0;
}

int Detect(vizov::AttributeBase*, const cv_image_t* crop, cv_attribute_category_t** out,
           int* count) {
  EXPECT_EQ(crop->width, 178);
  EXPECT_EQ(crop->height, 218);
  return Answer(out, count);
}

int DetectLabels(vizov::AttributeBase*, const cv_image_t* image, const cv_landmarks_t* face,
                 cv_attribute_category_t** out, int* count) {
  EXPECT_EQ(image->pixel_format, CV_PIX_FMT_BGR888);
  EXPECT_EQ(image->stride, image->width * 3);
  EXPECT_EQ(face->point_count, 106);
  g_script->landmarks.assign(face->points, face->points + 3 * face->point_count);
  return Answer(out, count);
}

void Release(cv_attribute_category_t* result, int count) {
  for (int i = 0; i < count; ++i) delete[] result[i].labels;
  delete[] result;
  --g_script->live;
}

void Destroy(vizov::AttributeBase*) {
  if (g_script != nullptr) ++g_script->destroyed;
}

void DestroyLabels(vizov::AttributeBase*) {
  if (g_script != nullptr) ++g_script->labels_destroyed;
}

int Crop(const cv_image_t* image, const float* points, int count, cv_image_t** out, int border) {
  g_script->borders.push_back(border);
  if (g_script->crop_code != 0) return g_script->crop_code;
  return cv_common_align_face_crop(image, points, count, out, border);
}

const dovoradad::GXAttributeLibrary kScripted = {
    &GetName, &Create,  &Create,  &Detect,  &DetectLabels,
    &Release, &Release, &Destroy, &DestroyLabels, &Crop,
};

struct Kit {
  Script script;
  const dovoradad::GXAttributeLibrary* previous;
  std::vector<unsigned char> rgba = std::vector<unsigned char>(240 * 200 * 4, 128);
  Kit() {
    g_script = &script;
    previous = dovoradad::gx_set_attribute_calls(&kScripted);
  }
  ~Kit() {
    dovoradad::gx_set_attribute_calls(previous);
    EXPECT_EQ(script.live, 0);
    g_script = nullptr;
  }
  std::unique_ptr<GXFaceAttribute> Make(const std::string& name) {
    script.package_name = name;
    auto object = std::make_unique<GXFaceAttribute>();
    EXPECT_EQ(object->init(nullptr), 0);
    return object;
  }
};

std::vector<du_zadero_106_t> Faces(int n) {
  std::vector<du_zadero_106_t> faces(n);
  for (du_zadero_106_t& f : faces) {
    for (int i = 0; i < 106; ++i) {
      f.points_array[i] = gx_pointf_t{60.0f + (i % 11) * 10, 50.0f + (i / 11) * 10};
    }
  }
  return faces;
}

// An exported handle over a scripted network package (a Kit must be live).
du_zadero_handle_t NetworkHandle() {
  dz_test::RegisterScriptedNetwork();
  const std::string attribute = dz_test::WriteDetectorPackage("M_Attribute_MTNet_1", {}, {});
  du_zadero_handle_t handle = nullptr;
  EXPECT_EQ(du_zadero_face_attribute_create_from_buffer(
                reinterpret_cast<const unsigned char*>(attribute.data()),
                static_cast<int>(attribute.size()), &handle),
            0);
  return handle;
}

struct RecordCase {
  const char* what;
  bool network;
  std::vector<Category> answer;
  const char* category;  // of the first record
  const char* label;
  float score;
};

TEST(FaceAttribute, RecordRulesOfBothKinds) {
  const std::string long_name(32, 'n');  // no terminator inside the field
  const RecordCase cases[] = {
      {"age rounds after 0.449", true, {{"age", 0, {{"a", 23.6f}}}}, "age", "24", 1.0f},
      {"age 23.5", true, {{"age", 0, {{"a", 23.5f}}}}, "age", "23", 1.0f},
      {"attractive", true, {{"attractive", 0, {{"a", 70.2f}}}}, "attractive", "70", 1.0f},
      {"smile low", true, {{"smile", 0, {{"s", 0.3f}}}}, "smile", "none", 0.7f},
      {"smile half", true, {{"smile", 0, {{"s", 0.5f}}}}, "smile", "smile", 0.5f},
      {"smile just below half", true, {{"smile", 0, {{"s", 0.45f}}}}, "smile", "none", 0.55f},
      {"race yellow", true, {{"race", 0, {{"yellow", 0.8f}}}}, "skin", "olive", 0.8f},
      {"race white", true, {{"race", 0, {{"white", 0.6f}}}}, "skin", "light", 0.6f},
      {"race other", true, {{"race", 1, {{"x", 0.1f}, {"brown", 0.9f}}}}, "skin", "swarthy", 0.9f},
      {"best outside the labels", true, {{"gender", 5, {{"Male", 0.9f}}}}, "gender", "", 0.0f},
      {"best one past the labels", true, {{"gender", 1, {{"Male", 0.9f}}}}, "gender", "", 0.0f},
      {"best below the labels", true, {{"gender", -1, {{"Male", 0.9f}}}}, "gender", "", 0.0f},
      {"age without labels", true, {{"age", 0, {}}}, "age", "0", 1.0f},
      {"long texts cut",
       true,
       {{long_name, 0, {{std::string(40, 'l'), 0.5f}}}},
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
       "lllllllllllllllllllllllllllllll",
       0.5f},
      {"label age 0.4", false, {{"Age", 0, {{"0", 0.6f}, {"1", 0.4f}}}}, "age", "", 0.6f},
      // The score sums the labels from 5 below the best up to the one before
      // the last; the age is the score-weighted label index,
      // 7 x 0.5 + 2 x 0.25 + 10 x 0.25 + 11 x 0.5 = 12.
      {"label age window",
       false,
       {{"Age",
         7,
         {{"0", 0.0f}, {"1", 0.0f}, {"2", 0.25f}, {"3", 0.0f}, {"4", 0.0f}, {"5", 0.0f}, {"6", 0.0f},
          {"7", 0.5f}, {"8", 0.0f}, {"9", 0.0f}, {"10", 0.25f}, {"11", 0.5f}}}},
       "age",
       "12",
       1.0f},
      // Far from the last label the window ends 4 above the best:
      // 0.5 + 0.25 (label 6; label 11 is outside), age
      // 2 x 0.5 + 6 x 0.25 + 11 x 0.25 = 5.25.
      {"label age window below the last",
       false,
       {{"Age",
         2,
         {{"0", 0.0f}, {"1", 0.0f}, {"2", 0.5f}, {"3", 0.0f}, {"4", 0.0f}, {"5", 0.0f}, {"6", 0.25f},
          {"7", 0.0f}, {"8", 0.0f}, {"9", 0.0f}, {"10", 0.0f}, {"11", 0.25f}}}},
       "age",
       "5",
       0.75f},
      {"label age 23", false, {{"Age", 1, {{"0", 0.0f}, {"1", 0.0f}}}}, "age", "", 0.0f},
      {"label by its best",
       false,
       {{"Gender", 1, {{"Female", 0.3f}, {"Male", 0.7f}}}},
       "gender",
       "male",
       0.7f},
      // Its own attribute: the weighted index 1 x 0.5, the window's sum 0.1.
      {"nega emotion as a number",
       false,
       {{"NegaEmotion", 1, {{"Sad", 0.1f}, {"Angry", 0.5f}}}},
       "negaEmotion",
       "0.50",
       0.1f},
      {"glasses without sunglass result",
       false,
       {{"Glasses", 0, {{"With", 0.9f}}}},
       "glasses",
       "with",
       0.0f},
      {"glasses with sunglass",
       false,
       {{"Glasses", 0, {{"With", 0.9f}}}, {"Sunglass", 0, {{"Sunglass", 0.5f}}}},
       "glasses",
       "sun_glassess",
       0.45f},
      {"glasses after the sunglass result",
       false,
       {{"Sunglass", 0, {{"Sunglass", 0.5f}}}, {"Glasses", 0, {{"With", 0.9f}}}},
       "glasses",
       "sun_glassess",
       0.45f},
      {"glasses by the sunglass result's best",
       false,
       {{"Glasses", 0, {{"With", 0.9f}}}, {"Sunglass", 1, {{"None", 0.2f}, {"Sunglass", 0.5f}}}},
       "glasses",
       "sun_glassess",
       0.45f},
      {"emotion unsure",
       false,
       {{"Emotion", 0, {{"Happy", 0.45f}, {"Sad", 0.3f}}}},
       "emotion",
       "invalid",
       0.55f},
      {"emotion at one half is unsure", false, {{"Emotion", 0, {{"Happy", 0.5f}}}}, "emotion", "invalid", 0.5f},
      {"emotion negative at 0.4 is unsure which",
       false,
       {{"Emotion", 0, {{"Negative", 0.8f}}}, {"NegaEmotion", 0, {{"Sad", 0.4f}}}},
       "emotion",
       "invalid",
       0.48f},
      {"emotion negative",
       false,
       {{"Emotion", 0, {{"Negative", 0.8f}}}, {"NegaEmotion", 1, {{"Sad", 0.1f}, {"Angry", 0.5f}}}},
       "emotion",
       "angry",
       0.4f},
      {"race asian", false, {{"Race", 0, {{"Asian", 0.7f}}}}, "skin", "olive", 0.7f},
      {"face value", false, {{"FaceValue", 0, {{"0", 1.0f}}}}, "attractive", "50", 0.0f},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    Kit kit;
    auto object = kit.Make(c.network ? "M_Attribute_MTNet_x" : "M_FaceAttribute_x");
    kit.script.answers.push_back(c.answer);
    std::vector<du_zadero_106_t> faces = Faces(1);
    ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x100), 0);
    const du_zadero_attributes_t& r = object->records()[0];
    // One attribute a result; the label model's "Sunglass" results only
    // serve the "Glasses" rule.
    int attributes = 0;
    for (const Category& cat : c.answer) attributes += c.network || cat.name != "Sunglass";
    ASSERT_EQ(r.attribute_count, attributes);
    EXPECT_STREQ(r.p_attributes[0].category, c.category);
    EXPECT_STREQ(r.p_attributes[0].label, c.label);
    EXPECT_NEAR(r.p_attributes[0].score, c.score, 1e-5);
    if (c.network) {
      EXPECT_EQ(kit.script.borders, std::vector<int>{1});
    }
  }
}

TEST(FaceAttribute, FloatSlotsOfBothKinds) {
  {
    Kit kit;
    auto object = kit.Make("Attribute_MTNet");
    std::vector<std::pair<std::string, float>> eight;
    for (int k = 0; k < 8; ++k) eight.emplace_back("e" + std::to_string(k), 0.1f * (k + 1));
    kit.script.answers.push_back({{"age", 0, {{"a", 31.0f}}},
                                  {"glasses", 0, {{"n", 0.1f}, {"w", 0.2f}, {"s", 0.7f}}},
                                  {"race", 0, {{"y", 0.5f}, {"w", 0.3f}}},
                                  {"emotion", 0, eight},
                                  {"scream", 0, {{"n", 0.4f}, {"y", 0.6f}}}});
    std::vector<du_zadero_106_t> faces = Faces(1);
    ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x101), 0);
    const float* f = object->floats();
    const std::vector<std::pair<int, float>> want = {
        {0, 31.0f}, {3, 0.2f},  {4, 0.7f},  {10, 0.5f}, {11, 0.3f}, {12, 0.0f}, {13, 0.1f},
        {14, 0.2f}, {15, 0.0f}, {16, 0.4f}, {20, 0.8f}, {22, 0.6f}, {23, 0.0f}};
    for (const auto& w : want) EXPECT_FLOAT_EQ(f[w.first], w.second) << w.first;
  }
  {
    Kit kit;
    auto object = kit.Make("M_FaceAttribute");
    kit.script.answers.push_back({{"Gender", 0, {{"Female", 0.8f}}},
                                  {"Smile", 1, {{"0", 0.0f}, {"1", 0.0f}, {"2", 1.0f}}},
                                  {"Mask", 0, {{"Without", 0.9f}}},
                                  {"Emotion", 0, {{"Happy", 0.45f}}},
                                  {"Race", 0, {{"Black", 0.9f}}}});
    std::vector<du_zadero_106_t> faces = Faces(1);
    ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x101), 0);
    const float* f = object->floats();
    EXPECT_NEAR(f[1], 0.2f, 1e-6);
    EXPECT_NEAR(f[5], 0.02f, 1e-6);  // "0.02"
    EXPECT_NEAR(f[6], 0.1f, 1e-6);
    for (int slot : {10, 11, 12, 15, 17, 21, 22}) EXPECT_EQ(f[slot], 0.0f) << slot;
  }
}

// A label holding a number uses '.', whatever locale the application runs
// in: a caller in a German locale got "0,02" for the smile degree.
TEST(FaceAttribute, NumberLabelsIgnoreTheApplicationLocale) {
  dz_test::CommaNumbers comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale (localedef missing)";
  Kit kit;
  auto object = kit.Make("M_FaceAttribute");
  // Score-weighted label index 2 x 1.0, times 0.01.
  const std::vector<Category> smile = {{"Smile", 2, {{"0", 0.0f}, {"1", 0.0f}, {"2", 1.0f}}}};
  kit.script.answers.push_back(smile);
  kit.script.answers.push_back(smile);
  std::vector<du_zadero_106_t> faces = Faces(1);
  ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x100), 0);
  const du_zadero_attributes_t& r = object->records()[0];
  ASSERT_EQ(r.attribute_count, 1);
  EXPECT_STREQ(r.p_attributes[0].category, "smile");
  EXPECT_STREQ(r.p_attributes[0].label, "0.02");
  // The float block reads the label back: both directions must agree.
  ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x101), 0);
  EXPECT_NEAR(object->floats()[5], 0.02f, 1e-6);
}

// Every slot of the float block, one result at a time: a caller reads the
// block by index, so a result that lands one slot off reads as another
// attribute. Each label scores (k + 1) / 10, so a slot shows which label
// filled it; every slot not listed must stay 0.
TEST(FaceAttribute, EveryFloatSlotTakesItsOwnResult) {
  std::vector<std::pair<std::string, float>> labels;
  for (int k = 0; k < 8; ++k) labels.emplace_back("l" + std::to_string(k), 0.1f * (k + 1));
  struct NetworkRow {
    const char* name;
    std::vector<std::pair<int, int>> slotOfLabel;  // slot, label index
  };
  const NetworkRow network[] = {
      {"age", {{0, 0}}},        {"gender", {{1, 0}}},   {"attractive", {{2, 0}}},
      {"glasses", {{3, 1}, {4, 2}}},                    {"smile", {{5, 0}}},
      {"mask", {{6, 1}}},       {"eye", {{7, 1}}},      {"mouth", {{8, 1}}},
      {"beard", {{9, 1}}},      {"race", {{10, 0}, {11, 1}, {12, 2}}},
      {"emotion", {{13, 0}, {14, 1}, {16, 3}, {17, 4}, {18, 5}, {19, 6}, {20, 7}}},
      {"confused", {{15, 1}}},  {"squint", {{21, 1}}},  {"scream", {{22, 1}}},
  };
  for (const NetworkRow& row : network) {
    SCOPED_TRACE(row.name);
    Kit kit;
    auto object = kit.Make("Attribute_MTNet");
    kit.script.answers.push_back({{row.name, 0, labels}});
    std::vector<du_zadero_106_t> faces = Faces(1);
    ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x101), 0);
    float want[DU_ZADERO_FACE_ATTRIBUTE_FLOATS] = {};
    for (const auto& sl : row.slotOfLabel) want[sl.first] = 0.1f * (sl.second + 1);
    for (int slot = 0; slot < DU_ZADERO_FACE_ATTRIBUTE_FLOATS; ++slot)
      EXPECT_FLOAT_EQ(object->floats()[slot], want[slot]) << "slot " << slot;
  }
  // The label model by the attribute built from each result: its category,
  // its label and its score s.
  struct LabelRow {
    const char* what;
    std::vector<Category> answer;
    int slot;
    float value;
  };
  const LabelRow label[] = {
      {"age", {{"Age", 1, {{"0", 0.25f}, {"1", 0.75f}}}}, 0, 1.0f},
      {"male", {{"Gender", 0, {{"Male", 0.8f}}}}, 1, 0.8f},
      {"female", {{"Gender", 0, {{"Female", 0.8f}}}}, 1, 0.2f},
      {"face value", {{"FaceValue", 0, {{"0", 1.0f}}}}, 2, 50.0f},
      {"glasses with", {{"Glasses", 0, {{"With", 0.8f}}}, {"Sunglass", 0, {{"None", 0.5f}}}}, 3, 0.4f},
      {"glasses without", {{"Glasses", 0, {{"Without", 0.7f}}}}, 3, 0.3f},
      {"sunglass as the glasses' own label", {{"Glasses", 0, {{"Sunglass", 0.7f}}}}, 4, 0.7f},
      {"smile", {{"Smile", 1, {{"0", 0.0f}, {"1", 1.0f}}}}, 5, 0.01f},
      // "inf" is no number a caller can use
      {"smile of an infinite score", {{"Smile", 1, {{"0", 0.0f}, {"1", INFINITY}}}}, 5, 0.0f},
      {"mask with", {{"Mask", 0, {{"With", 0.6f}}}}, 6, 0.6f},
      {"eye open", {{"Eye", 0, {{"Open", 0.9f}}}}, 7, 0.9f},
      {"eye closed", {{"Eye", 0, {{"Close", 0.9f}}}}, 7, 0.1f},
      {"mouth closed", {{"Mouth", 0, {{"Close", 0.6f}}}}, 8, 0.4f},
      {"mouth open", {{"Mouth", 0, {{"Open", 0.6f}}}}, 8, 0.6f},
      {"beard without", {{"Beard", 0, {{"Without", 0.75f}}}}, 9, 0.25f},
      {"beard with", {{"Beard", 0, {{"With", 0.75f}}}}, 9, 0.75f},
      {"emotion negative, unsure which", {{"Emotion", 0, {{"Negative", 0.8f}}}, {"NegaEmotion", 0, {{"Sad", 0.3f}}}}, 13, 0.0f},
      {"calm", {{"Emotion", 0, {{"Calm", 0.9f}}}}, 14, 0.9f},
      {"angry", {{"Emotion", 0, {{"Negative", 0.8f}}}, {"NegaEmotion", 0, {{"Angry", 0.5f}}}}, 14, 0.4f},
      {"disgust", {{"Emotion", 0, {{"Negative", 0.5f}}}, {"NegaEmotion", 0, {{"Disgust", 0.6f}}}}, 16, 0.3f},
      {"happy", {{"Emotion", 0, {{"Happy", 0.9f}}}}, 17, 0.9f},
      {"sad", {{"Emotion", 0, {{"Negative", 1.0f}}}, {"NegaEmotion", 0, {{"Sad", 0.7f}}}}, 18, 0.7f},
      {"scared", {{"Emotion", 0, {{"Negative", 1.0f}}}, {"NegaEmotion", 0, {{"Scared", 0.9f}}}}, 19, 0.9f},
      {"surprise", {{"Emotion", 0, {{"Surprise", 0.6f}}}}, 20, 0.6f},
  };
  for (const LabelRow& row : label) {
    SCOPED_TRACE(row.what);
    Kit kit;
    auto object = kit.Make("M_FaceAttribute");
    kit.script.answers.push_back(row.answer);
    std::vector<du_zadero_106_t> faces = Faces(1);
    ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x101), 0);
    for (int slot = 0; slot < DU_ZADERO_FACE_ATTRIBUTE_FLOATS; ++slot)
      EXPECT_NEAR(object->floats()[slot], slot == row.slot ? row.value : 0.0f, 1e-6) << "slot " << slot;
  }
}

TEST(FaceAttribute, ExportedFamily) {
  Kit kit;
  dz_test::RegisterScriptedNetwork();
  const std::string plain = dz_test::WriteDetectorPackage("M_Detect", {}, {});
  const std::string attribute = dz_test::WriteDetectorPackage("M_Attribute_MTNet_1", {}, {});
  const auto* p = reinterpret_cast<const unsigned char*>(plain.data());
  const auto* a = reinterpret_cast<const unsigned char*>(attribute.data());
  du_zadero_handle_t handle = reinterpret_cast<du_zadero_handle_t>(1);
  EXPECT_EQ(du_zadero_face_attribute_create(nullptr, &handle), -1);
  EXPECT_EQ(du_zadero_face_attribute_create_from_buffer(a, -5, &handle), -1);
  EXPECT_EQ(du_zadero_face_attribute_create_from_buffer(a, 0, &handle), -1);
  EXPECT_EQ(du_zadero_face_attribute_create_from_buffer(p, static_cast<int>(plain.size()), &handle),
            -8);
  EXPECT_EQ(handle, nullptr);
  // A path that gives no package is named in the line, as by the other
  // model loaders: a missing file and a folder.
  const std::pair<const char*, int> refused[] = {{"/nonexistent/attribute.model", -7},
                                                 {"/tmp", -8}};
  for (const auto& c : refused) {
    handle = reinterpret_cast<du_zadero_handle_t>(1);
    const std::string log = dz_test::CapturedLog(
        [&] { EXPECT_EQ(du_zadero_face_attribute_create(c.first, &handle), c.second) << c.first; });
    EXPECT_NE(log.find(std::string(c.first) + ", code " + std::to_string(c.second)), std::string::npos)
        << log;
    EXPECT_EQ(handle, nullptr) << c.first;
  }
  {
    // The file route makes a handle from the same package; neither route
    // writes through a null handle pointer.
    const dz_test::TempFile file(attribute, ".model");
    EXPECT_EQ(du_zadero_face_attribute_create(file.path().c_str(), nullptr), -1);
    EXPECT_EQ(du_zadero_face_attribute_create_from_buffer(a, static_cast<int>(attribute.size()), nullptr), -1);
    ASSERT_EQ(du_zadero_face_attribute_create(file.path().c_str(), &handle), 0);
    ASSERT_NE(handle, nullptr);
    du_zadero_face_attribute_destroy(handle);
    handle = nullptr;
  }
  ASSERT_EQ(
      du_zadero_face_attribute_create_from_buffer(a, static_cast<int>(attribute.size()), &handle),
      0);
  ASSERT_NE(handle, nullptr);

  std::vector<du_zadero_106_t> faces = Faces(2);
  const unsigned char* image = kit.rgba.data();
  du_zadero_attributes_t* records = reinterpret_cast<du_zadero_attributes_t*>(1);
  float* floats = reinterpret_cast<float*>(1);
  EXPECT_EQ(du_zadero_face_attribute_detect(nullptr, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                            faces.data(), 2, &records),
            -2);
  EXPECT_EQ(du_zadero_face_attribute_detect(handle, nullptr, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                            faces.data(), 2, &records),
            -1);
  EXPECT_EQ(du_zadero_face_attribute_detect_ext(nullptr, nullptr, GX_PIX_FMT_RGBA8888, 240, 200,
                                                960, faces.data(), 2, &floats),
            -1);
  EXPECT_EQ(du_zadero_face_attribute_detect_ext(nullptr, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                                faces.data(), 2, &floats),
            -2);
  EXPECT_EQ(floats, reinterpret_cast<float*>(1));
  EXPECT_EQ(du_zadero_face_attribute_detect(handle, image, GX_PIX_FMT_GRAY8, 240, 200, 240,
                                            faces.data(), 2, &records),
            -6);
  // No place for the result, or rows longer than the stride: refused before detecting.
  EXPECT_EQ(du_zadero_face_attribute_detect(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                            faces.data(), 2, nullptr),
            -1);
  EXPECT_EQ(du_zadero_face_attribute_detect(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 956,
                                            faces.data(), 2, &records),
            -1);
  EXPECT_EQ(records, reinterpret_cast<du_zadero_attributes_t*>(1));
  // Null faces for one face: refused, the caller's pointer kept.
  EXPECT_EQ(du_zadero_face_attribute_detect_ext(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960, nullptr, 1,
                                                &floats),
            -1);
  EXPECT_EQ(floats, reinterpret_cast<float*>(1));
  // No faces: 0, nothing touched; no face array is needed for them.
  EXPECT_EQ(du_zadero_face_attribute_detect(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                            faces.data(), 0, &records),
            0);
  EXPECT_EQ(du_zadero_face_attribute_detect(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                            nullptr, 0, &records),
            0);
  EXPECT_EQ(du_zadero_face_attribute_detect_ext(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                                nullptr, -1, &floats),
            0);

  const std::vector<Category> two = {{"smile", 0, {{"s", 0.9f}}}, {"age", 0, {{"a", 20.0f}}}};
  kit.script.answers = {two, two};
  ASSERT_EQ(du_zadero_face_attribute_detect(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                            faces.data(), 2, &records),
            0);
  ASSERT_EQ(records[1].attribute_count, 2);
  du_zadero_attribute_t* second_array = records[1].p_attributes;
  // One face next: the second entry keeps its earlier content.
  kit.script.answers = {{{"mask", 1, {{"n", 0.2f}, {"y", 0.8f}}}}};
  ASSERT_EQ(du_zadero_face_attribute_detect2(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                             nullptr, 1, &records),
            -1);
  std::vector<du_zadero_face_t> full(1);
  full[0].face106 = faces[0];
  ASSERT_EQ(du_zadero_face_attribute_detect2(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                             full.data(), 1, &records),
            0);
  EXPECT_EQ(records[0].attribute_count, 1);
  EXPECT_STREQ(records[0].p_attributes[0].label, "y");
  EXPECT_EQ(records[1].p_attributes, second_array);
  EXPECT_STREQ(records[1].p_attributes[1].category, "age");

  // Floats: the second face fails; the first is filled and the array handed out.
  kit.script.answers = {{{"age", 0, {{"a", 40.0f}}}}};
  kit.script.codes = {0, -11};
  EXPECT_EQ(du_zadero_face_attribute_detect_ext(handle, image, GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                                faces.data(), 2, &floats),
            -11);
  ASSERT_NE(floats, nullptr);
  EXPECT_EQ(floats[0], 40.0f);
  kit.script.answers = {two, two};
  EXPECT_EQ(du_zadero_face_attribute_detect_ext2(handle, image, GX_PIX_FMT_BGR888, 240, 200, 720,
                                                 full.data(), 1, &floats),
            0);
  EXPECT_FLOAT_EQ(floats[5], 0.9f);
  du_zadero_face_attribute_destroy(handle);
  du_zadero_face_attribute_destroy(nullptr);
}

// What the float entries hand out, on a fresh handle (whose float list has
// never grown) and after a call with fewer faces: a refused call leaves the
// caller's pointer as it was; any pointer handed out holds 32 floats for
// every face asked about (read in full here, so that AddressSanitizer sees a
// shorter block), zero for the faces not analysed.
// A handle destroyed while a detect runs: the call frees it as it returns,
// and with it the records or floats it would hand out. Every entry answers
// -2 and leaves no pointer into them.
TEST(FaceAttribute, ADetectThatADestroyMetHandsNothingOut) {
  Kit kit;
  const std::vector<du_zadero_106_t> faces = Faces(1);
  std::vector<du_zadero_face_t> full(1);
  full[0].face106 = faces[0];
  using Entry = int (*)(du_zadero_handle_t, const std::vector<unsigned char>&,
                        const std::vector<du_zadero_106_t>&, const std::vector<du_zadero_face_t>&,
                        void** out);
  const std::pair<const char*, Entry> entries[] = {
      {"detect",
       [](du_zadero_handle_t h, const std::vector<unsigned char>& frame,
          const std::vector<du_zadero_106_t>& f, const std::vector<du_zadero_face_t>&, void** out) {
         return du_zadero_face_attribute_detect(h, frame.data(), GX_PIX_FMT_RGBA8888, 240, 200,
                                                960, f.data(), 1,
                                                reinterpret_cast<du_zadero_attributes_t**>(out));
       }},
      {"detect2",
       [](du_zadero_handle_t h, const std::vector<unsigned char>& frame,
          const std::vector<du_zadero_106_t>&, const std::vector<du_zadero_face_t>& f, void** out) {
         return du_zadero_face_attribute_detect2(h, frame.data(), GX_PIX_FMT_RGBA8888, 240, 200,
                                                 960, f.data(), 1,
                                                 reinterpret_cast<du_zadero_attributes_t**>(out));
       }},
      {"detect_ext",
       [](du_zadero_handle_t h, const std::vector<unsigned char>& frame,
          const std::vector<du_zadero_106_t>& f, const std::vector<du_zadero_face_t>&, void** out) {
         return du_zadero_face_attribute_detect_ext(h, frame.data(), GX_PIX_FMT_RGBA8888, 240,
                                                    200, 960, f.data(), 1,
                                                    reinterpret_cast<float**>(out));
       }},
      {"detect_ext2",
       [](du_zadero_handle_t h, const std::vector<unsigned char>& frame,
          const std::vector<du_zadero_106_t>&, const std::vector<du_zadero_face_t>& f, void** out) {
         return du_zadero_face_attribute_detect_ext2(h, frame.data(), GX_PIX_FMT_RGBA8888, 240,
                                                     200, 960, f.data(), 1,
                                                     reinterpret_cast<float**>(out));
       }},
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.first);
    du_zadero_handle_t handle = NetworkHandle();
    ASSERT_NE(handle, nullptr);
    kit.script.answers = {{{"age", 0, {{"a", 30.0f}}}}};
    kit.script.destroy_during_detect = handle;
    void* out = nullptr;
    EXPECT_EQ(entry.second(handle, kit.rgba, faces, full, &out), -2);
    EXPECT_EQ(kit.script.destroy_during_detect, nullptr);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(FaceAttribute, FloatEntriesHandOutWholeBlocksOrNothing) {
  Kit kit;
  const std::vector<unsigned char> frame(1280 * 720 * 4, 100);
  const std::vector<du_zadero_106_t> faces = Faces(4);
  std::vector<du_zadero_face_t> full(4);
  for (int i = 0; i < 4; ++i) full[i].face106 = faces[i];
  struct Row {
    const char* what;
    gx_pixel_format format;
    int stride;
    bool faces;
    int count;
    int want;
    std::vector<int> codes;  // the detector's per face
  };
  const Row rows[] = {
      {"grey frame, 4 faces", GX_PIX_FMT_GRAY8, 1280, true, 4, -6, {}},
      {"null faces, 4 of them", GX_PIX_FMT_RGBA8888, 5120, false, 4, -1, {}},
      {"one-channel float frame", GX_PIX_FMT_FLOAT, 5120, true, 4, -6, {}},
      {"stride short of a row", GX_PIX_FMT_RGBA8888, 5119, true, 4, -1, {}},
      {"null faces, huge count", GX_PIX_FMT_RGBA8888, 5120, false, 1 << 30, -1, {}},
      {"third face fails", GX_PIX_FMT_RGBA8888, 5120, true, 4, -11, {0, 0, -11}},
      {"one face", GX_PIX_FMT_RGBA8888, 5120, true, 1, 0, {}},
      {"four faces", GX_PIX_FMT_RGBA8888, 5120, true, 4, 0, {}},
      // The blocks of the failed face and those after it held the call
      // before's floats: they are 0 all the same.
      {"third face fails after four were analysed", GX_PIX_FMT_RGBA8888, 5120, true, 4, -11, {0, 0, -11}},
  };
  for (int ext2 = 0; ext2 < 2; ++ext2) {
    du_zadero_handle_t handle = NetworkHandle();
    ASSERT_NE(handle, nullptr);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (ext2 ? " (ext2)" : " (ext)"));
      kit.script.answers.clear();
      for (int i = 0; i < 4; ++i) kit.script.answers.push_back({{"age", 0, {{"a", 30.0f + i}}}});
      kit.script.codes = std::deque<int>(row.codes.begin(), row.codes.end());
      float sentinel = 0.0f;
      float* floats = &sentinel;
      const int rc =
          ext2 ? du_zadero_face_attribute_detect_ext2(handle, frame.data(), row.format, 1280, 720,
                                                      row.stride, row.faces ? full.data() : nullptr,
                                                      row.count, &floats)
               : du_zadero_face_attribute_detect_ext(handle, frame.data(), row.format, 1280, 720,
                                                     row.stride, row.faces ? faces.data() : nullptr,
                                                     row.count, &floats);
      EXPECT_EQ(rc, row.want);
      const bool refused = rc != 0 && row.codes.empty();
      if (refused) {
        EXPECT_EQ(floats, &sentinel) << "a refused call handed out a block";
        continue;
      }
      ASSERT_NE(floats, &sentinel);
      ASSERT_NE(floats, nullptr);
      const int analysed = row.codes.empty() ? row.count : static_cast<int>(row.codes.size()) - 1;
      for (int i = 0; i < row.count; ++i) {
        for (int k = 0; k < DU_ZADERO_FACE_ATTRIBUTE_FLOATS; ++k) {
          const float want = i < analysed && k == 0 ? 30.0f + i : 0.0f;
          ASSERT_EQ(floats[i * DU_ZADERO_FACE_ATTRIBUTE_FLOATS + k], want) << i << " " << k;
        }
      }
    }
    du_zadero_face_attribute_destroy(handle);
  }
}

// A caller's face whose eye or mouth points are not finite, or a record
// left zeroed (every point at the origin), cannot be cropped: the call
// answers the crop's -1 and says which face stopped it, on both the record
// and the float entries.
TEST(FaceAttribute, FacesTheCropRefusesAreNamedInTheLog) {
  Kit kit;
  du_zadero_handle_t handle = NetworkHandle();
  ASSERT_NE(handle, nullptr);
  const float nan = std::nanf(""), inf = INFINITY;
  struct Row {
    const char* what;
    int point;  // an eye centre or mouth corner the crop is placed by; -1 all
    bool y;
    float value;
  };
  const Row rows[] = {
      {"first eye x NaN", 104, false, nan},
      {"second eye y infinite", 105, true, inf},
      {"mouth corner x minus infinity", 84, false, -inf},
      {"other mouth corner y NaN", 90, true, nan},
      {"a zeroed record", -1, false, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<du_zadero_106_t> faces = Faces(2);
    if (row.point < 0) {
      faces[1] = du_zadero_106_t{};
    } else {
      float& bad = row.y ? faces[1].points_array[row.point].y : faces[1].points_array[row.point].x;
      bad = row.value;
    }
    for (int floats = 0; floats < 2; ++floats) {
      SCOPED_TRACE(floats ? "float entry" : "record entry");
      kit.script.answers.clear();
      int rc = 0;
      const std::string log = dz_test::CapturedLog([&] {
        float* values = nullptr;
        du_zadero_attributes_t* records = nullptr;
        rc = floats ? du_zadero_face_attribute_detect_ext(handle, kit.rgba.data(),
                                                          GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                                          faces.data(), 2, &values)
                    : du_zadero_face_attribute_detect(handle, kit.rgba.data(),
                                                      GX_PIX_FMT_RGBA8888, 240, 200, 960,
                                                      faces.data(), 2, &records);
        EXPECT_EQ(records, nullptr) << "a failed record call handed out its records";
      });
      EXPECT_EQ(rc, -1);
      EXPECT_NE(log.find("face 1 of 2"), std::string::npos) << log;
    }
  }
  du_zadero_face_attribute_destroy(handle);
}

// The detectors take a BGR copy of the frame (3 bytes a pixel). A 4:2:0
// frame within the frame limit whose copy would pass it (100000 x 7160:
// 2.148 x 10^9 bytes) is refused before anything frame-sized is asked for,
// and before its pixels are read (the caller's buffer here is tiny); one
// whose copy fits (100000 x 7158) goes on to ask for it, which the watch
// refuses so that nothing is taken.
// Every frame the four entries refuse before analysing is named in the log,
// and nothing is handed out: a stride of 0 (the colour copy reads rows at
// the stride, so there is no row to read) or short of a row, formats with
// no colours to analyse, the family's -6, and a good frame with no face
// array for its face count.
TEST(FaceAttribute, FramesTheEntriesRefuseAreNamedInTheLog) {
  Kit kit;
  du_zadero_handle_t handle = NetworkHandle();
  ASSERT_NE(handle, nullptr);
  const std::vector<du_zadero_106_t> faces = Faces(1);
  std::vector<du_zadero_face_t> full(1);
  full[0].face106 = faces[0];
  const struct {
    gx_pixel_format format;
    int stride;
    int want;
    const char* logged;
    bool by_entry;  // the line names the entry (the grey and face rules lie below it)
    bool no_faces = false;
  } frames[] = {{GX_PIX_FMT_RGBA8888, 0, -1, "stride 0", true},
                {GX_PIX_FMT_BGR888, 0, -1, "stride 0", true},
                {GX_PIX_FMT_NV21, 0, -1, "stride 0", true},
                {GX_PIX_FMT_YUV420P, 0, -1, "stride 0", true},
                {GX_PIX_FMT_RGBA8888, 959, -1, "stride 959", true},
                {GX_PIX_FMT_NV12, 239, -1, "stride 239", true},
                {GX_PIX_FMT_GRAY8, 240, -6, "face attribute: grey frame (format 0)", false},
                {GX_PIX_FMT_FLOAT, 960, -6, "format 8", true},
                {GX_PIX_FMT_RGBA8888, 960, -1, "face attribute: no face records for 1 faces", false, true}};
  using Entry = int (*)(du_zadero_handle_t, const unsigned char*, gx_pixel_format, int,
                        const du_zadero_106_t*, const du_zadero_face_t*, void**);
  const std::pair<const char*, Entry> entries[] = {
      {"du_zadero_face_attribute_detect",
       [](du_zadero_handle_t h, const unsigned char* p, gx_pixel_format f, int s,
          const du_zadero_106_t* a, const du_zadero_face_t*, void** out) {
         return du_zadero_face_attribute_detect(h, p, f, 240, 200, s, a, 1,
                                                reinterpret_cast<du_zadero_attributes_t**>(out));
       }},
      {"du_zadero_face_attribute_detect2",
       [](du_zadero_handle_t h, const unsigned char* p, gx_pixel_format f, int s,
          const du_zadero_106_t*, const du_zadero_face_t* b, void** out) {
         return du_zadero_face_attribute_detect2(h, p, f, 240, 200, s, b, 1,
                                                 reinterpret_cast<du_zadero_attributes_t**>(out));
       }},
      {"du_zadero_face_attribute_detect_ext",
       [](du_zadero_handle_t h, const unsigned char* p, gx_pixel_format f, int s,
          const du_zadero_106_t* a, const du_zadero_face_t*, void** out) {
         return du_zadero_face_attribute_detect_ext(h, p, f, 240, 200, s, a, 1,
                                                    reinterpret_cast<float**>(out));
       }},
      {"du_zadero_face_attribute_detect_ext2",
       [](du_zadero_handle_t h, const unsigned char* p, gx_pixel_format f, int s,
          const du_zadero_106_t*, const du_zadero_face_t* b, void** out) {
         return du_zadero_face_attribute_detect_ext2(h, p, f, 240, 200, s, b, 1,
                                                     reinterpret_cast<float**>(out));
       }},
  };
  for (const auto& entry : entries) {
    for (const auto& frame : frames) {
      SCOPED_TRACE(std::string(entry.first) + ", " + frame.logged);
      kit.script.answers = {{{"age", 0, {{"a", 30.0f}}}}};
      void* out = &kit;
      int rc = 0;
      const std::string log = dz_test::CapturedLog(
          [&] { rc = entry.second(handle, kit.rgba.data(), frame.format, frame.stride,
                                  frame.no_faces ? nullptr : faces.data(),
                                  frame.no_faces ? nullptr : full.data(), &out); });
      EXPECT_EQ(rc, frame.want);
      EXPECT_EQ(out, &kit) << "a refused call handed something out";
      if (frame.by_entry) {
        EXPECT_NE(log.find(std::string(entry.first) + ": "), std::string::npos) << log;
      }
      EXPECT_NE(log.find(frame.logged), std::string::npos) << log;
    }
  }
  du_zadero_face_attribute_destroy(handle);
}

TEST(FaceAttribute, FramesTooLargeForTheirColourCopyAreRefusedBeforeAllocating) {
  Kit kit;
  du_zadero_handle_t handle = NetworkHandle();
  ASSERT_NE(handle, nullptr);
  const std::vector<du_zadero_106_t> faces = Faces(1);
  const struct {
    gx_pixel_format format;
    int height;
    bool fits;
  } rows[] = {{GX_PIX_FMT_NV12, 7160, false},
              {GX_PIX_FMT_YUV420P, 7160, false},
              {GX_PIX_FMT_NV21, 7158, true}};
  constexpr int kWidth = 100000;
  for (const auto& row : rows) {
    for (int floats = 0; floats < 2; ++floats) {
      SCOPED_TRACE(std::to_string(row.format) + " x " + std::to_string(row.height) +
                   (floats ? " floats" : " records"));
      du_zadero_attributes_t* records = reinterpret_cast<du_zadero_attributes_t*>(1);
      float* values = reinterpret_cast<float*>(1);
      int rc = 0;
      size_t largest = 0;
      const std::string log = dz_test::CapturedLog([&] {
        dz_test::LargestAllocation watch(size_t{1} << 20);
        rc = floats ? du_zadero_face_attribute_detect_ext(handle, kit.rgba.data(), row.format,
                                                          kWidth, row.height, kWidth,
                                                          faces.data(), 1, &values)
                    : du_zadero_face_attribute_detect(handle, kit.rgba.data(), row.format, kWidth,
                                                      row.height, kWidth, faces.data(), 1,
                                                      &records);
        largest = watch.bytes();
      });
      EXPECT_NE(rc, 0);
      EXPECT_EQ(records, reinterpret_cast<du_zadero_attributes_t*>(1));
      EXPECT_EQ(values, reinterpret_cast<float*>(1));
      if (row.fits) {
        EXPECT_GE(largest, size_t{3} * kWidth * row.height);
      } else {
        EXPECT_EQ(rc, -1);
        EXPECT_LT(largest, size_t{1} << 20);
        EXPECT_NE(log.find("colour copy"), std::string::npos) << log;
      }
    }
  }
  du_zadero_face_attribute_destroy(handle);
}

// Memory may run out at any request a detect call makes: that call fails
// alone. The next call with the same faces analyses every one of them (the
// handle's per-face lists stay sized together, and no record keeps an array
// freed while it was being replaced), and what the failed call took is
// freed (LeakSanitizer checks at exit).
TEST(FaceAttribute, ACallThatRunsOutOfMemoryLeavesTheHandleWhole) {
  Kit kit;
  const std::vector<unsigned char> frame(240 * 200 * 4, 100);
  const std::vector<du_zadero_106_t> faces = Faces(3);
  // The detector's answers are made before a watch starts: only the
  // library's requests are counted.
  auto answer = [&](int categories) {
    kit.script.answers.clear();
    std::vector<Category> cats = {{"age", 0, {{"a", 30.0f}}}, {"smile", 0, {{"smile", 0.5f}}}};
    cats.resize(static_cast<size_t>(categories));
    for (int i = 0; i < 3; ++i) {
      cats[0].labels[0].second = 30.0f + i;
      kit.script.answers.push_back(cats);
    }
  };
  auto detect = [&](du_zadero_handle_t handle, bool floats) {
    du_zadero_attributes_t* records = nullptr;
    float* values = nullptr;
    const int rc =
        floats ? du_zadero_face_attribute_detect_ext(handle, frame.data(), GX_PIX_FMT_RGBA8888, 240,
                                                     200, 960, faces.data(), 3, &values)
               : du_zadero_face_attribute_detect(handle, frame.data(), GX_PIX_FMT_RGBA8888, 240,
                                                 200, 960, faces.data(), 3, &records);
    if (rc != 0) return rc;
    // The number of the first face the handle answered wrongly for.
    for (int i = 0; i < 3; ++i) {
      const bool whole = floats ? values[i * DU_ZADERO_FACE_ATTRIBUTE_FLOATS] == 30.0f + i
                                : records[i].attribute_count > 0 && records[i].p_attributes;
      if (!whole) return 1000 + i;
    }
    return 0;
  };
  // With an earlier call (other lists, whose arrays the refused call
  // resizes) and without one (the handle's lists sized by the refused call).
  for (int run = 0; run < 4; ++run) {
    const bool floats = run % 2 == 1, earlier = run >= 2;
    auto start = [&] {
      du_zadero_handle_t handle = NetworkHandle();
      answer(2);
      if (handle != nullptr && earlier) {
        EXPECT_EQ(detect(handle, floats), 0);
      }
      answer(1);
      return handle;
    };
    long requests = 0;
    {
      du_zadero_handle_t handle = start();
      ASSERT_NE(handle, nullptr);
      {
        dz_test::RefusedAllocation count(0);
        EXPECT_EQ(detect(handle, floats), 0);
        requests = count.requests();
      }
      du_zadero_face_attribute_destroy(handle);
    }
    ASSERT_GT(requests, 0);
    // The next call answers as the failed one did, or (after an earlier
    // call) as that earlier call did: a face whose array was freed and not
    // replaced must get a new one also for the count it had before.
    for (const int retried : {1, earlier ? 2 : 1}) {
      for (long refused = 1; refused <= requests; ++refused) {
        SCOPED_TRACE("request " + std::to_string(refused) + " of " + std::to_string(requests) +
                     (floats ? ", floats" : ", records") + (earlier ? ", after a call" : "") +
                     ", retried with " + std::to_string(retried));
        du_zadero_handle_t handle = start();
        ASSERT_NE(handle, nullptr);
        dz_test::CapturedLog([&] {
          dz_test::RefusedAllocation watch(refused);
          detect(handle, floats);
        });
        answer(retried);
        EXPECT_EQ(detect(handle, floats), 0);
        du_zadero_face_attribute_destroy(handle);
      }
      if (!earlier) break;
    }
  }
}

// The per-face lists follow each call's faces and results: a face whose
// result count grows gets an array that holds them, and a call with one
// face more than any before gets its records and its block of floats
// (AddressSanitizer sees a write past either).
TEST(FaceAttribute, ListsFollowEachCallsCounts) {
  Kit kit;
  auto object = kit.Make("Attribute_MTNet");
  const std::vector<du_zadero_106_t> faces = Faces(3);
  const struct {
    int faces, results;
    bool floats;
  } calls[] = {{1, 1, false}, {1, 3, false}, {1, 2, false}, {2, 3, false}, {3, 1, false},
               {1, 1, true},  {2, 1, true},  {3, 2, true}};
  for (const auto& c : calls) {
    SCOPED_TRACE(std::to_string(c.faces) + " faces of " + std::to_string(c.results) +
                 (c.floats ? " results, floats" : " results, records"));
    std::vector<Category> answer;
    for (int k = 0; k < c.results; ++k) answer.push_back({k == 0 ? "age" : "mask", 0, {{"a", 20.0f + k}}});
    kit.script.answers.assign(static_cast<size_t>(c.faces), answer);
    ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), c.faces,
                             c.floats ? 0x101 : 0x100),
              0);
    for (int i = 0; i < c.faces; ++i) {
      if (c.floats) {
        EXPECT_EQ(object->floats()[i * DU_ZADERO_FACE_ATTRIBUTE_FLOATS], 20.0f) << i;
        continue;
      }
      const du_zadero_attributes_t& r = object->records()[i];
      ASSERT_EQ(r.attribute_count, c.results) << i;
      for (int k = 0; k < c.results; ++k) EXPECT_STREQ(r.p_attributes[k].category, k == 0 ? "age" : "mask");
    }
  }
}

TEST(FaceAttribute, InitByPackageName) {
  Kit kit;
  GXFaceAttribute object;
  kit.script.package_name = "M_Detect";
  EXPECT_EQ(object.init(nullptr), -8);
  kit.script.package_name = "M_Attribute_other";
  EXPECT_EQ(object.init(nullptr), 0);
  std::vector<du_zadero_106_t> faces = Faces(1);
  // The kind is chosen by the whole marker in the name: a network is
  // cropped for, a label model gets the points.
  const struct {
    const char* name;
    int detected;  // 0 with a detector, -2 without
    bool network;
  } names[] = {{"M_Attribute_MTNet_1", 0, true},
               {"M_FaceAttribute_2", 0, false},
               {"M_Attribute_MT", -2, false},
               {"FaceAttribute_3", -2, false}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    GXFaceAttribute named;
    kit.script.package_name = n.name;
    kit.script.borders.clear();
    kit.script.landmarks.clear();
    ASSERT_EQ(named.init(nullptr), 0);
    EXPECT_EQ(named.detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x100), n.detected);
    if (n.detected != 0) continue;
    EXPECT_EQ(kit.script.borders.empty(), !n.network);
    EXPECT_EQ(kit.script.landmarks.empty(), n.network);
  }
  // Without a detector every face fails as the detector call would.
  EXPECT_EQ(object.detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x100), -2);
  kit.script.package_name = "M_FaceAttribute";
  kit.script.codes = {-9};
  EXPECT_EQ(object.init(nullptr), -9);
  // A label model whose detector could not be made fails the same way.
  EXPECT_EQ(object.detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x100), -2);
}

// What the detectors are given and how long they live: the label model gets
// each face's 106 points as (x, y, 0), read from face records as well; a
// failed crop fails the face; a new init destroys the detector it replaces.
TEST(FaceAttribute, DetectorInputsAndLifetime) {
  {
    Kit kit;
    auto object = kit.Make("M_FaceAttribute");
    std::vector<du_zadero_face_t> faces(2);
    for (int f = 0; f < 2; ++f) {
      for (int i = 0; i < 106; ++i) faces[f].face106.points_array[i] = gx_pointf_t{100.0f * f + i, 2.0f * i};
    }
    ASSERT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 2, 0), 0);
    ASSERT_EQ(kit.script.landmarks.size(), 3u * 106u);
    for (int i = 0; i < 106; ++i) {
      EXPECT_EQ(kit.script.landmarks[3 * i], 100.0f + i) << i;
      EXPECT_EQ(kit.script.landmarks[3 * i + 1], 2.0f * i) << i;
      EXPECT_EQ(kit.script.landmarks[3 * i + 2], 0.0f) << i;
    }
  }
  {
    Kit kit;
    auto object = kit.Make("Attribute_MTNet");
    kit.script.crop_code = -5;
    std::vector<du_zadero_106_t> faces = Faces(1);
    EXPECT_EQ(object->detect(kit.rgba.data(), 6, 240, 200, 960, faces.data(), 1, 0x100), -5);
    EXPECT_EQ(object->records()[0].attribute_count, 0);
  }
  {
    Kit kit;
    auto object = kit.Make("M_FaceAttribute");
    EXPECT_EQ(kit.script.labels_destroyed, 0);
    kit.script.package_name = "Attribute_MTNet";
    EXPECT_EQ(object->init(nullptr), 0);
    // Each kind goes back to its own destroy entry.
    EXPECT_EQ(kit.script.labels_destroyed, 1);
    EXPECT_EQ(kit.script.destroyed, 0);
    object.reset();
    EXPECT_EQ(kit.script.destroyed, 1);
    EXPECT_EQ(kit.script.labels_destroyed, 1);
  }
}

}  // namespace
