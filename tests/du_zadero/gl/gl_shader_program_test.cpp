/*
 * Builds small GLSL programs in a live GL context and checks the program wrapper, the free
 * functions that take a bare program id, and the text expansion of shader includes. Most tests
 * create a program, act on it, and read the outcome back through plain GL queries instead of
 * relying on the wrapper's own answers. Refusals show up as return values and captured log text.
 * Uniform writes go to the current program, so use() comes before the setters, and the tests that
 * call it end with glUseProgram(0).
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl/gl_code_objects.h"
#include "gl/gl_shader_program.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::ExpandShaderIncludes;
using dovoradad::GXGLShaderProgram;
using dz_test::GetInteger;
using dz_test::LogCapture;

// Both attributes feed an output, so they stay active after linking; the prefetch check counts on
// exactly these two.
const char* kVertex =
    "attribute vec2 aPosition;\nattribute vec2 aTexCoord;\nvarying vec2 vUV;\n"
    "void main() { vUV = aTexCoord; gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
// All three samplers and gain contribute to the colour. A uniform that is not used may be dropped
// by the linker and would then have no location, which would break the lookups and the count of
// four below.
const char* kFragment =
    "precision mediump float;\nvarying vec2 vUV;\nuniform sampler2D a;\nuniform sampler2D b;\n"
    "uniform sampler2D c;\nuniform float gain;\n"
    "void main() { gl_FragColor = (texture2D(a, vUV) + texture2D(b, vUV) + texture2D(c, vUV))"
    " * gain; }\n";

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class GLShaderProgramTest : public dz_test::GLTest {};

TEST_F(GLShaderProgramTest, BuildFailuresLogTheirMessagesAndLeaveNoProgram) {
  struct Case {
    const char* vertex;
    const char* fragment;
    // Each of these must occur somewhere in the log; their order is not checked.
    std::vector<const char*> messages;
  } cases[] = {
      {"void main() { gl_Position = undeclared; }", kFragment,
       {"Shader Compile error: ", "compile vertex shader failed."}},
      {kVertex, "precision mediump float; void main() { gl_FragColor = nope; }",
       {"Shader Compile error: ", "compile fragment shader failed.",
        "shader source:\nprecision mediump float; void main()"}},
      // Links fail: the fragment stage reads a varying the vertex stage lacks.
      {"void main() { gl_Position = vec4(0.0); }",
       "precision mediump float; varying vec3 vMissing;"
       " void main() { gl_FragColor = vec4(vMissing, 1.0); }",
       {"Program Link error: "}},
  };
  for (const Case& c : cases) {
    // A fresh wrapper per case, so an id of 0 afterwards cannot be affected by the case before.
    GXGLShaderProgram program;
    LogCapture log;
    EXPECT_FALSE(program.create(c.vertex, c.fragment));
    EXPECT_EQ(program.id(), 0u);
    for (const char* message : c.messages) {
      EXPECT_NE(log.text().find(message), std::string::npos) << message << "\n" << log.text();
    }
  }
  // A wrapper on which create() was never called has no program, and use() must report that
  // instead of succeeding.
  GXGLShaderProgram empty;
  LogCapture log;
  EXPECT_FALSE(empty.use());
  EXPECT_NE(log.text().find("invalid shader program."), std::string::npos);
}

TEST_F(GLShaderProgramTest, CreateTwiceDeletesTheOldProgramAndItsShaders) {
  GXGLShaderProgram program;
  ASSERT_TRUE(program.create(kVertex, kFragment));
  const GLuint first = program.id();
  GLuint shaders[4];
  GLsizei count = 0;
  glGetAttachedShaders(first, 4, &count, shaders);
  // Only the first two entries are filled in, so this assertion has to hold before shaders[0] and
  // shaders[1] are read below. It also shows that the shaders are still attached once create() has
  // returned.
  ASSERT_EQ(count, 2);
  // Puts one entry in the cache, so that finding it empty after the second create() means it was
  // cleared.
  EXPECT_GE(program.uniformLocation("gain", true), 0);
  EXPECT_EQ(program.uniformCache().size(), 1u);

  // The second build goes through std::string arguments, the first through C strings.
  ASSERT_TRUE(program.create(std::string(kVertex), std::string(kFragment)));
  EXPECT_NE(program.id(), 0u);
  // GL keeps a shader marked for deletion while it is attached to a program, so the two shader
  // checks hold only once the old program is gone as well. The queries go by name, so they also
  // need the second build to have received different names.
  EXPECT_FALSE(glIsProgram(first));
  EXPECT_FALSE(glIsShader(shaders[0]));
  EXPECT_FALSE(glIsShader(shaders[1]));
  EXPECT_TRUE(program.uniformCache().empty());
  EXPECT_TRUE(program.attributeCache().empty());
}

TEST_F(GLShaderProgramTest, LocationsAreCachedHitsOnlyAndMissesLoggedEveryTime) {
  GXGLShaderProgram program;
  ASSERT_TRUE(program.create(kVertex, kFragment));
  ASSERT_TRUE(program.use());
  LogCapture log;
  EXPECT_TRUE(program.setUniform1f("gain", 0.5f));
  // Overwrites the 0.5 just set. 0.25 has an exact float representation, so the value read back
  // can be compared with plain equality.
  EXPECT_TRUE(program.setUniform1f(std::string("gain"), 0.25f));
  EXPECT_FALSE(program.setUniform4f("missing", 1, 2, 3, 4));
  EXPECT_FALSE(program.setUniform4f("missing", 1, 2, 3, 4));
  // Two failed calls give two messages: the first miss neither silences the second nor leaves an
  // entry behind.
  EXPECT_EQ(Count(log.text(), "uniform missing not found."), 2u);
  EXPECT_EQ(program.uniformCache().count("missing"), 0u);
  GLfloat gain = 0;
  glGetUniformfv(program.id(), program.uniformLocation("gain", true), &gain);
  EXPECT_EQ(gain, 0.25f);

  // Only successfully looked-up attributes are disabled.
  const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // The array is client memory that GL would read only when drawing, and this test draws nothing.
  EXPECT_TRUE(program.setVertexAttribute("aPosition", 2, quad));
  EXPECT_FALSE(program.setVertexAttribute("aNothing", 2, quad));
  EXPECT_EQ(Count(log.text(), "attribute aNothing not found."), 1u);
  const GLint position = program.attributeLocation("aPosition");
  GLint enabled = 0;
  glGetVertexAttribiv(static_cast<GLuint>(position), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  // Confirms the array was switched on first; otherwise the 0 expected after disabling would prove
  // nothing.
  EXPECT_EQ(enabled, 1);
  program.disableVertexAttributes();
  glGetVertexAttribiv(static_cast<GLuint>(position), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 0);

  // Only aPosition and gain were found by name so far. Prefetching adds aTexCoord and the samplers
  // a, b and c, giving 2 attributes and 4 uniforms with no duplicates.
  program.prefetchLocations();
  EXPECT_EQ(program.attributeCache().size(), 2u);
  EXPECT_EQ(program.uniformCache().size(), 4u);
  glUseProgram(0);
}

TEST_F(GLShaderProgramTest, SetTextureBindsTheUnitAndChecksTheLimit) {
  GXGLShaderProgram program;
  ASSERT_TRUE(program.create(kVertex, kFragment));
  ASSERT_TRUE(program.use());
  GLuint texture = dz_test::RawTexture(1, 1, nullptr);
  // Unit 3 differs from the default unit 0, so the active unit and the sampler value read back
  // below can only come from this call.
  ASSERT_TRUE(program.setTexture("b", texture, 3));
  EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
  // This query answers for the active unit, so it relies on unit 3 still being selected.
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
  GLint unit = -1;
  glGetUniformiv(program.id(), program.uniformLocation("b", true), &unit);
  EXPECT_EQ(unit, 3);
  EXPECT_EQ(dovoradad::MaxTextureUnitsSeen(), GetInteger(GL_MAX_TEXTURE_IMAGE_UNITS));
  glBindTexture(GL_TEXTURE_2D, 0);

  const int limit = dovoradad::MaxTextureUnitsSeen();
  LogCapture log;
  // Units count from 0, so the limit itself is the first one refused: with a limit of 16, units 0
  // to 15 are valid.
  EXPECT_FALSE(program.setTexture("a", texture, limit));
  EXPECT_NE(log.text().find("texture unit exceeds limit: " + std::to_string(limit)),
            std::string::npos);
  // Unit 1 is within range, so the refusal comes from the name alone. Unit 3 staying active shows
  // that neither refused call switched units.
  EXPECT_FALSE(program.setTexture("absent", texture, 1));
  EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  glDeleteTextures(1, &texture);
}

TEST_F(GLShaderProgramTest, BindTextureUniformChainsUnitsAndSkipsMissingNames) {
  GXGLShaderProgram program;
  ASSERT_TRUE(program.create(kVertex, kFragment));
  ASSERT_TRUE(program.use());
  GLuint textures[3];
  for (GLuint& t : textures) t = dz_test::RawTexture(1, 1, nullptr);
  const GLuint id = program.id();
  // The innermost call runs first and each result is the next free unit: a takes 0 and returns 1,
  // b takes 1 and returns 2, c takes 2 and returns 3.
  EXPECT_EQ(dovoradad::BindTextureUniform(
                id, "c", textures[2],
                dovoradad::BindTextureUniform(
                    id, "b", textures[1], dovoradad::BindTextureUniform(id, "a", textures[0], 0))),
            3);
  LogCapture log;
  int unit = dovoradad::BindTextureUniform(id, "a", textures[0], 0);
  // A missing name uses up no unit: a returns 1, this call hands 1 back unchanged, and c then
  // takes 1 and returns 2.
  unit = dovoradad::BindTextureUniform(id, "bMissing", textures[1], unit);
  unit = dovoradad::BindTextureUniform(id, std::string("c"), textures[2], unit);
  EXPECT_EQ(unit, 2);
  EXPECT_NE(log.text().find("uniform #bMissing# not found."), std::string::npos);
  GLint c_unit = -1;
  glGetUniformiv(id, glGetUniformLocation(id, "c"), &c_unit);
  // The first chain had set c to 2, so a 1 here comes from the second chain.
  EXPECT_EQ(c_unit, 1);
  glActiveTexture(GL_TEXTURE1);
  // Unit 1 held textures[1] after the first chain and must have been rebound.
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[2]));
  // Unit 2 still carries its binding from the first chain, so all three units are cleared, not
  // just the two used last.
  for (int u = 0; u < 3; ++u) {
    glActiveTexture(GL_TEXTURE0 + u);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);

  dovoradad::SetProgramUniform1f(id, "gain", 2.0f);
  GLfloat gain = 0;
  glGetUniformfv(id, glGetUniformLocation(id, "gain"), &gain);
  EXPECT_EQ(gain, 2.0f);
  // This setter returns nothing, so the log is the only sign of the miss.
  dovoradad::SetProgramUniform1i(id, "nothing", 1);
  EXPECT_NE(log.text().find("uniform #nothing# not found."), std::string::npos);
  glUseProgram(0);
  glDeleteTextures(3, textures);
}

// Release forgets the program and both location caches: a later program
// must not be handed the old one's locations.
TEST_F(GLShaderProgramTest, ReleaseForgetsTheProgramAndItsLocations) {
  GXGLShaderProgram program;
  ASSERT_TRUE(program.create(kVertex, kFragment));
  const GLuint id = program.id();
  EXPECT_GE(program.attributeLocation("aPosition"), 0);
  EXPECT_GE(program.uniformLocation("gain", true), 0);
  EXPECT_EQ(program.prepareAttribute("aTexCoord"), 0);
  // One entry comes from attributeLocation and one from prepareAttribute: both fill the same
  // cache.
  EXPECT_EQ(program.attributeCache().size(), 2u);
  {
    LogCapture log;
    // Misses give -1, the value GL itself uses for a name without a location.
    EXPECT_EQ(program.attributeLocation("aMissing"), -1);
    EXPECT_EQ(program.uniformLocation("missing", false), -1);
  }
  program.release();
  EXPECT_EQ(program.id(), 0u);
  EXPECT_FALSE(glIsProgram(id));
  EXPECT_TRUE(program.attributeCache().empty());
  EXPECT_TRUE(program.uniformCache().empty());
  program.release();  // twice is harmless
  EXPECT_EQ(program.id(), 0u);
}

// A mat3 attribute takes three consecutive locations, one column each, read
// from the bound buffer 12 bytes apart in 36-byte vertices.
TEST_F(GLShaderProgramTest, Mat3AttributeSpreadsOverThreeLocations) {
  const char* vertex =
      "attribute vec4 aPosition;\nattribute mat3 aBasis;\nvarying vec3 vColour;\n"
      "void main() { vColour = aBasis * vec3(1.0); gl_Position = aPosition; }\n";
  const char* fragment =
      "precision mediump float;\nvarying vec3 vColour;\n"
      "void main() { gl_FragColor = vec4(vColour, 1.0); }\n";
  GXGLShaderProgram program;
  ASSERT_TRUE(program.create(vertex, fragment));
  // Room for four vertices of 36 bytes. The contents stay unspecified because only the attribute
  // setup is queried and nothing is drawn.
  const GLuint buffer = dz_test::RawBuffer(GL_ARRAY_BUFFER, 36 * 4, nullptr);
  // With a buffer bound, GL takes the attribute pointer as a byte offset into it, so this must
  // come before the attribute call.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  ASSERT_TRUE(program.setVertexAttributeMat3("aBasis", 3, 100));
  const GLint base = program.attributeLocation("aBasis");
  // A base of -1 would turn into a huge index in the cast below, so the test stops here instead.
  ASSERT_GE(base, 0);
  for (GLuint k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const GLuint index = static_cast<GLuint>(base) + k;
    GLint enabled = 0, size = 0, stride = 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(stride, 36);
    // The offset of 100 is added to every column: the three locations start at bytes 100, 112 and
    // 124.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 100u + 12u * k);
    // Leaves no enabled array behind that refers to the buffer deleted below.
    glDisableVertexAttribArray(index);
  }
  LogCapture log;
  EXPECT_FALSE(program.setVertexAttributeMat3("aMissing", 3, 0));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
}

// The uncached setters by program id write the value asked for. Each program
// holds the setter's uniform alone.
TEST_F(GLShaderProgramTest, UncachedSettersWriteTheirUniform) {
  // The declaration and the use are spliced into a fragment shader, so the use must be a vec4
  // expression that keeps u active. The length of the expected list is the component count of the
  // uniform.
  struct Case {
    const char* declaration;
    const char* use;
    std::function<void(GLuint)> set;
    std::vector<float> expected;
  } cases[] = {
      {"uniform float u;", "vec4(u)", [](GLuint p) { dovoradad::SetProgramUniform1f(p, "u", 0.75f); },
       {0.75f}},
      {"uniform float u;", "vec4(u)",
       [](GLuint p) { dovoradad::SetProgramUniform1f(p, std::string("u"), -2.0f); }, {-2.0f}},
      {"uniform vec2 u;", "u.xyxy", [](GLuint p) { dovoradad::SetProgramUniform2f(p, "u", 1, 2); },
       {1, 2}},
      {"uniform vec2 u;", "u.xyxy",
       [](GLuint p) { dovoradad::SetProgramUniform2f(p, std::string("u"), 3, 4); }, {3, 4}},
      {"uniform vec3 u;", "u.xyzx",
       [](GLuint p) {
         // A local array is enough, since GL copies uniform values during the call.
         const float v[3] = {5, 6, 7};
         dovoradad::SetProgramUniform3f(p, std::string("u"), v);
       },
       {5, 6, 7}},
      {"uniform vec4 u;", "u",
       [](GLuint p) {
         const float v[4] = {8, 9, 10, 11};
         dovoradad::SetProgramUniform4fv(p, "u", v);
       },
       {8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    const std::string fragment = std::string("precision mediump float;\n") + c.declaration +
                                 "\nvoid main() { gl_FragColor = " + c.use + "; }\n";
    GXGLShaderProgram program;
    ASSERT_TRUE(program.create(kVertex, fragment.c_str()));
    ASSERT_TRUE(program.use());
    c.set(program.id());
    // Four floats hold the largest uniform in the table. GL writes only as many as the uniform has
    // and the rest keep -99: a vec2 gives {1, 2, -99, -99}, cut to {1, 2} before comparing.
    std::vector<float> got(4, -99.0f);
    glGetUniformfv(program.id(), glGetUniformLocation(program.id(), "u"), got.data());
    got.resize(c.expected.size());
    EXPECT_EQ(got, c.expected);
  }
  // The integer setter is read back through the integer query, hence a loop of its own. The values
  // 5 and 6 tell the two overloads apart.
  for (const bool by_string : {false, true}) {
    GXGLShaderProgram program;
    ASSERT_TRUE(program.create(kVertex,
                               "precision mediump float;\nuniform int u;\n"
                               "void main() { gl_FragColor = vec4(float(u)); }\n"));
    ASSERT_TRUE(program.use());
    if (by_string)
      dovoradad::SetProgramUniform1i(program.id(), std::string("u"), 6);
    else
      dovoradad::SetProgramUniform1i(program.id(), "u", 5);
    GLint got = -1;
    glGetUniformiv(program.id(), glGetUniformLocation(program.id(), "u"), &got);
    EXPECT_EQ(got, by_string ? 6 : 5);
  }
  glUseProgram(0);
}

// Pure text work, so it runs without the GL fixture.
TEST(ShaderIncludes, ExpansionTable) {
  // self refers to itself and ping and pong to each other, for the cyclic cases at the end. The
  // key " spaced " is found only if the name between the signs is passed on untrimmed.
  const std::map<std::string, std::string> pieces = {
      {"outer", "O[#include <inner>]"}, {"inner", "I"},     {"empty", ""},
      {"self", "S#include <self>"},     {"ping", "#include <pong>"},
      {"pong", "#include <ping>"},      {" spaced ", "SP"},
  };
  // An unknown name and a piece that is really empty both come back as an empty string, so the
  // expander reports them with the same message.
  auto lookup = [&](const std::string& name) {
    auto hit = pieces.find(name);
    return hit == pieces.end() ? std::string() : hit->second;
  };
  struct Case {
    const char* source;
    const char* expanded;
    const char* log;  // a message that must appear, or null
  } cases[] = {
      {"no directive", "no directive", nullptr},
      {"a #include <inner> b", "a I b", nullptr},
      {"nested: #include <outer>;", "nested: O[I];", nullptr},
      {"quoted #include \"<inner>\" z", "quoted I\" z", nullptr},
      {"untrimmed #include < spaced >", "untrimmed SP", nullptr},
      {"two #include <inner>#include <inner>", "two II", nullptr},
      // The first less-than sign after the directive may belong to a later one.
      {"skips #include inner> #include <inner>!", "skips I!", nullptr},
      {"no less #include inner> x", "no less #include inner> x", nullptr},
      {"no greater #include <inner", "no greater #include <inner", nullptr},
      {"x #include <missing> y", "x  y", "shader piece: missing is empty."},
      {"x #include <empty> y #include <inner>", "x  y I", "shader piece: empty is empty."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(ExpandShaderIncludes(c.source, lookup), c.expanded) << c.source;
    if (c.log != nullptr) {
      EXPECT_NE(log.text().find(c.log), std::string::npos) << c.source;
    }
  }
  // Expanding self gives S followed by the same directive again, so it can never finish. The
  // expander must give up by itself, log that, and return text that still holds a directive.
  for (const char* cyclic : {"#include <self>", "#include <ping>"}) {
    LogCapture log;
    const std::string result = ExpandShaderIncludes(cyclic, lookup);
    EXPECT_NE(result.find("#include"), std::string::npos);
    EXPECT_NE(log.text().find("shader include expansion stopped after"), std::string::npos);
  }
}

TEST_F(GLShaderProgramTest, MissingBuiltinPieceIsDroppedAndTheProgramBuilds) {
  GXGLShaderProgram program;
  LogCapture log;
  const std::string fragment =
      "precision mediump float;\n#include <dzNoSuchBuiltinPiece>\n"
      "void main() { gl_FragColor = vec4(1.0); }\n";
  // create() expands includes itself before compiling. GLSL ES has no include directive, so a line
  // left in place would fail to compile.
  EXPECT_TRUE(program.create(kVertex, fragment.c_str()));
  EXPECT_NE(log.text().find("shader piece: dzNoSuchBuiltinPiece is empty."), std::string::npos);
}

// A program deleted while current stays in use until the next glUseProgram
// and then vanishes: anyone who saved it as the program to put back (an
// effect frame saves the caller's) then restores a name that no longer
// exists. Every owner of a program therefore leaves 0 current when it deletes
// the current program, and leaves any other current program alone.
TEST_F(GLShaderProgramTest, DeletingTheCurrentProgramLeavesNoneCurrent) {
  // make() builds a program and returns its id, or 0 on failure; drop() deletes it in the way that
  // owner does.
  struct Owner {
    const char* name;
    std::function<GLuint()> make;
    std::function<void()> drop;
  };
  // The lambdas below capture these three by reference, so they must be declared before the table
  // and outlive it.
  GXGLShaderProgram wrapper;
  std::unique_ptr<dovoradad::GXProgramObject> object;
  GLuint bare = 0;
  const std::vector<Owner> owners = {
      {"shader program",
       [&] { return wrapper.create(kVertex, kFragment) ? wrapper.id() : 0u; },
       [&] { wrapper.release(); }},
      {"program object",
       [&] {
         object = std::make_unique<dovoradad::GXProgramObject>();
         // build() signals success with 0, whereas create() returns true.
         return object->build(kVertex, kFragment) == 0 ? object->program() : 0u;
       },
       [&] { object.reset(); }},
      {"bare program",
       [&] { return bare = dovoradad::BuildGLProgram(kVertex, kFragment); },
       [&] { dovoradad::DeleteProgramAndUnbind(bare); }},
  };
  // A program that no owner deletes. It is current in the second pass, where it must remain so.
  GXGLShaderProgram other;
  ASSERT_TRUE(other.create(kVertex, kFragment));
  for (const Owner& owner : owners) {
    for (bool current : {true, false}) {
      SCOPED_TRACE(std::string(owner.name) + (current ? ", current" : ", not current"));
      const GLuint program = owner.make();
      ASSERT_NE(program, 0u);
      // Set after make(), so that whatever building did to the current program does not matter.
      glUseProgram(current ? program : other.id());
      owner.drop();
      EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), current ? 0 : static_cast<GLint>(other.id()));
      // If the deleted program were still current, GL would only mark it for deletion and this
      // query would still report it as a program.
      EXPECT_FALSE(glIsProgram(program));
      // What a state guard does at the end of a frame: put the saved one back.
      glUseProgram(other.id());
      glUseProgram(static_cast<GLuint>(GetInteger(GL_CURRENT_PROGRAM)));
      // Making a deleted name current raises a GL error, which is how a stale id in the restore
      // above would show.
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      glUseProgram(0);
    }
  }
}

}  // namespace
