# Sources that define file-local names another source of their target also
# defines: they compile on their own, outside the unity batches.
set(DZ_UNITY_SKIP_SOURCES
    du_zadero/deps/sdk_framework/fast_image/color/yuv/i420_decode_kernels.cpp
    du_zadero/deps/sdk_framework/fast_image/color/yuv/i420_encode_kernels.cpp
    du_zadero/deps/sdk_framework/fast_image/color/yuv/yuv_decode_entries.cpp
    du_zadero/deps/sdk_framework/fast_image/color/yuv/yuv_encode_entries.cpp
    du_zadero/deps/sdk_framework/src/effect_rows.cpp
    du_zadero/deps/sdk_framework/src/pack_plane_rows.cpp
    du_zadero/src/human_action/GXImagePrepare.cpp
    du_zadero/src/human_action/expressions.cpp
    mvrwrapper/hexagon/simulator/simmodel.cpp
    mvrwrapper/kernels/conv2d/src/conv2d_direct3x3s2.cpp
    mvrwrapper/kernels/conv2d/src/conv2d_direct5x5s1.cpp
    mvrwrapper/kernels/conv2d/src/conv2d_direct5x5s2.cpp
    mvrwrapper/kernels/conv2d/winograd/src/f2k3_forward.cpp
    mvrwrapper/kernels/conv2d/winograd/src/f2k3_pool.cpp
    mvrwrapper/kernels/conv2d/winograd/src/f4k3_tile.cpp
    mvrwrapper/kernels/conv2d/winograd/src/f4k5_tile.cpp
    mvrwrapper/kernels/gemm/src/sgemm_block.cpp
    mvrwrapper/kernels/gemm/src/sgemm_driver.cpp
    mvrwrapper/kernels/gemm/src/sgemm_store.cpp
    mvrwrapper/kernels/ops3/src/ops3_correlation.cpp
    mvrwrapper/kernels/ops3/src/ops3_correlation1d.cpp
    mvrwrapper/kernels/ops3/src/ops3_deconv.cpp
    mvrwrapper/kernels/runtime/src/mvr_dynamic_pool.c
    mvrwrapper/kernels/runtime/src/mvr_static_pool.c
    mvrwrapper/parameters/deconvolution_base_param.cpp
    mvrwrapper/parameters/fc_base_param.cpp
    mvrwrapper/parameters/localconvolution_base_param.cpp
    sdk_common/src/api/cv_common_tracking_compact_common.cpp
    sdk_cv/src/engines/velrix_cpu/resize.cpp
    sdk_cv/src/engines/velrix_cpu/warp.cpp
    sdk_face/src/face/vizov/AlignmentDeep.cpp
    tests/caffe/proto/message_rules_test.cpp
    tests/caffe/proto/required_fields_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/colorspace/hsv_native_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/colorspace/lab_native_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/colorspace/ycrcb_native_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/filters/box_filter_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/filters/gaussian_blur_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/filters/gaussian_native_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/filters/morphology_native_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/filters/morphology_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/kit/velrix_photo.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/warp/warp_affine_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/warp/warp_perspective_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/yuv/yuv_encode_test.cpp
    tests/du_zadero/deps/sdk_framework/fast_image/yuv/yuv_native_test.cpp
    tests/mvrwrapper/kernels/conv2d/winograd/f2k3_forward_test.cpp
    tests/mvrwrapper/kernels/conv2d/winograd/f4k3_forward_test.cpp
    tests/mvrwrapper/kernels/conv2d/winograd/reflect_drivers_test.cpp
    tests/mvrwrapper/kernels/conv2d/winograd/tile8_forward_test.cpp
    tests/mvrwrapper/kernels/conv2d/winograd/winograd_oracle.cpp
    tests/mvrwrapper/kernels/conv2d/winograd/winograd_weights_test.cpp
    tests/mvrwrapper/kernels/runtime/exp_prelu_test.cpp
)

# Every layer file of the engine names its log unit kUnit (or kParamUnit,
# kLayerUnit, kCpuUnit) in its own anonymous namespace.
list(APPEND DZ_NO_UNITY_TARGETS mvrwrapper)
