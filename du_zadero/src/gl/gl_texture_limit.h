// The texture size limit of the current context. Sizes from a caller go to
// glTexImage2D and to buffers of width x height only after this check: a
// driver handed sides it cannot take may abort the process.
#pragma once

namespace dovoradad {

// GL_MAX_TEXTURE_SIZE of the context current on the calling thread, asked
// again whenever the thread's context changes; 0 when no context is current.
int gl_max_texture_size();

// 0 when width x height is a texture the current context can hold (both
// sides 1 to its limit, and within the frame limit); -100 with no current
// context; -1 otherwise. Refusals are logged under entry.
int gl_check_texture_size(const char* entry, int width, int height);

// A name of a texture of the current context: not 0, and one GL knows as a
// texture (an unknown name bound would become an empty texture).
bool gl_is_texture(unsigned int name);

// 0 when a framebuffer can draw into level 0 of texture `name` (a texture
// of the current context); -1, logged for `entry`, when it cannot: a
// texture never given storage, or one of a format nothing draws into. Drawn
// into, such a texture would keep nothing and leave the caller a GL error.
int gl_check_output_texture(const char* entry, unsigned int name);

// 0 when texture `name` (a texture of the current context) has an image to
// draw from, after which it is sampled as the library's own textures are
// (SampleCallerTexture); -1, logged for `entry`, for a name made for
// another target (a cube map), which cannot be sampled as 2D, and for a name
// made and bound but never given storage, which would draw as black. Only
// ES 3.1 and later tell the latter: on earlier contexts such a texture passes.
int gl_check_input_texture(const char* entry, unsigned int name);

// The checks of a frame drawn from one texture into another: the sides as
// above, a quarter-turn rotation, both names textures of the current
// context, the output one to draw into and the input one with an image (the
// two checks above). -100 with no current context; -1 otherwise.
int gl_check_texture_frame(const char* entry, unsigned int input, unsigned int output, int width,
                           int height, int rotation);

}  // namespace dovoradad
