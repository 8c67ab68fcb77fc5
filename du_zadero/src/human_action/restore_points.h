// Geometry of results under quarter turns, mirroring and scaling.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

// Maps a box (may be null) and points from an image turned upright by
// rotation r (0-3) and reduced by (sx, sy) back to the frame. width and
// height are those of the image the coordinates are in. With scales 1 and
// r = inverse(c) this turns a width x height frame's coordinates clockwise
// by c quarter turns. Rotations outside 0-3 leave the geometry unturned.
void restore_rect_and_points(gx_rect_t* rect, gx_pointf_t* points, int count, int width,
                             int height, int rotation, float sx, float sy);
// The same mapping on x and y of 3-D points; z stays.
void restore_points_3d(gx_point3f_t* points, int count, int width, int height, int rotation);

// The quarter turn that undoes r: 1 <-> 3, others stay.
inline int inverse_rotation(int r) { return r == 1 ? 3 : (r == 3 ? 1 : r); }

// x := (width - 1) - x for every point; with count 106 the left/right pairs
// of the 106-point layout are exchanged too, with their visibility values
// when given. Nothing for a negative width or count.
void mirror_points(int width, gx_pointf_t* points, int count, float* visibility);

// The 48 left/right pairs of the 106-point layout.
extern const int kFacePointPairs106[48][2];

// Per-member operations of the detection flow and the exported transforms.
void rotate_faces(du_zadero_face_t* faces, int count, int width, int height, int rotation);
void rotate_hands(gx_hand_record_t* hands, int count, int width, int height, int rotation);
void scale_faces(du_zadero_face_t* faces, int count, float sx, float sy);
void scale_hands(gx_hand_record_t* hands, int count, float sx, float sy);
void scale_feet(gx_foot_record_t* feet, int count, float sx, float sy);
void scale_wrists(gx_wrist_record_t* wrists, int count, float sx, float sy);
// Turns one segment entry clockwise by c quarter turns, its mask pixels with
// it; width x height is the frame after the turn. A mask that cannot be turned leaves the
// entry unchanged; 0 done, else the image rotation's code.
int rotate_segment_result(gx_segment_entry_t* entry, int width, int height, int c);

}  // namespace dovoradad
