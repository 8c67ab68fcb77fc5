// One detection of the human-action handle: the reset rule, the frame and
// its derived images, the 106/282 face tracker choice with the hand-over of
// tracked faces, the targets in their fixed order, the mapping of faces back
// to the input frame and the result dump.
#include <algorithm>
#include <cstring>
#include <vector>

#include "human_action/GXFaceMesh.h"
#include "human_action/GXFacePartBase.h"
#include "human_action/GXFaceSubTarget.h"
#include "human_action/GXTrackerFoot.h"
#include "human_action/GXTrackerHand.h"
#include "human_action/GXTrackerWrist.h"
#include "human_action/GXHumanActionHandle.h"
#include "human_action/restore_points.h"
#include "human_action/result_dump.h"
#include "track106/GXTracker106.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr uint64_t kHaGreyMask = DU_ZADERO_MASK_FACE_GROUP;
constexpr uint64_t kHaColourMask = DU_ZADERO_MASK_COLOR_IMAGE;
constexpr uint64_t kHaFullColourMask = DU_ZADERO_MASK_FULL_COLOR_IMAGE;

// Integer quotient of the larger sides, as float; 0 for an empty divisor.
float HaSideQuotient(int w, int h, int dw, int dh) {
  const int d = std::max(dw, dh);
  if (d <= 0) return 0.0f;
  return static_cast<float>(std::max(w, h) / d);
}

}  // namespace

void GXHumanActionHandle::missingModel(int counter, const char* message) {
  const bool throttled = missing_[counter].countMissingModelCall();
  if (!video_ || throttled) DZ_LOGE("%s", message);
}

void GXHumanActionHandle::applyDetectConfig(uint64_t config) {
  const uint32_t face = static_cast<uint32_t>(config & DU_ZADERO_MASK_FACE_GROUP);
  if (face == 0 && previousFaceBits_ != 0) {
    if (GXTracker106* t = tracker106()) t->reset();
    if (GXTracker106* t = tracker282()) t->reset();
  }
  previousFaceBits_ = face;
  const uint64_t hand_bits = config & DU_ZADERO_MASK_HAND_GROUP;
  if (hand_bits == 0 && previousHandBits_ != 0) {
    if (GXTrackerHand* h = hand()) h->reset();
  }
  previousHandBits_ = hand_bits;
}

int GXHumanActionHandle::detect(const unsigned char* pixels, int pixel_format, int width,
                                int height, int stride, int rotation, uint64_t config,
                                du_zadero_human_action_t* result) {
  // The magic word first: a dead handle's trackers must not be reset.
  if (!valid()) return -2;
  // The frame's bits and the frame under one hold: another thread's frame
  // that turns faces off must not reset the trackers in between.
  std::lock_guard<FairRecursiveMutex> lock(detectLock_);
  if (!valid()) return -2;
  if (imageManager_->setImage(pixels, pixel_format, width, height, stride, rotation) != 0) {
    return -1;
  }
  return frameStep(config, rotation, result);
}

int GXHumanActionHandle::detectMultiPlane(const gx_multiplane_image_t& image, int rotation,
                                          uint64_t config, du_zadero_human_action_t* result) {
  if (!valid()) return -2;
  std::lock_guard<FairRecursiveMutex> lock(detectLock_);
  if (!valid()) return -2;
  if (imageManager_->setMultiPlaneImage(image, rotation) != 0) return -1;
  return frameStep(config, rotation, result);
}

int GXHumanActionHandle::frameStep(uint64_t config, int rotation,
                                   du_zadero_human_action_t* result) {
  std::memset(&grey_, 0, sizeof(grey_));
  std::memset(&colour_, 0, sizeof(colour_));
  // The segmentation step runs on frames that have a colour image; the
  // trouser-leg kind (bit 36) is in neither request mask, so on its own it
  // never ran: it asks for that image like the other kinds.
  const uint64_t trouser = config & DU_ZADERO_SEG_TROUSER_LEG;
  imageManager_->setSegmentationWanted((config & DU_ZADERO_MASK_SEGMENTATION) != 0 ||
                                       trouser != 0);
  const bool grey = (config & kHaGreyMask) != 0;
  const bool colour = (config & kHaColourMask) != 0 || (config & kGXResetAssociationBit) != 0 ||
                      trouser != 0;
  const bool full = (config & kHaFullColourMask) != 0;
  const int rc = imageManager_->prepare(grey, colour, full, &grey_, &colour_, &fullColour_);
  if (rc != 0) return rc;
  // The frame's bits count only once the frame is taken: a refused frame
  // that turned faces or hands off reset their trackers, and the next good
  // frame found its targets anew under new ids.
  applyDetectConfig(config);
  // Written from here on only: a refused frame leaves the caller's result
  // as it was.
  std::memset(result, 0, sizeof(*result));
  return selectFaceTracker(config, rotation, result);
}

int GXHumanActionHandle::selectFaceTracker(uint64_t config, int rotation,
                                           du_zadero_human_action_t* result) {
  GXTracker106* t106 = tracker106();
  GXTracker106* t282 = tracker282();
  const bool ready106 = t106 != nullptr && t106->created;
  const bool ready282 = t282 != nullptr && t282->created;
  const bool want282 = (config & kGXFaceExtraBit) != 0 && ready282;
  GXTracker106* chosen;
  GXTracker106* receiver = nullptr;
  if (ready106 && ready282 && want282 != use282_) {
    GXTracker106* giver = want282 ? t106 : t282;
    receiver = want282 ? t282 : t106;
    {
      // The receiver last ran before the other tracker took over: its
      // records are faces of that frame, not of the last one, so a process
      // interval must not let it skip this frame and give them again.
      std::lock_guard<std::mutex> skip(receiver->mutex);
      receiver->skipCountdown = 0;
    }
    handOver(giver, receiver);
    chosen = receiver;
  } else if (ready106 && !want282) {
    chosen = t106;
  } else {
    chosen = t282;
  }
  use282_ = want282;
  const int rc = detectFrame(chosen, config, rotation, result);
  // A hand-over the receiver did not take (busy or skipping this frame) is
  // dropped: the next switch hands over afresh.
  if (receiver != nullptr) dropHandOver(receiver);
  return rc;
}

// The receiver gets copies of the giver's targets, so a model removal or
// reload of the giver meanwhile frees nothing the receiver reads. The two
// trackers' locks are never held together.
void GXHumanActionHandle::handOver(GXTracker106* giver, GXTracker106* receiver) {
  cv_template_target_t* list = nullptr;
  cv_target_t* targets = nullptr;
  int count = 0;
  {
    std::lock_guard<std::mutex> from(giver->mutex);
    if (giver->templateResultsLocked(&list, &count)) {
      list = handover_.copy(list, count);
    } else if (giver->trackResultCount > 0 && giver->trackResults != nullptr) {
      count = giver->trackResultCount;
      targets = handover_.copy(giver->trackResults, count);
    }
  }
  if (list != nullptr) {
    // A template back end keeps its targets in its own list.
    receiver->setTemplateHandover(list, count);
    return;
  }
  if (targets == nullptr) return;
  std::lock_guard<std::mutex> to(receiver->mutex);
  receiver->handoverTargets = targets;
  receiver->handoverCount = count;
  receiver->handoverPending = true;
}

void GXHumanActionHandle::dropHandOver(GXTracker106* receiver) {
  receiver->setTemplateHandover(nullptr, 0);
  std::lock_guard<std::mutex> lock(receiver->mutex);
  receiver->handoverPending = false;
  receiver->handoverTargets = nullptr;
  receiver->handoverCount = 0;
}

int GXHumanActionHandle::detectFrame(GXTracker106* tracker, uint64_t config, int rotation,
                                     du_zadero_human_action_t* result) {
  int code = 0;
  // 1. The segment set.
  std::memset(&segmentSet_, 0, sizeof(segmentSet_));
  result->p_segments = &segmentSet_;
  const GXImagePtr& input = imageManager_->input();
  const int in_w = input ? input->width : 0, in_h = input ? input->height : 0;

  // The model's properties, read under the tracker's mutex; a tracker busy
  // loading skips this frame anyway.
  bool upright = false, roi_model = false;
  if (tracker != nullptr) {
    std::unique_lock<std::mutex> model(tracker->mutex, std::try_to_lock);
    if (model.owns_lock()) {
      upright = tracker->augustMode();
      roi_model = tracker->roiModel();
    }
  }

  // 2. Face tracking.
  const uint64_t face_bits = config & DU_ZADERO_MASK_FACE_TRACKING;
  if (face_bits != 0) {
    if (tracker != nullptr) {
      tracker->inputToDetectionScale = HaSideQuotient(in_w, in_h, grey_.width, grey_.height);
      tracker->setMeshOption(false);
      if ((config & kGXFaceMeshBit) != 0) tracker->setMeshOption(true);
      const int turn = upright ? 0 : rotation;
      tracker->frameTurn = rotation;
      code = tracker->track(&grey_, turn, face_bits);
      const int n = tracker->resultCount;
      result->face_count = n;
      if (n > 0) {
        result->p_face = static_cast<du_zadero_face_t*>(const_cast<void*>(tracker->results()));
        if (result->p_face == nullptr) result->face_count = 0;
      }
    } else {
      missingModel(kCountFace,
                   "Cannot detect face_track_106, face_track_106 model not in memory!\n");
    }
  }
  // Only a tracker that ran on this frame has faces of this frame.
  const bool processed = face_bits != 0 && tracker != nullptr && tracker->updated;
  // A frame the tracker skipped has the last frame's faces: given again as
  // they were detected, not as the caller may have turned them since.
  if (face_bits != 0 && tracker != nullptr && !processed && result->face_count > 0) {
    if (du_zadero_face_t* kept = heldFaces_.give(tracker, &result->face_count)) {
      // A 240-point model's faces carry their extra points unasked.
      bool with_landmarks = false;
      {
        std::lock_guard<std::mutex> hold(tracker->mutex);
        with_landmarks = tracker->extraPointsWithLandmarksLocked();
      }
      drop_unasked_face_kinds(kept, result->face_count,
                              config | (with_landmarks ? kGXFaceExtraBit : 0));
      result->p_face = kept;
    }
  }

  // 3. Association reset.
  if ((config & kGXResetAssociationBit) != 0) {
    for (int i = 0; i < result->face_count; ++i) result->p_face[i].association_id = -1;
  }

  // The face tracker's landmark record of each face: sub-targets run over
  // the faces that have one.
  std::vector<const cv_landmarks_extra_t*> records;
  if (processed) {
    for (int i = 0; i < result->face_count; ++i) {
      const cv_landmarks_extra_t* r = tracker->extraRecord(i);
      if (r == nullptr) break;
      records.push_back(r);
    }
  }
  const int sub_faces = static_cast<int>(records.size());
  auto run_sub = [&](GXFaceSubTarget* target) {
    return target->detect(&grey_, records.data(), result->p_face, sub_faces, config);
  };

  // 4. Eyeballs: the 282-point model delivers them itself.
  const bool advanced = tracker != nullptr && tracker->advanced();
  if ((config & kGXEyeballBits) != 0 && !advanced) {
    GXEyeBallContour* eye = eyeballContour();
    if (eye != nullptr && eye->loaded()) {
      if (processed) code = run_sub(eye);
      missing_[kCountEyeballContour].countMissingModelCall();
    } else {  // no model: the centre message, then the contour target's own
      if ((config & DU_ZADERO_DETECT_EYEBALL_CENTER) != 0) {
        missingModel(kCountEyeballCentre,
                     "Cannot detect eyeball_center, eyeball_center model not in memory!\n");
      }
      if (eye != nullptr) {
        if (processed) code = run_sub(eye);
        missing_[kCountEyeballContour].countMissingModelCall();
      } else {
        missingModel(kCountEyeballContour,
                     "Cannot detect eyeball_contour, eyeball_contour model not in memory!\n");
      }
    }
  }

  // 5. Face extra points (106-point mode, not an ROI model).
  if (tracker != nullptr && (config & kGXFaceExtraBit) != 0 && !advanced && !roi_model) {
    if (GXFaceExtra* extra = faceExtra()) {
      if (processed) code = run_sub(extra);
      missing_[kCountFaceExtra].countMissingModelCall();
    } else {
      missingModel(kCountFaceExtra,
                   "Cannot detect face_advanced_video, face_advanced_video model not in memory!\n");
    }
  }

  // 6. Tongue.
  if ((config & kGXTongueBit) != 0) {
    if (GXTongue* t = tongue()) {
      if (processed) code = run_sub(t);
      missing_[kCountTongue].countMissingModelCall();
    } else {
      missingModel(kCountTongue, "Cannot detect tongue, tongue model not in memory!\n");
    }
  }

  // 7. Wrist.
  if ((config & kGXWristBit) != 0) {
    if (GXTrackerWrist* w = wrist()) {
      missing_[kCountWrist].countMissingModelCall();
      w->updateFrameGeometry(fullColour_.width, fullColour_.height, rotation);
      const int rc = w->track(fullColour_.data, fullColour_.pixel_format, fullColour_.width,
                              fullColour_.height, fullColour_.stride, 0, config);
      if (rc != 0) {
        DZ_LOGE("Wrist track error %d", rc);
        return rc;
      }
      code = 0;
      const int n = w->resultCount;
      result->wrist_count = n;
      if (n > 0) {
        result->p_wrist = static_cast<gx_wrist_record_t*>(const_cast<void*>(w->results()));
        if (result->p_wrist == nullptr) result->wrist_count = 0;
      }
    } else {
      missingModel(kCountWrist, "Cannot detect wrist_track, wrist_track model not in memory!\n");
    }
  }

  // 8. Face mesh. Its scale divides by the grey size, which is 0 when no
  // face bit asked for the grey image: nothing to hang a mesh on then.
  if ((config & kGXFaceMeshBit) != 0) {
    GXFaceMesh* mesh = faceMesh();
    if (mesh != nullptr) {
      missing_[kCountFaceMesh].countMissingModelCall();
      if (processed && grey_.width > 0 && grey_.height > 0) {
        const float scale =
            HaSideQuotient(colour_.width, colour_.height, grey_.width, grey_.height);
        std::vector<cv_landmarks_extra_t> landmarks;
        for (const cv_landmarks_extra_t* r : records) landmarks.push_back(*r);
        // Only faces that have a landmark record get a mesh.
        code = mesh->detect(&colour_, landmarks.data(), sub_faces, result->p_face, sub_faces,
                            rotation, scale);
      }
    } else {
      missingModel(kCountFaceMesh, "Cannot detect face_mesh, face_mesh model not in memory!\n");
    }
  }

  // 9. Feet (silent without a foot tracker), on the full-size colour image.
  if ((config & kGXFootBit) != 0) {
    if (GXTrackerFoot* feet = foot()) {
      code = feet->track(&fullColour_, 0, config);
      const int n = feet->resultCount;
      result->feet_count = n;
      if (n > 0) {
        result->p_feet = static_cast<gx_foot_record_t*>(const_cast<void*>(feet->results()));
        if (result->p_feet == nullptr) result->feet_count = 0;
      }
    }
  }

  // 10. Face parts (silent when absent).
  if ((config & kGXAvatarHelpBit) != 0 && processed) {
    if (std::shared_ptr<GXFacePartBase> part = facePart(kFacePartAvatarHelp)) {
      code = part->run(&grey_, records.data(), result->p_face, sub_faces);
    }
  }

  // 11. Segmentation.
  if (colour_.width > 0) {
    GXSegmentFrame frame;
    frame.colour = &colour_;
    frame.full_colour = fullColour_.width > 0 ? &fullColour_ : nullptr;
    frame.grey = grey_.width > 0 ? &grey_ : nullptr;
    frame.input_width = in_w;
    frame.input_height = in_h;
    frame.scale_x = imageManager_->scaleX();
    frame.scale_y = imageManager_->scaleY();
    frame.face_tracker_ran = processed;
    if (processed) {
      int count = 0;
      if ((config & DU_ZADERO_MASK_SEGMENTATION) != 0) {
        // A package loading into the face tracker now releases its targets:
        // read them under its mutex, into copies of this frame's own.
        std::lock_guard<std::mutex> hold(tracker->mutex);
        count = tracker->trackResultCount;
        frame.face_targets = segmentFaces_.copy(tracker->trackResults, count);
      }
      frame.face_target_count = frame.face_targets != nullptr ? count : 0;
      // The mouth parse reads each face's landmark record, in the working
      // image's coordinates.
      frame.face_records = records.data();
      frame.face_record_count = sub_faces;
      const GXImagePtr& working = imageManager_->compact();
      frame.working_width = working ? working->width : in_w;
      frame.working_height = working ? working->height : in_h;
    }
    segments_.Detect(frame, rotation, config, result);
  }

  // 12. Hands.
  if ((config & DU_ZADERO_MASK_HAND_STEP) != 0) {
    if (GXTrackerHand* h = hand()) {
      missing_[kCountHand].countMissingModelCall();
      // The hand tracker is given the frame turned upright.
      h->frameTurn = rotation;
      const int rc = h->track(&colour_, 0, config & DU_ZADERO_MASK_HAND_STEP);
      if (rc != 0) return rc;
      code = 0;
      const int n = h->resultCount;
      auto* hands = static_cast<gx_hand_record_t*>(const_cast<void*>(h->results()));
      if (h->updated && n > 0 && hands != nullptr) {
        rotate_hands(hands, n, colour_.width, colour_.height, rotation);
        scale_hands(hands, n, imageManager_->scaleX(), imageManager_->scaleY());
        result->hand_count = n;
        result->p_hand = hands;
      }
      // A frame the hand tracker skipped (process interval above 1) has the
      // last frame's hands, as they were given: its own records were turned
      // and scaled in place then, and the caller may have changed them since.
      // Without them the hands vanished on every skipped frame.
      if (h->updated) {
        heldHands_.keep(h, result->p_hand, result->hand_count);
      } else if (gx_hand_record_t* kept = heldHands_.give(h, &result->hand_count)) {
        drop_unasked_hand_kinds(kept, result->hand_count, config);
        result->p_hand = kept;
      }
    } else {
      missingModel(kCountHand, "Cannot detect hand_track, hand_track model not in memory!\n");
    }
  }

  // 13. Faces back to the input frame.
  if (grey_.width > 0 && grey_.height > 0 && tracker != nullptr && result->face_count > 0 &&
      processed) {
    const GXImagePtr& compact = imageManager_->compact();
    const int cw = compact ? compact->width : in_w, ch = compact ? compact->height : in_h;
    // The orientation is compared with the compact frame the grey image was
    // made from (padded rows copied to the frame's width), so a padded
    // portrait frame (stride above its height) is not taken for a turned
    // one, which would stretch its faces.
    const bool in_landscape = ch < cw, grey_landscape = grey_.height < grey_.width;
    const bool differ = in_landscape != grey_landscape;
    // An upright-image model is given the grey image as it is, unturned,
    // with rotation 0: its faces are in the grey image's own coordinates
    // like any other tracker's, and turning them back would move them.
    const float sx = static_cast<float>(differ ? ch : cw) / static_cast<float>(grey_.width);
    const float sy = static_cast<float>(differ ? cw : ch) / static_cast<float>(grey_.height);
    scale_faces(result->p_face, result->face_count, sx, sy);
  }
  // Kept on every processed frame: a process interval set before the next
  // frame can make that one a skipped frame.
  if (processed) heldFaces_.keep(tracker, result->p_face, result->face_count);

  // 14. The dump.
  dump_human_action(result);
  return code;
}

}  // namespace dovoradad
