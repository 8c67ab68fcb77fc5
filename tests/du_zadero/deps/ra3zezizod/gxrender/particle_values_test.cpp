// Particle value types, the random generator, the system's module slots and
// the per-step arithmetic of emission, start values, shapes and modules.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "gxrender/particlesystem/particle_storage.h"
#include "gxrender/particlesystem/particle_system.h"

namespace gxrender {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The tangent arrays get the same length as the times; values is taken as given, so a caller can
// shorten it afterwards to build an invalid curve.
AnimationCurve Curve(std::vector<float> times, std::vector<float> values) {
  AnimationCurve c;
  c.times = times;
  c.values = values;
  c.in_tangents.assign(times.size(), 0.0f);
  c.out_tangents.assign(times.size(), 0.0f);
  return c;
}

// The state and first words are pinned exactly because every seeded test depends on this sequence;
// a change to seeding or stepping alters all of their samples.
TEST(ParticleRandom, SeedAndFirstWordsAndConversions) {
  RandomState s;
  SeedRandom(s, 12345);
  EXPECT_EQ(s.x, 12345u);
  EXPECT_EQ(s.y, 2003863422u);
  EXPECT_EQ(s.z, 878305975u);
  EXPECT_EQ(s.w, 684417332u);
  EXPECT_EQ(NextRandom(s), 692788716u);
  EXPECT_EQ(NextRandom(s), 3673367756u);
  // The low 23 bits are divided by 2^23, so the largest result is 8388607 / 8388608 and 1.0 itself
  // is never returned.
  EXPECT_EQ(RandomUnit(0xFFFFFFFFu), 1.0f - std::ldexp(1.0f, -23));
  EXPECT_LT(RandomUnit(0xFFFFFFFFu), 1.0f);
  EXPECT_EQ(RandomUnit(0x800000u), 0.0f) << "only the low 23 bits count";
  // Random integers: inclusive bounds, a wrapping span takes the word itself.
  for (uint32_t w = 0; w < 64; ++w) {
    // The multiplier spreads the small loop values over all 32 bits, so large words are tried as
    // well as small ones.
    const uint32_t v = RandomInteger(w * 2654435761u, 2, 5);
    EXPECT_GE(v, 2u);
    EXPECT_LE(v, 5u);
  }
  // This range holds 2^32 values, so its size computed in 32 bits wraps to 0 and cannot serve as a
  // divisor; the word is returned as it is.
  EXPECT_EQ(RandomInteger(7, 0, 0xFFFFFFFFu), 7u);
  EXPECT_EQ(RandomInteger(9, 3, 3), 3u);
  // The global state is one record the tests can reseed.
  SeedRandom(GetGlobalRandom(), 12345);
  EXPECT_EQ(NextRandom(), 692788716u);
}

// Two threads (two effect handles rendering particles) seed and draw in
// turn, one word each: each must get the words it gets alone. Sharing one
// state, each got every other word of the other's sequence (and raced on it
// when not taking turns).
TEST(ParticleRandom, EachThreadDrawsAlone) {
  constexpr int kWords = 64;
  RandomState alone;
  SeedRandom(alone, 2024);
  std::vector<uint32_t> expected(kWords);
  for (uint32_t& w : expected) w = NextRandom(alone);
  std::mutex lock;
  std::condition_variable turned;
  int turn = 0;  // whose turn, 0 or 1
  std::vector<uint32_t> got[2];
  auto draw = [&](int me) {
    // Turn -1 is for seeding, so both threads seed before either draws. With one shared state,
    // thread 0 would then get words 0, 2, 4 and thread 1 words 1, 3, 5, and both comparisons would
    // fail.
    for (int i = -1; i < kWords; ++i) {
      std::unique_lock<std::mutex> hold(lock);
      // The predicate is checked before sleeping and after each wake-up, so a turn passed on early
      // is not missed and a spurious wake-up does no harm.
      turned.wait(hold, [&] { return turn == me; });
      if (i < 0) {
        // This has to run inside the thread, because GetGlobalRandom gives the state of the
        // calling thread.
        SeedRandom(GetGlobalRandom(), 2024);
      } else {
        got[me].push_back(NextRandom());
      }
      turn = 1 - me;
      turned.notify_all();
    }
  };
  std::thread first(draw, 0), second(draw, 1);
  // Both joins must come before got is read, since the vectors are filled by the threads.
  first.join();
  second.join();
  EXPECT_EQ(got[0], expected);
  EXPECT_EQ(got[1], expected);
}

TEST(ParticleValues, CurvesEvaluateLinearlyWithEdgeCases) {
  const AnimationCurve ramp = Curve({0.2f, 0.6f}, {1.0f, 3.0f});
  // Steep tangents must change nothing: at 0.4, halfway between the keys, the result stays 2, as
  // for the plain ramp.
  AnimationCurve tangents = ramp;
  tangents.in_tangents = {50.0f, -7.0f};
  tangents.out_tangents = {3.0f, 9.0f};
  // These keys are only 0.00005 apart. Interpolating at 0.50002 would give about 2.6, but the
  // expected 5 is the later key's value, so keys this close act as a step.
  AnimationCurve close = Curve({0.5f, 0.50005f}, {1.0f, 5.0f});
  AnimationCurve broken = Curve({0.0f, 1.0f}, {1.0f, 2.0f});
  // With fewer values than times the curve is invalid and evaluates to 0 instead of reading past
  // the end.
  broken.values.pop_back();
  const struct {
    const AnimationCurve* curve;
    float t;
    float expected;
  } cases[] = {
      {&ramp, 0.4f, 2.0f},          {&ramp, -1.0f, 1.0f},       {&ramp, 7.0f, 3.0f},
      {&ramp, kNaN, 3.0f},          {&tangents, 0.4f, 2.0f},    {&close, 0.50002f, 5.0f},
      {&broken, 0.5f, 0.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.curve->Evaluate(c.t), c.expected) << c.t;
  EXPECT_EQ(AnimationCurve().Evaluate(0.3f), 0.0f);
  EXPECT_EQ(Curve({0.5f}, {4.0f}).Evaluate(-3.0f), 4.0f);

  MinMaxCurve m;
  m.constant = 7.0f;
  m.constantMin = 2.0f;
  m.constantMax = 4.0f;
  m.curveMultiplier = 2.0f;
  m.curveMin = Curve({0.0f, 1.0f}, {0.0f, 1.0f});
  m.curveMax = Curve({0.0f, 1.0f}, {1.0f, 1.0f});
  const struct {
    int mode;
    // Plain evaluation knows modes 0 and 1 and otherwise returns the constant 7. With r = 0.25,
    // mode 2 blends the curve values 0.5 and 1 to 0.625 and doubles that to 1.25, while mode 3
    // blends 2 and 4 to 2.5 without the multiplier.
    float plain, random;  // at t = 0.5, r = 0.25
  } modes[] = {{0, 7.0f, 7.0f}, {1, 1.0f, 1.0f}, {2, 7.0f, 2.0f * (0.75f * 0.5f + 0.25f * 1.0f)},
               {3, 7.0f, 0.75f * 2.0f + 0.25f * 4.0f}, {9, 7.0f, 7.0f}};
  for (const auto& c : modes) {
    m.mode = c.mode;
    EXPECT_FLOAT_EQ(m.Evaluate(0.5f), c.plain) << c.mode;
    EXPECT_FLOAT_EQ(m.EvaluateRandom(0.5f, 0.25f), c.random) << c.mode;
  }
}

TEST(ParticleValues, GradientsAndColourSettings) {
  Gradient g;
  EXPECT_EQ(g.Evaluate(0.3f).x, 1.0f);
  EXPECT_EQ(g.Evaluate(0.3f).w, 1.0f) << "no keys: opaque white";
  g.alphaTimes = {0.0f, 1.0f};
  g.alphaValues = {0.0f, 1.0f};
  g.colorTimes = {0.0f, 0.5f};
  g.colorValues = {1, 0, 0, 0, 0, 1};
  // 0.25 is halfway between the colour keys at 0 and 0.5 but a quarter of the way between the
  // alpha keys, because colour and alpha have separate key times.
  Vec4 v = g.Evaluate(0.25f);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_FLOAT_EQ(v.z, 0.5f);
  EXPECT_FLOAT_EQ(v.w, 0.25f);
  EXPECT_FLOAT_EQ(g.Evaluate(0.9f).z, 1.0f) << "after the last colour key";
  // Arrays that break their lengths are read as keyless.
  Gradient broken = g;
  broken.colorValues.pop_back();
  broken.alphaValues.pop_back();
  v = broken.Evaluate(0.25f);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 1.0f);
  EXPECT_EQ(v.w, 1.0f);

  MinMaxGradient m;
  m.color = Vec4(0.1f, 0.2f, 0.3f, 0.4f);
  m.colorMin = Vec4(0, 0, 0, 0);
  m.colorMax = Vec4(1, 1, 1, 1);
  m.gradientMin = g;
  m.gradientMax = Gradient();
  const struct {
    uint8_t mode;
    // In mode 3 with r = 0.5, the red of g at 0.25 is 0.5 and the keyless gradient is white, so
    // the blend is 0.75. Plain evaluation of modes 2 and 3 does no blending and gives 0.
    float plainRed, randomRed;  // t = 0.25, r = 0.5
  } cases[] = {{0, 0.1f, 0.1f}, {1, 0.5f, 0.5f}, {2, 0.0f, 0.5f}, {3, 0.0f, 0.75f}, {4, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    m.mode = c.mode;
    EXPECT_FLOAT_EQ(m.Evaluate(0.25f).x, c.plainRed) << int(c.mode);
    EXPECT_FLOAT_EQ(m.EvaluateRandom(0.25f, 0.5f).x, c.randomRed) << int(c.mode);
  }
}

TEST(ParticleSystemModules, SlotsByClassNameAndDefaults) {
  ParticleSystem system("fx/a");
  EXPECT_EQ(system.path, "fx/a");
  EXPECT_EQ(system.startup->duration, 5.0f);
  EXPECT_TRUE(system.startup->looping);
  EXPECT_EQ(system.startup->maxParticles, 100);
  EXPECT_EQ(system.startup->scalingMode, 1);
  EXPECT_EQ(system.startup->simulationSpeed, 1.0f);
  EXPECT_EQ(system.render->renderMode, 0);
  const char* names[] = {"ParticleColorBySpeedModule", "ParticleColorModule",       "ParticleEmissionModule",
                         "ParticleRotationBySpeedModule", "ParticleRotationModule",  "ParticleShapeModule",
                         "ParticleSizeBySpeedModule",  "ParticleSizeModule",        "ParticleUVModule",
                         "ParticleVelocityModule",     "ParticleSubEmissionModule", "ParticleTrailModule"};
  for (const char* name : names) EXPECT_NE(system.AddModule(name), nullptr) << name;
  const ParticleBaseModule* slots[] = {system.colorBySpeed.get(), system.color.get(), system.emission.get(),
                                       system.rotationBySpeed.get(), system.rotation.get(), system.shape.get(),
                                       system.sizeBySpeed.get(), system.size.get(), system.uv.get(),
                                       system.velocity.get(), system.subEmission.get(), system.trail.get()};
  for (const ParticleBaseModule* slot : slots) EXPECT_NE(slot, nullptr);
  system.shape->radius = 9.0f;
  system.AddModule("ParticleShapeModule");
  // Adding a module again replaces the object in its slot, so pointers kept from the first call
  // must not be used after it.
  EXPECT_EQ(system.shape->radius, 1.0f) << "a second add resets the module";
  system.startup->duration = 2.0f;
  // Startup and render modules exist from construction and cannot be added by name. The duration
  // set just before must survive the refused call, which is checked below.
  EXPECT_EQ(system.AddModule("ParticleStartupModule"), nullptr);
  EXPECT_EQ(system.AddModule("ParticleRenderModule"), nullptr);
  EXPECT_EQ(system.AddModule(nullptr), nullptr);
  EXPECT_EQ(system.AddModule("particlecolormodule"), nullptr);
  EXPECT_EQ(system.startup->duration, 2.0f);
  // Module defaults the simulation depends on.
  EXPECT_EQ(system.trail->ratio, 1.0f);
  EXPECT_EQ(system.trail->lifetime.constant, 1.0f);
  EXPECT_EQ(system.trail->lifetime.constantMax, 1.0f);
  EXPECT_EQ(system.trail->minVertexDistance, 0.2f);
  EXPECT_EQ(system.trail->widthOverTrail.constant, 0.0f);
  EXPECT_EQ(system.uv->cycleCount, 1);
  EXPECT_EQ(system.uv->tilesX, 1);
  EXPECT_EQ(system.emission->rateMultiplier, 1.0f);
  EXPECT_EQ(system.shape->length, 1.0f);
  ParticleSubEmitter sub;
  EXPECT_EQ(sub.inherit, 255);
  EXPECT_EQ(sub.instanceId, -1);
  ParticleBurst burst(0.0, 9, 4, 1, 0.0);
  // A minimum above the maximum is lowered to it, 9 to 4, so the random count is never drawn from
  // a reversed range.
  EXPECT_EQ(burst.minCount, 4);
}

TEST(ParticleEmission, BurstsFireByTimeCyclesAndInterval) {
  SeedRandom(GetGlobalRandom(), 1);
  ParticleBurst once(0.0, 3, 3, 1, 0.0);
  // The arguments are the instance key, the time within the instance and the length of the step.
  // The burst object keeps its progress per key, so one burst serves several instances.
  EXPECT_EQ(once.Evaluate(5, 0.0, 0.0), 3u) << "first step of the instance, no time passed";
  EXPECT_EQ(once.Evaluate(5, 1.0, 1.0), 0u);
  EXPECT_EQ(once.Evaluate(6, 0.0, 0.0), 3u) << "each instance has its own state";
  // Three cycles, one second apart; the firing step counts towards the next interval.
  ParticleBurst three(0.5, 2, 2, 3, 1.0);
  // The firing at 0.6 carries its own 0.2 into the next interval: 0.6 at time 1.0 is too little,
  // 1.1 at 1.5 fires. The 0.5 of that step makes 0.9 at 1.9 and 1.6 at 2.6, the third and last
  // cycle, so 3.6 gives nothing.
  const double steps[][2] = {{0.0, 0.0}, {0.4, 0.4}, {0.6, 0.2}, {1.0, 0.4}, {1.5, 0.5}, {1.9, 0.4},
                             {2.6, 0.7}, {3.6, 1.0}};
  const uint32_t expected[] = {0, 0, 2, 0, 2, 0, 2, 0};
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(three.Evaluate(1, steps[k][0], steps[k][1]), expected[k]) << k;
}

TEST(ParticleEmission, AccumulatesRateWrapsAndCarries) {
  ParticleEmissionModule module;
  module.rateOverTime.mode = 1;
  module.rateOverTime.curveMin = Curve({0.0f, 1.0f}, {0.0f, 10.0f});
  EmissionAccumulator time, distance;
  // 0.8 -> 1.2 in a 1 s cycle: 0.2 s at the rate for the end (10) and 0.2 s
  // at the rate for the new cycle time (2).
  module.Accumulate(time, distance, 1, 0.8f, 1.2f, 0.4f, 1.0f, 0.0f);
  EXPECT_EQ(time.count, 2);
  EXPECT_NEAR(time.carry, 0.4f, 1e-5f);
  // Ten steps of 0.35 particles emit 3 in all.
  ParticleEmissionModule steady;
  steady.rateOverTime.constant = 3.5f;
  EmissionAccumulator t2, d2;
  int total = 0;
  for (int k = 0; k < 10; ++k) {
    // The carry passes from call to call: 0.35 and 0.70 emit nothing, 1.05 emits one. Dropping the
    // fraction at each step would emit none at all, and rounding it up would emit ten.
    steady.Accumulate(t2, d2, 1, 0.1f * k, 0.1f * (k + 1), 0.0f, 100.0f, 0.0f);
    EXPECT_LE(t2.count, 1);
    total += t2.count;
  }
  EXPECT_EQ(total, 3);
  // Negative rates count 0; distance uses the plain rate at 0.05 without clamping.
  ParticleEmissionModule negative;
  negative.rateOverTime.constant = -5.0f;
  negative.rateOverDistance.constant = 2.0f;
  EmissionAccumulator t3, d3;
  // Moving 1.75 at 2 per unit of distance makes 3.5, so 3 are emitted and 0.5 is carried.
  negative.Accumulate(t3, d3, 1, 0.0f, 0.5f, 0.5f, 5.0f, 1.75f);
  EXPECT_EQ(t3.count, 0);
  EXPECT_EQ(d3.count, 3);
  EXPECT_FLOAT_EQ(d3.carry, 0.5f);
  // Durations that cannot divide: no emission over time, bursts still fire.
  for (float duration : {0.0f, -1.0f, kNaN, kInf}) {
    ParticleEmissionModule m;
    m.rateOverTime.constant = 100.0f;
    m.bursts.emplace_back(0.0, 4, 4, 1, 0.0);
    EmissionAccumulator a, b;
    m.Accumulate(a, b, 1, 0.0f, 0.5f, 0.0f, duration, 0.0f);
    // Burst particles are added to the time accumulator's count. Half a second at 100 per second
    // would have added 50, so 4 shows that the rate was skipped, for an infinite duration too.
    EXPECT_EQ(a.count, 4) << duration;
  }
  // Huge or NaN sums saturate instead of overflowing a cast.
  ParticleEmissionModule huge;
  huge.rateOverDistance.constant = 1e30f;
  EmissionAccumulator t4, d4;
  // The product of 1e30 and 1e9 exceeds the float range and becomes infinity. Converting that to
  // an integer is undefined in C++, so the limit has to be applied before the cast.
  huge.Accumulate(t4, d4, 1, 0.0f, 0.0f, 0.0f, 1.0f, 1e9f);
  EXPECT_EQ(d4.count, std::numeric_limits<int32_t>::max());
  huge.rateOverDistance.constant = kNaN;
  huge.Accumulate(t4, d4, 1, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(d4.count, 0);
}

TEST(ParticleShape, SamplesStayInsideTheirShapes) {
  // A fixed seed makes the 500 samples below the same in every run, so a failure can be repeated.
  SeedRandom(GetGlobalRandom(), 77);
  ParticleShapeModule box;
  box.shape = kShapeBox;
  // The box size is a full extent centred on the origin, so a size of 2 along x allows -1 to 1.
  box.boxSize = Vec3(2, 4, 6);
  ParticleShapeModule hemisphere;
  hemisphere.shape = kShapeHemisphere;
  hemisphere.radius = 2.0f;
  ParticleShapeModule hemishell = hemisphere;
  hemishell.shape = kShapeHemisphereShell;
  ParticleShapeModule cone0;
  cone0.shape = kShapeCone;
  // The angle stays at its default, for which directions point straight along z; the copy below
  // differs in its angle alone.
  ParticleShapeModule cone90 = cone0;
  cone90.angle = 90.0f;
  ParticleShapeModule sphere;
  sphere.radius = 3.0f;
  ParticleShapeModule edge;
  edge.shape = kShapeCircleEdge;
  for (int k = 0; k < 500; ++k) {
    Vec3 p, d;
    box.Sample(p, d);
    EXPECT_LE(std::fabs(p.x), 1.0f);
    EXPECT_LE(std::fabs(p.y), 2.0f);
    EXPECT_LE(std::fabs(p.z), 3.0f);
    EXPECT_TRUE(d.Equals(Vec3(0, 0, 1)));
    hemisphere.Sample(p, d);
    EXPECT_GE(p.z, 0.0f);
    EXPECT_LE(p.Length(), 2.0f + 1e-5f);
    hemishell.Sample(p, d);
    EXPECT_GE(p.z, 0.0f);
    EXPECT_NEAR(p.Length(), 2.0f, 1e-5f);
    cone0.Sample(p, d);
    EXPECT_TRUE(d.Equals(Vec3(0, 0, 1)));
    EXPECT_EQ(p.z, 0.0f);
    cone90.Sample(p, d);
    const float rho = std::sqrt(p.x * p.x + p.y * p.y);
    // The direction tilts in proportion to the distance from the axis: at radius 0.5 it is 45
    // degrees off z, so d.z is about 0.707, and at the rim it lies nearly flat.
    EXPECT_NEAR(d.z, std::cos(rho * 90.0f * 0.017453279f), 1e-5f);
    EXPECT_NEAR(d.Length(), 1.0f, 1e-5f);
    sphere.Sample(p, d);
    EXPECT_LE(p.Length(), 3.0f + 1e-5f);
    edge.Sample(p, d);
    EXPECT_NEAR(p.Length(), 1.0f, 1e-5f);
    EXPECT_EQ(p.z, 0.0f);
  }
}

TEST(ParticleModules, StepUpdatesFollowAgeSpeedAndSheet) {
  EXPECT_EQ(NormalizedSpeed(Vec3(0.5f, 0, 0), 1.0f, 3.0f), 0.0f);
  // Speed is mapped linearly from the range to 0..1 and clamped: (2 - 1) / (3 - 1) is 0.5.
  EXPECT_EQ(NormalizedSpeed(Vec3(0, 2.0f, 0), 1.0f, 3.0f), 0.5f);
  EXPECT_EQ(NormalizedSpeed(Vec3(0, 0, 5.0f), 1.0f, 3.0f), 1.0f);
  // An empty range would divide by zero; a speed above it counts as the top of the range.
  EXPECT_EQ(NormalizedSpeed(Vec3(0, 0, 5.0f), 0.0f, 0.0f), 1.0f);

  ParticleStorage store;
  store.Resize(5);
  ParticleUVModule uv;
  uv.tilesX = uv.tilesY = 2;
  uv.frameOverTime.mode = 1;
  uv.frameOverTime.curveMin = Curve({0.0f, 1.0f}, {0.0f, 1.0f});
  const float ages[] = {0.1f, 0.3f, 0.6f, 0.9f, 1.0f};
  for (int i = 0; i < 5; ++i) store.age[i] = ages[i];
  uv.Update(store, 0, 5);
  // The frame is the curve value times the four tiles, rounded down: 0.3 gives 1.2, so frame 1.
  // Age 1.0 gives 4, one past the last tile, and wraps to 0.
  EXPECT_EQ(store.sheetFrame, (std::vector<int32_t>{0, 1, 2, 3, 0}));
  // Tiles below 1 count as 1 (no modulo by zero); NaN and huge frames saturate.
  uv.tilesX = 0;
  uv.tilesY = -3;
  uv.frameOverTime.mode = 0;
  for (float f : {kNaN, kInf, -kInf, 1e30f}) {
    uv.frameOverTime.constant = f;
    uv.cycleCount = std::numeric_limits<int32_t>::max();
    uv.Update(store, 0, 5);
    // With a single tile, 0 is the one valid frame, whatever the curve yields. The largest cycle
    // count would also overflow a product computed in 32-bit integers.
    EXPECT_EQ(store.sheetFrame[0], 0);
  }

  // Rotation, velocity, colour and size over lifetime, mode rule by the x curve.
  store.startVelocity[0] = Vec3(1, 0, 0);
  store.startColor[0] = Vec4(0.5f, 1, 1, 1);
  store.startSize[0] = 2.0f;
  store.age[0] = 0.5f;
  store.randomSeed[0] = 0x400000u;  // fraction 0.5
  // Each axis holds a random word stored as a float. 0x200000 / 2^23 is 0.25, so y gets a quarter
  // of 4, which is 1. A float can round up to 2^32, which no 32-bit word can hold, so it is
  // limited to the largest word before the low bits are taken.
  store.axisRandoms[0] = Vec3(0.0f, float(0x200000u), 4294967296.0f);
  ParticleVelocityModule velocity;
  for (MinMaxCurve* axis : {&velocity.xSpeed, &velocity.ySpeed, &velocity.zSpeed}) {
    axis->mode = 3;
    axis->constantMax = 4.0f;
  }
  velocity.Update(store, 0, 1);
  // One fraction per axis from the axis randoms (2^32 as a float saturates).
  EXPECT_FLOAT_EQ(store.velocity[0].x, 1.0f);
  EXPECT_FLOAT_EQ(store.velocity[0].y, 1.0f);
  EXPECT_FLOAT_EQ(store.velocity[0].z, 4.0f * (1.0f - std::ldexp(1.0f, -23)));
  velocity.xSpeed.mode = 0;
  velocity.Update(store, 0, 1);
  // The earlier y of 1 does not remain either: every update starts again from startVelocity
  // instead of adding to the last velocity.
  EXPECT_FLOAT_EQ(store.velocity[0].y, 0.0f) << "the x curve's mode decides for all axes";
  ParticleSizeModule size;
  size.sizeX.mode = 3;
  size.sizeX.constantMin = 1.0f;
  size.sizeX.constantMax = 3.0f;
  size.Update(store, 0, 1);
  // The seed's fraction 0.5 picks 2 between 1 and 3, and this scales the start size of 2 to 4.
  EXPECT_FLOAT_EQ(store.size[0], 4.0f);
  ParticleColorModule colour;
  colour.color.mode = 2;
  colour.color.colorMax = Vec4(1, 1, 1, 1);
  colour.Update(store, 0, 1);
  // The picked red of 0.5 multiplies the start colour's 0.5, so start colour and module both
  // count.
  EXPECT_FLOAT_EQ(store.color[0].x, 0.25f);
  ParticleRotationModule rotation;
  rotation.rotateZ.constant = 3.0f;
  rotation.Update(store, 0, 1);
  EXPECT_FLOAT_EQ(store.angularVelocity[0].z, 3.0f);
  rotation.Update(store, 1, 0);  // empty range does nothing
}

}  // namespace
}  // namespace gxrender
