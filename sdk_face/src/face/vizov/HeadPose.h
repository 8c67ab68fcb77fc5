// Head-pose estimators: yaw, pitch and roll in degrees from one face's
// landmark points. Pose_106 aligns the points onto the package's mean pose
// and combines its network's answer with the alignment's in-plane angle;
// Pose_21 aligns 21 points (106 are reduced first) onto the built-in
// reference face, asks its network for yaw and pitch and takes the roll from
// the alignment.
#pragma once

#include <memory>
#include <vector>

#include "ImagePoints.h"
#include "caffe_model.h"

class ModelPackage;

namespace doveded {

// Code of a point list of the wrong length.
constexpr int kPoseBadPointCount = static_cast<int>(0x81A10001u);

class PoseBase {
 public:
  virtual ~PoseBase();
  virtual bool Init(ModelPackage* package) = 0;
  // out: yaw, pitch, roll in degrees; nothing written unless 0.
  virtual int Estimate(std::vector<imgbase::Point2f>& points, float out[3]) = 0;
};

class Pose_106 : public PoseBase {
 public:
  Pose_106();
  ~Pose_106() override;
  // Network "pose" (first output 3 channels, input 2N channels with N >= 2)
  // and a "mean_pose" document of exactly N [x, y] pairs.
  bool Init(ModelPackage* package) override;
  // kPoseBadPointCount unless N points; -1 when the network answers fewer
  // than three values.
  int Estimate(std::vector<imgbase::Point2f>& points, float out[3]) override;

  int point_count() const { return point_count_; }

 private:
  std::unique_ptr<protector::CaffeModel> net_;
  std::vector<imgbase::Point2f> mean_pose_;
  int point_count_ = 0;
};

class Pose_21 : public PoseBase {
 public:
  Pose_21();
  ~Pose_21() override;
  // Network "headpose" whose first input holds 42 values.
  bool Init(ModelPackage* package) override;
  // 21 or 106 points (a 106-point list is reduced in place to 21);
  // kPoseBadPointCount otherwise; -4 when the network has no "ip3" blob of
  // at least two values.
  int Estimate(std::vector<imgbase::Point2f>& points, float out[3]) override;

 private:
  std::unique_ptr<protector::CaffeModel> net_;
};

// The 21-point layout from the 106-point one (x, y pairs); out may be in.
void points_106_to_21(const float* in106, float* out21);

}  // namespace doveded
