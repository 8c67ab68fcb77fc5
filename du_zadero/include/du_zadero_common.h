/* Shared definitions of the exported C interface: the export macro and the
 * result codes every du_zadero_ function returns.
 *
 * Rules every export keeps, whatever its family:
 * - A handle is checked against the live handles of its own family before
 *   it is touched: a null, destroyed, foreign or never-made handle gives
 *   DU_ZADERO_E_HANDLE (-2), unless the entry's own header names another
 *   answer for a null one; destroying a handle twice frees it once.
 * - A handle may be destroyed while calls on it are running: from a
 *   callback the library makes during one of them, or from another thread.
 *   Destroy returns at once without waiting, and every call that starts
 *   after it gives DU_ZADERO_E_HANDLE; the calls already running finish on
 *   the handle, and the last of them frees it as it returns, on its own
 *   thread (GL objects of the handle are then deleted when that call has
 *   the handle's own GL context current, and otherwise left to that
 *   context). A running call whose results point into the handle's
 *   storage (detections, tracked faces, attributes, hot-link regions) hands
 *   none of them out: it answers DU_ZADERO_E_HANDLE and clears what it
 *   wrote to those outputs. From the destroy on, the handle calls none of
 *   its callbacks, but for one that another thread's call has already
 *   entered (it runs to its end): what its callbacks use may be freed once
 *   destroy returns. A callback may likewise clear or remove the packages
 *   whose module called it: what it releases is freed once the library's
 *   outermost call returns.
 * - A callback runs inside the call that fired it, which holds its handle
 *   until it returns; any other call on that handle from another thread, a
 *   destroy excepted, waits for it. So a callback must not wait for another
 *   thread's call on its own handle. It may call other handles, one way
 *   only: when two handles each run a call on a thread of their own and the
 *   callbacks of each call the other handle (a destroy excepted), directly
 *   or through further handles, each waits for the other for ever. Callbacks of A calling B,
 *   while nothing that B's callbacks do leads back to A, are fine. A
 *   callback returns normally: a C++ exception thrown out of one ends the
 *   call that fired it with DU_ZADERO_E_FAIL (-4) half done, or the process
 *   when the call was releasing a package (callbacks report a release from
 *   inside destructors).
 * - Pixel formats, rotations, parameter ids and other enum values are read
 *   as integers: a value outside its set gives DU_ZADERO_E_INVALIDARG (-1)
 *   unless the function's own header says otherwise (makeup types are keys
 *   of any value, du_zadero_makeup.h; sticker parameter types that no call
 *   knows have their own answers, du_zadero_sticker.h).
 * - Sides of 1 to 100000 pixels and whole frames (all planes at their
 *   strides) of at most 2^31 - 1 bytes; sizes that go to GL also within the
 *   current context's GL_MAX_TEXTURE_SIZE. Anything else gives -1 before
 *   any allocation or GL call. Texture names must be textures of the
 *   current context (-1).
 * - A context made after a GL handle's own context was destroyed, outside
 *   that context's share group, is another context whatever pointer the
 *   driver gives it: the handle answers there as in any other context (and
 *   its destroy there deletes nothing).
 * - Names in fixed-size fields of a caller's record are read up to their
 *   first NUL or the field's end, whichever comes first.
 * - Settings that are not finite numbers are refused with -1 and never
 *   stored, those clamped into a range too (an animal-face limit, say). Two
 *   take infinities, clamped to their range's ends: the expression
 *   threshold, which refuses NaN (du_zadero_set_expression_threshold), and
 *   the colour filter's strength, clamped whole: it takes NaN as full
 *   strength and answers 0; and the colour filter's read-back switch, which
 *   changes nothing, answers 0 for any value (du_zadero_gl_filter.h).
 *   Functions without a result ignore
 *   them and log a line (but du_zadero_set_smooth_threshold, which reads
 *   no value).
 * - Refused calls write nothing to the caller's outputs, but for the few
 *   whose comment names the value they write first: a sticker package id of
 *   -1, a beauty strength, beauty parameter or 3D part count of 0, a zeroed
 *   segment foreground image (du_zadero_effect.h, du_zadero_sticker.h,
 *   du_zadero_human_action.h), a null handle from the animal-face creates
 *   and from the face-attribute creates past their argument checks
 *   (du_zadero_animal_face.h, du_zadero_face_attribute.h).
 * - Only the codes below are returned; a path that opens but cannot be read
 *   as a package (a directory, a device) gives
 *   DU_ZADERO_E_INVALID_FILE_FORMAT (-8). A file is sized only once it is
 *   known to be a regular file. */
#ifndef DU_ZADERO_COMMON_H
#define DU_ZADERO_COMMON_H

#ifdef __cplusplus
#define DU_ZADERO_EXTERN_C extern "C"
#else
#define DU_ZADERO_EXTERN_C
#endif

#define DU_ZADERO_API DU_ZADERO_EXTERN_C __attribute__((visibility("default")))

#define DU_ZADERO_OK 0
#define DU_ZADERO_E_INVALIDARG (-1)
#define DU_ZADERO_E_HANDLE (-2)
#define DU_ZADERO_E_OUTOFMEMORY (-3)
#define DU_ZADERO_E_FAIL (-4)
#define DU_ZADERO_E_DELNOTFOUND (-5)
#define DU_ZADERO_E_INVALID_PIXEL_FORMAT (-6)
#define DU_ZADERO_E_FILE_NOT_FOUND (-7)
#define DU_ZADERO_E_INVALID_FILE_FORMAT (-8)
#define DU_ZADERO_E_ENTRY_NOT_FOUND (-26)
#define DU_ZADERO_E_NOT_LOADED (-31)
#define DU_ZADERO_E_UNSUPPORTED_STICKER (-32)
#define DU_ZADERO_E_PACKAGE_EXISTS (-33)
#define DU_ZADERO_E_QUERY_UNAVAILABLE (-39)
#define DU_ZADERO_E_PICTURE_UNAVAILABLE (-40)
#define DU_ZADERO_E_SEGMENT_TYPE (-41)
#define DU_ZADERO_E_STANDARD_OBJ_MISMATCH (-42)
#define DU_ZADERO_E_NO_GL_CONTEXT (-100)
#define DU_ZADERO_E_NOT_IMPLEMENTED (-1000)

#endif
