// Attribute extractors, the two documents, both attribute models with
// scripted networks and the attribute C entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "AttributeExtractor.h"
#include "AttributeFace.h"
#include "cv_common_face_analysis.h"
#include "detect_test_kit.h"
#include "face_kit.h"

namespace attribute_test {
namespace {

using detect_test::json;
using doveded::CategoryConfig;
using doveded::CategoryList;
using doveded::ExtractorList;
using face_test::Blob;

struct Categories {
  ExtractorList extractors;
  CategoryList categories;
  int span = 12345;
  bool Read(const json& doc, bool network = false) {
    CategoryConfig c{&extractors, &categories, &span, network};
    std::istringstream in(doc.dump());
    return doveded::read_categories(&c, in);
  }
  std::vector<float> Extract(size_t i, const std::vector<float>& v) {
    return extractors[i]->Extract(v.data(), extractors, categories);
  }
};

json Category(const char* calculator, int start, int end, std::vector<std::string> labels = {}) {
  return json{{"calculator", calculator}, {"feature_start", start}, {"feature_end", end}, {"labels", labels}};
}

json Remap() {
  json t = json::array();
  for (int i = 0; i <= 10; ++i) t.push_back(10.0 * i + 1);  // male 1, 11, ..., 101
  json f = json::array(), c = json::array();
  for (int i = 0; i <= 10; ++i) {
    f.push_back(5.0 * i);
    c.push_back(2.0 * i);
  }
  return json{{"male", t}, {"female", f}, {"child", c}};
}

TEST(AttributeExtractorTest, DocumentsAndSpans) {
  Categories a;
  ASSERT_TRUE(a.Read({{"category", {"x", "y"}}, {"x", Category("age", 3, 5)}, {"y", Category("", 10, 12)}}));
  EXPECT_EQ(a.span, 10);
  ASSERT_TRUE(a.Read({{"category", {"x"}}, {"x", Category("age", 150, 160)}}));
  EXPECT_EQ(a.span, 161 - 100);  // the minimum starts at 100
  ASSERT_TRUE(a.Read({{"category", 5}}));
  EXPECT_EQ(a.span, -100);
  EXPECT_TRUE(a.extractors.empty());
  EXPECT_FALSE(a.Read({{"category", 5}}, true));  // the network model needs an array
  ASSERT_TRUE(a.Read({{"category", {"missing"}}}));  // null member: base extractor 0..0
  EXPECT_EQ(a.Extract(0, {4.f}), std::vector<float>{4.f});

  const struct {
    const char* calc;
    int start, end;
    bool ok;
  } ranges[] = {{"", 4, 3, true},        {"", 4, 2, false},         {"age", 0, -1, true},
                {"normalize", 5, 3, false}, {"smile", 0, 3, false},  {"smile", 0, 4, true},
                {"attractive", 2, 2, true}, {"attractive", 2, 1, false}, {"", -1, 3, false}};
  for (const auto& r : ranges)
    EXPECT_EQ(a.Read({{"category", {"c"}}, {"c", Category(r.calc, r.start, r.end)}}), r.ok)
        << r.calc << " " << r.start << ".." << r.end;
  std::istringstream broken("{\"category\": [");
  CategoryConfig c{&a.extractors, &a.categories, &a.span, false};
  EXPECT_FALSE(doveded::read_categories(&c, broken));
}

TEST(AttributeExtractorTest, Values) {
  Categories a;
  ASSERT_TRUE(a.Read({{"category", {"base", "empty", "age", "noage", "norm", "smile"}},
                      {"base", Category("", 1, 2)},
                      {"empty", Category("normalize", 3, 2)},
                      {"age", Category("age", 0, 2)},
                      {"noage", Category("age", 3, 2)},
                      {"norm", Category("normalize", 0, 2)},
                      {"smile", Category("smile", 0, 4)}}));
  const std::vector<float> v = {0.5f, -1.f, 2.f, 0.25f, 3.f};
  EXPECT_EQ(a.Extract(0, v), (std::vector<float>{-1.f, 2.f}));
  EXPECT_TRUE(a.Extract(1, v).empty());
  EXPECT_EQ(a.Extract(2, v), std::vector<float>{((-0.501f + 0.5f) + -1.f) + 2.f});
  EXPECT_EQ(a.Extract(3, v), std::vector<float>{-0.501f});
  std::vector<float> e;
  float sum = 0.f;
  for (int i = 0; i < 3; ++i) {
    e.push_back(static_cast<float>(std::exp(static_cast<double>(v[static_cast<size_t>(i)]))));
    sum += e.back();
  }
  const std::vector<float> norm = a.Extract(4, v);
  ASSERT_EQ(norm.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(norm[i], e[i] / sum);

  // Smile from the probabilities P: logs give P back up to rounding.
  const struct {
    std::vector<float> p;
    float expect;  // < 0: P[4]
  } smiles[] = {{{0.2f, 0.2f, 0.2f, 0.21f, 0.19f}, -1},
                {{0.2f, 0.1f, 0.1f, 0.1f, 0.5f}, 0.1f},
                {{0.05f, 0.35f, 0.05f, 0.05f, 0.5f}, -1},
                {{0.2f, 0.2f, 0.1f, 0.25f, 0.25f}, 0.1f}};  // P[4] 0.25 is not under 0.2
  for (const auto& s : smiles) {
    std::vector<float> logs;
    for (float p : s.p) logs.push_back(std::log(p));
    const std::vector<float> soft = doveded::SoftmaxOf(logs.data(), 0, 4);
    const std::vector<float> got = a.extractors[5]->Extract(logs.data(), a.extractors, a.categories);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], s.expect < 0 ? soft[4] : s.expect);
  }
}

TEST(AttributeExtractorTest, Attractiveness) {
  Categories a;
  ASSERT_TRUE(a.Read({{"category", {"age", "gender", "attractive"}},
                      {"age", Category("age", 0, 0)},
                      {"gender", Category("", 1, 2)},
                      {"attractive", Category("attractive", 3, 5)}}));
  auto* beauty = dynamic_cast<doveded::AttributeExtractorBeauty*>(a.extractors[2].get());
  ASSERT_NE(beauty, nullptr);
  EXPECT_EQ(a.Extract(2, {30, 1, 0, 5, 4.5f, 99}), std::vector<float>{-1.f});  // no tables yet
  std::istringstream short_table(json{{"male", {1, 2}}, {"female", {1}}, {"child", {1}}}.dump());
  EXPECT_FALSE(doveded::load_remap_tables(beauty, short_table));
  std::istringstream tables(Remap().dump());
  ASSERT_TRUE(doveded::load_remap_tables(beauty, tables));
  auto plus = [](float r) { return static_cast<float>(static_cast<double>(r) + 0.499); };
  // raw = v[3] + v[4] (the end is excluded); age 30 adult; male when v1 >= v2.
  const struct {
    std::vector<float> v;
    float expect;
  } cases[] = {{{30, 1, 0, 5, 4.5f, 99}, plus(91.f + 0.5f * 10.f)},  // 9.5 male
               {{30, 1, 0, 6, 4.f, 0}, 100.499f},                    // raw 10
               {{30, 1, 0, 60, 4.f, 0}, 100.499f},                   // far above
               {{30, 0, 1, 1, 0.5f, 0}, plus(5.f + 0.5f * 5.f)},     // female
               {{5, 1, 0, 1, 0.5f, 0}, plus(2.f + 0.5f * 2.f)},      // child
               {{11.4f, 1, 0, 1, 0.5f, 0}, plus(2.f + 0.5f * 2.f)},  // age 10.899: child
               {{11.6f, 1, 0, 5, 4.5f, 99}, plus(91.f + 0.5f * 10.f)},  // age 11.099: adult
               {{30, 1, 0, -3, 0, 0}, plus(1.f)},                    // below 0
               {{30, 1, 0, NAN, 0, 0}, plus(1.f)}};                   // NaN
  for (const auto& c : cases) EXPECT_EQ(a.Extract(2, c.v), std::vector<float>{c.expect});
  // The sum reads v[3], v[4]: five values are enough, four are not.
  EXPECT_FALSE(doveded::ExtractorsFit(a.extractors, a.categories, 4));
  EXPECT_TRUE(doveded::ExtractorsFit(a.extractors, a.categories, 5));

  // An empty age range chooses the child table whatever the gender says.
  Categories b;
  ASSERT_TRUE(b.Read({{"category", {"gender", "age", "attractive"}},
                      {"gender", Category("", 0, 1)},
                      {"age", Category("age", 3, 2)},
                      {"attractive", Category("attractive", 2, 3)}}));
  std::istringstream tables2(Remap().dump());
  ASSERT_TRUE(doveded::load_remap_tables(dynamic_cast<doveded::AttributeExtractorBeauty*>(b.extractors[2].get()), tables2));
  EXPECT_EQ(b.Extract(2, {0, 1, 3, 0}), std::vector<float>{plus(6.f)});
  // Without "gender": -1.
  Categories c;
  ASSERT_TRUE(c.Read({{"category", {"age", "attractive"}}, {"age", Category("age", 0, 0)},
                      {"attractive", Category("attractive", 1, 2)}}));
  EXPECT_EQ(c.Extract(1, {1, 2, 3}), std::vector<float>{-1.f});
}

// The network attribute model on scripted outputs.
class AttributeFaceTest : public detect_test::ScriptedTest {
 protected:
  json Params() const {
    return json{{"image_mean", {10, 20, 30}}, {"image_std", {2, 4, 8}}, {"crop_size", {8, 8}},
                {"Resize", {4, 4}},          {"LayerNames", json::array()}, {"channel", 3},
                {"is_RGB", true}};
  }
  int Make(const json& params, std::vector<float> output) {
    auto& s = Script("model");
    s.input_shape = {1, 3, 4, 4};
    s.runs.clear();  // no output at all when empty
    if (!output.empty())
      s.runs = {{Blob("out", {1, static_cast<int>(output.size()), 1, 1}, output)}};
    package_ = std::make_unique<detect_test::Package>(
        "M_FaceAttribute",
        std::vector<std::pair<std::string, std::string>>{
            {"attribute_param", json{{"category", {"Age", "Glasses"}},
                                     {"Age", Category("age", 0, 0, {"age"})},
                                     {"Glasses", Category("x", 1, 2, {"no", "yes"})}}.dump()},
            {"parameters", params.dump()}},
        std::vector<std::string>{"model"});
    model_ = std::make_unique<vizov::AttributeFace>();
    return model_->Init(package_->get());
  }
  // A 12 x 12 image whose byte at (x, y, c) is 10 x + y + 50 c, over the
  // fixture's one pixel buffer (a later image replaces an earlier one).
  cv_image_t Image(int format, int channels) {
    pixels_.assign(12 * 12 * static_cast<size_t>(channels), 0);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        for (int c = 0; c < channels; ++c)
          pixels_[static_cast<size_t>((y * 12 + x) * channels + c)] = static_cast<uint8_t>(10 * x + y + 50 * c);
    return detect_test::ImageOver(pixels_, 12, 12, format);
  }
  std::unique_ptr<detect_test::Package> package_;
  std::unique_ptr<vizov::AttributeFace> model_;
  // The blob the parameters' means and deviations give for `rect` of an RGB
  // image cropped and resized to 4 x 4 by the landed operations, planes
  // normalised.
  std::vector<float> LandedPlanes(const cv_image_t& image, const cv_rect_t& rect) {
    cv_image_t* region = nullptr;
    cv_image_t* small = nullptr;
    EXPECT_EQ(cv_image_allocate(rect.right - rect.left, rect.bottom - rect.top, CV_PIX_FMT_RGB888, &region), 0);
    EXPECT_EQ(cv_image_allocate(4, 4, CV_PIX_FMT_RGB888, &small), 0);
    EXPECT_EQ(cv_common_crop(&image, &rect, region), 0);
    EXPECT_EQ(cv_common_resize(region, small, 0), 0);
    const float mean[3] = {10, 20, 30}, stdv[3] = {2, 4, 8};
    std::vector<float> planes(48);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i)
        planes[static_cast<size_t>(c * 16 + i)] = (small->data[i * 3 + c] - mean[c]) / stdv[c];
    cv_image_release(region);
    cv_image_release(small);
    return planes;
  }
  std::vector<uint8_t> pixels_;
};

TEST_F(AttributeFaceTest, CropsNormalisesAndExtracts) {
  ASSERT_EQ(Make(Params(), {40.f, 0.1f, 0.9f}), 0);
  cv_image_t image = Image(CV_PIX_FMT_RGB888, 3);
  std::vector<std::vector<float>> out;
  ASSERT_EQ(model_->Detect(&image, out), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], std::vector<float>{-0.501f + 40.f});
  EXPECT_EQ(out[1], (std::vector<float>{0.1f, 0.9f}));
  // The expected blob: region (2, 2)..(10, 10) resized 8 -> 4 by the landed
  // operations, planes normalised.
  cv_image_t* region = nullptr;
  cv_image_t* small = nullptr;
  ASSERT_EQ(cv_image_allocate(8, 8, CV_PIX_FMT_RGB888, &region), 0);
  ASSERT_EQ(cv_image_allocate(4, 4, CV_PIX_FMT_RGB888, &small), 0);
  const cv_rect_t rect{2, 2, 10, 10};
  ASSERT_EQ(cv_common_crop(&image, &rect, region), 0);
  ASSERT_EQ(cv_common_resize(region, small, 0), 0);
  const auto& rec = Script("model").inputs.at(0).at(0);
  EXPECT_EQ(rec.shape, (std::array<int, 4>{1, 3, 4, 4}));
  const float mean[3] = {10, 20, 30}, stdv[3] = {2, 4, 8};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(rec.FloatAt(static_cast<size_t>(c * 16 + i)), (small->data[i * 3 + c] - mean[c]) / stdv[c]);
  // A BGR model reads bytes x 3.2 / 255 - 1.6 and ignores the means; a BGRA
  // image is converted first.
  json bgr = Params();
  bgr["is_RGB"] = false;
  bgr["image_mean"] = {0};
  ASSERT_EQ(Make(bgr, {1.f, 2.f, 3.f}), -8);  // means shorter than the channels
  bgr["image_mean"] = {1, 1, 1};
  ASSERT_EQ(Make(bgr, {1.f, 2.f, 3.f}), 0);
  cv_image_t bgra = Image(CV_PIX_FMT_BGRA8888, 4);
  ASSERT_EQ(model_->Detect(&bgra, out), 0);
  const auto& rec2 = Script("model").inputs.at(1).at(0);
  cv_image_t* region4 = nullptr;
  cv_image_t* region3 = nullptr;
  ASSERT_EQ(cv_image_allocate(8, 8, CV_PIX_FMT_BGRA8888, &region4), 0);
  ASSERT_EQ(cv_image_allocate(8, 8, CV_PIX_FMT_BGR888, &region3), 0);
  ASSERT_EQ(cv_common_crop(&bgra, &rect, region4), 0);
  ASSERT_EQ(cv_common_color_convert(region4, region3), 0);
  cv_image_t* small3 = nullptr;
  ASSERT_EQ(cv_image_allocate(4, 4, CV_PIX_FMT_BGR888, &small3), 0);
  ASSERT_EQ(cv_common_resize(region3, small3, 0), 0);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(rec2.FloatAt(static_cast<size_t>(c * 16 + i)),
                static_cast<float>(small3->data[i * 3 + c] * 3.2 / 255 - 1.6));
  for (cv_image_t* im : {region, small, region4, region3, small3}) cv_image_release(im);

  // The region leaving the image, no output, a short output.
  image = Image(CV_PIX_FMT_RGB888, 3);  // the BGRA image took the pixel buffer
  json low = Params();
  low["crop_y_offset"] = 4;
  ASSERT_EQ(Make(low, {1.f, 2.f, 3.f}), 0);
  EXPECT_EQ(model_->Detect(&image, out), -1);
  ASSERT_EQ(Make(Params(), {1.f, 2.f}), 0);
  EXPECT_EQ(model_->Detect(&image, out), -8);
  ASSERT_EQ(Make(Params(), {}), 0);
  EXPECT_EQ(model_->Detect(&image, out), -1);
  std::vector<std::vector<std::vector<float>>> batch;
  EXPECT_EQ(model_->DetectBatch(&image, batch), -1);
}

// "crop_y_offset" moves the crop down the image (a negative one up): a 4 x 4
// crop fed to a 4 x 4 input is the region's pixels, normalised.
TEST_F(AttributeFaceTest, VerticalOffsetMovesTheCropDown) {
  const float mean[3] = {10, 20, 30}, stdv[3] = {2, 4, 8};
  int run = 0;
  for (int offset : {3, -3, 0}) {
    json p = Params();
    p["crop_size"] = {4, 4};
    p["crop_y_offset"] = offset;
    ASSERT_EQ(Make(p, {40.f, 0.1f, 0.9f}), 0);
    cv_image_t image = Image(CV_PIX_FMT_RGB888, 3);
    std::vector<std::vector<float>> out;
    // Nothing bypasses the library's log: no stray lines on standard error.
    testing::internal::CaptureStderr();
    const int code = model_->Detect(&image, out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << offset;
    ASSERT_EQ(code, 0) << offset;
    const auto& rec = Script("model").inputs.at(static_cast<size_t>(run++)).at(0);
    // Centre (6, 6 + offset): columns 4..7, rows 4 + offset..7 + offset.
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const float byte = static_cast<float>(10 * (4 + x) + (4 + offset + y) + 50 * c);
          EXPECT_EQ(rec.FloatAt(static_cast<size_t>(c * 16 + y * 4 + x)),
                    (byte - mean[c]) / stdv[c])
              << "offset " << offset << " c " << c << " (" << x << ", " << y << ")";
        }
  }
}

TEST_F(AttributeFaceTest, CropSizeIsWidthThenHeight) {
  // A crop 4 wide and 8 high about the centre (6, 6): columns 4..7, rows 2..9.
  json p = Params();
  p["crop_size"] = {4, 8};
  ASSERT_EQ(Make(p, {40.f, 0.1f, 0.9f}), 0);
  cv_image_t image = Image(CV_PIX_FMT_RGB888, 3);
  std::vector<std::vector<float>> out;
  ASSERT_EQ(model_->Detect(&image, out), 0);
  const std::vector<float> expect = LandedPlanes(image, {4, 2, 8, 10});
  const auto& rec = Script("model").inputs.at(0).at(0);
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(rec.FloatAt(i), expect[i]) << i;
}

TEST_F(AttributeFaceTest, RefusesParameters) {
  const std::vector<std::pair<const char*, json>> changes = {
      {"channel", 2},           {"channel", 4},         {"image_std", {2, 0, 8}},
      {"image_std", {2, 4}},    {"crop_size", {8}},     {"crop_size", {0, 8}},
      {"Resize", {4, 5}},       {"Resize", {-4, -4}},   {"LayerNames", 3},
      {"image_mean", nullptr},  {"image_std", {2, -4, 8}}, {"image_std", {2, 4, 1e39}},
      {"image_mean", {10, 1e39, 30}}};
  for (const auto& [key, value] : changes) {
    json p = Params();
    p[key] = value;
    EXPECT_EQ(Make(p, {1.f, 2.f, 3.f}), -8) << key << " " << value.dump();
  }
  json grey = Params();
  grey["channel"] = 1;
  grey["is_int8"] = true;
  EXPECT_EQ(Make(grey, {1.f, 2.f, 3.f}), 0);
  EXPECT_EQ(model_->params.input_pixel_format, CV_PIX_FMT_GRAY8);
}

TEST(AttributeParametersTest, LaterFilesAppendTheirNumberLists) {
  // Means and divisors split over two files: the second adds its values to
  // the first's, its "crop_size" and "Resize" replace the first's.
  vizov::AttributeFace::Parameters p;
  const json first{{"image_mean", {10}}, {"image_std", {2}}, {"crop_size", {8, 8}},
                   {"Resize", {4, 4}}, {"LayerNames", json::array()}, {"channel", 1}};
  ASSERT_TRUE(vizov::AttributeFace::ReadParameters(first.dump(), &p));
  const json second{{"image_mean", {20, 30}}, {"image_std", {4, 8}}, {"crop_size", {6, 6}},
                    {"Resize", {2, 2}}, {"LayerNames", json::array()}, {"channel", 3}};
  ASSERT_TRUE(vizov::AttributeFace::ReadParameters(second.dump(), &p));
  EXPECT_EQ(p.image_mean, (std::vector<float>{10, 20, 30}));
  EXPECT_EQ(p.image_std, (std::vector<float>{2, 4, 8}));
  EXPECT_EQ(p.crop_size[0], 6);
  EXPECT_EQ(p.Resize[1], 2);
  EXPECT_EQ(p.channel, 3);
  EXPECT_EQ(p.input_pixel_format, CV_PIX_FMT_RGB888);
  // A refused file leaves what the earlier ones gave.
  json broken = second;
  broken["Resize"] = {4, 5};
  EXPECT_FALSE(vizov::AttributeFace::ReadParameters(broken.dump(), &p));
  EXPECT_EQ(p.image_std.size(), 3u);
}

TEST_F(AttributeFaceTest, RecordsThroughTheEntry) {
  // "Glasses" gives two values for two labels; a long name is cut at 31.
  ASSERT_EQ(Make(Params(), {40.f, 0.7f, 0.7f}), 0);
  model_->categories[1].first = std::string(40, 'g');
  model_->categories[0].second.clear();  // age: one value, no label
  cv_image_t image = Image(CV_PIX_FMT_RGB888, 3);
  cv_attribute_category_t* records = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_attribute_label_detect_aligned(model_.get(), &image, &records, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[0].label_count, 0);
  EXPECT_EQ(std::string(records[1].name), std::string(31, 'g'));
  ASSERT_EQ(records[1].label_count, 2);
  EXPECT_EQ(records[1].best, 0);  // equal values: the first
  EXPECT_STREQ(records[1].labels[1].label, "yes");
  EXPECT_EQ(records[1].labels[1].score, 0.7f);
  cv_common_attribute_label_release_result(records, count);
  EXPECT_EQ(cv_common_attribute_label_detect_aligned(nullptr, &image, &records, &count), -2);
  EXPECT_EQ(cv_common_attribute_label_detect_aligned(model_.get(), nullptr, &records, &count), -1);
  cv_landmarks_t face{};
  EXPECT_EQ(cv_common_attribute_detect_labels(model_.get(), &image, &face, &records, &count), -1);
}

}  // namespace
}  // namespace attribute_test
