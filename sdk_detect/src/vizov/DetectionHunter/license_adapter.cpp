#include "license_adapter.h"

#include <cstdlib>

#include "model_package.h"
#include "utils/log.h"

namespace vizov {
namespace detection {

void ReduceToLabelPair(int detect_label_index, cv_detection_result_t** out, int* count) {
  cv_detection_result_t* r = *out;
  const int n = r != nullptr ? *count : 0;
  int best[3] = {-1, -1, -1};
  float best_score[3] = {0.f, 0.f, 0.f};
  for (int i = 0; i < n; ++i) {
    const int label = r[i].label;
    if ((label == 1 || label == 2) && r[i].score > best_score[label]) {
      best_score[label] = r[i].score;
      best[label] = i;
    }
  }
  int o = -1;
  if (best[1] >= 0 && best[2] >= 0) {
    const cv_rect_t& a = r[best[1]].rect;
    const cv_rect_t& b = r[best[2]].rect;
    const int64_t dl = std::llabs(static_cast<int64_t>(a.left) - b.left);
    const int64_t dr = std::llabs(static_cast<int64_t>(a.right) - b.right);
    const int64_t dt = std::llabs(static_cast<int64_t>(a.top) - b.top);
    const int64_t db = std::llabs(static_cast<int64_t>(a.bottom) - b.bottom);
    if (std::llabs(dl - dr) > std::llabs(db - dt)) {
      o = dl < dr ? 1 : 3;
    } else {
      o = db <= dt ? 2 : 0;
    }
  }
  const int k = best[detect_label_index];
  if (o >= 0 && k >= 0) {
    r[0] = r[k];
    r[0].label = o + 1;
    r[0].rotation = o;
    *count = 1;
  } else if (k >= 0) {
    r[0] = r[k];
    r[0].label = 1;
    *count = 1;
  } else if (n > 0) {
    delete[] r;
    *out = nullptr;
    *count = 0;
  }
}

template <typename T>
bool DetectorHunterLicenseAdapter<T>::Init(ModelPackage* package) {
  if (package == nullptr) return false;
  ExtendProcessParam extend;
  extend.detect_label_index = detect_label_index_;
  if (!package->ReadCustomModelFiles("parameters", parse_extend_process_param, &extend))
    return false;
  // The reduction addresses labels 1 and 2 by index: it needs three class
  // names and a detect label naming one of those two.
  if (extend.extend_enabled && extend.orientation_enabled &&
      (extend.classtypes.size() < 3 || !extend.detect_label_text ||
       (extend.detect_label_index != 1 && extend.detect_label_index != 2))) {
    DZ_LOGE("\"extend_process_param\" needs three classtypes and a detect_label of index 1 or 2");
    return false;
  }
  classtypes_ = extend.classtypes;
  detect_label_index_ = extend.detect_label_index;
  orientation_enabled_ = extend.orientation_enabled;
  extend_enabled_ = extend.extend_enabled;
  return DetectorHunter<T>::Init(package);
}

template <typename T>
int DetectorHunterLicenseAdapter<T>::Detect(const cv_image_t* image, T** out, int* count) {
  const int code = DetectorHunter<T>::Detect(image, out, count);
  if (code == 0 && extend_enabled_ && orientation_enabled_)
    ReduceToLabelPair(detect_label_index_, out, count);
  return code;
}

template class DetectorHunterLicenseAdapter<cv_detection_result_t>;

}  // namespace detection
}  // namespace vizov
