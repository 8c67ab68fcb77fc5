// The wrist model package's pose configuration ("pose_param"): the plain and
// the delayed fitter's records and the reader that fills them. Every value is
// a member of one flat JSON object; dots belong to the key names.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <istream>
#include <vector>

namespace vizov {

using PoseMatrixf = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>;

// One smoothing block of the delayed fitter. The fitter carries the blocks
// without reading them. Scalars the document leaves out stay 0 / false.
struct PoseSmoothParams {
  bool is_smooth_enabled = false;
  int32_t smooth_size = 0;
  int32_t angle_induction_mode = 0;
  int32_t linear_smooth_mode = 0;
  int32_t nonlinear_smooth_mode = 0;
  std::vector<float> linear_smooth_params;
  std::vector<float> nonlinear_smooth_params;
  std::vector<int32_t> addition_depth_smooth_modes{0, 0};
  std::vector<int32_t> addition_scale_smooth_modes{0, 0};
  std::vector<int32_t> pretreatment_modes{0, 0};
  std::vector<std::vector<float>> addition_depth_smooth_params;
  std::vector<std::vector<float>> addition_scale_smooth_params;
  std::vector<std::vector<float>> pretreatment_params;
};

// The plain fitter's configuration ("pose_param." keys and the common ones).
struct WristPoseParam {
  float ellipse_ratio = 0.0f;
  int32_t m_size = 0;
  float xy_center_z = 0.0f;
  float xy_a1 = 0.0f, xy_a2 = 0.0f, xy_a3 = 0.0f;
  float z_a1 = 0.0f, z_a2 = 0.0f, z_a3 = 0.0f;
  bool gamma_linear = false;
  bool gamma_nonlinear = false;
  float gamma_a1 = 0.0f, gamma_a2 = 0.0f, gamma_a3 = 0.0f;
  float dxy_thres = 0.0f;
  float gamma_scale_factor = 0.0f;
  float rho_a1 = 0.0f, rho_a2 = 0.0f, rho_a3 = 0.0f;
  bool lock_beta = false;
  int32_t beta_m_size = 0;
  int32_t solve_pose_algo = 0;
  int32_t num_pts = 0;
  int32_t num_objp = 0;
  int32_t num_groups = 0;
  std::vector<int32_t> objp_cls_indice;
  std::vector<PoseMatrixf> objp_groups;  // num_groups matrices of num_objp x 3
};

// The delayed fitter's configuration.
struct WristPoseDelayParam {
  float pose_delay_ellipse_ratio = 0.0f;
  int32_t pose_delay_size = 0;
  PoseSmoothParams params_beta;
  PoseSmoothParams params_gamma;
  PoseSmoothParams params_rho;
  PoseSmoothParams params_OX;
  PoseSmoothParams params_OY;
  PoseSmoothParams params_depth;
  int32_t solve_pose_algo = 0;
  int32_t num_pts = 0;
  int32_t num_objp = 0;
  int32_t num_groups = 0;
  std::vector<int32_t> objp_cls_indice;
  std::vector<PoseMatrixf> objp_groups;
};

// The two records an aligner owns; the reader's user pointer.
struct WristPoseRecords {
  WristPoseParam pose;
  WristPoseDelayParam delay;
};

// Reader of one file of the "pose_param" entry (the model package's custom
// file reader; `user` is a WristPoseRecords). Present keys overwrite scalars
// and append to lists. False for text that is not JSON and for an
// object-point model that breaks its count rules (group count, points per
// group, three coordinates per point): the aligner refuses both.
bool read_wrist_pose_config(const char* file_name, std::istream& in, void* user);

}  // namespace vizov
