// Face attributes from the verification engine's plain feature: one
// extractor per category over the feature values.
#pragma once

#include "AttributeBase.h"

namespace verif_engine {
class Engine;
}

namespace doveded {

class AttributeVerovida : public vizov::AttributeBase {
 public:
  AttributeVerovida();
  ~AttributeVerovida() override;

  // The engine from the package, then "attribute_param" (-8 when it fails)
  // and, for a category "attractive" of the attractiveness calculator,
  // "attribute_remap_param" (-8 when it fails).
  int Init(ModelPackage* package) override;
  // -1 for a null image or data; otherwise DetectBatch's first item.
  int Detect(const cv_image_t* image, std::vector<std::vector<float>>& out) override;
  // The verification entry's code; -8 when a feature is shorter than the
  // categories read.
  int DetectBatch(const cv_image_t* image,
                  std::vector<std::vector<std::vector<float>>>& out) override;
  const CategoryList& GetCategories() const override { return categories; }

  verif_engine::Engine* engine = nullptr;
  int feature_span = 0;
  ExtractorList extractors;
  CategoryList categories;
};

}  // namespace doveded
