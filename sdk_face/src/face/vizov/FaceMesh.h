// The dense face mesh from a face's sparse landmarks: the patch-space points
// of the face record, normalised to a unit square, go through one network
// that outputs every vertex; the vertices are scaled back and mapped into the
// image with the inverse of the record's image-to-patch similarity. The
// package also carries the mesh's triangle list.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "ImagePoints.h"
#include "caffe_model.h"

struct cv_landmarks_t;
struct cv_landmarks_extra_t;
class ModelPackage;

namespace vizov {

class FaceMeshBase {
 public:
  virtual ~FaceMeshBase();
  virtual bool Init(ModelPackage* package) = 0;
  virtual int Detect(const cv_landmarks_extra_t* face, cv_landmarks_t* out) = 0;
  virtual int DetectWithExtra(const cv_landmarks_extra_t* face, const cv_landmarks_t* extra,
                              cv_landmarks_t* out) = 0;
};

class FaceMesh : public FaceMeshBase {
 public:
  FaceMesh();
  ~FaceMesh() override;

  // The network "align" and "param" ("faces" triples required, each index
  // inside the network's vertex count when the network reports it, except
  // region-table entries: marker -1, then a range inside the list).
  bool Init(ModelPackage* package) override;
  // 0 with the M vertices (x, y, z) as out's points; -1 for a record with
  // too few points, a model whose input is neither 106 nor 244 points, a
  // 244-point model without a 282-point record, points spanning nothing, a
  // singular matrix or an output under 3M values; a failed run's code.
  int Detect(const cv_landmarks_extra_t* face, cv_landmarks_t* out) override;
  // The same with k extra points (mapped into patch space) and the extra
  // record's two score fields ÷ 10 in the input; the model input minus k
  // must be 107 or 245 points.
  int DetectWithExtra(const cv_landmarks_extra_t* face, const cv_landmarks_t* extra,
                      cv_landmarks_t* out) override;

  int input_point_count() const { return point_count_; }
  float crop_padding_ratio() const { return crop_padding_ratio_; }
  const std::vector<std::array<int, 3>>& faces() const { return faces_; }
  const std::vector<imgbase::Point2f>& extra_points() const { return extra_points_; }

 private:
  // Face points of the selection for `selected` points (106 or 244); false
  // when the record cannot give them.
  static bool SelectPoints(const cv_landmarks_extra_t& face, int selected,
                           std::vector<imgbase::Point2f>* points);
  // Normalises, runs and maps back; `scalars` (two values) go after the x
  // and after the y values when given.
  int Forward(const cv_landmarks_extra_t& face, const std::vector<imgbase::Point2f>& points,
              const float* scalars, cv_landmarks_t* out);

  std::unique_ptr<protector::CaffeModel> net_;
  int point_count_ = 0;  // N
  float crop_padding_ratio_ = 0.14f;
  std::vector<std::array<int, 3>> faces_;
  std::vector<protector::ShadowBlob> kept_;
  std::vector<imgbase::Point2f> extra_points_;
};

}  // namespace vizov
