// A box-regression face tracker: every face is followed from one frame to the
// next by cropping a window around its box in the previous and the current
// frame and letting a network predict the new box. Old mode runs one network
// on both crops; cascade mode turns a box's template crop into features once
// ("part1"), caches them, and runs "part2" on the cached features, the
// current crop and the box index for a coarse box, a refined box, a score and
// landmarks.
//
// No locks: the tracker that owns the object serialises its calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "cv_common_image_ops.h"
#include "cv_common_image_utilities.h"

class ModelPackage;

namespace vizov {
namespace august {

// The tracker's box record: image pixels, score, label and a field this
// tracker always sets to -1.
struct august_box {
  float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
  float score = 0.f;
  int label = 0;
  int reserved = -1;
};
static_assert(sizeof(august_box) == 28, "the tracker's box record is 28 bytes");

class August {
 public:
  August();
  ~August();
  August(const August&) = delete;
  August& operator=(const August&) = delete;

  // Settings from "parameters", then the networks of the mode. False (with
  // the reason on standard error) on a second call, without the networks,
  // for a negative "landmarks_num" or network inputs under one pixel.
  bool Init(ModelPackage* package);
  // Keeps a packed copy of the frame (GRAY8 or BGR888). False, with the cache
  // unchanged, for another format or a format unlike the cached frame's.
  bool update_image_cache(const cv_image_t* frame);
  // Cascade mode without force keeps the cache as Track left it; otherwise
  // the boxes replace it, all new.
  void set_box_cache(const std::vector<august_box>& boxes, bool force);
  size_t get_box_cache_size() const { return boxes_.size(); }
  // One prediction per cached box in cache order; in cascade mode one list
  // of 2 * landmarks_num floats per box. A frame unlike the cache, another
  // format, a failed allocation or run, or outputs shorter than they must be
  // give score-0 predictions (the cached boxes) for the boxes concerned.
  std::vector<august_box> Track(const cv_image_t* frame,
                                std::vector<std::vector<float>>* landmarks);
  // Drops the image and box caches; the feature cache stays.
  void Reset();
  float GetScoreThreshold() const { return score_threshold_; }

  bool cascade() const { return cascade_; }
  int landmarks_num() const { return landmarks_num_; }
  float cascade_roi_scale() const { return roi_scale_; }
  // The tracked flag of a cached box (0 new, 1 tracked).
  int box_flag(size_t i) const { return boxes_[i].tracked; }

 private:
  struct CachedBox {
    august_box box;
    uint8_t tracked = 0;
  };
  // A GRAY8 or BGR888 frame: rows `step` bytes apart.
  struct FrameView {
    const uint8_t* data = nullptr;
    int width = 0, height = 0, format = -1;
    size_t step = 0;
    int bytes_per_pixel() const { return format == CV_PIX_FMT_GRAY8 ? 1 : 3; }
  };
  struct Shape {
    int c = 0, h = 0, w = 0;
  };
  // Crop of one box from a packed frame into slot `slot` of a float input
  // of c planes h x w.
  // A box without area gives a zero crop. Throws std::runtime_error for a
  // window over 2^31 - 1 bytes or a failed conversion, std::bad_alloc when
  // memory runs out.
  void CropInto(const FrameView& frame, const august_box& box, const Shape& input,
                float* slot) const;
  // Empty when a run fails or its output is short.
  std::vector<august_box> TrackOld(const FrameView& frame);
  std::vector<august_box> TrackCascade(const FrameView& frame,
                                       std::vector<std::vector<float>>* landmarks);
  std::vector<august_box> ScoreZero() const;
  static bool BlobShape(protector::CaffeModel& net, const char* name, Shape* shape);

  bool inited_ = false;
  bool cascade_ = false;
  int crop_multiple_ = 2;
  int landmarks_num_ = 0;
  float score_threshold_ = 0.1f;
  float roi_scale_ = 1.25f;
  [[maybe_unused]] int input_width_ = 48, input_height_ = 48;
  int channel_means_[3] = {104, 117, 123};
  std::string network_name_ = "regressor";
  std::unique_ptr<protector::CaffeModel> old_net_, part1_, part2_;
  std::vector<uint8_t> cache_pixels_;
  FrameView image_cache_;  // data null: no cache
  std::vector<CachedBox> boxes_;
  std::map<unsigned, std::vector<float>> features_;
};

}  // namespace august
}  // namespace vizov
