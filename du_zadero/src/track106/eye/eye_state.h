// Eye open/close classifier of one tracked face: each frame a grey patch of
// the right eye is cut by a similarity onto a fixed 21-point face template,
// mirrored and scored open by a small network; while the face is still, the
// drop of the open score over a short window is the eye-closing value.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "cv_common_image_utilities.h"
#include "du_zadero_human_action.h"

class ModelPackage;
namespace protector {
class CaffeModel;
}

namespace dovoradad {
namespace live {

struct PointF {
  float x, y;
};

// Image helpers of the classifier.
class ImageTransformer {
 public:
  // Least-squares (a, b, tx, ty) of q = [a b; -b a] p + t over n pairs:
  // m = (a, b, tx, -b, a, ty). False when the points of p or of q coincide
  // or a value is not finite.
  static bool estimateSimilarity(const PointF* p, const PointF* q, int n, float m[6]);
  // Fills out (out_rows x out_cols x channels) from src (rows x cols x
  // channels, rows stride bytes apart) at m * (c, r, 1); 1 when every output
  // pixel came from inside the source, else 0 (those pixels are left).
  static int warpAffine(const unsigned char* src, int rows, int cols, int stride,
                        unsigned char* out, int out_rows, int out_cols, int channels,
                        const float m[6], bool bilinear);
  // Grey bytes of a BGR image: (19595 R + 38469 G + 7472 B) >> 16. Rows of
  // the source are stride bytes apart (0: packed), the output is packed.
  static void bgrToGrey(const unsigned char* bgr, int rows, int cols, int stride,
                        unsigned char* grey);
  // Bilinear resize of `channels` interleaved byte channels (1 or 3): output
  // pixel (row i, column j) samples the source at ((cols - 1) / out_cols * j,
  // (rows - 1) / out_rows * i), the blend truncated. Strides of 0 are packed
  // rows. False for empty sizes, strides below a row, or other channels.
  static bool resizeBilinear(const unsigned char* src, int rows, int cols, int stride,
                             unsigned char* out, int out_rows, int out_cols, int out_stride,
                             int channels);
  // Per channel of `channels` interleaved float channels over `pixels`
  // pixels: (value - mean) / standard deviation, a deviation below 1e-8
  // taken as 1. False for no pixels or channels.
  static bool standardize(float* values, int64_t pixels, int channels);
};

// The 21 template points in a 128 x 128 frame plus the 16-pixel margin.
const std::array<PointF, 21>& face_template_21();
// The 21 face points of a 106-point face.
std::array<PointF, 21> face_points_21(const du_zadero_106_t& face);

class PartExtractorEyeRight {
 public:
  PartExtractorEyeRight();
  // patch receives patchWidth x patchHeight bytes; 1 when the patch lay
  // wholly inside the image, 0 otherwise (also when no transform exists).
  int extract(const unsigned char* image, int height, int width, int stride,
              const std::array<PointF, 21>& points, std::vector<unsigned char>& patch) const;
  int patchWidth() const { return width_; }
  int patchHeight() const { return height_; }
  int x() const { return x_; }
  int y() const { return y_; }

 private:
  int x_, y_, width_, height_;
};

class CaffeCnnHandler {
 public:
  // Throws std::runtime_error("cnn model not found") without the entry.
  CaffeCnnHandler(ModelPackage* package, const char* entry);
  ~CaffeCnnHandler();
  // Runs the network on the bytes as floats; false when it gives no output.
  bool setInput(const std::vector<unsigned char>& bytes);
  // The named output blob's values (empty when missing).
  void getOutput(const char* name, std::vector<float>& out);
  std::array<int, 4> inputShape() const;

 private:
  std::unique_ptr<protector::CaffeModel> model_;
  std::vector<float> input_;
};

class ImageAttrEye {
 public:
  explicit ImageAttrEye(ModelPackage* package);
  // grey: one-channel image; scores receive the two open scores when a
  // network answer came. Returns the extractor's result.
  int run(const cv_image_t& grey, const std::array<PointF, 21>& points, std::vector<float>& scores);
  CaffeCnnHandler& cnn() { return *cnn_; }

 private:
  PartExtractorEyeRight extractor_;
  std::shared_ptr<CaffeCnnHandler> cnn_;
  std::vector<unsigned char> patch_;
  std::vector<float> blob_;
};

class WinAttrSpeed {
 public:
  // 1 with the motion written when the previous points exist and the
  // current pupils are apart; 0 otherwise.
  int run(const std::vector<PointF>& points, float* motion);
  void reset() { previous_.clear(); }

 private:
  std::vector<PointF> previous_;
};

class EyeStateEstimator {
 public:
  explicit EyeStateEstimator(ModelPackage* package);
  bool update(const cv_image_t& grey, const std::vector<PointF>& points);
  int value(float* out) const {
    *out = value_;
    return 1;
  }
  void reset();
  ImageAttrEye& attr() { return *attr_; }

 private:
  std::shared_ptr<ImageAttrEye> attr_;
  std::shared_ptr<WinAttrSpeed> speed_;
  int scoreWindow_ = 15;
  int speedWindow_ = 20;
  float defaultValue_ = 0.0f;
  float value_ = 0.0f;
  std::deque<float> scores_, speeds_;
};

struct EyeStateHandle {
  std::unique_ptr<EyeStateEstimator> estimator;
  int lastFaceId = -1;
  bool keepOnIdChange = false;
};

}  // namespace live
}  // namespace dovoradad

// 0; -1 for a null package or out pointer; -8 when the package has no usable
// "eye_openhack_20151027" network (input of 48 x 32 values, two outputs of
// at least two values), with the reason on standard error.
int eye_state_create(ModelPackage* package, dovoradad::live::EyeStateHandle** out,
                     unsigned int config);
// 0; -2 null handle; -1 null image, face or out; a conversion's code.
int eye_state_run(dovoradad::live::EyeStateHandle* handle, const cv_image_t* image,
                  const du_zadero_106_t* face, float* value);
void eye_state_reset(dovoradad::live::EyeStateHandle* handle);
void eye_state_destroy(dovoradad::live::EyeStateHandle* handle);
