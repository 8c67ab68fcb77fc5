/*
 * Runs one part aligner, chosen by kind, over the tracked faces. Kinds 0 to 2 overwrite their
 * share of the extra points a face already has, so those must be filled in before run; kind 3
 * publishes expression coefficients from buffers kept here. Loading and unloading wait for the
 * lock, while run gives up when it is taken.
 */
#include "human_action/GXFacePartBase.h"

#include <algorithm>

#include "utils/log.h"
#include "utils/model_part_log.h"

namespace dovoradad {

const char* gx_face_part_name(int kind) {
  static const char* const kNames[4] = {"eyebrow", "eyelid", "lips", "avatarhelp"};
  return kind >= 0 && kind < 4 ? kNames[kind] : "";
}

// The call table is fixed at construction, so an aligner is destroyed through the same table that
// created it.
GXFacePartBase::GXFacePartBase(int kind, bool image_mode)
    : calls_(&gx_part_aligner_calls()), kind_(kind), imageMode_(image_mode) {}

GXFacePartBase::~GXFacePartBase() { destroyHandles(); }

bool GXFacePartBase::loaded() {
  std::lock_guard<std::mutex> hold(lock_);
  return loaded_;
}

int GXFacePartBase::destroyHandles() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!loaded_) return -31;
  loaded_ = false;
  calls_->destroy(aligner_);
  aligner_ = nullptr;
  return 0;
}

int GXFacePartBase::loadModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  // Done before taking the lock, which destroyHandles needs itself; a failed load therefore leaves
  // no model.
  destroyHandles();
  std::lock_guard<std::mutex> hold(lock_);
  static const char* const kMembers[3] = {"eyebrow.model", "eye.model", "lips.model"};
  static const int kParts[4] = {kPartEyebrow, kPartEyelid, kPartMouth, kPartArkit};
  if (kind_ < 0 || kind_ > 3) {
    DZ_LOGE("GXFacePartType wrong\n");
    return -1;
  }
  cv_common_model_t source = package;
  // Kinds 0 to 2 open their member of the package; kind 3 hands the whole package to the aligner.
  if (kind_ < 3) {
    const int opened = calls_->get_sub_package(package, kMembers[kind_], &source);
    if (opened != 0 || source == nullptr) {
      LogMissingModelPart(package, calls_->get_name, kMembers[kind_], opened);
      return -8;
    }
  }
  const int rc = calls_->create(kParts[kind_], source, &aligner_);
  if (rc != 0) {
    aligner_ = nullptr;
    DZ_LOGE("create %s handle failed: %d\n", gx_face_part_name(kind_), rc);
    return rc;
  }
  loaded_ = true;
  return 0;
}

// Part points go to their place among the 134 extra points, never past the
// face's own count of them.
void GXFacePartBase::placePoints(const cv_landmarks_t& out, du_zadero_face_t& face) {
  const int m = out.point_count;
  // Four of the eyelid points are contour corners that have no place among the extra points.
  const int k = kind_ == 1 ? m - 4 : m;
  if (k <= 0 || face.p_extra_face_points == nullptr) return;
  const int limit = std::min(face.extra_face_points_count, 134);
  auto put = [&](int index, int j) {
    if (index >= 0 && index < limit) {
      face.p_extra_face_points[index] = gx_pointf_t{out.points[3 * j], out.points[3 * j + 1]};
    }
  };
  if (kind_ == 0) {
    // Eyebrow points follow the 44 eyelid points, and lip points start at 70, after 26 eyebrow
    // points.
    for (int j = 0; j < k; ++j) put(44 + j, j);
  } else if (kind_ == 2) {
    for (int j = 0; j < k; ++j) put(70 + j, j);
  } else {
    // With 48 eyelid points, k is 44 and h is 22: points 1 to 22 go to places 0 to 21, and 25 to
    // 46 go to 22 to 43.
    const int h = k / 2;
    for (int j = 0; j < h; ++j) put(j, j + 1);
    for (int j = 0; j < k - h; ++j) put(h + j, h + 3 + j);
  }
}

int GXFacePartBase::run(const cv_image_t* grey, const cv_landmarks_extra_t* const* records,
                        du_zadero_face_t* faces, int count) {
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  if (!hold.owns_lock()) return 0;
  if (!loaded_) {
    DZ_LOGE("cannot detect face_extra, face_extra model not in memory\n");
    return 0;
  }
  if (grey == nullptr || records == nullptr || faces == nullptr || count <= 0) return 0;
  int code = 0;
  for (int i = 0; i < count; ++i) {
    if (records[i] == nullptr) continue;
    cv_landmarks_t out{};
    code = calls_->detect(aligner_, grey, records[i], imageMode_ ? -1 : faces[i].face106.ID, &out);
    const bool has_points = out.points != nullptr;
    if (kind_ == 3) {
      // The coefficients are the aligner's per-point values.
      const int m = std::max(0, out.point_count);
      // Sized for the whole frame at once, so later faces do not resize the outer list again.
      if (coefficients_.size() < static_cast<size_t>(count)) coefficients_.resize(count);
      std::vector<float>& buffer = coefficients_[i];
      // The first float holds the count and the values follow. Three values make 4 floats, or 16
      // bytes; none leaves a single 0 and a length of 4. Missing values stay 0.
      buffer.assign(1 + static_cast<size_t>(m), 0.0f);
      buffer[0] = static_cast<float>(m);
      for (int j = 0; j < m; ++j) {
        if (out.point_values != nullptr) buffer[1 + j] = out.point_values[j];
      }
      faces[i].p_avatar_help_info = reinterpret_cast<unsigned char*>(buffer.data());
      faces[i].avatar_help_info_length = static_cast<int>(buffer.size() * sizeof(float));
    } else if (code == 0 && has_points) {
      placePoints(out, faces[i]);
    }
    // Runs after failures as well; whatever is kept was copied out above.
    calls_->release(&out);
  }
  // Cleared before the update below, so a still picture finds no earlier state to fade from.
  if (imageMode_) idle_.clear();
  if (kind_ == 3) updateFaceIdleFilters(idle_, faces, count);
  return code;
}

}  // namespace dovoradad
