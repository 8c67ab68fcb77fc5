/*
 * Finds two eye points by warping a grey patch around them, running a network on it and mapping
 * its two output points back into the image. Init must succeed before Align gives anything but an
 * empty list. Align builds an image-to-patch matrix from the face record, lets StabiliseCrop swap
 * in the matrix kept for that id, and inverts the outcome once for both the warp and the way back.
 * The kept eye positions and crops are the only state that passes from one Align call to the next.
 */
#include "EyeballAligner.h"

#include <cmath>
#include <cstdint>

#include "WarpPespective.h"
#include "face/vizov/AlignerCommon.h"
#include "face_model_common.h"
#include "face_records.h"
#include "imgproc/cv_common_exception.h"
#include "utils/log.h"
#include "vizov/Common/patch_normalize.h"

namespace vizov {

namespace {

constexpr char kGreyOnly[] = "!\"EyeballAligner only can process GRAY8 format image!\"";

// A grey view of W x H floats, z-scored.
void WidenAndNormalise(const imgbase::CImageRef<unsigned char>& patch, float* out) {
  const int w = patch.Width();
  // Rows are packed without gaps in the output, whatever the row spacing of the patch, because the
  // normalisation takes one run of w * h floats.
  for (int r = 0; r < patch.Height(); ++r)
    copy_u8_to_float(patch.Row(r), out + static_cast<size_t>(r) * static_cast<size_t>(w), w, 1);
  zscore_normalize_patch(out, w * patch.Height());
}

// An owned 16-byte-aligned grey patch.
class GreyPatch : public imgbase::CImageRef<unsigned char> {
 public:
  GreyPatch(int w, int h) : imgbase::CImageRef<unsigned char>(w, h) {
    if (!Allocate()) throw std::bad_alloc();
  }
  ~GreyPatch() override { Free(); }
};

}  // namespace

EyeballAligner::EyeballAligner() = default;
EyeballAligner::~EyeballAligner() = default;

bool EyeballAligner::Init(ModelPackage* package) {
  net_ = TakeNetwork(package, "align");
  if (!net_) return false;
  const std::array<int, 4> in = net_->GetInputShape(0);
  // The product is formed in 64 bits, so large dimensions cannot overflow before the test. A
  // refused shape also drops the network, which makes Align return an empty list.
  if (in[2] < 1 || in[3] < 1 || static_cast<int64_t>(in[2]) * in[3] < 2 ||
      static_cast<int64_t>(in[2]) * in[3] > INT32_MAX / 4) {
    net_.reset();
    return false;
  }
  input_h_ = in[2];
  input_w_ = in[3];
  return true;
}

// Works on the first six floats of crop, in place. eyes_ and crops_ are written together, so an id
// found in one has its entry in the other.
void EyeballAligner::StabiliseCrop(int id, const imgbase::Point2f& e0, const imgbase::Point2f& e1,
                                   float* crop) {
  if (id < 0) return;
  const auto found = eyes_.find(id);
  if (found == eyes_.end()) {
    eyes_[id] = {e0, e1};
    std::copy(crop, crop + 6, crops_[id].begin());
    return;
  }
  const imgbase::Point2f& s0 = found->second[0];
  const imgbase::Point2f& s1 = found->second[1];
  // Movement is measured from the kept positions, not from the last call, so a slow drift adds up
  // until the crop is renewed. With kept eyes 59.9 apart the divisor is 60: both eyes moving by 2
  // gives 4 / 60 = 0.067 and keeps the crop, both moving by 4 gives 0.133 and replaces it. The
  // added 0.1 prevents a division by zero when the kept eyes coincide.
  const double moved = std::hypot(e0.x - s0.x, e0.y - s0.y) + std::hypot(e1.x - s1.x, e1.y - s1.y);
  const double apart = std::hypot(s0.x - s1.x, s0.y - s1.y) + 0.1;
  const float d = static_cast<float>(moved / apart);
  if (d > 0.1f) {
    found->second = {e0, e1};
    std::copy(crop, crop + 6, crops_[id].begin());
  } else {
    const std::array<float, 6>& kept = crops_[id];
    std::copy(kept.begin(), kept.end(), crop);
  }
}

std::vector<imgbase::Point2f> EyeballAligner::Align(const cv_image_t* grey,
                                                    const cv_landmarks_extra_t* face,
                                                    int target_id, int a, int b) {
  if (!net_ || grey == nullptr || face == nullptr || FacePoints(*face) == nullptr) return {};
  const int count = FacePointCount(*face);
  if ((count != 21 && count < 106) || a < 1 || b < 1) return {};
  // Points are stored as three floats each, so index 16 reads floats 48 and 49 for the first eye
  // and 51 and 52 for the second.
  const int i0 = count == 21 ? 16 : 104;
  const float* pts = FacePoints(*face);
  const imgbase::Point2f p0{pts[3 * i0], pts[3 * i0 + 1]};
  const imgbase::Point2f p1{pts[3 * i0 + 3], pts[3 * i0 + 4]};
  const float* M = FaceMatrix(*face);
  float Minv[9];
  if (!InvertMatrixChecked(M, Minv)) return {};
  imgbase::Point2f e0, e1;
  // The record's points are in patch space. The movement test needs image positions, which do not
  // change when only the face matrix does.
  MapPoint(Minv, p0.x, p0.y, &e0.x, &e0.y);
  MapPoint(Minv, p1.x, p1.y, &e1.x, &e1.y);

  const int64_t W = input_w_, H = input_h_;
  const float cx = static_cast<float>(a * W / 224), cy = static_cast<float>(b * H / 224);
  const float mx = (p0.x + p1.x) / 2, my = (p0.y + p1.y) / 2;
  float C[9];
  std::copy(M, M + 9, C);
  // Shifts the translation so that the midpoint of the eyes lands on the patch centre. For W = 64
  // and a = 112, cx is 32 and the midpoint goes to 31.5, the middle of pixels 0 to 63.
  C[2] = M[2] - (mx - cx + 0.5f);
  C[5] = M[5] - (my - cy + 0.5f);
  StabiliseCrop(target_id, e0, e1, C);
  C[6] = 0.f;
  C[7] = 0.f;
  C[8] = 1.f;
  // Must follow StabiliseCrop: R has to belong to the crop really used, since it drives the warp
  // and later takes the network's points back to the image.
  float R[9];
  if (!InvertMatrixChecked(C, R)) return {};
  // Integer division drops the fraction: W = 64 with a = 224 gives 128, while a = 113 still gives
  // 64 and needs no resize in that direction.
  const int64_t pw = a * W / 112, ph = b * H / 112;
  if (pw < 1 || ph < 1 || pw * ph > INT32_MAX) {
    DZ_LOGE("eyeball: reference patch %lld x %lld refused", static_cast<long long>(pw),
            static_cast<long long>(ph));
    return {};
  }

  std::unique_ptr<float[]> input(new float[static_cast<size_t>(W * H)]);
  AlignTransform resize_pair;
  const bool resized = pw != W || ph != H;
  try {
    with_image_view(grey, kGreyOnly, [&](const auto& view) {
      using View = std::decay_t<decltype(view)>;
      if constexpr (std::is_same_v<View, imgbase::CImageRef<unsigned char>>) {
        GreyPatch reference(static_cast<int>(pw), static_cast<int>(ph));
        imgbase::warpPerspectiveBilinear<unsigned char, unsigned char>(
            view, reference, R, imgbase::WARP_BORDER_CONSTANT, nullptr);
        if (!resized) {
          WidenAndNormalise(reference, input.get());
          return;
        }
        GreyPatch patch(static_cast<int>(W), static_cast<int>(H));
        crop_resize_rect(static_cast<const imgbase::CImageRef<unsigned char>&>(reference), patch,
                         imgbase::Rect{0, 0, static_cast<int>(pw), static_cast<int>(ph)}, true,
                         &resize_pair, 0);
        WidenAndNormalise(patch, input.get());
      } else {
        throw CV_Common_Exception(kGreyOnly, -1);
      }
    });
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("eyeball: %s", e.what());
    return {};
  }

  std::vector<protector::ShadowBlob> outputs;
  try {
    outputs = net_->Run({protector::ShadowBlob(input.get(), 1, 1, static_cast<int>(H),
                                               static_cast<int>(W), sdk_cv::ELEM_F32,
                                               protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                                               sdk_cv::LAYOUT_NCHW)},
                        nullptr, nullptr, true);
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("eyeball: the network run failed: %s", e.what());
    return {};
  }
  if (outputs.size() != 1 || outputs[0].elem_type_ != sdk_cv::ELEM_F32 ||
      outputs[0].data() == nullptr || outputs[0].count_ < 4)
    return {};
  const float* v = static_cast<const float*>(outputs[0].data());
  std::vector<imgbase::Point2f> eyes(2);
  for (int k = 0; k < 2; ++k) {
    float x = v[2 * k], y = v[2 * k + 1];
    // The steps are undone in reverse order: first from the network patch to the reference patch
    // if there was a resize, then through R to the image.
    if (resized) MapPoint(resize_pair.patch_to_image, x, y, &x, &y);
    MapPoint(R, x, y, &eyes[static_cast<size_t>(k)].x, &eyes[static_cast<size_t>(k)].y);
  }
  return eyes;
}

}  // namespace vizov
