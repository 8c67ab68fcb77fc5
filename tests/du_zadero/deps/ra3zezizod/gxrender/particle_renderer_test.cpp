// The particle renderer's instances, simulation and sub-emitters: against a
// plain scalar simulator over seeded systems, and the timing, capping and
// removal rules one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "gxrender/game_object.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "particle_reference_sim.h"

namespace gxrender {
namespace {

// The middle key sits at 0.4 but holds the halfway value, so the two segments have different
// slopes: Ramp(1.0f, 0.3f) is already down to 0.65 at 0.4. The tangent arrays are zero but sized
// to match the keys.
AnimationCurve Ramp(float a, float b) {
  AnimationCurve c;
  c.times = {0.0f, 0.4f, 1.0f};
  c.values = {a, (a + b) * 0.5f, b};
  c.in_tangents = c.out_tangents = {0, 0, 0};
  return c;
}
// Mode 3 is read as a range by EvaluateRandom alone; a plain Evaluate returns the constant field,
// which this helper leaves at its default.
MinMaxCurve Between(float lo, float hi) {
  MinMaxCurve c;
  c.mode = 3;
  c.constantMin = lo;
  c.constantMax = hi;
  return c;
}
// The two curves run in opposite directions and cross, so the random fraction matters at both
// ends. Curves(0.5f, 2.0f, 1.5f) spans 0.75 to 3 at time 0 and again at time 1, after the
// multiplier.
MinMaxCurve Curves(float a, float b, float multiplier) {
  MinMaxCurve c;
  c.mode = 2;
  c.curveMultiplier = multiplier;
  c.curveMin = Ramp(a, b);
  c.curveMax = Ramp(b, a);
  return c;
}
// Colour values are flat red, green, blue triples, so the three colour keys need exactly nine
// numbers. A mismatched length would make the gradient read as keyless white and quietly weaken
// the tests that use it.
Gradient Fade() {
  Gradient g;
  g.alphaTimes = {0.0f, 1.0f};
  g.alphaValues = {1.0f, 0.0f};
  g.colorTimes = {0.0f, 0.5f, 1.0f};
  g.colorValues = {1, 0.5f, 0, 0, 1, 0.5f, 0.2f, 0.2f, 1};
  return g;
}

// One parent system with every module, built the same way for the engine
// and for the oracle; the choices come from the scenario's seed.
std::unique_ptr<ParticleSystem> ParentSystem(uint32_t scenario) {
  // The standard fixes the output of mt19937, so two calls with the same scenario build identical
  // systems. It is separate from the particle generator, so building a system uses up none of the
  // words the simulation draws. Adding or moving a draw here shifts the choices after it.
  std::mt19937 pick(scenario);
  auto s = std::make_unique<ParticleSystem>("parent");
  ParticleStartupModule& st = *s->startup;
  st.duration = pick() % 2 ? 1.0f : 2.5f;
  st.looping = pick() % 3 != 0;
  st.maxParticles = 25 + int(pick() % 20);
  st.simulationSpace = int(pick() % 2);
  st.scalingMode = 1;
  st.simulationSpeed = pick() % 2 ? 1.0f : 1.5f;
  st.startDelay.constant = pick() % 2 ? 0.0f : 0.1f;
  st.startLifetime = Between(0.3f, 1.4f);
  st.startSpeed = Curves(0.5f, 2.0f, 1.5f);
  st.startSize = Between(0.1f, 0.4f);
  st.startRotationZ = Between(-1.0f, 1.0f);
  st.startColor.mode = 2;
  st.startColor.colorMin = Vec4(0.2f, 0.4f, 0.6f, 1.0f);
  st.startColor.colorMax = Vec4(1.0f, 0.8f, 0.3f, 0.5f);
  auto* emission = static_cast<ParticleEmissionModule*>(s->AddModule("ParticleEmissionModule"));
  emission->rateOverTime.mode = 1;
  emission->rateOverTime.curveMultiplier = 20.0f + float(pick() % 20);
  emission->rateOverTime.curveMin = Ramp(1.0f, 0.3f);
  emission->rateOverDistance.constant = 3.0f;
  // The arguments are time, minimum count, maximum count, cycles and interval: 2 to 5 particles at
  // time 0, then once more half a second later.
  emission->bursts.emplace_back(0.0, 2, 5, 2, 0.5);
  emission->bursts.emplace_back(0.7, 1, 3, 3, 0.2);
  auto* shape = static_cast<ParticleShapeModule*>(s->AddModule("ParticleShapeModule"));
  const int32_t shapes[] = {0, 1, 2, 3, 4, 5, 10, 11, 8};
  // The divisor must equal the length of the shapes array; a longer list would otherwise have
  // entries that are not picked, and a shorter one would be read past its end.
  shape->shape = shapes[pick() % 9];
  shape->radius = 0.5f;
  shape->angle = 30.0f;
  shape->boxSize = Vec3(1, 2, 0.5f);
  auto* colorBySpeed = static_cast<ParticleColorBySpeedModule*>(s->AddModule("ParticleColorBySpeedModule"));
  colorBySpeed->minSpeed = 0.2f;
  colorBySpeed->maxSpeed = 2.0f;
  colorBySpeed->color.mode = 1;
  colorBySpeed->color.gradientMin = Fade();
  // The draw is made whether or not the module gets added, so skipping a module does not disturb
  // the choices below.
  if (pick() % 2) {
    auto* color = static_cast<ParticleColorModule*>(s->AddModule("ParticleColorModule"));
    color->color.mode = 3;
    color->color.gradientMin = Fade();
  }
  auto* rotationBySpeed = static_cast<ParticleRotationBySpeedModule*>(s->AddModule("ParticleRotationBySpeedModule"));
  rotationBySpeed->maxSpeed = 3.0f;
  rotationBySpeed->rotateZ = Curves(0.0f, 2.0f, 1.0f);
  rotationBySpeed->rotateX = rotationBySpeed->rotateZ;
  if (pick() % 2) {
    auto* rotation = static_cast<ParticleRotationModule*>(s->AddModule("ParticleRotationModule"));
    rotation->rotateZ = Between(-2.0f, 2.0f);
    // X receives Z's whole curve, mode included, because the x curve's mode decides how the other
    // axes are read.
    rotation->rotateX = rotation->rotateZ;
  }
  auto* sizeBySpeed = static_cast<ParticleSizeBySpeedModule*>(s->AddModule("ParticleSizeBySpeedModule"));
  sizeBySpeed->maxSpeed = 2.5f;
  sizeBySpeed->sizeX.mode = 1;
  sizeBySpeed->sizeX.curveMin = Ramp(0.5f, 1.5f);
  if (pick() % 2) {
    auto* size = static_cast<ParticleSizeModule*>(s->AddModule("ParticleSizeModule"));
    size->sizeX = Curves(1.0f, 0.2f, 1.0f);
  }
  auto* uv = static_cast<ParticleUVModule*>(s->AddModule("ParticleUVModule"));
  uv->tilesX = 2;
  uv->tilesY = 3;
  uv->cycleCount = 2;
  uv->frameOverTime.mode = 1;
  uv->frameOverTime.curveMin = Ramp(0.0f, 1.0f);
  auto* velocity = static_cast<ParticleVelocityModule*>(s->AddModule("ParticleVelocityModule"));
  velocity->xSpeed = Between(-0.5f, 0.5f);
  velocity->ySpeed = Between(0.0f, 1.0f);
  velocity->zSpeed = Between(-0.2f, 0.1f);
  auto* trail = static_cast<ParticleTrailModule*>(s->AddModule("ParticleTrailModule"));
  trail->ratio = 0.7f;
  trail->lifetime = Between(0.3f, 0.6f);
  trail->minVertexDistance = 0.05f;
  trail->widthOverTrail.constant = 0.1f;
  trail->colorOverLifetime.mode = 2;
  trail->colorOverLifetime.colorMin = Vec4(1, 1, 1, 1);
  trail->colorOverLifetime.colorMax = Vec4(0.5f, 0.5f, 1, 1);
  trail->colorOverTrail.mode = 1;
  trail->colorOverTrail.gradientMin = Fade();
  auto* sub = static_cast<ParticleSubEmissionModule*>(s->AddModule("ParticleSubEmissionModule"));
  // Entry 0 is the birth child and entry 1 the death child; the caller fills in renderers by index
  // and lists the oracle's subs in the same order. The renderer pointers stay unset here because
  // the oracle's copy goes through its own subs list instead.
  sub->subEmitters.resize(2);
  sub->subEmitters[0].type = 1;
  sub->subEmitters[0].inherit = 1;
  sub->subEmitters[1].type = 2;
  return s;
}

// The birth child emits by time and by distance besides its burst, while the death child has both
// rates at zero and depends on its burst of 1 or 2 particles when a parent particle dies.
std::unique_ptr<ParticleSystem> ChildSystem(bool birth) {
  auto s = std::make_unique<ParticleSystem>(birth ? "birth" : "death");
  s->startup->duration = 1.0f;
  s->startup->maxParticles = 30;
  s->startup->startLifetime = Between(0.1f, 0.3f);
  s->startup->startSpeed.constant = 1.0f;
  s->startup->startSize.constant = 0.05f;
  auto* emission = static_cast<ParticleEmissionModule*>(s->AddModule("ParticleEmissionModule"));
  emission->rateOverTime.constant = birth ? 4.0f : 0.0f;
  emission->rateOverDistance.constant = birth ? 2.0f : 0.0f;
  emission->bursts.emplace_back(0.0, 1, 2, 1, 0.0);
  static_cast<ParticleShapeModule*>(s->AddModule("ParticleShapeModule"))->shape = birth ? 1 : 5;
  // AddModule has just filled the shape slot, so it can be used directly without keeping the
  // returned pointer.
  s->shape->boxSize = Vec3(0.1f, 0.1f, 0.1f);
  static_cast<ParticleColorModule*>(s->AddModule("ParticleColorModule"))->color.mode = 0;
  // The colour module multiplies the start colour, so constant white passes an inherited colour
  // through unchanged.
  s->color->color.color = Vec4(1, 1, 1, 1);
  return s;
}

// The tolerance is absolute up to magnitude 1 and relative above it: 1000 may differ by 0.01. NaN
// matches NaN, and infinities are compared before the subtraction because infinity minus infinity
// is NaN, which would fail even for equal values.
bool Near(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}
bool Near(const Vec3& a, const Vec3& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
bool Near(const Vec4& a, const Vec4& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w); }

::testing::AssertionResult SameStore(const ParticleSystemRenderer& ours, const refsim::Emitter& oracle) {
  const ParticleStorage& s = ours.store;
  // Counts are compared first because the loop indexes both sides with one i. Matching is by
  // position, so the engine must also remove and append particles in the same order as the oracle.
  if (s.Count() != oracle.particles.size())
    return ::testing::AssertionFailure() << "count " << s.Count() << " vs " << oracle.particles.size();
  for (size_t i = 0; i < s.Count(); ++i) {
    const refsim::Particle& q = oracle.particles[i];
    // Owner, seed, frame and the trail flag must match exactly, the floats within Near. The exact
    // seed makes one extra or missing random draw on either side visible even when the positions
    // still look alike.
    const bool same = s.owner[i] == q.owner && s.randomSeed[i] == q.seed && s.sheetFrame[i] == q.frame &&
                      Near(s.position[i], q.position) && Near(s.velocity[i], q.velocity) &&
                      Near(s.startVelocity[i], q.startVelocity) && Near(s.rotation[i], q.rotation) &&
                      Near(s.angularVelocity[i], q.angular) && Near(s.size[i], q.size) &&
                      Near(s.startSize[i], q.startSize) && Near(s.color[i], q.color) &&
                      Near(s.startColor[i], q.startColor) && Near(s.age[i], q.age) &&
                      Near(s.lifetime[i], q.lifetime) && s.trail[i].noTrail == q.noTrail &&
                      s.trail[i].points.size() == q.points.size() && Near(s.trail[i].width, q.width) &&
                      Near(s.trail[i].color, q.trailColor);
    if (!same) return ::testing::AssertionFailure() << "particle " << i << " of " << s.Count();
    // The point counts were found equal above, so k is valid on both sides.
    for (size_t k = 0; k < q.points.size(); ++k) {
      const TrailPoint& p = s.trail[i].points[k];
      if (!Near(p.position, q.points[k].position) || !Near(p.age, q.points[k].age) ||
          !Near(p.color, q.points[k].color))
        return ::testing::AssertionFailure() << "trail point " << k << " of particle " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

// Engine and oracle run in lockstep on equal settings, matrices and times, each with its own
// generator. They agree only if both draw the same number of random words in the same order, so
// reordering draws in the engine fails here even when the behaviour looks equivalent.
TEST(ParticleRenderer, SeededSystemsMatchAPlainSimulator) {
  SetParticlesEnabled(true);
  for (uint32_t scenario = 1; scenario <= 20; ++scenario) {
    GameObject parentObject(nullptr), birthObject(nullptr), deathObject(nullptr);
    parentObject.objectId = 5;
    parentObject.scale = Vec3(1.25f, 1.0f, 0.8f);
    birthObject.objectId = 7;
    deathObject.objectId = 8;
    ParticleSystemRenderer parent(&parentObject), birth(&birthObject), death(&deathObject);
    // Each side gets its own copy of every system, because a system also carries running state,
    // such as the per-instance progress of its bursts.
    std::unique_ptr<ParticleSystem> ours = ParentSystem(scenario), oracleSystem = ParentSystem(scenario);
    std::unique_ptr<ParticleSystem> oursBirth = ChildSystem(true), oracleBirth = ChildSystem(true);
    std::unique_ptr<ParticleSystem> oursDeath = ChildSystem(false), oracleDeath = ChildSystem(false);
    ours->subEmission->subEmitters[0].renderer = &birth;
    ours->subEmission->subEmitters[1].renderer = &death;
    parent.SetParticleSystem(ours.get(), true);
    birth.SetParticleSystem(oursBirth.get(), true);
    death.SetParticleSystem(oursDeath.get(), true);
    birth.SetSubEmitterType(1);
    death.SetSubEmitterType(2);

    refsim::Emitter rParent, rBirth, rDeath;
    rParent.system = oracleSystem.get();
    rParent.objectId = 5;
    // The oracle has no game object, so scale, object id and, in each frame, translation are
    // handed to it by hand and must mirror parentObject.
    rParent.worldScale = parentObject.scale;
    rParent.subs = {&rBirth, &rDeath};
    rBirth.system = oracleBirth.get();
    rBirth.objectId = 7;
    rBirth.subType = 1;
    rDeath.system = oracleDeath.get();
    rDeath.objectId = 8;
    rDeath.subType = 2;

    // Both generators are seeded alike after all setup and again for every scenario, so a failing
    // scenario does not depend on the ones before it.
    SeedRandom(GetGlobalRandom(), scenario * 7919u);
    refsim::Seed(scenario * 7919u);
    ParticleSystemRenderer* mine[] = {&parent, &birth, &death};
    refsim::Emitter* theirs[] = {&rParent, &rBirth, &rDeath};
    GameObject* objects[] = {&parentObject, &birthObject, &deathObject};
    size_t most = 0, most_children = 0;
    for (int frame = 0; frame < 120; ++frame) {
      // The clock starts at 0.25, so nothing may assume that time begins at zero. 120 frames at 30
      // per second cover almost 4 seconds, more than the longest duration of 2.5, so looping
      // systems wrap and the others run out.
      const double t = 0.25 + frame / 30.0;
      parentObject.translation = Vec3(0.02f * frame, std::sin(frame * 0.1f), 0.0f);
      rParent.localTranslation = parentObject.translation;
      for (uint32_t instance = 0; instance < 2; ++instance) {
        Mat4 m;
        // Instance 1 is turned one radian further than instance 0 and moves twice as fast along x,
        // which gives the two different distance emission.
        const float a = 0.05f * frame + instance;
        m[0] = std::cos(a);
        m[1] = std::sin(a);
        m[4] = -std::sin(a);
        m[5] = std::cos(a);
        m[12] = 0.03f * frame * (instance + 1.0f);
        m[13] = 0.5f * instance;
        m[14] = -0.01f * frame;
        for (int r = 0; r < 3; ++r) {
          // The upper 32 bits hold the instance and the lower 32 the object id. Instance 1 of the
          // parent is (1 << 32) | 5, and the children's keys differ from it in the lower half
          // alone.
          const uint64_t key = (uint64_t(instance) << 32) | uint32_t(objects[r]->objectId);
          mine[r]->UpdateInstance(m, 0, key, t);
          theirs[r]->Update(refsim::Next, m, key, t);
        }
      }
      // Simulation starts after all instances are updated, parent first, because its births and
      // deaths feed the children. Comparing after each renderer stops the test at the first store
      // that diverges.
      for (int r = 0; r < 3; ++r) {
        mine[r]->Simulate(t);
        theirs[r]->Simulate(refsim::Next, t);
        ASSERT_TRUE(SameStore(*mine[r], *theirs[r])) << "scenario " << scenario << " frame " << frame << " renderer " << r;
      }
      most = std::max(most, parent.store.Count());
      most_children = std::max(most_children, birth.store.Count() + death.store.Count());
    }
    // Two empty stores compare equal, so these two checks make sure that the scenario really
    // produced parent and child particles.
    EXPECT_GT(most, 5u) << scenario;
    EXPECT_GT(most_children, 0u) << scenario;
  }
}

// Members are constructed in declaration order, so object must stand before renderer, which takes
// its address. In reverse, the renderer is destroyed before the system and object it points to.
struct Fixture {
  GameObject object{nullptr};
  ParticleSystem system;
  ParticleSystemRenderer renderer{&object};
  ParticleEmissionModule* emission;
  Fixture() {
    object.objectId = 3;
    emission = static_cast<ParticleEmissionModule*>(system.AddModule("ParticleEmissionModule"));
    // Ten seconds outlasts the times used by the tests that keep this value, so a particle that
    // vanishes there was not removed by age.
    system.startup->startLifetime.constant = 10.0f;
    renderer.SetParticleSystem(&system, true);
    SeedRandom(GetGlobalRandom(), 99);
    SetParticlesEnabled(true);
  }
  // The first call for a key is a zero-length step, yet a burst at time 0 fires in it. The default
  // key 3 is instance 0 of the fixture's object. Simulate covers the whole store, not just the
  // given key.
  void Frame(double t, uint64_t key = 3) {
    renderer.UpdateInstance(Mat4(), 0, key, t);
    renderer.Simulate(t);
  }
  size_t Owned(uint64_t key) const {
    return size_t(std::count(renderer.store.owner.begin(), renderer.store.owner.end(), key));
  }
};

TEST(ParticleRenderer, InstancesStartCapAndTimeOut) {
  {  // play on wake off: never starts
    Fixture f;
    f.system.startup->playOnWake = false;
    f.emission->bursts.emplace_back(0.0, 5, 5, 1, 0.0);
    for (int k = 0; k < 5; ++k) f.Frame(k * 0.1);
    EXPECT_EQ(f.renderer.store.Count(), 0u);
    // at() throws when there is no entry, so this also checks that the instance is recorded while
    // it waits.
    EXPECT_FALSE(f.renderer.instances.at(3).started);
  }
  {  // a start delay of 2 s: starts at the first update at least 2 s later
    Fixture f;
    f.system.startup->startDelay.constant = 2.0f;
    // The first update at 10.0 makes the start due at 12.0, so 11.99 is still too early. The start
    // time then becomes the 12.5 of the update that noticed it, not 12.0.
    for (double t : {0.0, 1.0, 1.99}) f.Frame(10.0 + t);
    EXPECT_FALSE(f.renderer.instances.at(3).started);
    f.Frame(12.5);
    EXPECT_TRUE(f.renderer.instances.at(3).started);
    EXPECT_EQ(f.renderer.instances.at(3).startTime, 12.5);
  }
  {  // a burst on the first frame creates particles that do not move in that frame
    Fixture f;
    f.system.startup->startSpeed.constant = 4.0f;
    f.emission->bursts.emplace_back(0.0, 3, 3, 1, 0.0);
    f.Frame(1.0);
    ASSERT_EQ(f.renderer.store.Count(), 3u);
    EXPECT_EQ(f.renderer.store.position[0].z, 0.0f);
    f.Frame(1.5);
    // Half a second at speed 4 gives 2, so the whole step between the two frames is applied, none
    // of it in the frame of birth.
    EXPECT_FLOAT_EQ(f.renderer.store.position[0].z, 2.0f);
  }
  {  // max particles per instance; another instance is capped separately
    Fixture f;
    f.system.startup->maxParticles = 10;
    f.emission->bursts.emplace_back(0.0, 10, 10, 1, 0.0);
    f.emission->bursts.emplace_back(0.1, 5, 5, 1, 0.0);
    f.Frame(0.0, 3);
    f.Frame(0.0, (1ull << 32) | 3);
    // The second burst is due by 0.2, but instance 3 already holds its 10 particles, so none are
    // added. A cap over the whole store would instead have left the other instance empty.
    f.Frame(0.2, 3);
    EXPECT_EQ(f.Owned(3), 10u);
    EXPECT_EQ(f.Owned((1ull << 32) | 3), 10u);
  }
  {  // a non-looping instance stops after its duration, particles and all
    Fixture f;
    f.system.startup->looping = false;
    f.emission->bursts.emplace_back(0.0, 4, 4, 1, 0.0);
    f.Frame(0.0);
    f.Frame(4.9);
    EXPECT_EQ(f.renderer.store.Count(), 4u);
    // The default duration is 5 seconds and the particles would live for 10, so what removes them
    // is the end of the instance, which also erases its record.
    f.Frame(5.1);
    EXPECT_EQ(f.renderer.store.Count(), 0u);
    EXPECT_EQ(f.renderer.instances.count(3), 0u);
  }
  {  // the switch off: updates, simulation leave everything as it was
    Fixture f;
    f.emission->rateOverTime.constant = 50.0f;
    f.Frame(0.0);
    f.Frame(0.5);
    const size_t before = f.renderer.store.Count();
    const Vec3 where = f.renderer.store.position[0];
    // The switch outlives this block, so it is turned back on below. The two frames in between
    // would otherwise add about 50 particles at the rate of 50 per second.
    SetParticlesEnabled(false);
    f.Frame(1.0);
    f.Frame(1.5);
    SetParticlesEnabled(true);
    EXPECT_EQ(f.renderer.store.Count(), before);
    EXPECT_EQ(f.renderer.store.position[0].z, where.z);
  }
}

TEST(ParticleRenderer, HostileSettingsStayBounded) {
  {  // lifetime 0 born on a zero-length step dies at the first step with dt > 0
    Fixture f;
    f.system.startup->startLifetime.constant = 0.0f;
    auto* trail = static_cast<ParticleTrailModule*>(f.system.AddModule("ParticleTrailModule"));
    trail->lifetime.constant = 0.0f;
    // The fixture attached the system before the trail module existed, so it is attached again.
    f.renderer.SetParticleSystem(&f.system, true);
    f.emission->bursts.emplace_back(0.0, 2, 2, 1, 0.0);
    f.Frame(0.0);
    ASSERT_EQ(f.renderer.store.Count(), 2u);
    // Zero elapsed time over a zero lifetime would be 0/0, and a NaN age fails every ordered
    // comparison, so such a particle could not be recognised as expired.
    EXPECT_FALSE(std::isnan(f.renderer.store.age[0]));
    f.Frame(0.0);
    EXPECT_EQ(f.renderer.store.Count(), 2u);
    f.Frame(0.1);
    EXPECT_EQ(f.renderer.store.Count(), 0u);
  }
  {  // a trail lifetime 0 drops its points at the first step with dt > 0
    Fixture f;
    auto* trail = static_cast<ParticleTrailModule*>(f.system.AddModule("ParticleTrailModule"));
    trail->lifetime.constant = 0.0f;
    f.renderer.SetParticleSystem(&f.system, true);
    f.emission->bursts.emplace_back(0.0, 1, 1, 1, 0.0);
    f.Frame(0.0);
    // A newborn trail already holds two points. The particle itself lives on after the next frame,
    // so trail[0] can still be read when its points are gone.
    ASSERT_EQ(f.renderer.store.trail[0].points.size(), 2u);
    f.Frame(0.1);
    EXPECT_TRUE(f.renderer.store.trail[0].points.empty());
  }
  {  // a document's max particles of 2^31 - 1 stops at the renderer's cap
    Fixture f;
    f.system.startup->maxParticles = std::numeric_limits<int32_t>::max();
    // The burst must ask for at least as many particles as kMaxStoredParticles; if that constant
    // grows past 150000, raise this number too.
    f.emission->bursts.emplace_back(0.0, 150000, 150000, 1, 0.0);
    f.Frame(0.0);
    EXPECT_EQ(f.renderer.store.Count(), ParticleSystemRenderer::kMaxStoredParticles);
  }
  {  // duration 0 or NaN: no emission over time, bursts and start values still work
    for (float duration : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
      Fixture f;
      f.system.startup->duration = duration;
      f.emission->rateOverTime.constant = 100.0f;
      f.emission->bursts.emplace_back(0.0, 2, 2, 1, 0.0);
      f.Frame(0.0);
      f.Frame(0.5);
      // Half a second at 100 per second would add 50 particles, so a count of 2 is the burst
      // alone.
      EXPECT_EQ(f.renderer.store.Count(), 2u) << duration;
    }
  }
  {  // a sub-emitter entry naming its own renderer is ignored
    Fixture f;
    auto* sub = static_cast<ParticleSubEmissionModule*>(f.system.AddModule("ParticleSubEmissionModule"));
    sub->subEmitters.resize(1);
    sub->subEmitters[0].type = 1;
    sub->subEmitters[0].renderer = &f.renderer;
    f.emission->bursts.emplace_back(0.0, 3, 3, 1, 0.0);
    f.Frame(0.0);
    f.Frame(0.1);
    EXPECT_EQ(f.renderer.store.Count(), 3u);
  }
}

// The child never gets a frame of its own: its two particles appear inside the parent's Simulate,
// once the 0.5 second lifetime has passed between the frames at 0.3 and 0.6. The inherit field
// keeps its default, which passes the colour on.
TEST(ParticleRenderer, DeathSubEmitterInheritsTheDyingColour) {
  Fixture f;
  f.system.startup->startLifetime.constant = 0.5f;
  f.system.startup->startColor.color = Vec4(0.25f, 0.5f, 0.75f, 1.0f);
  f.emission->bursts.emplace_back(0.0, 1, 1, 1, 0.0);
  GameObject childObject(nullptr);
  childObject.objectId = 4;
  ParticleSystem childSystem;
  static_cast<ParticleEmissionModule*>(childSystem.AddModule("ParticleEmissionModule"))
      ->bursts.emplace_back(0.0, 2, 2, 1, 0.0);
  ParticleSystemRenderer child(&childObject);
  child.SetParticleSystem(&childSystem, true);
  child.SetSubEmitterType(2);
  auto* sub = static_cast<ParticleSubEmissionModule*>(f.system.AddModule("ParticleSubEmissionModule"));
  sub->subEmitters.resize(1);
  sub->subEmitters[0].type = 2;
  sub->subEmitters[0].renderer = &child;
  f.Frame(0.0, (2ull << 32) | 3);
  f.Frame(0.3, (2ull << 32) | 3);
  EXPECT_EQ(child.store.Count(), 0u);
  f.Frame(0.6, (2ull << 32) | 3);
  EXPECT_EQ(f.renderer.store.Count(), 0u);
  ASSERT_EQ(child.store.Count(), 2u);
  EXPECT_EQ(child.store.owner[0], (2ull << 32) | 4) << "the parent's instance, the child's object";
  // The inherited colour applies to the triggered particles; the child's own start colour setting
  // must still be in constant mode afterwards.
  EXPECT_EQ(childSystem.startup->startColor.mode, 0);
  // Checking the second particle shows that the colour reaches the whole burst, not just its first
  // particle.
  EXPECT_FLOAT_EQ(child.store.color[1].z, 0.75f);
}

}  // namespace
}  // namespace gxrender
