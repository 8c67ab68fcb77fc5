// Float patches around targets for the aligner networks: a rectangle
// (optionally turned by quarter turns), a rectangle rotated by any angle
// about its centre, or a landmark set aligned onto reference points; warped
// to the network's size, converted to its format, laid out as planes (B, G,
// R for colour) and normalised plane by plane. Every crop records the
// patch <-> image transform pair so the caller can map output points back.
//
// Unsupported formats, a null patch buffer or empty patch sizes print the
// failed check and throw CV_Common_Exception (-1).
#pragma once

#include <vector>

#include "ImagePoints.h"
#include "cv_common_image_ops.h"
#include "imat/imat.h"
#include "landmark_helpers.h"

namespace vizov {

// patch_to_image, then image_to_patch.
using CropTransform = AlignTransform;

// Border colour of a source format: grey 127, alpha 255.
sdk_cv::Vec4d crop_border_value(sdk_cv::PixelFormat format);
// Image-core format of a cv_pixel_format patch format (GRAY8, BGRA8888,
// BGR888, RGBA8888, RGB888, ABGR8888).
sdk_cv::PixelFormat to_image_core_format(int cv_format);
// Planes of a patch format: 1 for GRAY8, 3 for BGR888 and RGB888.
int patch_channel_count(int cv_format);

// The width x height patch (the source's format) sampled bilinearly at
// patch_to_image of each patch pixel, outside the source the format's border
// colour: what the crops warp before completing the patch.
sdk_cv::IMat warp_crop_patch(const sdk_cv::IMat& image, const float* patch_to_image, int width,
                             int height);

// Writes channels x height x width floats from a GRAY8 image (one plane) or
// a three- or four-byte colour image (B, G, R planes whatever the layout).
void write_planar_patch(const sdk_cv::IMat& patch, float* patch_data);
// Converts a warped patch to the output format's layout, writes its planes
// and normalises every plane.
void finish_patch(const sdk_cv::IMat& patch, int out_format, float* patch_data);

// The rect (left, top, right, bottom) grown by expand_ratio of its size on
// each side, turned by rotation (0, 90, 180, 270).
void crop_patch_by_rect(const sdk_cv::IMat& image, const cv_rect_t& rect, int patch_width,
                        int patch_height, int out_format, float* patch_data, CropTransform& out,
                        float expand_ratio, int rotation);
// Patch i of the new[] array (count x C x W x H floats) from rect i.
float* crop_patches_by_rects(const sdk_cv::IMat& image, const std::vector<cv_rect_t>& rects,
                             int patch_width, int patch_height, int out_format,
                             CropTransform* transforms, int rotation, float expand_ratio);

// A square patch of side input_width (= input_height) holding the rect's
// larger side grown by expand_ratio on each side, turned by degrees about
// the rect's centre.
void crop_patch_by_rotated_rect(const sdk_cv::IMat& image, const cv_rect_t& rect, int input_width,
                                int input_height, int out_format, float* patch_data,
                                CropTransform& out, float degrees, float expand_ratio);
float* crop_patches_by_rotated_rects(const sdk_cv::IMat& image, const std::vector<cv_rect_t>& rects,
                                     const std::vector<float>& degrees, int input_width,
                                     int input_height, int out_format, CropTransform* transforms,
                                     float expand_ratio);

// Estimates the landmarks -> references transform (similarity, or
// perspective), keeps the stored pair unless the patch corners would move by
// more than change_threshold of its diagonal, and warps the source into dst
// (allocated by the caller: its size and format) with the stored pair.
void warp_patch_by_landmarks(const std::vector<imgbase::Point3f>& landmarks,
                             const std::vector<imgbase::Point2f>& references,
                             const sdk_cv::IMat& src, sdk_cv::IMat& dst, CropTransform& stored,
                             bool similarity, const sdk_cv::Vec4d& border_value,
                             float change_threshold);
// transforms: one per landmark set, read and updated (start them as identity
// pairs).
float* crop_patches_by_landmarks(const sdk_cv::IMat& image,
                                 const std::vector<std::vector<imgbase::Point3f>>& landmarks,
                                 const std::vector<imgbase::Point2f>& references, int patch_width,
                                 int patch_height, int out_format, CropTransform* transforms,
                                 bool similarity, float change_threshold);

}  // namespace vizov
