// Writes the plain built-in face records into a folder:
//   dz_face_records <folder>   ->  <folder>/pose_model.bin, <folder>/2DFaceKeyPoints.bin,
//                                  <folder>/faceKeypoints.bin
#include <cstdio>
#include <fstream>
#include <string>

#include "face_records_generator.h"

namespace {

// A failed open leaves the stream in its fail state and the write then does nothing, so the one
// test at the end reports a missing folder too.
bool Write(const std::string& path, const std::string& bytes) {
  // Binary mode keeps newline bytes in the records from being translated on platforms that do so.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dz_face_records <folder>\n");
    return 1;
  }
  const std::string folder = argv[1];
  // Each record is built just before it is written; the first failure skips the rest but leaves
  // earlier files in place.
  if (!Write(folder + "/pose_model.bin", face_records::PoseModelRecord()) ||
      !Write(folder + "/2DFaceKeyPoints.bin", face_records::FaceKeypointsRecord()) ||
      !Write(folder + "/faceKeypoints.bin", face_records::FaceKeypointModelRecord())) {
    std::fprintf(stderr, "dz_face_records: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
