// Stateless services of the avatar system for the application layer: the
// avatar configuration documents, the pinch result document and the
// row-vector matrix helpers. Nothing inside the library calls them.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "avatar/avatar_records.h"

namespace dovoradad {
namespace ar {
namespace avatar {

using Json = nlohmann::json;

// Result codes of the document services.
constexpr int kAvatarOk = 0;
constexpr int kAvatarNullArgument = -1;
constexpr int kAvatarBadDocument = -8;

class GXUtils {
 public:
  // Driving configuration: 0, or -8 (logged) for a version that is not
  // recognised, leaving `out` untouched.
  static int parseDriveConfig(const Json& document, AvatarDriveConfig& out);
  // The version-11 document.
  static int writeDriveConfig(const AvatarDriveConfig& config, std::string& out);
  // The version-1.0 document: rotation negated, scale as an offset from 1.
  static int writeDriveConfig1_0(const AvatarDriveConfig& config, std::string& out);

  // Controller configuration of pinching: 0, or -8 for an unknown version.
  static int parseGlobalConfig(const Json& document, GlobalConfig& out);

  // Base resources by gender: the text form returns -8 (logged) when the
  // text is not JSON. Missing keys keep the previous values.
  static int parseBaseResources(const char* text, size_t length, AvatarBaseResources& out);
  static int parseBaseResources(const Json& document, AvatarBaseResources& out);

  // 0, or -1 for a null record.
  static int parseAvatarDescription(const Json& document, AvatarDescription* out);

  // The pinch result as one document: 0, or -8 (logged, `out` empty) when
  // the pinch data is not JSON.
  static int exportPinchResult(const PinchExport& result, std::string& out);
  // Removes the first asset with the id; nothing when none has it.
  static void removePinchAsset(PinchExport& result, int32_t id);

  // Column-major 4x4 matrices for row vectors (p' = p * M): the transposes
  // of the usual column-vector forms. Arguments are not checked.
  static void perspectiveMatrix(float out[16], float fovDegrees, float aspect, float zNear,
                                float zFar);
  static void orthographicMatrix(float out[16], float left, float right, float bottom,
                                 float top, float zNear, float zFar);
  // R = Rz * Ry * Rx from radians.
  static void rotationMatrix(float out[16], float angleX, float angleY, float angleZ);
  static void scaleMatrix(float out[16], float x, float y, float z);
  static void translationMatrix(float out[16], float x, float y, float z);
};

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
