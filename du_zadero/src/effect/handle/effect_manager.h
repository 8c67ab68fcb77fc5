// The effect handle behind the du_zadero_effect_ family: a beautify handle,
// a colour filter, four sticker engines with fixed roles (sticker, makeup,
// try-on, three-dimensional reshaping), the mask hub, the GL objects of the
// frame render, the beauty settings the application made, the callback
// adapters and a debug frame recorder.
//
// Locking: every export holds a CallLock for its whole call (the handle's
// lock, then each sticker engine's CallLock); the operations below take the
// handle's lock again where they are also reached from inside. The lock
// serves waiting threads in turn, so a setter waits for the frame in
// progress, never for a whole render loop. Lock order: handle, sticker
// engine, callback registry. Only the frame render, ReleaseCachedResource,
// ResetOutputBufferCache and the three-dimensional package check the GL
// context.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "effect/handle/effect_callbacks.h"
#include "effect/handle/effect_engine_links.h"
#include "effect/render/render_frame_context.h"
#include "gl/gl_context_guard.h"
#include "gl/gl_helpers.h"
#include "gl/gl_state_snapshot.h"
#include "gl/gl_texture.h"
#include "gl/texture_readback.h"
#include "human_action/face_overlap_process.h"
#include "utils/fair_mutex.h"

namespace dovoradad {
namespace beautify {
class MaskRender;
}  // namespace beautify
namespace ar {
class GXZipWriter;
namespace effect {

class GXStickerManager;

// Milliseconds of the monotonic clock (the effect clock).
double EffectMonotonicMs();

// One entry of the handle's settings maps.
struct GXBeautySetting {
  uint32_t frame = 0;     // frame count when stored
  float strength = 0.0f;  // strength calls only
  bool overlapped = false;
  int32_t serial = 0;  // the later setting has the higher serial
};

// Overlap registry of the beauty resolution: a mode and one map per group
// 0 ... 6 from module id to {new flag, marks}; a mark is {package sequence,
// package frame, item frame, beauty type}.
struct GXBeautyOverlapRegistry {
  struct Entry {
    bool isNew = true;
    std::vector<std::array<int32_t, 4>> marks;
  };
  int32_t mode = 1;
  std::map<int32_t, Entry> groups[7];
  void setMode(int32_t value) {
    mode = value;
    for (auto& group : groups) group.clear();
  }
};

class GXEffectManager {
 public:
  // Nothing touches GL; the clock starts.
  GXEffectManager();
  // Unregisters the callbacks, releases the engines, deletes the recorder.
  ~GXEffectManager();
  GXEffectManager(const GXEffectManager&) = delete;
  GXEffectManager& operator=(const GXEffectManager&) = delete;

  // Second-stage set-up; bit 1 of the configuration selects image mode.
  int init(uint32_t config);
  int release();

  // ---- packages ----
  int AddPackage(const char* path, int* packageId);
  int AddPackage(const void* data, int length, int* packageId);
  int RemovePackage(int packageId);
  int ClearPackages();
  int ReplayPackage(int packageId);
  int GetPackageInfo(int packageId, gx_effect_package_info_t* out);
  int GetModulesInPackage(int packageId, gx_effect_module_info_t* array, int arraySize);
  int SetModuleInfo(const gx_effect_module_info_t* info);

  // ---- parameters and beauty controls ----
  int SetParameter(int id, float value);
  int SetBeautyStrength(int type, float strength);
  int GetBeautyStrength(int type, float* out);
  int SetBeautyMode(int type, int mode);
  int GetBeautyMode(int type, int* out);
  int SetBeautyParam(int number, float value);
  int GetBeautyParam(int number, float* out);
  int SetTryonParam(int type, const TryOnParam* param);
  int GetTryonParam(int type, TryOnParam* out);
  int SetBeauty(int type, const char* path);
  // Under the handle lock, like SetBeauty from a path.
  int SetBeautyPackage(int type, const void* data, int length);
  int SetPackageBeautyGroupStrength(int packageId, int group, float strength);
  int GetOverlappedBeautyCount(int* out);
  int GetOverlappedBeauty(gx_effect_beauty_info_t* array, int count);

  // ---- callbacks ----
  int SetPackageStateCallback(du_zadero_effect_package_state_callback callback);
  int SetModuleStateCallback(du_zadero_effect_module_state_callback callback);
  // No state callback from here on; takes no lock (the engine that calls
  // them is set before the handle is published and kept until it is freed).
  void SilenceCallbacks();
  // The context of the first GL call (empty before one).
  const GXGLContextSlot& glContextSlot() const { return m_glContextRecord; }

  // ---- queries and maintenance ----
  int GetDetectConfig(uint64_t* out);
  int GetCustomEventConfig(uint64_t* out);
  int GetAnimalDetectConfig(uint64_t* out);
  int GetCustomParamConfig(uint64_t* out);
  // (w, x, y, z); uses no handle state.
  static int GetDefaultCameraQuaternion(int flag, float out[4]);
  // The micro-reshape engine's part array (valid until the next call).
  int Get3DBeautyParts(gx_effect_3d_beauty_part_t** array, int* count);
  int Set3DBeautyParts(const gx_effect_3d_beauty_part_t* parts, int count);
  // Count and copy of the parts under the handle lock (the array is shared).
  int Count3DBeautyParts(int* count);
  int Copy3DBeautyParts(gx_effect_3d_beauty_part_t* parts, int count);
  int SetFaceMeshList(const du_zadero_mesh_list_t* list);
  int ReleaseCachedResource();
  int ResetOutputBufferCache();

  // ---- frame ----
  int Render(const gx_effect_render_in_param_t* input, gx_effect_render_out_param_t* output);

  // ---- debug record ----
  int StartDebugRecord(int frames);
  void StopDebugRecord(const char* path);
  // Adds one frame member while frames are left ("debug-frame-inv-<left>.data").
  void AppendDebugFrame(const std::string& bytes);

  // ---- read access ----
  // sticker, makeup, try-on, micro-reshape; null managers skipped.
  std::vector<std::shared_ptr<GXStickerManager>> managers() const;
  GXStickerManager* stickerManager() const { return m_stickerManager.get(); }
  GXStickerManager* makeupManager() const { return m_makeupManager.get(); }
  GXStickerManager* tryonManager() const { return m_tryonManager.get(); }
  GXStickerManager* microReshapeManager() const { return m_microReshapeManager.get(); }
  GXEffectBeautifyLink* beautify() const { return m_beautify.get(); }
  GXEffectColorFilterLink* colorFilter() const { return m_filter.get(); }
  const std::map<int, GXBeautySetting>& beautySettings() const { return m_beautySettings; }
  const std::map<int, GXBeautySetting>& filterSettings() const { return m_filterSettings; }
  const std::map<int, GXBeautySetting>& makeupSettings() const { return m_makeupSettings; }
  const std::map<int, GXBeautySetting>& packageSettings() const { return m_packageSettings; }
  const GXBeautyOverlapRegistry& overlapRegistry() const { return m_overlapRegistry; }
  bool imageMode() const { return m_imageMode; }
  bool useCallerTime() const { return m_useCallerTime; }
  bool filterTakesPart() const { return m_filterTakesPart; }
  int32_t debugFramesLeft() const { return m_debugFramesLeft; }
  int32_t debugFrameLimit() const { return m_debugFrameLimit; }
  bool debugRecording() const { return m_debugRecord != nullptr; }
  FairRecursiveMutex& mutex() { return m_mutex; }

  // One call on the handle: its lock and every sticker engine's CallLock,
  // so what a callback releases in any engine is freed only when the
  // outermost call on the handle returns.
  class CallLock {
   public:
    explicit CallLock(GXEffectManager& handle);
    ~CallLock();
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;

   private:
    struct EngineLocks;
    std::lock_guard<FairRecursiveMutex> lock_;
    std::unique_ptr<EngineLocks> engines_;
  };

 private:
  // Find or create the entry; frame and serial (and a strength) written.
  void storeSetting(std::map<int, GXBeautySetting>& settings, int key, const float* strength);
  int addPackageLocked(const void* data, int length, int* packageId);
  // Render after its argument checks (effect_render.cpp).
  int renderAccepted(const gx_effect_render_in_param_t& input,
                     gx_effect_render_out_param_t& output);
  // Beauty overlap resolution (effect_overlap.cpp): the marks applied before
  // the beauty settings, and the resolution after the engine updates.
  void applyOverlapMarks();
  void resolveBeautyOverlap();
  int setModuleExternalImage(const gx_effect_module_info_t& info);

  // ---- members, in declaration order ----
  std::unique_ptr<GXEffectBeautifyLink> m_beautify;
  std::shared_ptr<GXStickerManager> m_microReshapeManager;
  std::shared_ptr<GXStickerManager> m_stickerManager;
  std::shared_ptr<GXStickerManager> m_makeupManager;
  std::shared_ptr<GXStickerManager> m_tryonManager;
  std::unique_ptr<GXEffectColorFilterLink> m_filter;
  bool m_imageMode = false;
  std::map<int, GXBeautySetting> m_beautySettings;
  std::map<int, GXBeautySetting> m_filterSettings;
  std::map<int, GXBeautySetting> m_makeupSettings;
  std::map<int, GXBeautySetting> m_packageSettings;
  GXGLTexture m_pingPongTexture;
  GXGLTexture m_microReshapeTexture;
  GXGLTexture m_inputTexture;
  GXGLTexture m_outputTexture;
  GXTextureCopier m_textureCopier;
  bool m_filterTakesPart = false;
  bool m_useCallerTime = false;
  std::shared_ptr<GXPackageCallbackAdapter> m_packageCallbackAdapter;
  std::shared_ptr<GXModuleCallbackAdapter> m_moduleCallbackAdapter;
  std::vector<gx_effect_beauty_info_t> m_overlappedBeauties;
  GXBeautyOverlapRegistry m_overlapRegistry;
  GXFaceOverlapProcess m_faceOverlap;
  GXGLContextSlot m_glContextRecord;
  double m_createTimeMs = 0.0;
  uint32_t m_frameCount = 0;
  int32_t m_settingSerial = 0;
  FairRecursiveMutex m_mutex;
  std::shared_ptr<beautify::MaskRender> m_maskRender;
  std::unique_ptr<GXTextureReadback> m_readback;
  GXGLStateSnapshot m_glState;
  std::shared_ptr<du_zadero_human_action_t> m_detection;
  std::shared_ptr<GXExtraInfo> m_extraInfo;
  std::ostringstream m_debugStream;
  std::unique_ptr<GXZipWriter> m_debugRecord;
  int32_t m_debugFramesLeft = 0;
  int32_t m_debugFrameLimit = 100;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
