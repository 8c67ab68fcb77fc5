/*
 * Gets face attributes by having the verification engine compute a feature per image and letting
 * the category extractors read ranges of its values. Init creates the engine, fills the extractor
 * and category lists and, where needed, loads the remap tables; detection relies on all of these.
 * Detect is a one-image front to DetectBatch. The code also holds RunSingleInput, the helper with
 * which a network-based attribute model runs its single input.
 */
#include "AttributeVerovida.h"

#include "cv_common_face_analysis.h"
#include "feature_blob.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

AttributeBase::~AttributeBase() = default;

// Hands back the first output only. A run that yields none gives a float blob with null data, so
// callers test the blob and need no separate error code.
protector::ShadowBlob RunSingleInput(protector::CaffeModel* model,
                                     const protector::ShadowBlob& input, const char* start,
                                     const char* end, bool share) {
  std::vector<protector::ShadowBlob> outputs = model->Run({input}, start, end, share);
  if (outputs.empty())
    return protector::ShadowBlob(nullptr, 0, 0, 0, 0, sdk_cv::ELEM_F32,
                                 protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                                 sdk_cv::LAYOUT_NCHW);
  return outputs.front();
}

}  // namespace vizov

namespace doveded {

namespace {

bool ReadCategoriesFile(const char*, std::istream& in, void* user) {
  return read_categories(static_cast<CategoryConfig*>(user), in);
}

bool ReadRemapFile(const char*, std::istream& in, void* user) {
  return load_remap_tables(static_cast<AttributeExtractorBeauty*>(user), in);
}

}  // namespace

AttributeVerovida::AttributeVerovida() = default;

AttributeVerovida::~AttributeVerovida() { cv_common_verify_destroy(engine); }

int AttributeVerovida::Init(ModelPackage* package) {
  const int code = cv_common_verify_create(package, &engine);
  if (code != 0) return code;
  CategoryConfig config{&extractors, &categories, &feature_span, false};
  if (!package->ReadCustomModelFiles("attribute_param", ReadCategoriesFile, &config)) return -8;
  // The two lists run in parallel: extractors[i] belongs to categories[i]. The search ends at the
  // first "attractive" entry.
  for (size_t i = 0; i < categories.size(); ++i) {
    if (categories[i].first != "attractive") continue;
    auto* beauty = dynamic_cast<AttributeExtractorBeauty*>(extractors[i].get());
    if (beauty == nullptr) {
      DZ_LOGW("attribute model: category \"attractive\" uses another calculator; no remap "
              "tables are read");
      return 0;
    }
    return package->ReadCustomModelFiles("attribute_remap_param", ReadRemapFile, beauty) ? 0
                                                                                         : -8;
  }
  return 0;
}

// Works in two passes: all features are measured before `out` is cleared, so one short feature
// fails the whole batch and leaves `out` untouched.
int AttributeVerovida::DetectBatch(const cv_image_t* image,
                                   std::vector<std::vector<std::vector<float>>>& out) {
  cv_feature_header_t** features = nullptr;
  const int code = cv_common_verify_get_feature_batch(engine, image, 0, &features);
  if (code != 0) return code;
  // A `number` of 0 or less counts as a single image.
  const int n = image->number > 0 ? image->number : 1;
  // Frees the feature array on every way out, including the -8 return and an exception while
  // results are being collected.
  struct Release {
    cv_feature_header_t** f;
    int n;
    ~Release() { cv_common_feature_release_array(f, n); }
  } release{features, n};
  for (int i = 0; i < n; ++i) {
    const int values = vizov::feature::ValueCount(vizov::feature::Header(features[i]));
    if (values < feature_span || !ExtractorsFit(extractors, categories, static_cast<size_t>(values))) {
      DZ_LOGE("attribute model: a feature of %d values is shorter than the categories read",
              values);
      return -8;
    }
  }
  out.clear();
  for (int i = 0; i < n; ++i) {
    const float* v = vizov::feature::Values(features[i]);
    std::vector<std::vector<float>> item;
    for (const auto& e : extractors) item.push_back(e->Extract(v, extractors, categories));
    out.push_back(std::move(item));
  }
  return 0;
}

// The result goes through a local batch, so `out` keeps its content on failure. For an image
// record with several images all are computed, but only the first is returned.
int AttributeVerovida::Detect(const cv_image_t* image, std::vector<std::vector<float>>& out) {
  if (image == nullptr || image->data == nullptr) return -1;
  std::vector<std::vector<std::vector<float>>> batch;
  const int code = DetectBatch(image, batch);
  if (code == 0 && !batch.empty()) out = std::move(batch.front());
  return code;
}

}  // namespace doveded
