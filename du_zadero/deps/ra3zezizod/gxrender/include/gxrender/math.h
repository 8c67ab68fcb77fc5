// Value types of the 3D engine: vectors, quaternion (w, x, y, z), column-major
// matrices and the axis-aligned box. Plain values; nothing here allocates,
// locks or reports. A point p maps to m·(p, 1); Multiply(a, b) lets b act first.
#pragma once

namespace gxrender {

// Tolerance of vector equality and the engine's "counts as zero" test.
constexpr float kEpsilon = 4.37114e-05f;

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
  Vec3 operator/(const Vec3& o) const { return {x / o.x, y / o.y, z / o.z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
  Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
  Vec3& operator*=(float s) { return *this = *this * s; }
  Vec3& operator/=(float s) { return *this = *this / s; }

  static float Dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
  static Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, b.y * a.x - a.y * b.x};
  }
  static Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
  float SquaredLength() const { return x * x + y * y + z * z; }
  float Length() const;
  // Leaves a zero vector as it is (no NaN).
  void Normalize();
  Vec3 Normalized() const {
    Vec3 v = *this;
    v.Normalize();
    return v;
  }
  // Component-wise within kEpsilon, the differences taken in double.
  bool Equals(const Vec3& o) const;
};

struct Vec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  Vec4() = default;
  constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

struct Mat3;

// Real part first. Not normalised by any operation unless stated.
struct Quat {
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
  Quat() = default;
  constexpr Quat(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  // Trace branch or largest-diagonal branch (ties take the later index);
  // neither normalised nor sign-canonicalised.
  static Quat FromRotationMatrix(const Mat3& r);
  // Shortest-arc blend: sine weights below cosine 0.95 (not renormalised),
  // else a normalised linear blend (zero length gives all zeros).
  static Quat Slerp(const Quat& q1, const Quat& q2, float t);
};

// Column-major: row r, column c at index 3c + r. Identity by default.
struct Mat3 {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float& operator()(int r, int c) { return m[3 * c + r]; }
  float operator()(int r, int c) const { return m[3 * c + r]; }
};

// Column-major: row r, column c at index 4c + r; translation in 12, 13, 14.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
  float& operator()(int r, int c) { return m[4 * c + r]; }
  float operator()(int r, int c) const { return m[4 * c + r]; }

  static const Mat4& Identity();
  // a·b, column by column, separately rounded products accumulated from +0.
  static Mat4 Multiply(const Mat4& a, const Mat4& b);
  static float Determinant(const Mat4& m);
  // Adjugate over the determinant; a singular matrix gives inf/NaN silently.
  static Mat4 Inverse(const Mat4& m);
  // Scale, rotation and translation of translation·rotation·scale; all three
  // scales are negated when the determinant is negative.
  static void Decompose(const Mat4& m, Vec3& scale, Quat& rotation, Vec3& translation);
  static Mat4 Compose(const Vec3& scale, const Quat& rotation, const Vec3& translation);
};

struct BoundingBox {
  static constexpr float kMaxFloat = 3.4028235e38f;
  Vec3 min{kMaxFloat, kMaxFloat, kMaxFloat};
  Vec3 max{-kMaxFloat, -kMaxFloat, -kMaxFloat};

  void Reset() { *this = BoundingBox(); }
  bool IsValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
  // Grows by p on each axis; a NaN coordinate changes nothing.
  static void Extend(BoundingBox& box, const Vec3& p);
  static void Merge(BoundingBox& box, const BoundingBox& other) {
    Extend(box, other.min);
    Extend(box, other.max);
  }
  // Replaces the box by the bounds of its eight mapped corners (row 3
  // ignored); an empty box stays empty.
  static void Transform(BoundingBox& box, const Mat4& m);
};

}  // namespace gxrender
