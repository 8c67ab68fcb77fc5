/*
 * Builds the inputs of a detector test from memory. Images borrow the caller's bytes, while a
 * package is written as a byte string, loaded, and pointed at the scripted backend. MakeHunter
 * joins a JSON config to such a package and initialises a detector, whose network outputs come
 * from blobs like those SingleGroupOutputs makes.
 */
#include <gtest/gtest.h>

#include "detect_test_kit.h"

#include "velrix_photo.h"

namespace detect_test {

// Nothing is copied: resizing the vector may leave the image's pointer dangling.
cv_image_t ImageOver(std::vector<uint8_t>& bytes, int w, int h, int format, int stride) {
  cv_image_t image{};
  image.data = bytes.data();
  image.pixel_format = format;
  image.width = w;
  image.height = h;
  image.stride = stride;
  return image;
}

std::vector<uint8_t> PhotoBgr(int w, int h) {
  std::vector<uint8_t> px = velrix_test::photo_rgb(w, h);
  for (size_t i = 0; i + 2 < px.size(); i += 3) std::swap(px[i], px[i + 2]);
  return px;
}

Package::Package(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& customs,
                 const std::vector<std::string>& networks)
    : bytes_(dz_test::WriteDetectorPackage(name, customs, networks)) {
  // EXPECT, since gtest's ASSERT cannot be used in a constructor; after a failed load the next
  // call still runs.
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes_.data());
  EXPECT_EQ(package_.LoadFromMemory(begin, begin + bytes_.size()), 0);
  EXPECT_EQ(cv_common_model_set_net_options(&package_, nullptr, dz_test::kScriptedBackend, nullptr), 0);
}

json BaseConfig() {
  return json{{"inputimage_format", "bgr"},
              {"resize_type", "default"},
              {"scale", {{64, 64}}},
              {"stride", {8, 8}},
              {"anchors", {{0, 0, 15, 15}}},
              {"rpn",
               {{"rpn_mod", "rpn"},
                {"rpn_pre_topk", 100},
                {"rpn_aft_topk", 10},
                {"rpn_thres", 0.5},
                {"rpn_nms", 0.3}}}};
}

std::vector<dz_test::ScriptedBlob> SingleGroupOutputs(int h, int w, int row, int col, float peak) {
  dz_test::ScriptedBlob deltas = dz_test::MakeBlob("deltas", {1, 4, h, w});
  dz_test::ScriptedBlob scores = dz_test::MakeBlob("scores", {1, 2, h, w});
  // Channel 1 starts at h * w: on an 8 x 8 grid, row 3, column 5 is 64 + 24 + 5 = 93.
  scores.values[static_cast<size_t>(h * w + row * w + col)] = peak;
  return {deltas, scores};
}

std::unique_ptr<Hunter> MakeHunter(const json& config, const std::vector<std::string>& networks,
                                   std::vector<std::pair<std::string, std::string>> extra) {
  extra.insert(extra.begin(), {"parameters", config.dump()});
  // Local, so the package is gone once this returns; the detector outlives it.
  Package package("M_Hunter_test", extra, networks);
  auto hunter = std::make_unique<Hunter>();
  if (!hunter->Init(package.get())) return nullptr;
  return hunter;
}

}  // namespace detect_test
