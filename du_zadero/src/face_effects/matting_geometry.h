// The CPU side of the face matting kind: where the sequence image lies over
// the frame, where the face square is cut from the frame, and where it is
// drawn into the sequence's window.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {
namespace ar {
namespace effect {

// A sequence frame's window: centre in sequence pixels, scale of the face
// square and rotation in degrees.
struct FaceMattingWindow {
  float x = 0.0f, y = 0.0f, scale = 0.0f, rotation = 0.0f;
};

// Four corners, (x, y) pairs.
struct FaceMattingQuad {
  float v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The sequence quad (NDC) for a W x H frame and an sw x sh sequence, which
// covers the frame from its first row. False when a size is not positive.
bool FaceMattingSequenceQuad(float W, float H, float sw, float sh, FaceMattingQuad& quad);

// The face square of a face: `source` in texture coordinates of the frame,
// `target` in NDC, at the window (null: the frame's centre, a quarter of its
// shorter side). `top` is the face's top point. False, quads untouched, when
// a size or the face's width |P32 - P0| is zero or a result not finite.
bool FaceMattingFaceQuads(const du_zadero_106_t& face, gx_pointf_t top, float W, float H,
                          float sw, float sh, float faceScale, const FaceMattingWindow* window,
                          FaceMattingQuad& source, FaceMattingQuad& target);

// The top point of a face from its nose line, when the frame brings no
// forehead points.
gx_pointf_t FaceMattingTopPoint(const du_zadero_106_t& face);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
