// The transitions of every package of one sticker engine: when modules are in
// given states and given events arrive in a frame, other modules change
// state. Evaluated once per frame against one snapshot of all instance
// states; the package manager applies the resulting changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "effect/module/gx_event.h"
#include "effect/module/inside_base_module.h"
#include "effect/module/json_read.h"
#include "effect/module/package_manager.h"

namespace dovoradad {

class ZipManager;

namespace ar {
namespace effect {

class GXTransitionManager;
class GXTransitionParser;

struct GXTransitionCondition {
  int32_t moduleId = -1;  // -1: no state requirement
  // -1: any target; -2: any target, and the triggered targets must be among
  // those in the required state; 0 or more: that target only.
  int32_t targetId = -1;
  int32_t preState = GX_STATE_INVISIBLE;
  GXEventList events;  // all must be seen in the frame
};

struct GXTransitionTarget {
  int32_t moduleId = -1;
  int32_t targetId = -1;
  int32_t state = GX_STATE_INVISIBLE;
  std::shared_ptr<const GXBaseParam> param;  // owned by the record
};

class GXInsideTransition {
 public:
  GXInsideTransition(int32_t id, GXTransitionManager* manager) : id_(id), manager_(manager) {}
  int32_t getId() const { return id_; }
  const std::vector<GXTransitionCondition>& getConditions() const { return conditions_; }
  const std::vector<GXTransitionTarget>& getTargets() const { return targets_; }
  bool isRandomShow() const { return randomShow_; }
  GXTransitionManager* getManager() const { return manager_; }

  // Stores the condition; beside a face action of one direction, the face
  // bit of that direction is dropped (see the definition).
  void addCondition(const GXTransitionCondition& condition);
  // Stores a clone of the target's parameter.
  void addTarget(const GXTransitionTarget& target);
  void setRandomShow(bool random) { randomShow_ = random; }

 private:
  friend class GXTransitionManager;
  int32_t id_;
  std::vector<GXTransitionCondition> conditions_;
  std::vector<GXTransitionTarget> targets_;
  bool randomShow_ = false;
  // The action bits the conditions named, the face bit among them: what the
  // detection must serve, whichever bits the conditions match on.
  uint64_t namedActions_ = 0;
  GXTransitionManager* manager_;
};

// 1 for a mask with face bits, 0x100 for one with hand bits, else the mask.
uint64_t KindClass(uint64_t mask);

class GXTransitionManager {
 public:
  explicit GXTransitionManager(ZipManager* zipManager);
  ~GXTransitionManager();
  GXTransitionManager(const GXTransitionManager&) = delete;
  GXTransitionManager& operator=(const GXTransitionManager&) = delete;

  void setPackageManager(GXPackageManager* manager) { packageManager_ = manager; }
  GXPackageManager* getPackageManager() const { return packageManager_; }

  // A new empty transition with the next id, entered in the map.
  std::shared_ptr<GXInsideTransition> createTransition();
  // The appear (and, with stop, hide) transitions of a part of a package
  // below version 3.
  void addTriggerTransitions(int32_t moduleId, uint64_t bits, int32_t delayFrames, int32_t loops,
                             bool stop);
  // 0, or -1 for a package without version text.
  int readPackageTransitions(const Json& package, const std::map<std::string, int32_t>& moduleMap,
                             const std::string& packageName,
                             const std::map<std::string, uint64_t>& detectMap);
  std::vector<GXStateChange> evaluate(const GXEventList& events,
                                      const std::vector<GXModuleStateInfo>& snapshot);
  uint64_t triggerActionBits();
  uint64_t customEventBits();
  void removeModuleTransitions(int32_t moduleId);
  int removeTransition(int32_t transitionId);

  size_t size();
  std::shared_ptr<GXInsideTransition> find(int32_t transitionId);
  // The transitions in id order.
  std::vector<std::shared_ptr<GXInsideTransition>> list();

 private:
  struct Evaluation;
  void evaluateOne(const GXInsideTransition& transition, Evaluation& frame,
                   std::vector<GXStateChange>& changes);
  uint64_t moduleDetectConfig(int32_t moduleId) const;
  // With the mutex held.
  void restartPicksWhenEmpty();
  void readLegacyTransitions(const Json& package, const std::map<std::string, int32_t>& moduleMap,
                             const std::string& packageName,
                             const std::map<std::string, uint64_t>& detectMap);
  void read3DElement(const Json& element, const std::map<std::string, int32_t>& moduleMap,
                     const std::string& packageName);
  void readDefault3DTransitions(const Json& package,
                                const std::map<std::string, int32_t>& moduleMap,
                                const std::string& packageName,
                                const std::map<std::string, uint64_t>& detectMap);

  std::map<int32_t, std::shared_ptr<GXInsideTransition>> transitions_;
  ZipManager* zipManager_;
  std::unique_ptr<GXTransitionParser> parser_;
  GXPackageManager* packageManager_ = nullptr;
  // The random-show picks of this engine alone (default seed): with the
  // process's rand() another handle, or the application, would pick for it.
  std::minstd_rand picks_;
  std::recursive_mutex mutex_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
