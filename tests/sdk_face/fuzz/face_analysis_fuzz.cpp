// Fuzz input: one selector byte, the shape bytes of the scripted networks
// (fuzz_scripts.h), then a document. The selector chooses which document the
// bytes are: 0 the network attribute model's "attribute_param", 1 its
// "parameters", 2 the verification engine's "param", 3 the feature attribute
// model's "attribute_param", 4 its "attribute_remap_param". Each model that
// accepts its documents runs once on a small colour image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AttributeFace.h"
#include "cv_common_face_analysis.h"
#include "fuzz_scripts.h"
#include "model_package.h"
#include "scripted_network.h"
#include "verif_engine.h"

using face_fuzz::kShapeBytes;

namespace {

// Feeds one settings document from the input to a face attribute model and fills the model's other
// documents with the fixed texts below, so that a run gets past those and reaches the code behind
// the chosen one. Each input resets the script book, scripts the networks "model" and "a", writes
// a package in memory and loads it. A model that can be created then detects once, its records are
// released, and it is destroyed before the package it came from.
const char kCategories[] =
    R"({"category": ["age", "gender", "attractive"],
        "age": {"calculator": "age", "feature_start": 0, "feature_end": 1, "labels": ["a"]},
        "gender": {"calculator": "normalize", "feature_start": 2, "feature_end": 3, "labels": ["m", "f"]},
        "attractive": {"calculator": "attractive", "feature_start": 4, "feature_end": 6}})";
const char kParameters[] =
    R"({"image_mean": [1, 2, 3], "image_std": [1, 2, 3], "crop_size": [16, 16], "Resize": [8, 8],
        "LayerNames": [], "channel": 3})";
// The net_name has to match both the network put in the package and the scripted entry "a".
const char kEngine[] = R"({"net": [{"net_name": "a", "crop_size": 20, "crop_center_y_offset": 2,
        "final_size": 8, "channel": 3}]})";
const char kRemap[] = R"({"male": [0,1,2,3,4,5,6,7,8,9,10], "female": [0,1,2,3,4,5,6,7,8,9,10],
        "child": [0,1,2,3,4,5,6,7,8,9,10]})";

// The text is declared before the package, so it is destroyed after the package that was loaded
// from pointers into it. The flag is true only if loading and choosing the scripted backend both
// worked.
struct Package {
  std::string bytes;
  ModelPackage package;
  bool ok = false;
  Package(const std::vector<std::pair<std::string, std::string>>& customs,
          const std::vector<std::string>& nets) {
    bytes = dz_test::WriteDetectorPackage("M_Fuzz", customs, nets);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    ok = package.LoadFromMemory(b, b + bytes.size()) == 0 &&
         cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr) == 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dz_test::RegisterScriptedNetwork();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One selector byte and 47 shape bytes are needed; at exactly 48 bytes the document is empty.
  if (size < 1 + kShapeBytes) return 0;
  const int selector = data[0] % 5;
  // Script appends to an entry's list of runs, so without this the runs of earlier inputs would
  // pile up and a finding would depend on what ran before it.
  dz_test::ScriptBook::Instance().Clear();
  face_fuzz::Script(data + 1, "model");
  face_fuzz::Script(data + 1, "a");
  const std::string doc(reinterpret_cast<const char*>(data) + 1 + kShapeBytes, size - 1 - kShapeBytes);
  std::vector<uint8_t> pixels(40 * 36 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
  cv_image_t image{};
  image.data = pixels.data();
  image.pixel_format = CV_PIX_FMT_BGR888;
  image.width = 40;
  image.height = 36;
  cv_attribute_category_t* records = nullptr;
  int count = 0;
  if (selector <= 1) {
    Package p({{"attribute_param", selector == 0 ? doc : kCategories},
               {"parameters", selector == 1 ? doc : kParameters}},
              {"model"});
    vizov::AttributeBase* model = nullptr;
    // The records are released only after a successful detection, and the model is destroyed
    // either way.
    if (p.ok && cv_common_attribute_label_create(&p.package, &model) == 0) {
      if (cv_common_attribute_label_detect_aligned(model, &image, &records, &count) == 0)
        cv_common_attribute_label_release_result(records, count);
      cv_common_attribute_label_destroy(model);
    }
    return 0;
  }
  // At most one of the three documents comes from the input; selector 3, for example, leaves the
  // engine and remap texts at their fixed values.
  Package p({{"param", selector == 2 ? doc : kEngine},
             {"attribute_param", selector == 3 ? doc : kCategories},
             {"attribute_remap_param", selector == 4 ? doc : kRemap}},
            {"a"});
  vizov::AttributeBase* model = nullptr;
  if (p.ok && cv_common_attribute_create(&p.package, &model) == 0) {
    if (cv_common_attribute_detect(model, &image, &records, &count) == 0)
      cv_common_attribute_release_result(records, count);
    cv_common_attribute_destroy(model);
  }
  return 0;
}
