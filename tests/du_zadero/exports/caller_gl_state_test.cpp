// An application draws its own content in the context it shares with the
// library, before and after each library call. Every GL-using call of every
// family must leave the caller's state as it found it (bindings, enables,
// functions, masks, pixel store) and leave the caller's own objects alive
// and unchanged.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "du_zadero_beautify.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_human_action.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace caller_gl_state {

// Odd sides: rows of RGB or grey bytes are not a multiple of four.
constexpr int kW = 38, kH = 22;

// One queried item of GL state, as numbers.
struct Item {
  // Label for failure messages only; snapshots are compared by position, so two items with
  // different names can still be matched.
  std::string name;
  // A double holds each 32 bit integer and each float exactly, so integer and float state can be
  // compared with a plain !=.
  std::vector<double> value;
};

// count must be at least the number of values GL writes for pname (4 for a viewport or a colour
// mask, 1 for a binding), since glGetIntegerv writes into the vector without knowing its size.
std::vector<double> Ints(GLenum pname, int count) {
  std::vector<GLint> v(static_cast<size_t>(count), 0);
  glGetIntegerv(pname, v.data());
  return std::vector<double>(v.begin(), v.end());
}

// Used for state GL keeps as floats. Asked for as integers, a clear colour would be scaled to the
// integer range and a line width rounded. The rule on count is the same as in Ints.
std::vector<double> Floats(GLenum pname, int count) {
  std::vector<GLfloat> v(static_cast<size_t>(count), 0);
  glGetFloatv(pname, v.data());
  return std::vector<double>(v.begin(), v.end());
}

// One integer from each name.
std::vector<double> Each(std::initializer_list<GLenum> names) {
  // Packs related settings, such as the four blend factors, into one item, so that a change to one
  // of them is shown together with its neighbours. Only for names that yield a single value, as
  // just the first is kept.
  std::vector<double> values;
  for (GLenum name : names) values.push_back(Ints(name, 1)[0]);
  return values;
}

// Everything the caller set below, read back.
std::vector<Item> ReadState() {
  // The number and order of items must be the same on each call, because RunFamily compares two
  // snapshots index by index. Queries that depend on the active unit or the bound vertex array
  // come after this list, so the list sees the state before the walks below move it.
  std::vector<Item> items = {
      {"draw framebuffer", Ints(GL_DRAW_FRAMEBUFFER_BINDING, 1)},
      {"read framebuffer", Ints(GL_READ_FRAMEBUFFER_BINDING, 1)},
      {"renderbuffer", Ints(GL_RENDERBUFFER_BINDING, 1)},
      {"viewport", Ints(GL_VIEWPORT, 4)},
      {"scissor box", Ints(GL_SCISSOR_BOX, 4)},
      {"program", Ints(GL_CURRENT_PROGRAM, 1)},
      {"active texture", Ints(GL_ACTIVE_TEXTURE, 1)},
      {"array buffer", Ints(GL_ARRAY_BUFFER_BINDING, 1)},
      {"pixel pack buffer", Ints(GL_PIXEL_PACK_BUFFER_BINDING, 1)},
      {"pixel unpack buffer", Ints(GL_PIXEL_UNPACK_BUFFER_BINDING, 1)},
      {"vertex array", Ints(GL_VERTEX_ARRAY_BINDING, 1)},
      {"blend func",
       Each({GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA})},
      {"blend equation", Each({GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA})},
      {"blend colour", Floats(GL_BLEND_COLOR, 4)},
      {"depth func", Ints(GL_DEPTH_FUNC, 1)},
      {"depth mask", Ints(GL_DEPTH_WRITEMASK, 1)},
      {"cull face", Ints(GL_CULL_FACE_MODE, 1)},
      {"front face", Ints(GL_FRONT_FACE, 1)},
      {"stencil func", Each({GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK})},
      {"stencil op",
       Each({GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS})},
      {"stencil write mask", Ints(GL_STENCIL_WRITEMASK, 1)},
      {"colour mask", Ints(GL_COLOR_WRITEMASK, 4)},
      {"clear colour", Floats(GL_COLOR_CLEAR_VALUE, 4)},
      {"pack alignment", Ints(GL_PACK_ALIGNMENT, 1)},
      {"unpack alignment", Ints(GL_UNPACK_ALIGNMENT, 1)},
      {"pack row length", Ints(GL_PACK_ROW_LENGTH, 1)},
      {"unpack row length", Ints(GL_UNPACK_ROW_LENGTH, 1)},
      {"line width", Floats(GL_LINE_WIDTH, 1)},
  };
  // Switches read with glIsEnabled, as 0 or 1. A capability that Bind changes belongs here too, or
  // a call that leaves it altered goes unnoticed.
  const struct {
    const char* name;
    GLenum cap;
  } caps[] = {{"blend", GL_BLEND},
              {"depth test", GL_DEPTH_TEST},
              {"cull", GL_CULL_FACE},
              {"stencil test", GL_STENCIL_TEST},
              {"scissor test", GL_SCISSOR_TEST},
              {"dither", GL_DITHER},
              {"rasterizer discard", GL_RASTERIZER_DISCARD}};
  for (const auto& cap : caps) items.push_back({cap.name, {double(glIsEnabled(cap.cap))}});
  // Texture and sampler bindings belong to a unit and can be queried only for the active one, so
  // the walk has to move the active unit. It is saved here and put back after the loop; otherwise
  // the library call that follows the first snapshot would start on unit 3 instead of the caller's
  // unit 2.
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    items.push_back({"texture on unit " + std::to_string(unit), Ints(GL_TEXTURE_BINDING_2D, 1)});
    items.push_back({"sampler on unit " + std::to_string(unit), Ints(GL_SAMPLER_BINDING, 1)});
  }
  glActiveTexture(static_cast<GLenum>(active));
  // The attribute arrays of the bound vertex array and of the default one.
  const GLint bound = static_cast<GLint>(Ints(GL_VERTEX_ARRAY_BINDING, 1)[0]);
  // With no vertex array bound, both rounds read the default one. The duplicate items do no harm
  // and keep the length of the list constant. If a call leaves another array bound, the names
  // differ but the positions still match.
  for (GLint vertexArray : {bound, 0}) {
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    for (GLuint attribute = 0; attribute < 4; ++attribute) {
      GLint enabled = 0, buffer = 0, size = 0, stride = 0;
      glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      // The buffer is captured per attribute when its pointer is set, so it can change while the
      // GL_ARRAY_BUFFER binding looks untouched. That is why it is read separately.
      glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
      glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
      glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
      items.push_back({"attribute " + std::to_string(attribute) + " of vertex array " +
                           std::to_string(vertexArray),
                       {double(enabled), double(buffer), double(size), double(stride)}});
    }
    // The element buffer binding is part of the vertex array object, unlike the array buffer
    // binding, so it is read once per array inside the loop.
    items.push_back({"element buffer of vertex array " + std::to_string(vertexArray),
                     Ints(GL_ELEMENT_ARRAY_BUFFER_BINDING, 1)});
  }
  // Reading must not change what is being tested: without this the library would be called with
  // vertex array 0 bound and the caller's own array would never be at stake.
  glBindVertexArray(static_cast<GLuint>(bound));
  return items;
}

// "name before -> after; " for one changed item.
std::string Show(const Item& before, const Item& after) {
  // For a viewport that a call changed from 1,2,3,1 to 0,0,38,22 the text is "viewport 1,2,3,1 ->
  // 0,0,38,22; ". The name comes from the first snapshot.
  std::ostringstream text;
  text << before.name;
  for (const auto* values : {&before.value, &after.value}) {
    // The address tells which round this is: the values before follow the name after a space, the
    // values after follow the arrow.
    text << (values == &before.value ? " " : " -> ");
    for (size_t k = 0; k < values->size(); ++k) text << (k ? "," : "") << (*values)[k];
  }
  text << "; ";
  return text.str();
}

// Compile status is not looked at here. A source that does not compile makes the program fail to
// link, and ExpectIntact checks the link status. The shader belongs to the calling code, which
// deletes it once the program is linked.
GLuint Shader(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// The caller's own objects, each with contents it can check.
struct CallerObjects {
  // All names are 0 until Make has run, so Make must come before Bind and ExpectIntact. The
  // widths, bytes and colours differ between objects, so one object put in the place of another is
  // noticed as well as a changed one.
  GLuint textures[4] = {};
  GLuint framebuffer = 0, colour = 0;
  GLuint buffers[4] = {};  // array, element, pack, unpack
  GLuint vertexArray = 0, program = 0;
  GLuint samplers[4] = {};  // one of its own on each unit

  // Unit u's texture: (u + 1) x 1 pixels, pixel x = {10u + x, 20, 30, 40}.
  static std::vector<unsigned char> TexturePixels(int unit) {
    // Unit 2 gives three pixels: {20,20,30,40}, {21,20,30,40}, {22,20,30,40}. Both the width and
    // the first byte tell the units apart.
    std::vector<unsigned char> p;
    for (int x = 0; x <= unit; ++x)
      p.insert(p.end(), {static_cast<unsigned char>(10 * unit + x), 20, 30, 40});
    return p;
  }
  static std::vector<unsigned char> BufferBytes(int k) {
    // Buffer k holds the sixteen bytes from 16k on: buffer 0 has 0 to 15 and buffer 3 has 48 to
    // 63, so no two buffers share a byte value.
    std::vector<unsigned char> b(16);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(k * 16 + i);
    return b;
  }

  // Needs a current context with the scissor test and rasterizer discard off and the colour mask
  // full, since the clear below obeys all three. It leaves some bindings behind, so Bind or Unbind
  // should follow before anything relies on the state.
  void Make() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenTextures(4, textures);
    for (int unit = 0; unit < 4; ++unit) {
      glBindTexture(GL_TEXTURE_2D, textures[unit]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, unit + 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   TexturePixels(unit).data());
      // The default minification filter expects mipmap levels. These textures have only level 0
      // and would be incomplete when sampled without a sampler object.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    colour = outside_texture(5, 3, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    // Times 255 these give the whole numbers 51, 102, 153 and 204, so rounding cannot blur the
    // comparison in ExpectIntact. Bind later sets a different clear colour, so a stray clear of
    // this framebuffer with the caller's colour would also show.
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenVertexArrays(1, &vertexArray);
    // Bound before the buffers, because binding GL_ELEMENT_ARRAY_BUFFER in the loop below records
    // buffers[1] in this vertex array.
    glBindVertexArray(vertexArray);
    glGenBuffers(4, buffers);
    const GLenum targets[4] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER,
                               GL_PIXEL_UNPACK_BUFFER};
    for (int k = 0; k < 4; ++k) {
      glBindBuffer(targets[k], buffers[k]);
      glBufferData(targets[k], 16, BufferBytes(k).data(), GL_STATIC_DRAW);
    }
    // The pointer takes its data from whatever is bound to GL_ARRAY_BUFFER now, which is
    // buffers[0]. Attributes 0 and 2 are enabled while 1 and 3 stay off, so that a library call
    // using the first few attributes changes the pattern.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, nullptr);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    // Must happen before the element buffer is unbound further down; with vertexArray still bound,
    // that would take buffers[1] out of it.
    glBindVertexArray(0);
    // The default vertex array's arrays too, as a caller without vertex
    // arrays of its own sets them (attribute 3 from the caller's memory).
    glVertexAttribPointer(1, 3, GL_UNSIGNED_BYTE, GL_FALSE, 12, nullptr);
    // Attribute 1 still refers to buffers[0]: the array buffer binding belongs to the context and
    // survived the change of vertex array.
    glEnableVertexAttribArray(1);
    // With a buffer bound, the pointer in the next call would be read as an offset into it. Client
    // memory is allowed only on the default vertex array and with no array buffer bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Static because GL keeps just the address, which has to stay valid after Make returns.
    static const float kClientArray[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 8, kClientArray);
    glEnableVertexAttribArray(3);
    // The default vertex array is bound by now, so this clears its element buffer and not that of
    // vertexArray. The line after the loop then gives the default array buffers[1], so both arrays
    // have an element buffer that a call could lose.
    for (int k = 0; k < 4; ++k) glBindBuffer(targets[k], 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    program = glCreateProgram();
    const GLuint vs = Shader(GL_VERTEX_SHADER,
                             "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }");
    const GLuint fs = Shader(GL_FRAGMENT_SHADER,
                             "precision mediump float; uniform vec4 tint;"
                             "void main() { gl_FragColor = tint; }");
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion and lives on with the program, so the names
    // can be given up here.
    glDeleteShader(vs);
    glDeleteShader(fs);
    // glUniform4f writes to the program in use, so it has to be current for a moment. The value is
    // stored in the program itself, which is why ExpectIntact can read it back later as a sign
    // that nobody wrote to it.
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "tint"), 0.25f, 0.5f, 0.75f, 1.0f);
    glUseProgram(0);
    // Mipmapped minification: a texture without levels sampled through it
    // is incomplete and reads as black. Each unit has its own, so that one
    // unit's sampler put back on another shows.
    glGenSamplers(4, samplers);
    for (GLuint sampler : samplers) {
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    }
  }

  // A distinctive state: nothing at its default.
  void Bind() const {
    // Meant to be called anew before each library call under test, since ExpectIntact and Unbind
    // take this state down again. Whatever is set here is only checked if ReadState reads it, so
    // the two must be extended together.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(1, 2, 3, 1);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, 3, 2);
    glUseProgram(program);
    for (int unit = 0; unit < 4; ++unit) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    // glBindSampler takes the plain unit number, not GL_TEXTURE0 plus the unit. A bound sampler
    // overrides the filter and wrap settings of the texture on that unit, including those of a
    // texture the library puts there.
    for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, samplers[unit]);
    // Neither unit 0 nor the last unit of the loop, so a call that ends on unit 0 is caught.
    glActiveTexture(GL_TEXTURE2);
    // This also brings in buffers[1] as the element buffer, which is why it is not bound
    // separately below.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // While a pack or unpack buffer is bound, GL takes the memory pointer of a read back or an
    // upload as an offset into that buffer. A library call that passes real memory has to unbind
    // these first and put them back afterwards.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[2]);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[3]);
    glEnable(GL_BLEND);
    // Four different factors, so restoring the alpha pair from the colour pair, or the source from
    // the destination, gives a visible difference.
    glBlendFuncSeparate(GL_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR);
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    glBlendColor(0.1f, 0.2f, 0.3f, 0.4f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    // Culls triangles of either winding. A call that draws triangles with culling left on gets an
    // empty frame, which the comparison with the plain run reveals.
    glCullFace(GL_FRONT_AND_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 3, 0x5a);
    glStencilOp(GL_INCR, GL_DECR, GL_INVERT);
    glStencilMask(0x33);
    // Green and alpha are blocked. If the mask reached the library's own drawing, those two
    // channels of its target would keep their old content.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glClearColor(0.3f, 0.1f, 0.9f, 0.5f);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row lengths shorter than the 38 pixel frames. If they reached a transfer, a read back would
    // start each row 7 pixels after the one before and an upload 9 pixels, so rows would overlap
    // and the frame come out scrambled.
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 9);
    // GL only guarantees a line width of 1. Where the range ends below 2 the width stays at 1, and
    // the line width item can then reveal only a change away from 1.
    GLfloat range[2] = {1, 1};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    glLineWidth(range[1] >= 2 ? 2.0f : 1.0f);
    // With discard on, draws and clears yield no pixels at all, so a call must switch it off for
    // its own work and on again before it returns.
    glEnable(GL_RASTERIZER_DISCARD);
  }

  // Back to the defaults the library is tested in elsewhere.
  static void Unbind() {
    // Static, as it needs none of the objects. Blend, depth, cull and stencil functions keep their
    // last values, which have no effect while their tests are disabled below.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Has to be undone before pixels are moved to or from plain memory, for the same reason as the
    // row lengths and alignments further down.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_STENCIL_TEST})
      glDisable(cap);
    glEnable(GL_DITHER);
    glDisable(GL_RASTERIZER_DISCARD);
    for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, 0);
    // The write masks matter even with the tests disabled, because glClear obeys them.
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }

  // Every object still there with the contents it was made with.
  void ExpectIntact() const {
    // Drops the caller's state so that the reads below work on plain settings. ReadState must
    // therefore have taken its second snapshot before this is called. A failed ASSERT leaves this
    // method only; the calling code goes on.
    Unbind();
    for (int unit = 0; unit < 4; ++unit) {
      SCOPED_TRACE("texture of unit " + std::to_string(unit));
      // A deleted name fails here. A name that was deleted and handed out again for a new texture
      // would pass, and is caught by the pixels instead.
      ASSERT_TRUE(glIsTexture(textures[unit]));
      std::vector<unsigned char> got(static_cast<size_t>(unit + 1) * 4, 0);
      ASSERT_EQ(outside_read_texture(textures[unit], unit + 1, 1, got.data()), 0);
      EXPECT_EQ(got, TexturePixels(unit));
    }
    ASSERT_TRUE(glIsFramebuffer(framebuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLint attached = 0;
    // Reads the attachment from the framebuffer itself, so a library texture left attached to the
    // caller's framebuffer is found even if the binding was restored correctly.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The library drew nothing into the caller's framebuffer.
    std::vector<unsigned char> cleared(5 * 3 * 4, 0);
    ASSERT_EQ(outside_read_texture(colour, 5, 3, cleared.data()), 0);
    for (size_t i = 0; i < cleared.size(); i += 4)
      EXPECT_EQ(std::vector<unsigned char>(cleared.begin() + i, cleared.begin() + i + 4),
                (std::vector<unsigned char>{51, 102, 153, 204}))
          << "pixel " << i / 4;
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE("buffer " + std::to_string(k));
      ASSERT_TRUE(glIsBuffer(buffers[k]));
      // This target takes no part in drawing or pixel transfers and is not recorded in a vertex
      // array, so looking at a buffer through it disturbs nothing else. Mapping is used because
      // OpenGL ES has no call that copies buffer data back to memory.
      glBindBuffer(GL_COPY_READ_BUFFER, buffers[k]);
      const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, 16, GL_MAP_READ_BIT);
      ASSERT_NE(mapped, nullptr);
      EXPECT_EQ(std::memcmp(mapped, BufferBytes(k).data(), 16), 0);
      // A buffer must not stay mapped, or GL would refuse later commands that use it.
      glUnmapBuffer(GL_COPY_READ_BUFFER);
      glBindBuffer(GL_COPY_READ_BUFFER, 0);
    }
    ASSERT_TRUE(glIsVertexArray(vertexArray));
    glBindVertexArray(vertexArray);
    EXPECT_EQ(Ints(GL_ELEMENT_ARRAY_BUFFER_BINDING, 1)[0], buffers[1]);
    GLint size = 0;
    // Attribute 2 of this vertex array was made with 4 components. Any other size means its
    // pointer was set again while the array was bound.
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    EXPECT_EQ(size, 4);
    glBindVertexArray(0);
    ASSERT_TRUE(glIsProgram(program));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    GLfloat tint[4] = {};
    // Reading a uniform does not require the program to be in use. The four numbers are exact in
    // binary, so comparing them with == is sound.
    glGetUniformfv(program, glGetUniformLocation(program, "tint"), tint);
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  }
};

std::vector<unsigned char> Picture() {
  // The bytes depend on the position alone, so the plain run and the caller run work on the same
  // input. The first pixels are {0,37,74,255} and {148,185,222,255}; colours stay at 250 or below
  // and alpha is 255 throughout.
  std::vector<unsigned char> rgba(static_cast<size_t>(kW) * kH * 4);
  for (size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = (i % 4 == 3) ? 255 : static_cast<unsigned char>((i * 37) % 251);
  return rgba;
}

// What a family's calls work on: a source and a target texture of the
// caller's, frames in memory, and the family's handle.
struct Stage {
  // One Stage lives through a whole family, and its calls pass results to one another through it:
  // create fills the handle, adding a package fills package, and later calls use both.
  GLuint source = 0, target = 0;
  std::vector<unsigned char> rgba = Picture();
  // Filled by RunFamily, as their sizes depend on the frame.
  std::vector<unsigned char> rgb, nv21, out;
  // One untyped slot for several families, which is why their create calls cast its address to
  // their own handle type. The beautify family has a typed slot of its own.
  void* handle = nullptr;
  du_zadero_beautify_handle_t beautify = nullptr;
  // Lent by the test, which creates it before the families run and destroys it after them. No
  // family call may destroy it.
  void* human = nullptr;
  int package = 0;
};

// An NV21 frame of the stage's size as planes apart (chroma after luma).
gx_multi_plane_image_t NV21Planes(unsigned char* bytes) {
  gx_multi_plane_image_t image{};
  // Only points into the given bytes, which must outlive the image. Luma takes 38 * 22 = 836
  // bytes, so chroma starts at byte 836. A chroma row is 19 pairs of two bytes, again 38, hence
  // the same stride for both planes.
  image.planes[0] = bytes;
  image.planes[1] = bytes + kW * kH;
  image.strides[0] = image.strides[1] = kW;
  image.width = kW;
  image.height = kH;
  image.pixel_format = GX_PIX_FMT_NV21;
  return image;
}

struct Call {
  const char* name;
  // Returns 0 for success, which RunFamily expects. Library functions that return nothing are
  // wrapped to return 0.
  std::function<int(Stage&)> run;
};

struct Family {
  const char* name;
  // A script and not a set: the calls run in this order on the same stage, so create comes first,
  // a remove follows its add, and destroy comes last.
  std::vector<Call> calls;
};

const std::vector<Family>& Families() {
  // Static, so the lambdas below can use it without a capture, and alive as long as the list that
  // refers to it. The list itself is built once, on the first call.
  static const std::string& zip = dz_exports::ScreenAndSoundPackage();
  static const std::vector<Family> families = {
      {"effect",
       {{"create",
         [](Stage& s) {
           return du_zadero_effect_create_handle(
               0, reinterpret_cast<du_zadero_effect_handle_t*>(&s.handle));
         }},
        {"add package",
         [](Stage& s) {
           const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
           return du_zadero_effect_add_package_from_buffer(s.handle, &buffer, &s.package);
         }},
        {"beauty strength",
         [](Stage& s) {
           return du_zadero_effect_set_beauty_strength(s.handle, EFFECT_BEAUTY_BASE_WHITTEN, 0.7f);
         }},
        {"render texture",
         [](Stage& s) { return dz_exports::EffectFrame(s.handle, 1, s.source, s.target); }},
        {"render image",
         [](Stage& s) {
           // The stride is in bytes: 38 * 4 = 152. Input and output are separate buffers, so the
           // source frame stays the same for the calls that follow.
           gx_image_t from{s.rgba.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0};
           gx_image_t to{s.out.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0};
           gx_effect_render_in_param_t input{};
           input.p_image = &from;
           gx_effect_render_out_param_t output{};
           output.p_image = &to;
           return du_zadero_effect_render(s.handle, &input, &output);
         }},
        {"remove package",
         [](Stage& s) { return du_zadero_effect_remove_package(s.handle, s.package); }},
        {"render after removal",
         [](Stage& s) { return dz_exports::EffectFrame(s.handle, 0, s.source, s.target); }},
        {"release cached",
         [](Stage& s) { return du_zadero_effect_release_cached_resource(s.handle); }},
        {"destroy", [](Stage& s) { return du_zadero_effect_destroy_handle(s.handle); }}}},
      {"sticker",
       {{"create",
         [](Stage& s) {
           return du_zadero_sticker_create(
               reinterpret_cast<du_zadero_sticker_handle_t*>(&s.handle));
         }},
        {"add package",
         [](Stage& s) {
           return du_zadero_sticker_add_package_from_buffer(
               s.handle, zip.data(), static_cast<int>(zip.size()), &s.package);
         }},
        {"process texture",
         [](Stage& s) { return dz_exports::StickerFrame(s.handle, 1, s.source, s.target); }},
        {"process and read back",
         [](Stage& s) {
           du_zadero_human_action_t none{};
           // Reads back as RGB, so a row is 38 * 3 = 114 bytes, which is no multiple of four. A
           // wrong pack alignment would shift each following row.
           return du_zadero_sticker_process_and_output_texture(s.handle, s.source, kW, kH, 0, 0,
                                                               false, &none, nullptr, s.target,
                                                               s.out.data(), GX_PIX_FMT_RGB888);
         }},
        {"remove package",
         [](Stage& s) { return du_zadero_sticker_remove_package(s.handle, s.package); }},
        {"release gl", [](Stage& s) { return du_zadero_sticker_release_gl_resource(s.handle); }},
        {"destroy",
         [](Stage& s) {
           du_zadero_sticker_destroy(s.handle);
           return 0;
         }}}},
      {"makeup",
       {{"create",
         [](Stage& s) {
           return du_zadero_makeup_create(reinterpret_cast<du_zadero_makeup_handle_t*>(&s.handle));
         }},
        {"add package",
         [](Stage& s) {
           return du_zadero_makeup_add_makeup_for_type_from_buffer(
               s.handle, 3, zip.data(), static_cast<int>(zip.size()), &s.package);
         }},
        {"process texture",
         [](Stage& s) {
           du_zadero_human_action_t none{};
           return du_zadero_makeup_process_texture(s.handle, s.source, kW, kH, 0, &none, s.target);
         }},
        {"remove package",
         [](Stage& s) { return du_zadero_makeup_remove_makeup(s.handle, s.package); }},
        {"destroy",
         [](Stage& s) {
           du_zadero_makeup_destroy(s.handle);
           return 0;
         }}}},
      {"beautify",
       {{"create", [](Stage& s) { return du_zadero_beautify_create(&s.beautify); }},
        {"strength",
         [](Stage& s) {
           return du_zadero_beautify_setparam(s.beautify, GX_BEAUTIFY_SMOOTH_STRENGTH, 0.8f);
         }},
        {"process texture",
         [](Stage& s) {
           du_zadero_human_action_t none{};
           return du_zadero_beautify_process_texture(s.beautify, s.source, kW, kH, 0, &none,
                                                     s.target, nullptr);
         }},
        {"process and read back",
         [](Stage& s) {
           du_zadero_human_action_t none{};
           return du_zadero_beautify_process_and_output_texture(s.beautify, s.source, kW, kH, 0,
                                                                &none, s.target, s.out.data(),
                                                                GX_PIX_FMT_RGB888, nullptr);
         }},
        {"process buffer",
         [](Stage& s) {
           du_zadero_human_action_t none{};
           // The RGB input has rows of 114 bytes too, so this call depends on the unpack alignment
           // as well as on the pack alignment.
           return du_zadero_beautify_process_buffer(s.beautify, s.rgb.data(), GX_PIX_FMT_RGB888, kW,
                                                    kH, kW * 3, 0, &none, s.out.data(),
                                                    GX_PIX_FMT_RGB888, nullptr);
         }},
        {"destroy", [](Stage& s) { return du_zadero_beautify_destroy(s.beautify); }}}},
      {"gl filter",
       {{"create",
         [](Stage& s) {
           return du_zadero_gl_filter_create(
               reinterpret_cast<du_zadero_gl_filter_handle_t*>(&s.handle));
         }},
        {"process texture",
         [](Stage& s) {
           return du_zadero_gl_filter_process_texture(s.handle, s.source, kW, kH, s.target);
         }},
        {"process and read back",
         [](Stage& s) {
           return du_zadero_gl_filter_process_texture_and_output_buffer(
               s.handle, s.source, kW, kH, s.target, s.out.data(), GX_PIX_FMT_BGR888);
         }},
        {"process buffer",
         [](Stage& s) {
           return du_zadero_gl_filter_process_buffer(s.handle, s.rgb.data(), GX_PIX_FMT_RGB888, kW,
                                                     kH, kW * 3, s.out.data(), GX_PIX_FMT_RGB888);
         }},
        {"destroy",
         [](Stage& s) {
           du_zadero_gl_filter_destroy(s.handle);
           return 0;
         }}}},
      {"colour convert",
       {{"create", [](Stage& s) { return du_zadero_color_convert_create(&s.handle); }},
        {"set size", [](Stage& s) { return du_zadero_color_convert_set_size(s.handle, kW, kH); }},
        {"nv21 to texture",
         [](Stage& s) {
           return du_zadero_nv21_buffer_to_rgba_tex(s.handle, kW, kH, 0, 0, s.nv21.data(),
                                                    static_cast<int>(s.target));
         }},
        {"nv12 to texture",
         [](Stage& s) {
           // The NV21 bytes can serve as NV12 because the chroma bytes are all 128: swapping U and
           // V changes nothing.
           return du_zadero_nv12_buffer_to_rgba_tex(s.handle, kW, kH, 1, 1, s.nv21.data(),
                                                    static_cast<int>(s.target));
         }},
        {"texture to nv21",
         [](Stage& s) {
           return du_zadero_rgba_tex_to_nv21_buffer(s.handle, static_cast<int>(s.source), kW, kH,
                                                    s.out.data());
         }},
        {"planes to texture",
         [](Stage& s) {
           const gx_multi_plane_image_t image = NV21Planes(s.nv21.data());
           return du_zadero_convert_yuv_buffer_2_rgba_tex(s.handle, &image, 2, 1,
                                                          static_cast<int>(s.target));
         }},
        {"texture to planes",
         [](Stage& s) {
           const gx_multi_plane_image_t image = NV21Planes(s.out.data());
           return du_zadero_convert_rgba_tex_2_yuv_buffer(s.handle, static_cast<int>(s.source),
                                                          &image);
         }},
        {"texture to grey plane",
         [](Stage& s) {
           const gx_multi_plane_image_t image = NV21Planes(s.out.data());
           return du_zadero_convert_rgba_tex_2_gray8_buffer(s.handle, static_cast<int>(s.source),
                                                            &image);
         }},
        {"destroy", [](Stage& s) { return du_zadero_color_convert_destroy(s.handle); }}}},
      {"segment",
       {{"post process",
         [](Stage& s) {
           // The luma plane, the first 836 bytes with a stride of 38, doubles as a grey mask with
           // one byte per pixel.
           gx_image_t mask{s.nv21.data(), GX_PIX_FMT_GRAY8, kW, kH, kW, 0};
           gx_segment_entry_t entry{};
           entry.p_segment = &mask;
           du_zadero_texture_t texture{s.target, kW, kH, 6};
           return du_zadero_human_action_post_process_segment(s.human, &entry,
                                                              DU_ZADERO_SEG_BACKGROUND, &texture);
         }},
        {"refine",
         [](Stage& s) {
           gx_image_t mask{s.nv21.data(), GX_PIX_FMT_GRAY8, kW, kH, kW, 0};
           gx_segment_entry_t entry{};
           entry.p_segment = &mask;
           du_zadero_texture_t source{s.source, kW, kH, 6}, target{s.target, kW, kH, 6};
           return du_zadero_human_action_gpu_segment_refine(s.human, &entry, &source,
                                                            DU_ZADERO_SEG_BACKGROUND, &target);
         }},
        {"release", [](Stage& s) { return du_zadero_human_action_release_gl_resource(s.human); }}}},
  };
  return families;
}

// Runs a family's calls, each from the caller's distinctive state or from
// the plain one; what each call drew (target texture and output frame).
std::vector<std::vector<unsigned char>> RunFamily(const Family& family, void* human,
                                                  const CallerObjects* caller) {
  // The result has two entries per call, the target texture and then the output frame, in the
  // order of the calls. The test relies on this to name the call behind an index. A null caller
  // means the plain run.
  Stage stage;
  stage.human = human;
  // Both textures are created before the first Bind, while no unpack buffer or row length of the
  // caller's is set.
  stage.source = outside_texture(kW, kH, stage.rgba.data());
  stage.target = outside_texture(kW, kH, nullptr);
  for (size_t i = 0; i < stage.rgba.size(); i += 4)
    stage.rgb.insert(stage.rgb.end(), stage.rgba.begin() + i, stage.rgba.begin() + i + 3);
  // 836 luma bytes plus half as many for chroma make 1254. The chroma stays at the neutral 128;
  // the loop then overwrites the luma with a ramp that runs from 20 to 219 and starts again.
  stage.nv21.assign(static_cast<size_t>(kW) * kH * 3 / 2, 128);
  for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i)
    stage.nv21[i] = static_cast<unsigned char>(i % 200 + 20);
  // Sized for RGBA, 3344 bytes, which is enough for the smaller formats too: an RGB frame fills
  // 2508 of them. It is not cleared between calls, so a call that writes no frame records the
  // previous one again, in both runs alike.
  stage.out.assign(static_cast<size_t>(kW) * kH * 4, 0);
  std::vector<std::vector<unsigned char>> drawn;
  for (const Call& call : family.calls) {
    SCOPED_TRACE(std::string(family.name) + " " + call.name);
    // GL may hold several error flags and glGetError clears one at a time. Emptying them first
    // keeps errors from the setup from being blamed on the call under test.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (caller) caller->Bind();
    // Taken after Bind, so that it records the distinctive state and not the plain one.
    const std::vector<Item> before = ReadState();
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The remaining calls still run after a failure.
    EXPECT_EQ(call.run(stage), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (caller) {
      // Must come before ExpectIntact and Unbind, which overwrite the state the library left
      // behind.
      const std::vector<Item> after = ReadState();
      std::string changed;
      // Differences are collected in one string, so a failure lists all the items that changed and
      // not just the first.
      for (size_t k = 0; k < before.size(); ++k)
        if (after[k].value != before[k].value) changed += Show(before[k], after[k]);
      EXPECT_EQ(changed, "");
      caller->ExpectIntact();
    }
    // The caller's pack buffer and row length would otherwise be in force while the target is
    // read. It also gives the next call of a plain run its starting state.
    CallerObjects::Unbind();
    std::vector<unsigned char> target(static_cast<size_t>(kW) * kH * 4, 0);
    EXPECT_EQ(outside_read_texture(stage.target, kW, kH, target.data()), 0);
    drawn.push_back(target);
    drawn.push_back(stage.out);
  }
  glDeleteTextures(1, &stage.source);
  glDeleteTextures(1, &stage.target);
  return drawn;
}

// Also: what each call draws is what it draws from the plain state (the
// caller's pixel store, masks, tests and bindings do not reach the frame).
TEST(CallerGLStateTest, EveryGLCallLeavesTheCallersStateAndObjectsAsTheyWere) {
  // Comes first, because the GL calls in Make and the library calls that use GL need a current
  // context.
  ASSERT_EQ(outside_make_context_current(), 0);
  du_zadero_handle_t human = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &human), 0);
  CallerObjects caller;
  caller.Make();
  // The plain run comes next and starts from this state.
  CallerObjects::Unbind();
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    // Each run gets a new Stage with the same input, so any difference between the results comes
    // from the state the calls were made in.
    const auto plain = RunFamily(family, human, nullptr);
    const auto fromCaller = RunFamily(family, human, &caller);
    // Fatal, because the loop below indexes both lists with the same k.
    ASSERT_EQ(fromCaller.size(), plain.size());
    // Index k belongs to call k / 2, with the texture at even and the frame at odd positions: k =
    // 7 is the frame of the fourth call. Comparing inside EXPECT_TRUE keeps thousands of bytes out
    // of the failure message.
    for (size_t k = 0; k < plain.size(); ++k)
      EXPECT_TRUE(fromCaller[k] == plain[k])
          << family.calls[k / 2].name << (k % 2 ? " frame" : " texture");
  }
  du_zadero_human_action_destroy(human);
}

// Frames of any size come back as they went in through a filter without a
// style (a copy), from the caller's state: odd widths whose rows are no
// multiple of four bytes, sides that are no power of two, a single pixel.
TEST(CallerGLStateTest, AStylelessFilterHandsBackOddSizedFramesAndTexturesUnchanged) {
  ASSERT_EQ(outside_make_context_current(), 0);
  CallerObjects caller;
  caller.Make();
  du_zadero_gl_filter_handle_t filter = nullptr;
  ASSERT_EQ(du_zadero_gl_filter_create(&filter), 0);
  const struct {
    gx_pixel_format format;
    int bytes;
  } formats[] = {{GX_PIX_FMT_RGB888, 3}, {GX_PIX_FMT_BGR888, 3}, {GX_PIX_FMT_RGBA8888, 4}};
  // In RGB these widths give rows of 3, 9, 111 and 114 bytes, none a multiple of four. RGBA rows
  // always are, which makes that format the contrast.
  const int sizes[][2] = {{1, 1}, {3, 5}, {37, 3}, {kW, kH}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (const auto& f : formats) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(f.bytes) +
                   " bytes");
      std::vector<unsigned char> in(static_cast<size_t>(w) * h * f.bytes);
      for (size_t i = 0; i < in.size(); ++i)
        in[i] = (f.bytes == 4 && i % 4 == 3) ? 255 : static_cast<unsigned char>((i * 53 + 7) % 256);
      // Starts at zero while the input begins with 7, 60, 113, so a call that reports success
      // without writing is caught even for a single pixel.
      std::vector<unsigned char> out(in.size(), 0);
      // Bound again for each format, so that a state lost in one round does not decide the outcome
      // of the next.
      caller.Bind();
      ASSERT_EQ(du_zadero_gl_filter_process_buffer(filter, in.data(), f.format, w, h, w * f.bytes,
                                                   out.data(), f.format),
                0);
      EXPECT_EQ(out, in);
    }
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " texture");
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    // Opaque, as a camera frame: the filter's copy writes alpha 1.
    for (size_t i = 0; i < rgba.size(); ++i)
      rgba[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>((i * 29 + 3) % 256);
    // The last round left the caller's unpack buffer and a row length of 9 in place. The upload
    // from memory below needs them gone.
    CallerObjects::Unbind();
    const GLuint source = outside_texture(w, h, rgba.data());
    const GLuint target = outside_texture(w, h, nullptr);
    caller.Bind();
    ASSERT_EQ(du_zadero_gl_filter_process_texture(filter, source, w, h, target), 0);
    // Needed before reading the target into memory, since Bind left a pack buffer bound.
    CallerObjects::Unbind();
    std::vector<unsigned char> got(rgba.size(), 0);
    ASSERT_EQ(outside_read_texture(target, w, h, got.data()), 0);
    EXPECT_EQ(got, rgba);
    glDeleteTextures(1, &source);
    glDeleteTextures(1, &target);
  }
  du_zadero_gl_filter_destroy(filter);
  // GL keeps an error flag until it is read, so this one check covers the GL calls of the whole
  // test, including the destroy just above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace caller_gl_state
