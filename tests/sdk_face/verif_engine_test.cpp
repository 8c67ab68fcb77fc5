// The verification engine: configuration, patches against the landed crop
// and resize, networks with scripted outputs, PCA, the verification entries,
// a clone on random-weight networks, and the attribute model over it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cv_common_face_analysis.h"
#include "detect_test_kit.h"
#include "face_kit.h"
#include "feature_blob.h"
#include "package_writer.h"
#include "random_net.h"
#include "verif_engine.h"

namespace verif_engine_test {
namespace {

using detect_test::json;
using face_test::Blob;
using verif_engine::Engine;

// Builds one entry of the "net" list with a square crop and a square patch, since no width is
// given. Tests that need a separate width add "crop_width" and "final_width" to the returned
// object.
json Net(const char* name, int crop, int offset, int final_size, int channel) {
  return json{{"net_name", name}, {"crop_size", crop}, {"crop_center_y_offset", offset},
              {"final_size", final_size}, {"channel", channel}};
}

// Nothing here checks the dimensions against the data, so the caller must pass as many values as
// the product of `dims`, for example 192 * 4 = 768 for the projection below.
std::string Matrix(std::vector<int> dims, const std::vector<float>& data) {
  gx_model::Matrix m;
  for (int d : dims) m.add_dim(d);
  for (float v : data) m.add_data(v);
  return m.SerializeAsString();
}

// A package of scripted networks with "param" and further custom entries,
// and a PCA entry "pca" when `pca` is set (input 192, output 4: value j is
// the sum of inputs 48 j .. 48 j + 47).
class EnginePackage {
 public:
  // `customs` is taken by value because "param" is inserted at its front before the entries are
  // written. The checks are EXPECT, as gtest's ASSERT macros return from the function and cannot
  // be used in a constructor.
  EnginePackage(const json& param, const std::vector<std::string>& nets, bool pca,
                std::vector<std::pair<std::string, std::string>> customs = {}) {
    std::vector<gx_model::ModelFile> entries;
    std::vector<dz_test::TarMember> members;
    customs.insert(customs.begin(), {"param", param.dump()});
    for (const auto& [name, text] : customs) {
      entries.push_back(dz_test::MakeEntry(name, gx_model::Custom, {"custom/" + name}));
      members.push_back({"custom/" + name, text});
    }
    for (const std::string& net : nets) {
      entries.push_back(dz_test::MakeEntry(net, gx_model::Caffe, {"nets/" + net}));
      // Each network's only file is a single zero byte. Its behaviour comes from what the test
      // sets through Script(net) under the same name.
      members.push_back({"nets/" + net + "/rel.prototxt.bin", std::string(1, '\0')});
    }
    if (pca) {
      gx_model::PCAParam p;
      p.set_input_dim(192);
      p.set_output_dim(4);
      // With a zero mean the projection alone decides the output, so the expected values are plain
      // sums of the inputs.
      p.mutable_mean()->ParseFromString(Matrix({1, 192}, std::vector<float>(192, 0.f)));
      std::vector<float> w(192 * 4, 0.f);
      // Row i of the 192 x 4 matrix has a single 1, in column i / 48. Input 100 lands in column 2,
      // at index 100 * 4 + 2 = 402.
      for (int i = 0; i < 192; ++i) w[static_cast<size_t>(i * 4 + i / 48)] = 1.f;
      p.mutable_projection()->ParseFromString(Matrix({192, 4}, w));
      entries.push_back(dz_test::MakeEntry("pca", gx_model::PCA, {"pca.bin"}));
      members.push_back({"pca.bin", p.SerializeAsString()});
    }
    bytes_ = dz_test::WritePackage(dz_test::MakeMeta("M_Verify", entries), members);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
    EXPECT_EQ(package_.LoadFromMemory(b, b + bytes_.size()), 0);
    // The backend is chosen after the package is loaded and before a test creates an engine from
    // it, so the engine's networks are the scripted ones.
    EXPECT_EQ(cv_common_model_set_net_options(&package_, nullptr, dz_test::kScriptedBackend, nullptr), 0);
  }
  ModelPackage* get() { return &package_; }

 private:
  // Declared before `package_`, so it is destroyed after it: the bytes the package was loaded from
  // stay in place for the package's whole life.
  std::string bytes_;
  ModelPackage package_;
};

class VerifEngineTest : public detect_test::ScriptedTest {
 protected:
  // Outputs of 128 and 64 values per image for `batch` images; image j's
  // values are shifted by 3 j and -5 j.
  void ScriptNets(int batch = 1) {
    // These shapes must agree with the final sizes and channels in Param(): 112 x 112 x 3 for "a"
    // and 64 x 64 x 1 for "b". A patch that does not fit its network makes the extraction return
    // -1.
    Script("a").input_shape = {1, 3, 112, 112};
    Script("b").input_shape = {1, 1, 64, 64};
    std::vector<float> a(128 * static_cast<size_t>(batch)), b(64 * static_cast<size_t>(batch));
    // The remainder gives the position within an image and the quotient gives the image. Element
    // 133 is value 5 of image 1: 0.05 + 3 = 3.05.
    for (size_t i = 0; i < a.size(); ++i) a[i] = 0.01f * static_cast<float>(i % 128) + 3.f * static_cast<float>(i / 128);
    for (size_t i = 0; i < b.size(); ++i) b[i] = -0.02f * static_cast<float>(i % 64) - 5.f * static_cast<float>(i / 64);
    // Assigning `runs` replaces the earlier script, so a test can call ScriptNets again with
    // another batch size between extractions.
    Script("a").runs = {{Blob("fa", {batch, 128, 1, 1}, a)}};
    Script("b").runs = {{Blob("fb", {batch, 64, 1, 1}, b)}};
  }
  // The two networks together give 128 + 64 = 192 values, which is the input length of the PCA
  // entry. Tensor type 0 stores a patch plane by plane, type 1 pixel by pixel.
  json Param(int tensor_type = 0) const {
    return json{{"net", {Net("a", 200, 20, 112, 3), Net("b", 500, 0, 64, 1)}},
                {"input_tensor_type", tensor_type}};
  }
  // Members are initialised in the order they are declared, and `image_` is built over this
  // buffer, so `photo_` must stay first.
  std::vector<uint8_t> photo_ = detect_test::PhotoBgr(640, 480);
  cv_image_t image_ = detect_test::ImageOver(photo_, 640, 480, CV_PIX_FMT_BGR888);
};

// The patch the rules give, through the landed crop, conversion and resize.
std::vector<float> Expected(const cv_image_t& image, cv_rect_t rect, int size, int format,
                            bool interleaved, int height = 0) {
  // A height of 0 means a square patch; only the test with a separate width passes one.
  const int H = height > 0 ? height : size;
  cv_image_t* conv = nullptr;
  cv_image_t* crop = nullptr;
  cv_image_t* small = nullptr;
  const cv_image_t* src = &image;
  // The whole image is converted before it is cropped. When the formats already match, `conv`
  // stays null and the crop reads the caller's image.
  if (image.pixel_format != format) {
    EXPECT_EQ(cv_image_allocate(image.width, image.height, format, &conv), 0);
    EXPECT_EQ(cv_common_color_convert(&image, conv), 0);
    src = conv;
  }
  // The right and bottom edges are exclusive: {220, 160, 420, 360} is a crop of 200 x 200.
  EXPECT_EQ(cv_image_allocate(rect.right - rect.left, rect.bottom - rect.top, format, &crop), 0);
  EXPECT_EQ(cv_common_crop(src, &rect, crop), 0);
  EXPECT_EQ(cv_image_allocate(size, H, format, &small), 0);
  EXPECT_EQ(cv_common_resize(crop, small, 0), 0);
  const int C = format == CV_PIX_FMT_GRAY8 ? 1 : 3;
  std::vector<float> v(static_cast<size_t>(size * H * C));
  // Pixel 5, channel 2 of a 112 x 112 x 3 patch goes to 5 * 3 + 2 = 17 when interleaved and to 2 *
  // 12544 + 5 = 25093 when planar. The scaling takes byte 0 to -1.6 and byte 255 to about 1.6.
  // Callers compare the floats for exact equality, so even a rearranged formula that rounds
  // differently would fail them.
  for (int p = 0; p < size * H; ++p)
    for (int c = 0; c < C; ++c)
      v[static_cast<size_t>(interleaved ? p * C + c : c * size * H + p)] =
          small->data[p * C + c] * 0.012549019f - 1.6f;
  cv_image_release(conv);
  cv_image_release(crop);
  cv_image_release(small);
  return v;
}

TEST_F(VerifEngineTest, PatchesFollowTheCropRules) {
  ScriptNets();
  for (int tensor_type : {0, 1}) {
    EnginePackage package(Param(tensor_type), {"a", "b"}, false);
    Engine engine;
    ASSERT_TRUE(engine.Init(package.get(), nullptr, nullptr, 1));
    std::vector<Engine::Patch> patches;
    ASSERT_EQ(engine.CropPatches(&image_, patches), 0);
    ASSERT_EQ(patches.size(), 2u);
    // The centre of 640 x 480 is (320, 240), and the offset 20 moves it down to (320, 260). Half
    // of 200 on each side gives columns 220 .. 420 and rows 160 .. 360.
    const std::vector<float> a = Expected(image_, {220, 160, 420, 360}, 112, CV_PIX_FMT_BGR888, tensor_type == 1);
    EXPECT_EQ(std::vector<float>(patches[0].data.get(), patches[0].data.get() + a.size()), a);
    // crop 500 on 640 x 480: the height becomes 479.
    const std::vector<float> b = Expected(image_, {70, 0, 570, 479}, 64, CV_PIX_FMT_GRAY8, tensor_type == 1);
    // Only the side that does not fit is shortened. The width 500 fits in 640 and spans 70 .. 570,
    // while the height is limited to 2 * 240 - 0.5 = 479.5, cut to 479.
    EXPECT_EQ(std::vector<float>(patches[1].data.get(), patches[1].data.get() + b.size()), b);
    // An RGBA image is read directly, byte 2 first: the same patch.
    std::vector<uint8_t> rgba(640 * 480 * 4);
    for (size_t p = 0; p < 640 * 480; ++p) {
      // The photo is BGR, so its byte 2 becomes the first byte here and its byte 0 the third.
      // Alpha is a constant 255 and must not affect the patch.
      rgba[4 * p] = photo_[3 * p + 2];
      rgba[4 * p + 1] = photo_[3 * p + 1];
      rgba[4 * p + 2] = photo_[3 * p];
      rgba[4 * p + 3] = 255;
    }
    cv_image_t rgba_image = detect_test::ImageOver(rgba, 640, 480, CV_PIX_FMT_RGBA8888);
    std::vector<Engine::Patch> from_rgba;
    ASSERT_EQ(engine.CropPatches(&rgba_image, from_rgba), 0);
    EXPECT_EQ(std::vector<float>(from_rgba[0].data.get(), from_rgba[0].data.get() + a.size()), a);
  }
  // crop 500 on 400 x 300: 399 x 299.
  json small = {{"net", {Net("a", 500, 0, 112, 3)}}};
  EnginePackage package(small, {"a"}, false);
  Engine engine;
  ASSERT_TRUE(engine.Init(package.get(), nullptr, nullptr, 1));
  std::vector<uint8_t> p4 = detect_test::PhotoBgr(400, 300);
  cv_image_t i4 = detect_test::ImageOver(p4, 400, 300, CV_PIX_FMT_BGR888);
  std::vector<Engine::Patch> patches;
  ASSERT_EQ(engine.CropPatches(&i4, patches), 0);
  // The centre is (200, 150), so the limits are 2 * 200 - 0.5 = 399.5 and 2 * 150 - 0.5 = 299.5,
  // both cut to whole numbers.
  const std::vector<float> e = Expected(i4, {0, 0, 399, 299}, 112, CV_PIX_FMT_BGR888, false);
  EXPECT_EQ(std::vector<float>(patches[0].data.get(), patches[0].data.get() + e.size()), e);
  // One network's patch of an image under its own settings.
  auto first_patch = [](const json& param, const cv_image_t& image) {
    // Each call has its own package and engine, so no setting carries over between cases. The
    // values are copied out before both are destroyed at return.
    EnginePackage one(param, {"a"}, false);
    Engine e;
    EXPECT_TRUE(e.Init(one.get(), nullptr, nullptr, 1));
    std::vector<Engine::Patch> got;
    EXPECT_EQ(e.CropPatches(&image, got), 0);
    // An ASSERT cannot be used in a lambda that returns a value. An empty result lets the caller's
    // comparison fail without reading a patch that is not there.
    if (got.empty()) return std::vector<float>();
    const Engine::Patch& p = got[0];
    // The length comes from the patch's own dimensions, so a patch of the wrong size fails the
    // comparison too.
    return std::vector<float>(p.data.get(), p.data.get() + static_cast<size_t>(p.width) * p.height * p.channel);
  };
  // Crop 200 centred 50 rows from the top: the height becomes
  // 2 * 50 - 0.5 -> 99, rows 0 .. 99 about the centre.
  EXPECT_EQ(first_patch({{"net", {Net("a", 200, -100, 112, 3)}}}, i4),
            Expected(i4, {100, 0, 300, 99}, 112, CV_PIX_FMT_BGR888, false));
  // Crop 400 on 400 x 300: the right edge reaches the width, which
  // shortens the crop to 399 as well.
  EXPECT_EQ(first_patch({{"net", {Net("a", 400, 0, 112, 3)}}}, i4),
            Expected(i4, {0, 0, 399, 299}, 112, CV_PIX_FMT_BGR888, false));
  // Crop 500 on 401 x 301: 2 * 200.5 - 0.5 -> 400 wide, 300 high.
  std::vector<uint8_t> p5 = detect_test::PhotoBgr(401, 301);
  cv_image_t i5 = detect_test::ImageOver(p5, 401, 301, CV_PIX_FMT_BGR888);
  EXPECT_EQ(first_patch(small, i5), Expected(i5, {0, 0, 400, 300}, 112, CV_PIX_FMT_BGR888, false));
  // A crop and patch of their own width: 100 x 200 about the centre,
  // resized to 56 x 112.
  json narrow = {{"net", {Net("a", 200, 0, 112, 3)}}};
  // Both width keys are needed for the width to count; RefusesConfigurations below shows that
  // "crop_width" alone leaves `use_width` false.
  narrow["net"][0]["crop_width"] = 100;
  narrow["net"][0]["final_width"] = 56;
  // About the centre (200, 150), a width of 100 gives columns 150 .. 250 and the height of 200
  // gives rows 50 .. 250. The last argument is the patch height, as it differs from the width of
  // 56.
  EXPECT_EQ(first_patch(narrow, i4), Expected(i4, {150, 50, 250, 250}, 56, CV_PIX_FMT_BGR888, false, 112));
  // An offset that moves the centre above the image fails the crop.
  json up = {{"net", {Net("a", 100, -400, 112, 3)}}};
  EnginePackage package2(up, {"a"}, false);
  Engine engine2;
  // Init succeeds because the offset is only out of range relative to an image. The centre row
  // becomes 150 - 400 = -250 when the crop is made, and the failure appears there.
  ASSERT_TRUE(engine2.Init(package2.get(), nullptr, nullptr, 1));
  EXPECT_NE(engine2.CropPatches(&i4, patches), 0);
}

TEST_F(VerifEngineTest, RefusesConfigurations) {
  ScriptNets();
  json entries201 = json::array();
  // Each entry has the same values as a usable one, so it is the list of 201 that is refused, not
  // the fields of an entry.
  for (int i = 0; i < 201; ++i) entries201.push_back(Net("a", 200, 0, 112, 3));
  json string_channel = Net("a", 200, 0, 112, 3);
  string_channel["channel"] = "3";
  // Each case departs from a usable configuration in one respect: the list is absent or empty, a
  // field has a wrong type or range, two channels meet tensor type 1, or the package has no
  // network of that name.
  const json cases[] = {
      json{{"other", 1}},
      json{{"net", json::array()}},
      json{{"net", {string_channel}}},
      json{{"net", {Net("a", 200, 0, 112, 4)}}},
      json{{"net", {Net("a", 200, 0, 112, 0)}}},
      json{{"net", {Net("a", 0, 0, 112, 3)}}},
      json{{"net", {Net("a", 200, 0, -1, 3)}}},
      json{{"net", {Net("a", 200, 0, 112, 2)}}, {"input_tensor_type", 1}},
      json{{"net", {Net("missing", 200, 0, 112, 3)}}},
      json{{"net", entries201}},
  };
  for (const json& c : cases) {
    EnginePackage package(c, {"a"}, false);
    Engine engine;
    // The message is cut to 120 characters because the case with 201 entries would otherwise print
    // its whole list.
    EXPECT_FALSE(engine.Init(package.get(), nullptr, nullptr, 1)) << c.dump().substr(0, 120);
    EXPECT_FALSE(engine.initialised());
  }
  json half = Net("a", 200, 0, 112, 3);
  half["crop_width"] = 100;
  EnginePackage package({{"net", {half}}, {"is_int8", true}}, {"a"}, false);
  Engine engine;
  ASSERT_TRUE(engine.Init(package.get(), nullptr, nullptr, 40));
  // A crop width without a final width is not an error: the engine loads and treats the network as
  // square.
  EXPECT_FALSE(engine.configs()[0].use_width);
  EXPECT_EQ(engine.thread_count(), 40);
  ASSERT_NE(engine.pool(), nullptr);
  // The engine reports the 40 threads it was asked for, but its pool holds no more than 16.
  EXPECT_EQ(engine.pool()->threads, 16);
  EXPECT_EQ(engine.version(), 40005);
}

TEST_F(VerifEngineTest, RunsNetworksAndMakesFeatures) {
  ScriptNets(2);
  EnginePackage package(Param(), {"a", "b"}, false);
  verif_engine::Engine* engine = nullptr;
  ASSERT_EQ(cv_common_verify_create(package.get(), &engine), 0);
  // Two images in one record.
  std::vector<uint8_t> two(photo_);
  two.insert(two.end(), photo_.begin(), photo_.end());
  cv_image_t pair = detect_test::ImageOver(two, 640, 480, CV_PIX_FMT_BGR888);
  // ImageOver describes a single image of 640 x 480; `number` says that a second one follows it
  // directly in the buffer.
  pair.number = 2;
  cv_feature_header_t** features = nullptr;
  ASSERT_EQ(cv_common_verify_get_feature_batch(engine, &pair, 0, &features), 0);
  for (int j = 0; j < 2; ++j) {
    // The length is in bytes and counts the 12-byte header: 12 + 4 * 192 = 780.
    ASSERT_EQ(features[j]->len, 12 + 4 * 192);
    EXPECT_EQ(features[j]->flags, 40005u);
    const float* v = vizov::feature::Values(features[j]);
    // Exact equality holds because ScriptNets computes the value with the same float expression.
    // Image 1 gives 3.05 here and about -5.1 at index 133.
    EXPECT_EQ(v[5], 0.01f * 5.f + 3.f * static_cast<float>(j));
    EXPECT_EQ(v[128 + 5], -0.02f * 5.f - 5.f * static_cast<float>(j));  // the second network from 128
  }
  // The leading 2 shows that both images went through the network in one run.
  EXPECT_EQ(Script("a").inputs.back().at(0).shape, (std::array<int, 4>{2, 3, 112, 112}));
  cv_common_feature_release_array(features, 2);
  // The calls from here on extract one image, so the scripted outputs must go back to a batch of
  // one.
  ScriptNets(1);
  cv_feature_header_t* one = nullptr;
  EXPECT_EQ(cv_common_verify_get_feature(engine, &pair, 0, &one), -1);  // two images
  ASSERT_EQ(cv_common_verify_get_feature(engine, &image_, 1, &one), 0);
  // The fourth bit pattern aside, the flags are the version: passing 1 as the third argument adds
  // the top bit, which the batch call with 0 left clear.
  EXPECT_EQ(one->flags, 40005u | 0x80000000u);
  // A single feature is freed as a buffer, while the array from the batch entry has its own
  // release call that needs the count.
  cv_common_release_buffer(one);
  int length = 0;
  ASSERT_EQ(cv_common_verify_get_feature_length(engine, &length), 0);
  EXPECT_EQ(length, 0);  // scripted networks report no element count
  int version = 0;
  ASSERT_EQ(cv_common_verify_get_version(engine, &version), 0);
  EXPECT_EQ(version, 40005);
  cv_common_verify_release_nets(engine);
  EXPECT_EQ(Script("a").releases, 1);
  verif_engine::Engine* copy = nullptr;
  EXPECT_EQ(cv_common_verify_clone(engine, &copy), -4);  // scripted networks cannot be cloned
  EXPECT_EQ(copy, nullptr);
  // A patch that does not fit its network.
  Script("b").input_shape = {1, 1, 60, 64};
  // The patch for "b" is still 64 x 64, but the network now asks for a height of 60, so the
  // extraction fails instead of running with the wrong size.
  EXPECT_EQ(cv_common_verify_get_feature(engine, &image_, 0, &one), -1);
  cv_common_verify_destroy(engine);
}

// A network with an extra normalisation offset F normalises, once its own
// values are in place, the features before it in two parts: 0 .. F and
// F .. its own start (here 128), each to length 1. Its own values stay. An
// offset that is not inside the earlier features changes nothing.
TEST_F(VerifEngineTest, ExtraNormalisationSplitsTheEarlierFeatures) {
  // 50 lies inside the first network's 128 values and splits them. 128 is the second network's own
  // start, so nothing lies between the two and the features stay as they were.
  for (int F : {50, 128}) {
    ScriptNets();
    json param = Param();
    // The key goes on the second entry because the first network has no features before it to
    // normalise.
    param["net"][1]["extra_normalize_offset"] = F;
    EnginePackage package(param, {"a", "b"}, false);
    verif_engine::Engine* engine = nullptr;
    ASSERT_EQ(cv_common_verify_create(package.get(), &engine), 0);
    cv_feature_header_t* feature = nullptr;
    ASSERT_EQ(cv_common_verify_get_feature(engine, &image_, 0, &feature), 0);
    const float* v = vizov::feature::Values(feature);
    // The first network gave 0.01 k at k.
    double head = 0.0, tail = 0.0;
    // The square of 0.01 k is 1e-4 k * k. For F = 50 the head sums to 4.0425 and the tail to
    // 65.0455, so the lengths are about 2.011 and 8.065.
    for (int k = 0; k < 128; ++k) (k < F ? head : tail) += 1e-4 * k * k;
    const double split = F < 128 ? std::sqrt(head) : 1.0, rest = F < 128 ? std::sqrt(tail) : 1.0;
    EXPECT_NEAR(v[5], 0.05 / split, 1e-6) << F;
    // Index 100 belongs to the tail when F is 50, giving 1 / 8.065 = 0.124. With F = 128 both
    // divisors are 1 and the value stays 1.
    EXPECT_NEAR(v[100], 1.0 / (F <= 100 ? rest : split), 1e-6) << F;
    EXPECT_FLOAT_EQ(v[128 + 5], -0.02f * 5.f) << F;
    cv_common_release_buffer(feature);
    cv_common_verify_destroy(engine);
  }
}

TEST_F(VerifEngineTest, ProjectsWithPca) {
  ScriptNets();
  EnginePackage package(Param(), {"a", "b"}, true);
  verif_engine::Engine* engine = nullptr;
  ASSERT_EQ(cv_common_verify_create(package.get(), &engine), 0);
  int length = 0;
  ASSERT_EQ(cv_common_verify_get_feature_length(engine, &length), 0);
  // With PCA the length is its output size, so it is known even though scripted networks report no
  // element count.
  EXPECT_EQ(length, 4);
  cv_feature_header_t* f = nullptr;
  ASSERT_EQ(cv_common_verify_get_feature(engine, &image_, 0, &f), 0);
  ASSERT_EQ(f->len, 12 + 16);
  float sum0 = 0.f;
  for (int i = 0; i < 48; ++i) sum0 += 0.01f * static_cast<float>(i);
  // The first output sums inputs 0 .. 47, which is 0.01 * 1128 = 11.28. A tolerance is used
  // because the order of the float additions can change the last digits.
  EXPECT_NEAR(vizov::feature::Values(f)[0], sum0, 1e-4f);
  cv_common_release_buffer(f);
  cv_common_verify_destroy(engine);
}

// The attribute model over the engine: a feature shorter than the span is
// refused, the others extracted.
TEST_F(VerifEngineTest, AttributesOverFeatures) {
  ScriptNets();
  // `feature_end` is inclusive: 0 .. 0 is the single age value and 1 .. 2 are the two gender
  // values. Only the end of the gender span varies between the packages.
  auto categories = [](int end) {
    return json{{"category", {"age", "gender"}},
                {"age", {{"calculator", "age"}, {"feature_start", 0}, {"feature_end", 0}, {"labels", {"age"}}}},
                {"gender", {{"calculator", "normalize"}, {"feature_start", 1}, {"feature_end", end},
                            {"labels", {"male", "female"}}}}}
        .dump();
  };
  EnginePackage package(Param(), {"a", "b"}, false, {{"attribute_param", categories(2)}});
  vizov::AttributeBase* model = nullptr;
  ASSERT_EQ(cv_common_attribute_create(package.get(), &model), 0);
  cv_attribute_category_t* records = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_attribute_detect(model, &image_, &records, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(records[0].name, "age");
  // The age comes from feature 0, which is 0 in the first image, so the score is the bare -0.501.
  // In a second image that feature is 3, which gives 2.499.
  EXPECT_EQ(records[0].labels[0].score, -0.501f);
  // Features 1 and 2 are 0.01 and 0.02, so the second label has the larger value.
  EXPECT_EQ(records[1].best, 1);
  cv_common_attribute_release_result(records, count);
  // Two images: the batch entry gives both, the single entry frees the second.
  std::vector<uint8_t> two(photo_);
  two.insert(two.end(), photo_.begin(), photo_.end());
  cv_image_t pair = detect_test::ImageOver(two, 640, 480, CV_PIX_FMT_BGR888);
  pair.number = 2;
  ScriptNets(2);
  cv_attribute_batch_t* batch = nullptr;
  ASSERT_EQ(cv_common_attribute_detect_batch(model, &pair, &batch), 0);
  EXPECT_EQ(batch[1].categories[0].labels[0].score, -0.501f + 3.f);
  cv_common_attribute_release_batch_result(batch, 2);
  ASSERT_EQ(cv_common_attribute_detect(model, &pair, &records, &count), 0);
  cv_common_attribute_release_result(records, count);
  cv_common_attribute_destroy(model);

  ScriptNets(1);
  EnginePackage too_long(Param(), {"a", "b"}, false, {{"attribute_param", categories(300)}});
  // Creation accepts the span 1 .. 300. The refusal comes at detection, when a feature of only 192
  // values is there to be checked against it.
  ASSERT_EQ(cv_common_attribute_create(too_long.get(), &model), 0);
  EXPECT_EQ(cv_common_attribute_detect(model, &image_, &records, &count), -8);
  cv_common_attribute_destroy(model);
  EnginePackage missing(Param(), {"a", "b"}, false);
  // Without an "attribute_param" entry the model cannot be created at all, so the failure comes
  // one step earlier than for a span that is too long.
  EXPECT_EQ(cv_common_attribute_create(missing.get(), &model), -8);

  // Attractiveness listed after other categories still gets its tables: the
  // sum of values 3 and 4 (0.07) on the child table (age -0.501), 0 .. 100 in
  // tens, plus 0.499.
  const json three{{"category", {"age", "gender", "attractive"}},
                   {"age", {{"calculator", "age"}, {"feature_start", 0}, {"feature_end", 0}}},
                   {"gender", {{"feature_start", 1}, {"feature_end", 2}}},
                   {"attractive", {{"calculator", "attractive"}, {"feature_start", 3}, {"feature_end", 5},
                                   {"labels", {"score"}}}}};
  json tens = json::array();
  // Entry i holds 10 i, so the table is a straight line. The sum 0.07 falls between entries 0 and
  // 1 and gives 0.7, and adding 0.499 makes the expected score 1.199.
  for (int i = 0; i <= 10; ++i) tens.push_back(10 * i);
  EnginePackage beauty(Param(), {"a", "b"}, false,
                       {{"attribute_param", three.dump()},
                        {"attribute_remap_param", json{{"male", tens}, {"female", tens}, {"child", tens}}.dump()}});
  ASSERT_EQ(cv_common_attribute_create(beauty.get(), &model), 0);
  ASSERT_EQ(cv_common_attribute_detect(model, &image_, &records, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_NEAR(records[2].labels[0].score, 0.7f + 0.499f, 1e-4);
  cv_common_attribute_release_result(records, count);
  cv_common_attribute_destroy(model);
}

// A clone extracts the same features from random-weight networks.
TEST(VerifEngineCloneTest, CloneGivesTheSameFeatures) {
  // The first convolution halves 16 x 16 to 8 x 8 and the second covers all of that with its 8 x 8
  // kernel, leaving 4 channels of one value. Hence the feature length of 4 and the record of 12 +
  // 16 bytes.
  detect_test::Net net("data", {1, 3, 16, 16});
  net.Conv("c1", "data", 3, 8, 3, 2, 1);
  net.Relu("c1");
  net.Conv("c2", "c1", 8, 4, 8, 1, 0);
  face_test::EnginePackage package("M_Verify", json{{"net", {Net("n", 64, 0, 16, 3)}}},
                                   {{"n", &net}});
  ASSERT_EQ(package.loaded(), 0);
  verif_engine::Engine* engine = nullptr;
  ASSERT_EQ(cv_common_verify_create(package.get(), &engine), 0);
  verif_engine::Engine* copy = nullptr;
  ASSERT_EQ(cv_common_verify_clone(engine, &copy), 0);
  std::vector<uint8_t> photo = detect_test::PhotoBgr(128, 128);
  cv_image_t image = detect_test::ImageOver(photo, 128, 128, CV_PIX_FMT_BGR888);
  cv_feature_header_t* a = nullptr;
  cv_feature_header_t* b = nullptr;
  ASSERT_EQ(cv_common_verify_get_feature(engine, &image, 0, &a), 0);
  // The original is destroyed before the clone is first used, so the clone would fail here if it
  // relied on anything the original owned.
  cv_common_verify_destroy(engine);  // the clone stands alone
  ASSERT_EQ(cv_common_verify_get_feature(copy, &image, 0, &b), 0);
  ASSERT_EQ(a->len, 12 + 16);
  // The whole record is compared, so the header fields must match as well as the values.
  EXPECT_EQ(std::memcmp(a, b, static_cast<size_t>(a->len)), 0);
  int length = 0;
  ASSERT_EQ(cv_common_verify_get_feature_length(copy, &length), 0);
  EXPECT_EQ(length, 4);
  cv_common_release_buffer(a);
  cv_common_release_buffer(b);
  cv_common_verify_destroy(copy);
  EXPECT_EQ(cv_common_verify_clone(nullptr, &copy), -2);
}

}  // namespace
}  // namespace verif_engine_test
