/* Frame services of the exported interface: version, log control and the two
 * settings kept for source compatibility. */
#ifndef DU_ZADERO_UTILS_H
#define DU_ZADERO_UTILS_H

#include "du_zadero_common.h"

/* The version text "v8.9.3@<revision>(<build time>)"; valid until process exit. */
DU_ZADERO_API const char* du_zadero_get_version(void);

/* Has no effect. */
DU_ZADERO_API void du_zadero_set_sse_only(int sse_only);

/* Ignores its argument and returns 1. */
DU_ZADERO_API int du_zadero_set_snpe_library_path(const char* path);

/* Lines below this level are not written; any value is accepted. Returns 0.
 * Levels: 0 debug, 1 trace, 2 the results every detection dumps, 3 warnings,
 * 4 errors (the refusals' lines among them); the threshold starts at 3, and 5
 * or above silences them all. */
DU_ZADERO_API int du_zadero_set_log_level(int level);

/* -1 when level is null, else 0 with the threshold stored in *level. */
DU_ZADERO_API int du_zadero_get_log_level(int* level);

/* Sends later lines to the file at path (truncated when overwrite is non-zero,
 * appended to otherwise); a null path returns output to standard output.
 * Returns -1 when the file cannot be opened or written and -8 when path names
 * something other than a regular file (a pipe, a device, a folder: never
 * opened, so the call never waits for a reader); in both cases lines go to
 * standard output.
 * Other threads' lines are not held while the file opens. */
DU_ZADERO_API int du_zadero_redirect_log_to_file(const char* path, int overwrite);

#endif
