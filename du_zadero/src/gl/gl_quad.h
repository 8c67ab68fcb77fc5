// The full-screen quad and pass-through shader texts the GL helpers and the
// effect renderers share, and small helpers around them.
#pragma once

#include <string>

#include "gl/gl_buffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {

// Triangle strip of four; texture coordinate (0, 0) lands on the first row
// of the framebuffer, so a texture drawn through it keeps its row order.
extern const float QuadPositions[8];
extern const float QuadTexCoords[8];
// (x, y, u, v) per vertex: 64 bytes, stride 16, uv at byte 8.
extern const float QuadVertices[16];
extern const char* const PassThroughVertexShader;
extern const char* const PassThroughFragmentShader;

// Makes the quad buffer when it has none, binds it and points the two named
// attributes (when the program has them) at it. The caller draws the strip
// and unbinds the buffer.
void SetupQuadAttributes(GXGLBufferObj& buffer, GXGLShaderProgram& program,
                         const char* position_name, const char* texcoord_name);

// Creates buffer as the interleaved quad (GL_ARRAY_BUFFER, left unbound).
bool CreateQuadBuffer(GXGLBufferObj& buffer);

// True when the texture was made from the named built-in image.
bool LoadBuiltinTexture(const std::string& name, GXGLTexture& texture);

// Tints the caller's framebuffer through a mask (debug overlay).
void DrawMaskOverlay(GXGLShaderProgram& program, GLuint mask_texture, const float color[4]);

// Exported pixel format (0 grey, 6 RGBA, 7 RGB) to a GL format; others log
// and give GL_RGBA.
GLenum PixelFormatToGLFormat(int format);

// GLSL ES text to desktop GLSL 1.20: version line rewritten or prepended,
// precision qualifiers dropped.
std::string ConvertShaderToGLSL120(const std::string& text);

}  // namespace dovoradad
