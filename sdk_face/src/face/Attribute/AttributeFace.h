// Face attributes from a network of their own: a fixed region is cut out of
// an already aligned face image, converted to the network's pixel format,
// resized, normalised and run once; one extractor per category reads the
// first output.
#pragma once

#include <memory>

#include "AttributeBase.h"

namespace vizov {

class AttributeFace : public AttributeBase {
 public:
  AttributeFace();
  ~AttributeFace() override;

  // -8 when the network "model", "attribute_param" or "parameters" is
  // missing or unusable ("parameters": means and stds at least `channel`
  // long, no zero std, channel 1 or 3, crop_size and a square Resize of two
  // positive values).
  int Init(ModelPackage* package) override;
  // The image operations' codes; -1 when the network gives no output, -8
  // when the output is shorter than the categories read.
  int Detect(const cv_image_t* image, std::vector<std::vector<float>>& out) override;
  int DetectBatch(const cv_image_t*, std::vector<std::vector<std::vector<float>>>&) override {
    return -1;
  }
  const doveded::CategoryList& GetCategories() const override { return categories; }

  // What the "parameters" reader fills.
  struct Parameters {
    std::vector<float> image_mean;
    std::vector<float> image_std;
    int crop_size[2] = {0, 0};
    int Resize[2] = {0, 0};
    int channel = 0;
    bool is_RGB = true;
    bool is_int8 = false;
    int crop_y_offset = 0;
    int input_pixel_format = CV_PIX_FMT_GRAY8;
  };
  // Parses and checks a "parameters" document; false with a log line.
  static bool ReadParameters(const std::string& text, Parameters* out);

  std::unique_ptr<protector::CaffeModel> model;
  int feature_span = 0;
  doveded::ExtractorList extractors;
  Parameters params;
  doveded::CategoryList categories;
};

}  // namespace vizov
