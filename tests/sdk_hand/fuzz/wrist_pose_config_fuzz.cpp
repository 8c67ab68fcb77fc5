// Any bytes as a "pose_param" document: the reader never crashes, and a
// model it accepts has the shapes its counts promise.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "wrist/wrist_pose_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  vizov::WristPoseRecords records;
  if (!vizov::read_wrist_pose_config("pose.json", in, &records)) return 0;
  for (const vizov::PoseMatrixf& m : records.pose.objp_groups)
    if (m.cols() != 3 || m.rows() != records.pose.num_objp) std::abort();
  return 0;
}
