// Helpers the beautify filters share: built-in mask images, work textures,
// the full-screen quad from client memory and the pass-through a filter
// draws when one of its passes cannot.
#pragma once

#include <string>

#include "gl/gl_helpers.h"

namespace dovoradad {
namespace beautify {

// Loads a built-in image into texture as RGBA with linear filtering. Logs
// (error level, each message after prefix) "get mask texture failed.",
// "decrypt to memory failed." or "load data from memory failed: <name>" and
// is false, leaving texture unchanged.
bool LoadBuiltinMaskTexture(const char* name, GXGLTexture& texture, const char* prefix = "");

// (Re)makes texture as an RGBA, linear work texture of the given size when
// it has no name or another size.
bool EnsureWorkTexture(GXGLTexture& texture, int width, int height);

// (int)(side * factor), the product in double, and at least 1.
int ScaledSide(int side, double factor);

// Points the two attributes at the full-screen quad in client memory
// (positions (-1, 1), (-1, -1), (1, 1), (1, -1), texture coordinates
// (0, 1), (0, 0), (1, 1), (1, 0); texCoord may be null) and draws the
// triangle strip.
void DrawClientQuad(GXGLShaderProgram& program, const char* position, const char* texCoord);

// Builds program from two texts when it has none; false (logged with the
// names) when a text is missing or the build fails.
bool EnsureProgram(GXGLShaderProgram& program, const std::string& vertex,
                   const std::string& fragment, const char* what);

// The pass-through of a stage that cannot draw: src copied into dst with
// blending off, and a log line naming the stage and the reason.
void PassThrough(GXTextureCopier& copier, GLuint src, int width, int height, GLuint dst,
                 const char* stage, const char* reason);

}  // namespace beautify
}  // namespace dovoradad
