/*
 * Draws triangle outlines, lines and points as a debug overlay with two small shader programs.
 * Each drawer builds its program at the first draw that finds none, so a GL context must be
 * current by then. Flat x, y arrays are taken as clip-space coordinates. Face points arrive in
 * pixels and are scaled to that range first, then pass through the flat-array overload to the one
 * taking a record and a matrix, which issues the draw.
 */
#include "gl/gl_debug_drawer.h"

#include "utils/log.h"

namespace dovoradad {

namespace {

const char kLineVertex[] =
    "attribute vec2 aPosition;\nvoid main() {\n  gl_Position = vec4(aPosition, 0.0, 1.0);\n}\n";
const char kLineFragment[] =
    "precision highp float;\nvoid main() {\n  gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
const char kPointVertex[] =
    "attribute vec4 aPosition;\nuniform float uPointSize;\nuniform mat4 uMVP;\nvoid main() {\n"
    "  gl_PointSize = uPointSize;  gl_Position = uMVP * aPosition;\n}";
const char kPointFragment[] =
    "precision mediump float;\nuniform vec4 uColor;\nvoid main() {\n  gl_FragColor = uColor;}";

}  // namespace

bool GXGLDebugDrawer::ensureProgram() {
  // While the id stays 0, each draw tries the build again and draws nothing if it fails.
  if (m_program.id() == 0) m_program.create(kLineVertex, kLineFragment);
  return m_program.id() != 0;
}

void GXGLDebugDrawer::drawTriangles(const std::vector<float>& triangles) {
  if (!ensureProgram()) return;
  std::vector<float> segments;
  segments.reserve(triangles.size() * 2);
  // Six floats make one triangle and an incomplete tail is dropped: 14 floats give two triangles.
  for (size_t t = 0; t + 6 <= triangles.size(); t += 6) {
    const float* p = &triangles[t];
    // GL_LINES takes separate vertex pairs, so each corner appears twice: edges 0-1, 1-2 and 2-0.
    // One triangle becomes 12 floats, or 6 vertices.
    const float lines[12] = {p[0], p[1], p[2], p[3], p[2], p[3],
                             p[4], p[5], p[4], p[5], p[0], p[1]};
    segments.insert(segments.end(), lines, lines + 12);
  }
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(segments.size() * sizeof(float));
  if (m_vertices.m_id == 0) {
    m_vertices.setData(GL_ARRAY_BUFFER, bytes, segments.data(), GL_DYNAMIC_DRAW);
  } else {
    m_vertices.update(bytes, segments.data());
  }
  m_program.use();
  m_vertices.bind();
  // With the buffer bound, the null pointer means offset 0 in it.
  m_program.setVertexAttribute("aPosition", 2, nullptr);
  glLineWidth(4.0f);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(segments.size() / 2));
  // drawLines passes a client-memory pointer, which GL would read as a buffer offset if this
  // buffer stayed bound.
  m_vertices.unbind();
  m_program.disableVertexAttributes();
}

void GXGLDebugDrawer::drawLines(const std::vector<float>& points, bool loop) {
  if (!ensureProgram()) return;
  m_program.use();
  m_program.setVertexAttribute("aPosition", 2, points.data());
  glLineWidth(2.0f);
  // Four points give two separate segments without loop, and a closed four-sided outline with it.
  glDrawArrays(loop ? GL_LINE_LOOP : GL_LINES, 0, static_cast<GLsizei>(points.size() / 2));
  m_program.disableVertexAttributes();
}

void GXGLPointDrawer::setColor(float red, float green, float blue, float alpha) {
  m_color[0] = red;
  m_color[1] = green;
  m_color[2] = blue;
  m_color[3] = alpha;
}

void GXGLPointDrawer::drawPoints(const std::vector<float>& points) {
  std::vector<float> widened;
  widened.reserve(points.size() / 2 * 3);
  for (size_t i = 0; i + 2 <= points.size(); i += 2) {
    widened.insert(widened.end(), {points[i], points[i + 1], 0.0f});
  }
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // GL reads the points during the draw, so widened has to outlive this call.
  drawPoints(GXGLPointRecord{widened.data(), 3, static_cast<int>(widened.size() / 3)}, kIdentity);
}

void GXGLPointDrawer::drawFacePoints(const du_zadero_face_t* faces, int count, int width,
                                     int height) {
  // The sizes are divisors below, hence the refusal of zero.
  if (faces == nullptr || count <= 0 || width <= 0 || height <= 0) {
    DZ_LOGE("GXGLPointDrawer::drawFacePoints - invalid argument, faces: %p, count: %d, "
            "size: %d x %d",
            static_cast<const void*>(faces), count, width, height);
    return;
  }
  const float half_width = width / 2.0f, half_height = height / 2.0f;
  std::vector<float> points;
  points.reserve(static_cast<size_t>(count) * 106 * 2);
  for (int f = 0; f < count; ++f) {
    for (const gx_pointf_t& p : faces[f].face106.points_array) {
      // Maps 0..width to -1..1: at width 720, x 540 becomes (540 - 360) / 360 = 0.5. Height works
      // alike with no flip, so y 0 lands on -1.
      points.push_back((p.x - half_width) / half_width);
      points.push_back((p.y - half_height) / half_height);
    }
  }
  drawPoints(points);
}

void GXGLPointDrawer::drawPoints(const GXGLPointRecord& record, const float matrix[16]) {
  if (m_points.id() == 0) m_points.create(kPointVertex, kPointFragment);
  // Keeps the points from being hidden by scene depth. The test is still off on return.
  glDisable(GL_DEPTH_TEST);
  // Without a program "use" logs "invalid shader program." and the draw
  // goes to whatever program is current.
  m_points.use();
  m_points.setUniform4fv("uColor", m_color);
  m_points.setVertexAttribute("aPosition", record.components, record.points);
  m_points.setUniform1f("uPointSize", 10.0f);
  m_points.setUniformMatrix4fv("uMVP", matrix);
  glDrawArrays(GL_POINTS, 0, record.count);
  m_points.disableVertexAttributes();
}

}  // namespace dovoradad
