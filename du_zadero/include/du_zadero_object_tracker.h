/* Single-object tracker: the application marks an object with a rectangle
 * (left, top, right, bottom in frame pixels) and receives, per frame, a
 * rectangle of that size centred on the tracked position with a score. An
 * object partly out of the frame is followed on its part in view, and its
 * rectangle then reaches past the frame's edge: clip it to draw it. A
 * rectangle with nothing inside it to follow (one plain colour, say) is
 * accepted but never confirmed: it is lost (below) from the first tracking
 * step on, even on the marked frame itself, and a box shown after that is a
 * guess.
 *
 * The score, in [0, 1], says how likely the box is on the object: 1 on the
 * marked frame, above 0.5 only while the tracker confirms the box: it has
 * followed it frame by frame from the marked rectangle (or from where it
 * found the object again after losing it, when the first frame it followed
 * it there confirmed it at once, or looked like the views learned so far
 * while its detector found the object on that same box, that frame's box
 * and the ones after it still scoring as guesses until one looks like the
 * views again, and, found within ten frames of the last box it confirmed,
 * the box found is 0.6 to 1.67 times that box's width: another object like
 * it far smaller or larger is a guess), its centre is inside the frame, it
 * looks like the views of the object learned so far (or did on an earlier
 * frame of that track and has looked more like them than like the
 * background around it on every frame since, but for a frame or two it
 * lost it in, as below), and, in colour frames (BGR, RGB, BGRA,
 * RGBA, and I420, NV12 and NV21 of an even width and height, whose colours
 * are read from their chroma) marked in one of them, it has the colours
 * that set the marked rectangle apart from its surroundings (the tracker
 * compares grey; colours common around the marked rectangle count for
 * little; a grey picture in one of these formats has no colours and is
 * judged as a grey frame is). A box its
 * detector puts back on the followed box's last place, a few frames after
 * it, continues that track, and so do a box it puts in place of the
 * followed box that all but holds it or lies all but inside it (the object
 * seen at another scale), one it puts in place of a followed box it no
 * longer confirms where the two overlap by half or more and its own looks
 * clearly like the object as first learned, and a box it lost for a frame
 * or two and follows on from there, unless it was moving out through the
 * frame's edge.
 * Below 0.5 (at most 0.45) the box is a guess: one the tracker follows
 * without confirming it, one its detector has put in place of the followed
 * box anywhere else, one it takes while following nothing (or only a box
 * that has looked like the background for a while) where a look
 * rated just short of the object's has held still for three frames (an
 * object come back changed, far smaller, say, or another object like it),
 * and every box followed on from there until the object
 * is lost and found again (or, where that box has stood still for a few
 * frames, the detector finds the object on it clearly looking as first
 * learned), however much it looks like the object: other
 * objects like it (a second person in dark clothes) look as much like it as
 * it does itself. Such a guess that looks more like the background than the
 * object is not shown, unless (in colour frames marked in colour) at least
 * 0.7 of the colours that set the marked rectangle apart are its own, and
 * nor is a guess with less than 0.3 of them (unless the tracker follows it
 * at well under the marked size): the result is as for a lost target (below),
 * while the tracker follows it on and shows it again once it looks more
 * like the object. A guess it follows on from a box it confirmed, with
 * less than 0.3 of those colours, has slid off the object onto something
 * passing or the ground behind it: the target is lost (below) and searched
 * for anew. While the object is hidden or has left the
 * frame, or the box has nothing of the marked object in it (unless the
 * tracker has followed it frame by frame from where it confirmed it, as
 * above: the object may have turned), the target is lost: the result is
 * (0, 0, 0, 0) with score 0 (with a tracking step every frame the last
 * rectangle is reported once more, with a score below 0.5).
 * The tracker keeps searching and reports the object again when it comes
 * back into view.
 * A change of brightness over the whole frame (the camera's exposure, a
 * light switched on or off) is measured frame by frame and taken out, up to
 * four times either way, before frames, looks and colours are compared; in
 * colour frames each channel's is, so that a change of white balance
 * (a warm lamp switched on, the camera's own balance) is taken out of the
 * colours too. A cut to another shot, brighter or darker, or a fade in from
 * black to one, is not taken for such a change.
 * What a brighter frame clips to white stays lost: its colours are compared
 * as the marked rectangle's would be clipped, and a scene mostly clipped
 * has little left to follow. */
#ifndef DU_ZADERO_OBJECT_TRACKER_H
#define DU_ZADERO_OBJECT_TRACKER_H

#include "du_zadero_common.h"
#include "du_zadero_human_action.h"

typedef void* du_zadero_object_tracker_handle_t;

/* 0, or -1 for a null out. */
DU_ZADERO_API int du_zadero_object_tracker_create(du_zadero_object_tracker_handle_t* out);
/* Every later frame must have this frame's size and its grey row length:
 * a frame in formats 0-3 is read at its stride, one in 4-7 is packed first
 * (its row length is the width, whatever its stride). After a frame in
 * 0-3, later ones in 0-3 keep its stride and ones in 4-7 are taken only
 * when that stride was the width; after a frame in 4-7, later ones in 0-3
 * must be packed (stride = width). target is rewritten as the square start box; a rectangle that
 * covers that square (its side a tenth of the frame's longer side) is still
 * tracked whole, as marked, and searched for down to a third of its size.
 * -1 for a null frame or target, a target that is empty or not inside the
 * frame (0 <= left < right <= width, 0 <= top < bottom <= height), an
 * unknown format, an impossible width or height, or a stride short of a row
 * (0 too: rows are read at the stride); -4 when the tracker cannot start on
 * the target (a start box under one pixel of the reduced frame). Refused,
 * the call leaves target and the earlier target as they were, but for a
 * tracker that fails to learn the target (-4, "fail to set_targetrect"),
 * which leaves none. */
DU_ZADERO_API int du_zadero_object_tracker_set_target(du_zadero_object_tracker_handle_t handle,
                                                      const unsigned char* image, int pixel_format,
                                                      int width, int height, int stride,
                                                      gx_rect_t* target);
/* Every frame is checked, also those between tracking steps: a frame of
 * another size or grey row length (above), an unknown format or an
 * impossible width, height or stride is refused with -1, leaves result and score as they were and does not
 * count as a frame of the interval. -1 also for a null frame, result or
 * score; -4 while there is no target (before set_target, after reset or a
 * set_target that left none), result and score untouched. */
DU_ZADERO_API int du_zadero_object_tracker_track(du_zadero_object_tracker_handle_t handle,
                                                 const unsigned char* image, int pixel_format,
                                                 int width, int height, int stride,
                                                 gx_rect_t* result, float* score);
/* Frames per tracking step, clamped to 1-3. The boxes of the frames between
 * steps are reported interval - 1 frames late, spaced evenly between the
 * steps' results; each box has the score of the step it comes from, and a
 * box spaced between two steps' boxes the lower of their two. Changed
 * while tracking, the steps start afresh: the next frame is a step, its
 * boxes spaced from the latest result. 0, whatever the interval. */
DU_ZADERO_API int du_zadero_object_tracker_set_track_interval(
    du_zadero_object_tracker_handle_t handle, int interval);
/* Drops the target (track answers -4 until the next set_target); the
 * interval stays. 0, also for a null handle (not -2); -2 for a destroyed
 * one. */
DU_ZADERO_API int du_zadero_object_tracker_reset(du_zadero_object_tracker_handle_t handle);
DU_ZADERO_API void du_zadero_object_tracker_destroy(du_zadero_object_tracker_handle_t handle);

#endif
