// Every message of the schema in declaration order, with its type name and
// whether it declares required fields.
#pragma once

#include "caffe/proto/caffe.pb.h"

// X(class, "type name", declares required fields)
#define DZ_CAFFE_SCHEMA_TYPES(X)                                                   \
  X(BlobShape, "BlobShape", false)                                                 \
  X(BlobProto, "BlobProto", false)                                                 \
  X(BlobProtoVector, "BlobProtoVector", false)                                     \
  X(QuantizeParameter, "QuantizeParameter", false)                                 \
  X(Datum, "Datum", false)                                                         \
  X(FillerParameter, "FillerParameter", false)                                     \
  X(NetParameter, "NetParameter", false)                                           \
  X(SolverParameter, "SolverParameter", false)                                     \
  X(SolverState, "SolverState", false)                                             \
  X(NetState, "NetState", false)                                                   \
  X(NetStateRule, "NetStateRule", false)                                           \
  X(ParamSpec, "ParamSpec", false)                                                 \
  X(LayerParameter, "LayerParameter", false)                                       \
  X(Convolution3dParameter, "Convolution3dParameter", false)                       \
  X(ConvolutionTranspose3dParameter, "ConvolutionTranspose3dParameter", false)     \
  X(ReLU3dParameter, "ReLU3dParameter", false)                                     \
  X(GroupNorm3dParameter, "GroupNorm3dParameter", false)                           \
  X(BatchNorm3dParameter, "BatchNorm3dParameter", false)                           \
  X(Pooling3dParameter, "Pooling3dParameter", false)                               \
  X(NormalizeParameter, "NormalizeParameter", false)                               \
  X(HeatMap2CoordParameter, "HeatMap2CoordParameter", false)                       \
  X(BiasParameter, "BiasParameter", false)                                         \
  X(AlignmentToROIParameter, "AlignmentToROIParameter", false)                     \
  X(ROIAlignPoolingParameter, "ROIAlignPoolingParameter", false)                   \
  X(ROIAlignPoolingPodParameter, "ROIAlignPoolingPodParameter", false)             \
  X(PSROIAlignPoolingParameter, "PSROIAlignPoolingParameter", true)                \
  X(UnpoolingParameter, "UnpoolingParameter", false)                               \
  X(ReverseParameter, "ReverseParameter", false)                                   \
  X(LSTMParameter, "LSTMParameter", false)                                         \
  X(PriorVBoxParameter, "PriorVBoxParameter", false)                               \
  X(NNUpsampleParameter, "NNUpsampleParameter", false)                             \
  X(BTCostVolumeParameter, "BTCostVolumeParameter", false)                         \
  X(CorrelationParameter, "CorrelationParameter", false)                           \
  X(PSROIPoolingParameter, "PSROIPoolingParameter", true)                          \
  X(ScaleParameter, "ScaleParameter", false)                                       \
  X(ScalesParameter, "ScalesParameter", false)                                     \
  X(TransposeParameter, "TransposeParameter", false)                               \
  X(ROIAlignParameter, "ROIAlignParameter", false)                                 \
  X(RpnProposalLayerParameter, "RpnProposalLayerParameter", false)                 \
  X(RpnProposalLayerParameter_TestDescParam,                                       \
    "RpnProposalLayerParameter.TestDescParam", false)                              \
  X(RpnProposalLayerParameter_TrainDescParam,                                      \
    "RpnProposalLayerParameter.TrainDescParam", false)                             \
  X(ROIMaskPoolingParameter, "ROIMaskPoolingParameter", false)                     \
  X(ZXYBNParameter, "ZXYBNParameter", false)                                       \
  X(TransformationParameter, "TransformationParameter", false)                     \
  X(LossParameter, "LossParameter", false)                                         \
  X(AccuracyParameter, "AccuracyParameter", false)                                 \
  X(ArgMaxParameter, "ArgMaxParameter", false)                                     \
  X(ConcatParameter, "ConcatParameter", false)                                     \
  X(ContrastiveLossParameter, "ContrastiveLossParameter", false)                   \
  X(ConvolutionParameter, "ConvolutionParameter", false)                           \
  X(DataParameter, "DataParameter", false)                                         \
  X(NonMaximumSuppressionParameter, "NonMaximumSuppressionParameter", false)       \
  X(SaveOutputParameter, "SaveOutputParameter", false)                             \
  X(DetectionOutputParameter, "DetectionOutputParameter", false)                   \
  X(DropoutParameter, "DropoutParameter", false)                                   \
  X(DummyDataParameter, "DummyDataParameter", false)                               \
  X(EltwiseParameter, "EltwiseParameter", false)                                   \
  X(ExpParameter, "ExpParameter", false)                                           \
  X(LogParameter, "LogParameter", false)                                           \
  X(HDF5DataParameter, "HDF5DataParameter", false)                                 \
  X(HDF5OutputParameter, "HDF5OutputParameter", false)                             \
  X(HingeLossParameter, "HingeLossParameter", false)                               \
  X(ImageDataParameter, "ImageDataParameter", false)                               \
  X(InfogainLossParameter, "InfogainLossParameter", false)                         \
  X(InnerProductParameter, "InnerProductParameter", false)                         \
  X(LRNParameter, "LRNParameter", false)                                           \
  X(MemoryDataParameter, "MemoryDataParameter", false)                             \
  X(MVNParameter, "MVNParameter", false)                                           \
  X(PermuteParameter, "PermuteParameter", false)                                   \
  X(PoolingParameter, "PoolingParameter", false)                                   \
  X(PoolingSpecificParameter, "PoolingSpecificParameter", true)                    \
  X(PowerParameter, "PowerParameter", false)                                       \
  X(PriorBoxParameter, "PriorBoxParameter", false)                                 \
  X(PythonParameter, "PythonParameter", false)                                     \
  X(ReLUParameter, "ReLUParameter", false)                                         \
  X(ROIPoolingParameter, "ROIPoolingParameter", false)                             \
  X(ReshapeParameter, "ReshapeParameter", false)                                   \
  X(SigmoidParameter, "SigmoidParameter", false)                                   \
  X(SliceParameter, "SliceParameter", false)                                       \
  X(SoftmaxParameter, "SoftmaxParameter", false)                                   \
  X(TanHParameter, "TanHParameter", false)                                         \
  X(ThresholdParameter, "ThresholdParameter", false)                               \
  X(WindowDataParameter, "WindowDataParameter", false)                             \
  X(BNParameter, "BNParameter", false)                                             \
  X(CTCParameter, "CTCParameter", false)                                           \
  X(PReLUParameter, "PReLUParameter", false)                                       \
  X(CropParameter, "CropParameter", false)                                         \
  X(AffineTransParameter, "AffineTransParameter", false)                           \
  X(AffineTransPointParameter, "AffineTransPointParameter", false)                 \
  X(CalcAffineMatParameter, "CalcAffineMatParameter", false)                       \
  X(ROIParameter, "ROIParameter", true)                                            \
  X(InterpParameter, "InterpParameter", false)                                     \
  X(RecurrentParameter, "RecurrentParameter", false)                               \
  X(FlattenParameter, "FlattenParameter", false)                                   \
  X(BatchNormParameter, "BatchNormParameter", false)                               \
  X(V1LayerParameter, "V1LayerParameter", false)                                   \
  X(V0LayerParameter, "V0LayerParameter", false)                                   \
  X(ChannelShuffleParameter, "ChannelShuffleParameter", true)                      \
  X(MovingAvgParameter, "MovingAvgParameter", true)                                \
  X(SlicingParameter, "SlicingParameter", false)                                   \
  X(BilateralSlicingParameter, "BilateralSlicingParameter", true)                  \
  X(BilateralSliceApplyParameter, "BilateralSliceApplyParameter", true)            \
  X(AdaptiveBilateralSliceApplyParameter, "AdaptiveBilateralSliceApplyParameter",  \
    false)                                                                         \
  X(PointsCurveParameter, "PointsCurveParameter", false)                           \
  X(SubpixelDownParameter, "SubpixelDownParameter", false)                         \
  X(SubpixelUpParameter, "SubpixelUpParameter", false)                             \
  X(ClipParameter, "ClipParameter", false)                                         \
  X(EltwiseAffineTransformParameter, "EltwiseAffineTransformParameter", false)     \
  X(TileParameter, "TileParameter", true)                                          \
  X(ReduceParameter, "ReduceParameter", false)                                     \
  X(PadParameter, "PadParameter", false)                                           \
  X(ReLU6Parameter, "ReLU6Parameter", false)                                       \
  X(Correlation2DParameter, "Correlation2DParameter", false)                       \
  X(MatMulParameter, "MatMulParameter", false)                                     \
  X(ParameterParameter, "ParameterParameter", false)                               \
  X(PixelShuffleParameter, "PixelShuffleParameter", true)                          \
  X(ROITransformParameter, "ROITransformParameter", true)                          \
  X(MainTransformParameter, "MainTransformParameter", true)                        \
  X(InstanceNormParameter, "InstanceNormParameter", false)                         \
  X(GridSampleParameter, "GridSampleParameter", false)                             \
  X(GridSample3DParameter, "GridSample3DParameter", true)                          \
  X(ReduceL2Parameter, "ReduceL2Parameter", false)                                 \
  X(VarianceParameter, "VarianceParameter", false)                                 \
  X(MeanParameter, "MeanParameter", false)                                         \
  X(GRUParameter, "GRUParameter", true)
