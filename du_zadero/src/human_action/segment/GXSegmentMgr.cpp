// Segment manager: kinds by package name, the per-frame order, parameters.
#include "human_action/segment/GXSegmentMgr.h"

#include "human_action/segment/GXHeadInstanceSegment.h"

#include <algorithm>
#include <cstring>

#include "dz/saturate.h"
#include "human_action/restore_points.h"
#include "utils/log.h"

namespace {

bool Has(const char* name, const char* word) { return std::strstr(name, word) != nullptr; }

// The table serves two purposes: CreationName reads the log word from it, and CreateKind accepts a
// kind only if it has a row here. A new kind therefore needs a row as well as its cases in
// MakeKind and KindObject, or its packages end in -5.
struct KindNames {
  uint64_t kind;
  const char* creation;
};
const KindNames kCreationNames[] = {
    {DU_ZADERO_SEG_BACKGROUND, "background"}, {DU_ZADERO_SEG_CLOTH, "cloth"},
    {DU_ZADERO_SEG_HAIR, "hair"},             {DU_ZADERO_SEG_HEAD, "head"},
    {DU_ZADERO_SEG_SKIN, "skin"},             {DU_ZADERO_SEG_FACE_OCCLUSION, "face_occlusion"},
    {DU_ZADERO_SEG_TROUSER_LEG, "trouser_leg"}, {DU_ZADERO_SEG_SKY, "sky"},
};

const char* CreationName(uint64_t kind) {
  for (const KindNames& k : kCreationNames)
    if (k.kind == kind) return k.creation;
  return "default";
}

// Switches arrive as floats like the other parameters. Only a value above 0.5 is on, so 1.0 is on,
// while 0.5 itself, negative values and NaN are off.
bool SwitchOn(float v) { return v > 0.5f; }

}  // namespace

// ---------------------------------------------------------------------------
// Head wrapper.

int GXHeadSegmentMgr::AddModel(cv_common_model_t package) {
  // Loads a head package into the wrapped head object, building that object on the first call. The
  // wrapper exists because the class to build depends on the package name, while settings can
  // arrive earlier; they wait in the wrapper's own fields until there is an object to take them.
  if (package == nullptr) return -1;
  char name[256] = {0};
  cv_common_model_get_name(package, name);
  // The name is read before the object is made because it picks the class: the guidance word, in
  // either spelling, leads to GXHeadInstanceSegment, otherwise a plain GXHeadSegment is built.
  if (Has(name, "GUIDANCE") || Has(name, "guidance")) m_guidance = true;
  if (m_head == nullptr) {
    if (m_guidance) m_head = std::make_unique<GXHeadInstanceSegment>(m_video_mode);
    else m_head = std::make_unique<GXHeadSegment>(DU_ZADERO_SEG_HEAD, m_video_mode);
  }
  m_head->m_matting_allowed = true;
  // A head package whose handle could not be made loads nothing: its code
  // goes back to the caller, who was told 0 and then got no head masks.
  // The settings are handed on either way, as a later package needs them.
  const int code = m_head->CreateHandle(package);
  m_head->SetMaxSize(m_max_size);
  // A value of -0.5 or less stands for no temperature chosen. The test cannot be "greater than
  // zero", because SetParam accepts 0 as a real temperature. The switch on the next line is handed
  // on only when off, since a new segment object starts with it on.
  if (m_temperature > -0.5f) m_head->SetTemperatureParam(m_temperature);
  if (!m_use_temperature) m_head->SetUseTemperatureParam(false);
  return code;
}

// Gives the head object its input for the coming Process call, by one of two routes. A guidance
// model takes the tracked face targets, scaled with both the grey and the colour image sizes; a
// plain model takes regions computed from the face records. Detect sets the object's working size
// before calling this, and the guidance route reads it.
void GXHeadSegmentMgr::PrepareRegions(const cv_target_t* targets, int target_count,
                                      const du_zadero_face_t* faces, int face_count, int gw,
                                      int gh, int cw, int ch, int rotation) {
  if (m_head == nullptr || m_head->m_tracker == nullptr) return;
  FaceRoiTracker& t = *m_head->m_tracker;
  if (m_guidance) {
    t.m_max_size = m_head->m_max_size;
    t.m_work_width = t.m_work_height = m_head->m_work_width;
    // Cleared before the attempt, so that a failing SetGuidance leaves the object with no guidance
    // instead of the targets of the previous frame.
    m_head->m_guidance.clear();
    if (t.SetGuidance(targets, target_count, gw, gh, cw, ch, rotation) == 0)
      m_head->m_guidance.assign(t.m_guidance.begin(), t.m_guidance.begin() + target_count);
    return;
  }
  t.m_limit = m_head->m_head_limit;
  t.Reset();
  t.HeadRegions(faces, face_count, gw, gh, rotation, &m_head->m_param);
  m_head->m_regions = t.m_regions;
}

// ---------------------------------------------------------------------------
// Kinds.

GXSegment* GXSegmentMgr::KindObject(uint64_t kind) const {
  // Looks a kind up without creating it. Null means that the kind has not been made or is not
  // handled here. For the head it can also mean that the wrapper exists but has had no package
  // yet.
  switch (kind) {
    case DU_ZADERO_SEG_BACKGROUND: return m_figure.get();
    case DU_ZADERO_SEG_SKY: return m_sky.get();
    case DU_ZADERO_SEG_HAIR: return m_hair.get();
    case DU_ZADERO_SEG_HEAD: return m_head != nullptr ? m_head->m_head.get() : nullptr;
    case DU_ZADERO_SEG_SKIN: return m_skin.get();
    case DU_ZADERO_SEG_FACE_OCCLUSION: return m_face_occlusion.get();
    case DU_ZADERO_SEG_TROUSER_LEG: return m_trouser_leg.get();
    case DU_ZADERO_SEG_CLOTH: return m_cloth.get();
    default: return nullptr;
  }
}

// Creates the kind's object on first use and returns the existing one afterwards, so settings made
// before a package arrives are kept in the object that later loads it. The video mode is taken at
// creation; a later change of m_video_mode is not passed to an object already built. For the head
// only the wrapper is made, so the returned pointer is null until AddModel has built the head
// object.
GXSegment* GXSegmentMgr::MakeKind(uint64_t kind) {
  const bool v = m_video_mode;
  switch (kind) {
    case DU_ZADERO_SEG_BACKGROUND:
      if (!m_figure) m_figure = std::make_unique<GXMattingSegment>(kind, v);
      break;
    case DU_ZADERO_SEG_SKY:
      if (!m_sky) m_sky = std::make_unique<GXMattingSegment>(kind, v);
      break;
    case DU_ZADERO_SEG_HAIR:
      if (!m_hair) m_hair = std::make_unique<GXHairSegment>(v);
      break;
    case DU_ZADERO_SEG_HEAD:
      if (!m_head) m_head = std::make_unique<GXHeadSegmentMgr>(v);
      break;
    case DU_ZADERO_SEG_SKIN:
      if (!m_skin) m_skin = std::make_unique<GXSegment>(kind, v);
      break;
    case DU_ZADERO_SEG_FACE_OCCLUSION:
      if (!m_face_occlusion) m_face_occlusion = std::make_unique<GXFaceOcclSegment>(v);
      break;
    case DU_ZADERO_SEG_TROUSER_LEG:
      if (!m_trouser_leg) m_trouser_leg = std::make_unique<GXTrouserLegSegment>(v);
      break;
    case DU_ZADERO_SEG_CLOTH:
      if (!m_cloth) m_cloth = std::make_unique<GXClothSegment>(v);
      break;
    default:
      return nullptr;
  }
  return KindObject(kind);
}

// Makes the kind's object if needed, loads the package into it and records the outcome in
// m_enabled_kinds. A null package gives -1 and a kind without a table row -5, both before anything
// is created or any bit changes. After a failed load the object stays, with its settings, and only
// the kind's bit is cleared.
int GXSegmentMgr::CreateKind(cv_common_model_t package, uint64_t kind) {
  if (package == nullptr) return -1;
  bool known = false;
  for (const KindNames& k : kCreationNames) known = known || k.kind == kind;
  if (!known) {
    DZ_LOGE("the segment config is not available: %d", -5);
    DZ_LOGE("cannot create %s segment handle: %d\n", "default", -5);
    return -5;
  }
  MakeKind(kind);
  int code;
  if (kind == DU_ZADERO_SEG_HEAD) {
    code = m_head->AddModel(package);
  } else {
    GXSegment* obj = KindObject(kind);
    // Set before CreateHandle, and decided by kind, not by class: GXFaceOcclSegment also derives
    // from GXMattingSegment, yet gets false here. The head gets its true in AddModel.
    obj->m_matting_allowed = kind == DU_ZADERO_SEG_BACKGROUND || kind == DU_ZADERO_SEG_SKY ||
                             kind == DU_ZADERO_SEG_HAIR;
    code = obj->CreateHandle(package);
  }
  if (code == 0) {
    m_enabled_kinds |= kind;
    return 0;
  }
  DZ_LOGE("cannot create %s segment handle: %d\n", CreationName(kind), code);
  m_enabled_kinds &= ~kind;
  return code;
}

// Picks the kind from words in the package name. The tests are case-sensitive substring searches
// and the first match wins, so their order is part of the rule: a name holding both "Segment" and
// "Hair" is hair even if it also holds "Face", and one with "Face" and "Head" is face occlusion.
// The mode is stored first because objects made further down are built with it.
int GXSegmentMgr::AddSubModel(cv_common_model_t package, const char* name, bool video_mode) {
  m_video_mode = video_mode;
  if (name == nullptr) name = "";
  const bool segment = Has(name, "Segment");
  // A failed hair package answers its code like every other kind: told 0,
  // the caller had no hair masks, and a broken package reloaded over a
  // working one could not be kept from replacing it.
  if (segment && Has(name, "Hair")) return CreateKind(package, DU_ZADERO_SEG_HAIR);
  if (segment && Has(name, "Multi")) {
    if (package == nullptr) return -1;
    DZ_LOGE("the segment config is not available: %d", -5);
    DZ_LOGE("cannot create %s segment handle: %d\n", "default", -5);
    m_enabled_kinds &= ~DU_ZADERO_SEG_MULTI;
    return -5;
  }
  // The mouth and face tests do not ask for "Segment", so they must stay above the branch that
  // lets names without that word go. Mouth comes before face, so a name with both words becomes a
  // mouth package.
  if (Has(name, "Mouth")) {
    if (package == nullptr) return -1;
    if (!m_mouth) m_mouth = std::make_unique<GXMouthParse>();
    const int code = m_mouth->Create(package);
    if (code == 0) m_enabled_kinds |= DU_ZADERO_MOUTH_PARSE;
    else m_enabled_kinds &= ~DU_ZADERO_MOUTH_PARSE;
    return code;
  }
  uint64_t kind;
  if (Has(name, "Face") || Has(name, "face")) {
    kind = DU_ZADERO_SEG_FACE_OCCLUSION;
  } else if (!segment) {
    // A package that belongs to no segment kind is not an error here: it is left alone and
    // answered with 0, with no bit changed.
    return 0;
  } else if (Has(name, "Head")) {
    kind = DU_ZADERO_SEG_HEAD;
  } else if (Has(name, "Skin")) {
    kind = DU_ZADERO_SEG_SKIN;
  } else if (Has(name, "Sky")) {
    kind = DU_ZADERO_SEG_SKY;
  } else if (Has(name, "Cloth")) {
    kind = DU_ZADERO_SEG_CLOTH;
  } else if (Has(name, "Depth") || Has(name, "depth")) {
    DZ_LOGE("depth estimation not supported in sdk\n");
    return 0;
  } else if (Has(name, "Pant")) {
    kind = DU_ZADERO_SEG_TROUSER_LEG;
  } else {
    // Whatever still carries "Segment" after the tests above is taken for the figure model, so a
    // new segment kind needs its own test before this point, or its packages would be loaded into
    // the figure object.
    kind = DU_ZADERO_SEG_BACKGROUND;
  }
  return CreateKind(package, kind);
}

// ---------------------------------------------------------------------------
// The frame.

float GXSegmentMgr::MouthScale(const GXSegmentFrame& frame) {
  // Gives the factor from grey-image lengths to working-image lengths, or 1 when a size is
  // unusable, which also keeps the division away from zero. With a 640x480 working image and a
  // 320x240 grey one it is 640 / 320 = 2. If the grey image is 240x320, the orientations differ,
  // the height is taken, and 480 / 240 again gives 2.
  const cv_image_t* g = frame.grey;
  if (g == nullptr || g->width < 1 || frame.working_width < 1 || frame.working_height < 1)
    return 1.0f;
  // Along the grey image's width, or the working image's height when the
  // two lie in different orientations. The working image, not the input
  // frame, is compared: its rows can carry the input's padding, and a padded
  // portrait frame would otherwise read as turned and scale its faces.
  const bool working_wide = frame.working_width > frame.working_height;
  const bool grey_wide = g->width > g->height;
  const int along = working_wide != grey_wide ? frame.working_height : frame.working_width;
  return static_cast<float>(along) / static_cast<float>(g->width);
}

// Limits the log in video mode. The counter holds the number of earlier requests, since callers
// raise it after this call, so messages come at 10, 250, 500 and so on. The n >= 1 test keeps the
// first frame quiet, as 0 % 250 is also 0. In image mode the message is logged on every call.
void GXSegmentMgr::MissingModel(const char* name, int* counter) {
  const int n = *counter;
  if (!m_video_mode || (n >= 1 && (n == 10 || n % 250 == 0)))
    DZ_LOGE("Cannot detect %s, %s model not in memory!\n", name, name);
}

// Runs the kinds requested in config, in a fixed order, and links their entries into
// result->p_segments. The linked pointers refer to entries held by this manager's objects: the
// result does not own them, and the next frame reuses them. The return value is the last one
// stored in code; the mouth and face-occlusion steps do not store theirs.
int GXSegmentMgr::Detect(const GXSegmentFrame& frame, int rotation, uint64_t config,
                         du_zadero_human_action_t* result) {
  if (result == nullptr || result->p_segments == nullptr || frame.colour == nullptr) return -1;
  gx_segment_set_t* set = result->p_segments;
  const int W = frame.input_width, H = frame.input_height;
  // The colour image stands upright, so a quarter turn swaps the sides. For a 1280x720 input and
  // rotation 1, the kinds work at Wr x Hr = 720x1280, and back is 3, the opposite quarter turn
  // that brings a mask to the input's orientation. Rotations 0 and 2 are their own inverse.
  const bool turned = rotation == 1 || rotation == 3;
  const int Wr = turned ? H : W, Hr = turned ? W : H;
  const int back = rotation == 1 ? 3 : (rotation == 3 ? 1 : rotation);
  // The reduction factors run along the input frame's sides, while the colour
  // image and the masks made from it stand upright: a quarter turn takes each
  // factor to the other side.
  const float sx = turned ? frame.scale_y : frame.scale_x;
  const float sy = turned ? frame.scale_x : frame.scale_y;
  // Size of the image in which the face regions are computed. Without a grey image the colour
  // image's size takes its place.
  const int gw = frame.grey != nullptr ? frame.grey->width : frame.colour->width;
  const int gh = frame.grey != nullptr ? frame.grey->height : frame.colour->height;
  const du_zadero_face_t* faces = result->p_face;
  const int face_count = faces != nullptr ? result->face_count : 0;
  int code = 0;

  auto rotate_back = [&](GXSegment* obj, bool flag) {
    // Turns an entry only when the caller asked for it, the frame is rotated and this frame
    // produced a result. The rotation is recorded in the entry together with the turn, so an
    // unturned entry does not get it from here.
    if (flag && rotation != 0 && obj->m_result_produced) {
      dovoradad::rotate_segment_result(&obj->m_entry, W, H, back);
      obj->m_entry.rotate = rotation;
    }
  };
  // An object can exist without a model, because SetParam creates it just to hold a setting. Its
  // presence alone is thus no sign of a usable entry; the handle and the code of the last run
  // decide.
  auto attached = [](GXSegment* obj) { return obj->m_last_code == 0 && obj->m_handle != nullptr; };
  // The single-entry step of figure, sky and skin.
  auto single = [&](GXSegment* obj, uint64_t bit, bool flag, gx_segment_entry_t** slot) {
    *slot = nullptr;
    // Process reads the working size from the object, so it has to be set before the call. The
    // slot was emptied first, so a failing frame does not keep an earlier entry linked.
    obj->m_work_width = Wr;
    obj->m_work_height = Hr;
    code = obj->Process(frame.colour, bit, nullptr, nullptr, sx, sy);
    rotate_back(obj, flag);
    if (attached(obj)) *slot = &obj->m_entry;
  };

  if (config & DU_ZADERO_MOUTH_PARSE) {
    if (m_mouth == nullptr) {
      // In each block the counter goes up after the message and for every requested frame, whether
      // or not a model is there, so it counts requests and not failures.
      MissingModel("\"\"", &m_count_mouth);
    } else if (frame.face_tracker_ran && frame.grey != nullptr) {
      // The parser needs the face tracker's records of this same frame. When the tracker did not
      // run or there is no grey image, the block leaves the mouth fields of the set as they were.
      m_mouth->Detect(frame.grey, frame.face_records, frame.face_record_count, faces, face_count,
                      result, rotation, m_rotate_mouth, MouthScale(frame));
      // The pointer goes straight into the vector's storage, so it holds only until m_entries is
      // next changed. Both the count and the vector are checked, since data() of an empty vector
      // must not be read.
      set->p_mouth_parse = set->mouth_parse_count >= 1 && !m_mouth->m_entries.empty()
                               ? m_mouth->m_entries.data()
                               : nullptr;
    }
    ++m_count_mouth;
  }
  if (config & DU_ZADERO_SEG_BACKGROUND) {
    if (m_figure) single(m_figure.get(), DU_ZADERO_SEG_BACKGROUND, m_rotate_figure, &set->p_figure);
    else MissingModel("figure_segment", &m_count_figure);
    ++m_count_figure;
  }
  if (config & DU_ZADERO_SEG_SKY) {
    if (m_sky) single(m_sky.get(), DU_ZADERO_SEG_SKY, m_rotate_sky, &set->p_sky);
    else MissingModel("sky_segment", &m_count_sky);
    ++m_count_sky;
  }
  if (config & DU_ZADERO_SEG_HAIR) {
    if (m_hair) {
      GXHairSegment* h = m_hair.get();
      h->m_work_width = Wr;
      h->m_work_height = Hr;
      // The regions must be ready before Process and are copied from the tracker to the object.
      // This happens with zero faces too, so the tracker decides what an empty face list means.
      h->m_tracker->FaceRegions(faces, face_count, gw, gh, rotation);
      h->m_regions = h->m_tracker->m_regions;
      code = h->Process(frame.colour, DU_ZADERO_SEG_HAIR, nullptr, nullptr, sx, sy);
      // Unlike the other kinds, a hair failure ends the frame: the kinds below are not run and the
      // hair counter is not raised.
      if (code != 0) return code;
      rotate_back(h, m_rotate_hair);
      set->p_hair = attached(h) ? &h->m_entry : nullptr;
    } else {
      MissingModel("hair_segment", &m_count_hair);
    }
    ++m_count_hair;
  }
  if (config & DU_ZADERO_SEG_HEAD) {
    GXSegment* h = m_head != nullptr ? m_head->m_head.get() : nullptr;
    if (h == nullptr) {
      MissingModel("head_segment", &m_count_head);
    } else if (frame.face_tracker_ran && face_count >= 1) {
      h->m_work_width = Wr;
      h->m_work_height = Hr;
      m_head->PrepareRegions(frame.face_targets, frame.face_target_count, faces, face_count, gw,
                             gh, frame.colour->width, frame.colour->height, rotation);
      code = h->Process(frame.colour, DU_ZADERO_SEG_HEAD, nullptr, nullptr, sx, sy);
      // The face is chosen after Process because the choice reads the finished mask. The guidance
      // route skips it, as its input already comes from tracked face targets.
      if (!m_head->m_guidance && h->m_tracker != nullptr)
        h->m_tracker->ChooseFace(faces, face_count, gw, gh, rotation, h->m_MaskImgPtr.get(),
                                 &h->m_entry.face_id);
      set->p_head_segment = nullptr;
      set->head_segment_count = 0;
      if (attached(h) && h->GetResultCount() >= 1) {
        set->p_head_segment = h->GetResult();
        set->head_segment_count = set->p_head_segment != nullptr ? h->GetResultCount() : 0;
        // The head can return several entries, so each is turned here in a loop; the rotate_back
        // helper handles only the object's single m_entry.
        if (set->p_head_segment != nullptr && m_rotate_head && rotation != 0)
          for (int j = 0; j < set->head_segment_count; ++j) {
            dovoradad::rotate_segment_result(&set->p_head_segment[j], W, H, back);
            set->p_head_segment[j].rotate = rotation;
          }
      }
    }
    ++m_count_head;
  }
  if (config & DU_ZADERO_SEG_FACE_OCCLUSION) {
    GXFaceOcclSegment* o = m_face_occlusion.get();
    if (o == nullptr || o->m_tracker == nullptr) {
      MissingModel("face_occlusion_segment", &m_count_face_occlusion);
    } else if (face_count >= 1) {
      o->m_work_width = Wr;
      o->m_work_height = Hr;
      o->m_tracker->m_limit = o->m_head_limit;
      o->m_tracker->Reset();
      o->m_tracker->HeadRegions(faces, face_count, gw, gh, rotation, &o->m_param);
      o->m_regions = o->m_tracker->m_regions;
      // The return value is dropped, so a face-occlusion failure does not show in Detect's answer.
      // It shows through attached(), which leaves the pointer null and the count 0.
      o->Process(frame.colour, DU_ZADERO_SEG_FACE_OCCLUSION, nullptr, nullptr, sx, sy);
      o->m_tracker->ChooseFace(faces, face_count, gw, gh, rotation, o->m_MaskImgPtr.get(),
                               &o->m_entry.face_id);
      rotate_back(o, m_rotate_face_occlusion);
      const bool has = attached(o) && o->GetResult() != nullptr;
      set->p_face_occlusion = has ? &o->m_entry : nullptr;
      set->face_occlusion_count = has ? o->GetResultCount() : 0;
    }
    ++m_count_face_occlusion;
  }
  if (config & DU_ZADERO_SEG_SKIN) {
    if (m_skin) single(m_skin.get(), DU_ZADERO_SEG_SKIN, m_rotate_skin, &set->p_skin);
    else MissingModel("skin_segment", &m_count_skin);
    ++m_count_skin;
  }
  if (config & DU_ZADERO_SEG_TROUSER_LEG) {
    GXTrouserLegSegment* t = m_trouser_leg.get();
    if (t == nullptr) {
      MissingModel("trouser_leg_segment", &m_count_trouser_leg);
    } else if (result->p_feet != nullptr && result->feet_count >= 1 && frame.full_colour != nullptr) {
      // This kind works on the full-size colour frame in the input's own size, hence W and H
      // without the swap, and scale factors of 1. Its regions come from the detected feet, so
      // without feet it is not run. The rotation is only recorded in the entry; no mask is turned.
      FootRegion(&t->m_regions, result->p_feet, result->feet_count, W, H);
      t->m_work_width = W;
      t->m_work_height = H;
      code = t->Process(frame.full_colour, DU_ZADERO_SEG_TROUSER_LEG, nullptr, nullptr, 1.0f, 1.0f);
      if (attached(t)) {
        set->p_trouser_leg = &t->m_entry;
        if (t->GetResult() != nullptr) {
          set->trouser_leg_count = 1;
          t->m_entry.rotate = rotation;
        }
      }
    }
    ++m_count_trouser_leg;
  }
  if (config & DU_ZADERO_SEG_CLOTH) {
    GXClothSegment* c = m_cloth.get();
    if (c == nullptr || c->m_tracker == nullptr) {
      MissingModel("cloth_segment", &m_count_cloth);
    } else {
      c->m_work_width = Wr;
      c->m_work_height = Hr;
      // The cloth step takes its regions from the faces as hair does, and also runs when there are
      // none. The count is 1 only if the entry is linked and GetResult returns something, so a
      // linked entry can come with a count of 0.
      c->m_tracker->FaceRegions(faces, face_count, gw, gh, rotation);
      c->m_regions = c->m_tracker->m_regions;
      code = c->Process(frame.colour, DU_ZADERO_SEG_CLOTH, nullptr, nullptr, sx, sy);
      rotate_back(c, m_rotate_cloth);
      set->p_cloth = attached(c) ? &c->m_entry : nullptr;
      set->cloth_count = set->p_cloth != nullptr && c->GetResult() != nullptr ? 1 : 0;
    }
    ++m_count_cloth;
  }
  return code;
}

// Resets the segment objects that exist and skips the rest, including a head wrapper that has had
// no package. The mouth parser is not among them.
void GXSegmentMgr::Reset() {
  GXSegment* order[] = {m_figure.get(), m_sky.get(), m_hair.get(),
                        m_head != nullptr ? m_head->m_head.get() : nullptr, m_skin.get(),
                        m_face_occlusion.get(), m_trouser_leg.get(), m_cloth.get()};
  for (GXSegment* s : order)
    if (s != nullptr) s->Reset();
}

// ---------------------------------------------------------------------------
// Parameters.

namespace {

// kMakeOnly marks a type that creates its kind's object but stores no value; GetParam answers -41
// for it.
enum SegParamOp { kMaxSize, kRotate, kHigh, kLow, kTemperature, kUseTemperature, kMakeOnly, kSkyRefine };

struct SegParamRow {
  int type;
  uint64_t kind;
  SegParamOp op;
};

// Maps public type numbers to a kind and an operation. The numbers follow no common pattern: for
// the sky the temperature switch (507) precedes the temperature (508), while for the figure it is
// the reverse (407, 408). The head has no rows, because its types 300 and 303 to 306 go through
// the wrapper. Each type must appear once, as the search stops at the first match.
const SegParamRow kSegParams[] = {
    {400, DU_ZADERO_SEG_BACKGROUND, kMaxSize}, {402, DU_ZADERO_SEG_BACKGROUND, kRotate},
    {403, DU_ZADERO_SEG_BACKGROUND, kHigh},    {404, DU_ZADERO_SEG_BACKGROUND, kLow},
    {407, DU_ZADERO_SEG_BACKGROUND, kTemperature}, {408, DU_ZADERO_SEG_BACKGROUND, kUseTemperature},
    {507, DU_ZADERO_SEG_SKY, kUseTemperature}, {508, DU_ZADERO_SEG_SKY, kTemperature},
    {510, DU_ZADERO_SEG_SKY, kMaxSize},        {511, DU_ZADERO_SEG_SKY, kRotate},
    {512, DU_ZADERO_SEG_SKY, kHigh},           {513, DU_ZADERO_SEG_SKY, kLow},
    {514, DU_ZADERO_SEG_SKY, kSkyRefine},
    {410, DU_ZADERO_SEG_HAIR, kMaxSize},       {411, DU_ZADERO_SEG_HAIR, kMakeOnly},
    {412, DU_ZADERO_SEG_HAIR, kRotate},        {414, DU_ZADERO_SEG_HAIR, kHigh},
    {415, DU_ZADERO_SEG_HAIR, kLow},           {416, DU_ZADERO_SEG_HAIR, kTemperature},
    {417, DU_ZADERO_SEG_HAIR, kUseTemperature},
    {430, DU_ZADERO_SEG_SKIN, kMaxSize},       {431, DU_ZADERO_SEG_SKIN, kHigh},
    {432, DU_ZADERO_SEG_SKIN, kLow},           {433, DU_ZADERO_SEG_SKIN, kRotate},
    {434, DU_ZADERO_SEG_SKIN, kTemperature},   {435, DU_ZADERO_SEG_SKIN, kUseTemperature},
    {460, DU_ZADERO_SEG_FACE_OCCLUSION, kRotate}, {461, DU_ZADERO_SEG_FACE_OCCLUSION, kHigh},
    {462, DU_ZADERO_SEG_FACE_OCCLUSION, kLow}, {463, DU_ZADERO_SEG_FACE_OCCLUSION, kMaxSize},
    {464, DU_ZADERO_SEG_FACE_OCCLUSION, kTemperature},
    {467, DU_ZADERO_SEG_FACE_OCCLUSION, kUseTemperature},
    {750, DU_ZADERO_SEG_TROUSER_LEG, kTemperature}, {751, DU_ZADERO_SEG_TROUSER_LEG, kUseTemperature},
    {800, DU_ZADERO_SEG_CLOTH, kRotate},       {801, DU_ZADERO_SEG_CLOTH, kMaxSize},
    {802, DU_ZADERO_SEG_CLOTH, kTemperature},  {803, DU_ZADERO_SEG_CLOTH, kUseTemperature},
    {804, DU_ZADERO_SEG_CLOTH, kHigh},         {805, DU_ZADERO_SEG_CLOTH, kLow},
};

const SegParamRow* FindSegParam(int type) {
  for (const SegParamRow& r : kSegParams)
    if (r.type == type) return &r;
  return nullptr;
}

}  // namespace

// Stores a parameter, creating the kind's object when needed, so parameters can be set before the
// model is loaded. The answer is 0 for every type, unknown ones included, and the setters' own
// codes are not passed on.
int GXSegmentMgr::SetParam(int type, float value) {
  const int n = dz::saturate_f32_to_i32(value);
  if (type == 450) {
    m_rotate_mouth = SwitchOn(value);
    return 0;
  }
  if (type >= 300 && type <= 306 && type != 301 && type != 302) {
    // Only the wrapper is certain to exist after this. The object inside may still be null, which
    // is why the cases below test h.m_head before using it.
    MakeKind(DU_ZADERO_SEG_HEAD);
    GXHeadSegmentMgr& h = *m_head;
    switch (type) {
      case 300: m_rotate_head = SwitchOn(value); break;
      case 303:
        if (h.m_head) h.m_head->SetMaxSize(n);
        else h.m_max_size = n;
        break;
      case 304: {
        // Clamps the limit to 1 to 32: a value of 40 becomes 32 and 0 becomes 1, each with a log
        // line.
        const int limit = std::min(std::max(n, 1), 32);
        if (limit != n)
          DZ_LOGE("only support 1-32 in headsegment, your TRACKER LIMIT [%d] is outofrange, we set "
                  "it to [%d]\n", n, limit);
        if (h.m_head && h.m_head->m_tracker) {
          h.m_head->m_tracker->m_limit = limit;
          h.m_head->m_tracker->Reset();
        }
        break;
      }
      case 305:
        // Values outside 0 to 1, NaN included, are ignored without an error, and so is any value
        // while the temperature switch is off. Type 306 must therefore be on before 305 has an
        // effect. An accepted value is kept in the wrapper too, so that AddModel can hand it to an
        // object made later.
        if (value >= 0.0f && value <= 1.0f && h.m_use_temperature) {
          h.m_temperature = value;
          if (h.m_head) h.m_head->SetTemperatureParam(value);
        }
        break;
      case 306:
        h.m_use_temperature = SwitchOn(value);
        if (h.m_head) h.m_head->SetUseTemperatureParam(h.m_use_temperature);
        break;
    }
    return 0;
  }
  const SegParamRow* row = FindSegParam(type);
  if (row == nullptr) return 0;
  // This pointer is not null: the head is the one kind for which MakeKind can return null after
  // creating it, and the table has no head rows.
  GXSegment* obj = MakeKind(row->kind);
  switch (row->op) {
    case kMaxSize: obj->SetMaxSize(n); break;
    case kHigh: obj->SetThresholdHigh(value); break;
    case kLow: obj->SetThresholdLow(value); break;
    case kTemperature: obj->SetTemperatureParam(value); break;
    case kUseTemperature: obj->SetUseTemperatureParam(SwitchOn(value)); break;
    case kSkyRefine: obj->SetSkyRefine(SwitchOn(value)); break;
    case kMakeOnly: break;
    // The rotation switches belong to the manager, not to the kind, because Detect turns the
    // entries after Process. The trouser leg has no such switch and no kRotate row.
    case kRotate: {
      const bool on = SwitchOn(value);
      switch (row->kind) {
        case DU_ZADERO_SEG_BACKGROUND: m_rotate_figure = on; break;
        case DU_ZADERO_SEG_SKY: m_rotate_sky = on; break;
        case DU_ZADERO_SEG_HAIR: m_rotate_hair = on; break;
        case DU_ZADERO_SEG_SKIN: m_rotate_skin = on; break;
        case DU_ZADERO_SEG_FACE_OCCLUSION: m_rotate_face_occlusion = on; break;
        case DU_ZADERO_SEG_CLOTH: m_rotate_cloth = on; break;
      }
      break;
    }
  }
  return 0;
}

// Reads a parameter without creating anything, unlike SetParam. The codes differ by cause: -1 for
// a null out, -4 when the object that would hold the value does not exist yet, and -41 for a type
// that is unknown or has no value to read.
int GXSegmentMgr::GetParam(int type, float* out) {
  if (out == nullptr) return -1;
  if (type == 450) {
    *out = m_rotate_mouth ? 1.0f : 0.0f;
    return 0;
  }
  if (type >= 300 && type <= 306 && type != 301 && type != 302) {
    if (m_head == nullptr) return -4;
    const GXHeadSegmentMgr& h = *m_head;
    switch (type) {
      case 300: *out = m_rotate_head ? 1.0f : 0.0f; return 0;
      case 303:
        if (!h.m_head) return -4;
        *out = static_cast<float>(h.m_max_size);
        return 0;
      case 304:
        if (!h.m_head || !h.m_head->m_tracker) return -4;
        *out = static_cast<float>(h.m_head->m_tracker->m_limit);
        return 0;
      case 305: *out = h.m_temperature; return 0;
      // Only 306 can arrive here, because the range test above lets in just 300 and 303 to 306.
      default: *out = h.m_use_temperature ? 1.0f : 0.0f; return 0;
    }
  }
  const SegParamRow* row = FindSegParam(type);
  if (row == nullptr) return -41;
  GXSegment* obj = KindObject(row->kind);
  if (obj == nullptr) return -4;
  switch (row->op) {
    case kMaxSize: return obj->GetMaxSize(out);
    case kHigh: return obj->GetThresholdHigh(out);
    case kLow: return obj->GetThresholdLow(out);
    case kTemperature: return obj->GetTemperatureParam(out);
    case kUseTemperature: return obj->GetUseTemperatureParam(out);
    case kSkyRefine: return obj->GetSkyRefine(out);
    case kMakeOnly: return -41;
    case kRotate: {
      bool on = false;
      switch (row->kind) {
        case DU_ZADERO_SEG_BACKGROUND: on = m_rotate_figure; break;
        case DU_ZADERO_SEG_SKY: on = m_rotate_sky; break;
        case DU_ZADERO_SEG_HAIR: on = m_rotate_hair; break;
        case DU_ZADERO_SEG_SKIN: on = m_rotate_skin; break;
        case DU_ZADERO_SEG_FACE_OCCLUSION: on = m_rotate_face_occlusion; break;
        case DU_ZADERO_SEG_CLOTH: on = m_rotate_cloth; break;
      }
      *out = on ? 1.0f : 0.0f;
      return 0;
    }
  }
  return -41;
}
