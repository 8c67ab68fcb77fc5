/* A GL ES context of the test's own, made with raw EGL calls as an
 * application makes one: the library under test is only ever called. */
#ifndef DZ_OUTSIDE_CONTEXT_H
#define DZ_OUTSIDE_CONTEXT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes a surfaceless ES 3 context current on the calling thread (once per
 * process; later calls make the same one current). 0 on success. */
int outside_make_context_current(void);
/* Leaves the calling thread without a current context. */
void outside_clear_context(void);
/* An RGBA texture of width x height with the given pixels (or none). */
unsigned int outside_texture(int width, int height, const void* pixels);
/* Reads an RGBA texture into out (width x height x 4 bytes). 0 on success. */
int outside_read_texture(unsigned int texture, int width, int height, unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif
