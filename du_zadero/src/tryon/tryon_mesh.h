// The try-on face mesh: one face's points in the dense mesh layout, in frame
// NDC, paired point for point with the same points on the 750 x 1334
// standard face, written into the six vertex buffers the region renderers
// bind. Runs on the GL thread of the effect handle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"
#include "gl/gl_buffer.h"
#include "head_pose/extra_face_points.h"

namespace dovoradad {

// The six buffers, by index.
enum TryOnBuffer {
  TRYON_BUF_POSITION = 0,       // live points, frame NDC (dynamic)
  TRYON_BUF_SCREEN = 1,         // their frame texture coordinates (dynamic)
  TRYON_BUF_INDEX = 2,          // 16-bit triangles (static)
  TRYON_BUF_STANDARD = 3,       // standard-face coordinates (static)
  TRYON_BUF_EYELASH = 4,        // eyelash copy of the live points (dynamic)
  TRYON_BUF_STANDARD_LASH = 5,  // standard-face coordinates, eyelash variant (static)
};

using TryOnBuffers = std::vector<std::shared_ptr<GXGLBufferObj>>;

class TryOnMesh {
 public:
  TryOnMesh();
  virtual ~TryOnMesh() = default;
  TryOnMesh(const TryOnMesh&) = delete;
  TryOnMesh& operator=(const TryOnMesh&) = delete;

  // Builds and uploads the mesh of `face` in a W x H frame; `eyelash` for an
  // eyelash product; `reshaped` is the face's one-entry list of reshaped
  // points or null. Returns the live point list.
  DensePoints build(bool eyelash, const du_zadero_face_t& face, int W, int H,
                    const std::vector<ExtraFacePoints>* reshaped);

  // True once the static buffers hold a usable standard record (a record that
  // does not fit the layout is not drawn and read again by the next build).
  bool ready() const { return ready_; }
  const TryOnBuffers& buffers() const { return buffers_; }
  // The eyelash copy: the live list with the lash rows of a nearly closed eye
  // lowered along the nose direction.
  static DensePoints EyelashCopy(const DensePoints& live);

 protected:
  // Reads the built-in standard record's open-mouth points and their dense
  // triangles (sections 4 and 5).
  virtual bool readStandardRecord(std::vector<float>& points, std::vector<uint16_t>& triangles);

 private:
  void buildStatic(const std::vector<uint16_t>& ringTriangles);
  void upload(TryOnBuffer which, const std::vector<float>& data);

  TryOnBuffers buffers_;
  bool ready_ = false;
};

}  // namespace dovoradad
