// Construction, set-up and teardown of the effect handle, its manager list,
// the settings store and the debug frame recorder.
#include "effect/handle/effect_manager.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "beautify/mask/mask_render.h"
#include "dz/regular_file.h"
#include "effect/material/material_package.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Given to the sticker engine alone; init sets no budget on the makeup, try-on and micro-reshape
// engines.
constexpr float kStickerBudgetMB = 500.0f;

}  // namespace

// Monotonic: a wall-clock step would give the engines negative frame times.
double EffectMonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds and nanoseconds both become milliseconds: 2 s and 500000000 ns give 2500.0. The double
  // keeps the fraction of a millisecond.
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

GXEffectManager::GXEffectManager() : m_createTimeMs(EffectMonotonicMs()) {}

GXEffectManager::~GXEffectManager() {
  // The callbacks go first, while m_stickerManager still yields the engine's address; after
  // release() it would yield null and the registrations could no longer be found by engine.
  UnregisterModuleCallbacks(m_stickerManager.get());
  UnregisterPackageCallbacks(m_stickerManager.get());
  release();
  m_debugRecord.reset();
}

int GXEffectManager::init(uint32_t config) {
  m_extraInfo = std::make_shared<GXExtraInfo>();
  m_beautify = MakeEffectBeautify();
  m_filter = MakeEffectColorFilter();
  const bool imageMode = (config & GX_EFFECT_CONFIG_IMAGE_MODE) != 0;
  m_faceOverlap.setKeepDecisions(!imageMode);
  m_imageMode = imageMode;
  // The same engine four times; only the routing differs. The frame hands
  // every engine the extra-point list.
  auto makeManager = [imageMode]() {
    auto manager = std::make_shared<GXStickerManager>();
    manager->setWaitingMaterialLoaded(imageMode);
    return manager;
  };
  m_stickerManager = makeManager();
  m_stickerManager->setMemoryBudget(kStickerBudgetMB);
  m_microReshapeManager = makeManager();
  m_makeupManager = makeManager();
  m_tryonManager = makeManager();
  m_maskRender = std::make_shared<beautify::MaskRender>();
  return 0;
}

// Drops the handle's own references only: an engine that a CallLock also holds lives until that
// lock ends. The settings maps, the counters and the debug recorder stay as they are, and a second
// call finds empty pointers and changes nothing.
int GXEffectManager::release() {
  m_filter.reset();
  m_beautify.reset();
  m_stickerManager.reset();
  m_makeupManager.reset();
  m_tryonManager.reset();
  m_microReshapeManager.reset();
  m_maskRender.reset();
  m_readback.reset();
  m_extraInfo.reset();
  return 0;
}

// The engines are held with their locks: a callback may reset them.
struct GXEffectManager::CallLock::EngineLocks {
  std::vector<std::shared_ptr<GXStickerManager>> engines;
  std::vector<std::unique_ptr<GXStickerManager::CallLock>> locks;
};

// The handle's mutex is taken before managers() reads the engine pointers, so the list cannot
// change in between. As lock_ is declared before engines_, it is also released last, after the
// engine references are gone.
GXEffectManager::CallLock::CallLock(GXEffectManager& handle)
    : lock_(handle.m_mutex), engines_(new EngineLocks()) {
  engines_->engines = handle.managers();
  for (const auto& engine : engines_->engines)
    engines_->locks.emplace_back(new GXStickerManager::CallLock(*engine));
}

GXEffectManager::CallLock::~CallLock() {
  // Unlocked (and deferred releases run) in reverse order, before the
  // engines may go.
  while (!engines_->locks.empty()) engines_->locks.pop_back();
}

// The list holds shared copies, so an engine in it outlives a release() of the handle. CallLock
// locks in this order, which must therefore stay the same for all callers.
std::vector<std::shared_ptr<GXStickerManager>> GXEffectManager::managers() const {
  std::vector<std::shared_ptr<GXStickerManager>> list;
  for (const auto* manager :
       {&m_stickerManager, &m_makeupManager, &m_tryonManager, &m_microReshapeManager})
    if (*manager) list.push_back(*manager);
  return list;
}

// A new key starts from the defaults, and a null strength keeps the stored one. The serial is
// raised before use, so the first setting gets 1, and settings made on the same frame can still be
// put in order.
void GXEffectManager::storeSetting(std::map<int, GXBeautySetting>& settings, int key,
                                   const float* strength) {
  GXBeautySetting& setting = settings[key];
  setting.frame = m_frameCount;
  if (strength) setting.strength = *strength;
  setting.serial = ++m_settingSerial;
}

// ---- debug record ----

int GXEffectManager::StartDebugRecord(int frames) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (m_debugFramesLeft > 0 || m_debugRecord)
    DZ_LOGE("previous debug record not stopped, and would be overlaped.");
  if (frames > m_debugFrameLimit)
    DZ_LOGE("effect debug frame (%d) exceeds limit (%d)", frames, m_debugFrameLimit);
  // With the default limit of 100, a request for 250 frames records 100. Zero or a negative number
  // leaves a recorder that AppendDebugFrame adds nothing to. A recorder still open is replaced and
  // its frames are lost.
  m_debugFramesLeft = std::min(frames, m_debugFrameLimit);
  m_debugRecord.reset(new GXZipWriter());
  return 0;
}

void GXEffectManager::AppendDebugFrame(const std::string& bytes) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!m_debugRecord || m_debugFramesLeft <= 0) return;
  // The number counts down: a record of 3 frames holds inv-3, inv-2 and inv-1, so the highest
  // number is the oldest frame.
  const std::string name = "debug-frame-inv-" + std::to_string(m_debugFramesLeft) + ".data";
  if (!m_debugRecord->addFile(name, bytes.data(), bytes.size(), 1))
    DZ_LOGE("debug record: frame %s not added", name.c_str());
  // Counted even when the member was not added, so failures cannot prolong the recording.
  --m_debugFramesLeft;
}

void GXEffectManager::StopDebugRecord(const char* path) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!m_debugRecord) {
    DZ_LOGE("effect debug record not started.");
    return;
  }
  if (m_debugFramesLeft > 0)
    DZ_LOGW("effect debug target record frame left: %d", m_debugFramesLeft);
  const std::shared_ptr<GXMemoryBuffer> archive = m_debugRecord->finishToBuffer();
  FILE* file = nullptr;
  // Opened as a regular file only: a pipe without a reader would hold the
  // handle's lock for ever.
  const dz::FileOpen opened = path && path[0] != '\0'
                                  ? dz::OpenRegularFileForWriting(path, true, &file)
                                  : dz::FileOpen::kMissing;
  // This result can only come from the open call, so path is not null here; a null or empty path
  // ends in the last branch as kMissing.
  if (opened == dz::FileOpen::kNotRegular) {
    DZ_LOGE("open debug record file failed: %s: %s", path, dz::FileOpenWhy(opened));
  } else if (file) {
    // A missing archive counts as size 0: nothing is written and the comparison below reports no
    // short write.
    const size_t size = archive && archive->data ? static_cast<size_t>(archive->size) : 0;
    const size_t written = size ? std::fwrite(archive->data, 1, size, file) : 0;
    if (written != size)
      DZ_LOGE("debug record %s: %zu of %zu bytes written", path, written, size);
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here after a
    // complete fwrite.
    if (std::fclose(file) != 0) DZ_LOGE("debug record %s: close failed", path);
  } else {
    DZ_LOGE("open debug record file failed: %s", path ? path : "(null)");
  }
  // Reached whether or not the file was written, so the next StartDebugRecord begins without a
  // leftover recorder.
  m_debugFramesLeft = 0;
  m_debugRecord.reset();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
