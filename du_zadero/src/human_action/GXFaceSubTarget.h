// Face sub-targets of the human-action handle: per-face refinements that run
// the face library's part aligners on the faces the face tracker found and
// hang their points on the face records (tongue, eyeball contour and
// centres, extra face points). Each guards its aligners with its own mutex:
// a detection that finds it busy skips it, loading waits.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "cv_common_alignment.h"
#include "cv_common_image_utilities.h"
#include "cv_common_model.h"
#include "du_zadero_human_action.h"
#include "human_action/GXTrackerBase.h"

namespace vizov {
class AlignmentLandmarkBase;
}  // namespace vizov

namespace dovoradad {

// Part aligners a sub-target makes.
enum GXPartAligner { kPartEyebrow = 0, kPartEyelid, kPartIris, kPartMouth, kPartTongue, kPartArkit };

// The face library's entries the sub-targets call; tests install a scripted
// table.
struct GXPartAlignerCalls {
  int (*create)(int part, cv_common_model_t package, vizov::AlignmentLandmarkBase** out);
  int (*detect)(vizov::AlignmentLandmarkBase* handle, const cv_image_t* image,
                const cv_landmarks_extra_t* face, int face_id, cv_landmarks_t* out);
  void (*release)(cv_landmarks_t* result);
  void (*destroy)(vizov::AlignmentLandmarkBase* handle);
  int (*get_sub_package)(cv_common_model_t package, const char* member, cv_common_model_t* out);
  // Writes the package version into a zeroed 256-byte buffer.
  void (*get_version)(cv_common_model_t package, char* version);
  // Writes the package name likewise (may be null: the name stays unknown).
  void (*get_name)(cv_common_model_t package, char* name);
};
const GXPartAlignerCalls& gx_part_aligner_calls();
// Installs a table for sub-targets made from now on (null: the library's
// own); returns the one it replaces.
const GXPartAlignerCalls* gx_set_part_aligner_calls(const GXPartAlignerCalls* calls);

class GXFaceSubTarget : public GXDetectLogBase {
 public:
  // image_mode: the handle's still pictures (see runAligner).
  GXFaceSubTarget(const char* name, bool image_mode);
  virtual ~GXFaceSubTarget();
  GXFaceSubTarget(const GXFaceSubTarget&) = delete;
  GXFaceSubTarget& operator=(const GXFaceSubTarget&) = delete;

  virtual int addModel(cv_common_model_t package) = 0;
  // -31 without a model; else drops the aligners, 0.
  int destroyHandles();
  bool loaded();

  // records[i] belongs to faces[i]; the sub-target runs over the first
  // count faces. 0 when busy or without a model, else the last aligner code.
  int detect(const cv_image_t* grey, const cv_landmarks_extra_t* const* records,
             du_zadero_face_t* faces, int count, uint64_t config);

 protected:
  // Clears this target's members of a face.
  virtual void clearFace(du_zadero_face_t& face) = 0;
  // Runs the aligners on one face, with the mutex held.
  virtual int detectFace(const cv_image_t* grey, const cv_landmarks_extra_t& record,
                         du_zadero_face_t& face, int index, uint64_t config) = 0;
  virtual void afterFrame(int count) { (void)count; }
  virtual void onUnloaded() {}
  // Runs one aligner; true with a result of at least one point (release it
  // with releaseResult), false otherwise. The aligner keeps its crop by the
  // face id while the face hardly moves; in image mode it is given no id,
  // which keeps nothing: each picture numbers its faces from 0, and a crop
  // kept from an earlier picture would misplace a face moved a little.
  bool runAligner(int slot, const cv_image_t* grey, const cv_landmarks_extra_t& record, int id,
                  cv_landmarks_t* out, int* code);
  void releaseResult(cv_landmarks_t* out) { calls_->release(out); }
  // Drops every aligner; the mutex is held.
  void destroyLocked();

  const GXPartAlignerCalls* calls_;
  const char* name_;
  const bool imageMode_;
  std::vector<vizov::AlignmentLandmarkBase*> aligners_;
  bool created_ = false;
  std::mutex mutex_;
};

// Point buffers, one per face index, kept across frames; each grows to what
// is written into it.
class GXFacePointBuffers {
 public:
  gx_pointf_t* points(int face, int count);
  float* values(int face, int count);

 private:
  std::vector<std::vector<gx_pointf_t>> points_;
  std::vector<std::vector<float>> values_;
};

class GXTongue : public GXFaceSubTarget {
 public:
  explicit GXTongue(bool image_mode = false) : GXFaceSubTarget("tongue", image_mode) {}
  int addModel(cv_common_model_t package) override;
  int resultCount() const { return resultCount_; }

 protected:
  void clearFace(du_zadero_face_t& face) override;
  int detectFace(const cv_image_t* grey, const cv_landmarks_extra_t& record,
                 du_zadero_face_t& face, int index, uint64_t config) override;
  void afterFrame(int count) override { resultCount_ = count; }
  void onUnloaded() override { resultCount_ = 0; }

 private:
  GXFacePointBuffers buffers_;
  int resultCount_ = 0;
};

class GXEyeBallContour : public GXFaceSubTarget {
 public:
  explicit GXEyeBallContour(bool image_mode = false)
      : GXFaceSubTarget("eyeball_contour", image_mode) {}
  int addModel(cv_common_model_t package) override;
  const std::array<int, 3>& version() const { return version_; }
  // Reads "major.minor.patch": digits accumulate (saturating), each dot
  // moves on; anything past the third component is ignored.
  static std::array<int, 3> ParseVersion(const char* text);

 protected:
  void clearFace(du_zadero_face_t& face) override;
  int detectFace(const cv_image_t* grey, const cv_landmarks_extra_t& record,
                 du_zadero_face_t& face, int index, uint64_t config) override;

 private:
  GXFacePointBuffers contours_, centres_;
  std::array<int, 3> version_{{0, 0, 0}};
};

class GXFaceExtra : public GXFaceSubTarget {
 public:
  explicit GXFaceExtra(bool image_mode = false) : GXFaceSubTarget("face_extra", image_mode) {}
  int addModel(cv_common_model_t package) override;

 protected:
  void clearFace(du_zadero_face_t& face) override;
  int detectFace(const cv_image_t* grey, const cv_landmarks_extra_t& record,
                 du_zadero_face_t& face, int index, uint64_t config) override;

 private:
  GXFacePointBuffers buffers_;
};

}  // namespace dovoradad
