// Debug overlays drawn into whatever framebuffer and viewport the caller
// set: green triangle outlines and lines, and coloured points.
#pragma once

#include <vector>

#include "du_zadero_human_action.h"
#include "gl/gl_buffer.h"
#include "gl/gl_shader_program.h"

namespace dovoradad {

class GXGLDebugDrawer {
 public:
  // Six floats per triangle: three 2D points in normalised device coordinates.
  void drawTriangles(const std::vector<float>& triangles);
  // Pairs of floats; a loop joins the last point to the first.
  void drawLines(const std::vector<float>& points, bool loop);

 private:
  bool ensureProgram();

  GXGLShaderProgram m_program;
  GXGLVertexBuffer m_vertices;
};

struct GXGLPointRecord {
  const float* points;
  int components;  // floats per point
  int count;
};

class GXGLPointDrawer {
 public:
  // Pairs of floats, drawn with the identity matrix.
  void drawPoints(const std::vector<float>& points);
  // The record's points through a column-major 4x4 matrix.
  void drawPoints(const GXGLPointRecord& record, const float matrix[16]);
  // The 106 key points of each face, given in pixels of a width x height
  // image, mapped to normalised device coordinates.
  void drawFacePoints(const du_zadero_face_t* faces, int count, int width, int height);
  void setColor(float red, float green, float blue, float alpha);

 private:
  GXGLShaderProgram m_unused;
  GXGLShaderProgram m_points;
  float m_color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace dovoradad
