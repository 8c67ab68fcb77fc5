// The attribute model interface the attribute C entries drive, and the one
// network run on a single input blob that the face models share.
#pragma once

#include <vector>

#include "AttributeExtractor.h"
#include "caffe_model.h"
#include "cv_common_image_ops.h"

class ModelPackage;

namespace vizov {

class AttributeBase {
 public:
  virtual ~AttributeBase();
  virtual int Init(ModelPackage* package) = 0;
  // One value list per category for one image.
  virtual int Detect(const cv_image_t* image, std::vector<std::vector<float>>& out) = 0;
  // The same for every image of a multi-image record.
  virtual int DetectBatch(const cv_image_t* image,
                          std::vector<std::vector<std::vector<float>>>& out) = 0;
  virtual const doveded::CategoryList& GetCategories() const = 0;
};

// Runs the model once on a copy of `input` with (start, end, share) and
// returns its first output; an empty blob (count 0) when the run gives none.
protector::ShadowBlob RunSingleInput(protector::CaffeModel* model,
                                     const protector::ShadowBlob& input, const char* start,
                                     const char* end, bool share);

}  // namespace vizov
