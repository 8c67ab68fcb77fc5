#!/usr/bin/env python3
"""Checks caffe.proto against the schema's field table.

Compiles the schema with protoc, decodes the descriptor set protoc writes, and
compares every message (in declaration order, nested ones after their parent)
with the table below: number of fields, of required fields and of repeated
fields. Run by CTest; exits non-zero and lists the differences on a mismatch.

    check_schema.py [--protoc PATH] [--include DIR_WITH_descriptor.proto] caffe.proto
"""
import argparse
import os
import subprocess
import sys
import tempfile

# (message, fields, required, repeated), in declaration order.
EXPECTED = [
    ("BlobShape", 1, 0, 1),
    ("BlobProto", 7, 0, 2),
    ("BlobProtoVector", 1, 0, 1),
    ("QuantizeParameter", 6, 0, 0),
    ("Datum", 7, 0, 1),
    ("FillerParameter", 7, 0, 0),
    ("NetParameter", 9, 0, 5),
    ("SolverParameter", 35, 0, 5),
    ("SolverState", 4, 0, 1),
    ("NetState", 3, 0, 1),
    ("NetStateRule", 5, 0, 2),
    ("ParamSpec", 4, 0, 0),
    ("LayerParameter", 125, 0, 8),
    ("Convolution3dParameter", 14, 0, 0),
    ("ConvolutionTranspose3dParameter", 14, 0, 0),
    ("ReLU3dParameter", 2, 0, 0),
    ("GroupNorm3dParameter", 3, 0, 0),
    ("BatchNorm3dParameter", 2, 0, 0),
    ("Pooling3dParameter", 10, 0, 0),
    ("NormalizeParameter", 2, 0, 0),
    ("HeatMap2CoordParameter", 3, 0, 0),
    ("BiasParameter", 3, 0, 0),
    ("AlignmentToROIParameter", 4, 0, 0),
    ("ROIAlignPoolingParameter", 4, 0, 0),
    ("ROIAlignPoolingPodParameter", 4, 0, 0),
    ("PSROIAlignPoolingParameter", 4, 3, 0),
    ("UnpoolingParameter", 14, 0, 0),
    ("ReverseParameter", 1, 0, 0),
    ("LSTMParameter", 5, 0, 0),
    ("PriorVBoxParameter", 11, 0, 2),
    ("NNUpsampleParameter", 1, 0, 0),
    ("BTCostVolumeParameter", 8, 0, 0),
    ("CorrelationParameter", 10, 0, 0),
    ("PSROIPoolingParameter", 4, 3, 0),
    ("ScaleParameter", 5, 0, 0),
    ("ScalesParameter", 2, 0, 0),
    ("TransposeParameter", 1, 0, 1),
    ("ROIAlignParameter", 3, 0, 0),
    ("RpnProposalLayerParameter", 12, 0, 2),
    ("RpnProposalLayerParameter.TestDescParam", 4, 0, 0),
    ("RpnProposalLayerParameter.TrainDescParam", 4, 0, 0),
    ("ROIMaskPoolingParameter", 6, 0, 0),
    ("ZXYBNParameter", 6, 0, 0),
    ("TransformationParameter", 5, 0, 1),
    ("LossParameter", 2, 0, 0),
    ("AccuracyParameter", 1, 0, 0),
    ("ArgMaxParameter", 3, 0, 0),
    ("ConcatParameter", 2, 0, 0),
    ("ContrastiveLossParameter", 1, 0, 0),
    ("ConvolutionParameter", 27, 0, 1),
    ("DataParameter", 9, 0, 0),
    ("NonMaximumSuppressionParameter", 2, 0, 0),
    ("SaveOutputParameter", 6, 0, 0),
    ("DetectionOutputParameter", 11, 0, 0),
    ("DropoutParameter", 1, 0, 0),
    ("DummyDataParameter", 6, 0, 6),
    ("EltwiseParameter", 3, 0, 1),
    ("ExpParameter", 3, 0, 0),
    ("LogParameter", 3, 0, 0),
    ("HDF5DataParameter", 2, 0, 0),
    ("HDF5OutputParameter", 1, 0, 0),
    ("HingeLossParameter", 1, 0, 0),
    ("ImageDataParameter", 12, 0, 0),
    ("InfogainLossParameter", 1, 0, 0),
    ("InnerProductParameter", 7, 0, 1),
    ("LRNParameter", 5, 0, 0),
    ("MemoryDataParameter", 4, 0, 0),
    ("MVNParameter", 2, 0, 0),
    ("PermuteParameter", 1, 0, 1),
    ("PoolingParameter", 13, 0, 0),
    ("PoolingSpecificParameter", 3, 3, 0),
    ("PowerParameter", 3, 0, 0),
    ("PriorBoxParameter", 6, 0, 2),
    ("PythonParameter", 2, 0, 0),
    ("ReLUParameter", 2, 0, 0),
    ("ROIPoolingParameter", 3, 0, 0),
    ("ReshapeParameter", 3, 0, 0),
    ("SigmoidParameter", 1, 0, 0),
    ("SliceParameter", 3, 0, 1),
    ("SoftmaxParameter", 2, 0, 0),
    ("TanHParameter", 1, 0, 0),
    ("ThresholdParameter", 1, 0, 0),
    ("WindowDataParameter", 13, 0, 0),
    ("BNParameter", 5, 0, 0),
    ("CTCParameter", 2, 0, 0),
    ("PReLUParameter", 3, 0, 0),
    ("CropParameter", 4, 0, 0),
    ("AffineTransParameter", 7, 0, 1),
    ("AffineTransPointParameter", 5, 0, 1),
    ("CalcAffineMatParameter", 2, 0, 2),
    ("ROIParameter", 5, 2, 2),
    ("InterpParameter", 7, 0, 0),
    ("RecurrentParameter", 4, 0, 0),
    ("FlattenParameter", 2, 0, 0),
    ("BatchNormParameter", 3, 0, 0),
    ("V1LayerParameter", 43, 0, 10),
    ("V0LayerParameter", 40, 0, 3),
    ("ChannelShuffleParameter", 1, 1, 0),
    ("MovingAvgParameter", 1, 1, 0),
    ("SlicingParameter", 7, 0, 0),
    ("BilateralSlicingParameter", 1, 1, 0),
    ("BilateralSliceApplyParameter", 2, 1, 0),
    ("AdaptiveBilateralSliceApplyParameter", 3, 0, 0),
    ("PointsCurveParameter", 3, 0, 0),
    ("SubpixelDownParameter", 1, 0, 0),
    ("SubpixelUpParameter", 3, 0, 0),
    ("ClipParameter", 0, 0, 0),
    ("EltwiseAffineTransformParameter", 0, 0, 0),
    ("TileParameter", 2, 1, 0),
    ("ReduceParameter", 2, 0, 0),
    ("PadParameter", 4, 0, 0),
    ("ReLU6Parameter", 1, 0, 0),
    ("Correlation2DParameter", 1, 0, 0),
    ("MatMulParameter", 1, 0, 0),
    ("ParameterParameter", 6, 0, 0),
    ("PixelShuffleParameter", 1, 1, 0),
    ("ROITransformParameter", 2, 2, 0),
    ("MainTransformParameter", 2, 2, 0),
    ("InstanceNormParameter", 3, 0, 0),
    ("GridSampleParameter", 1, 0, 0),
    ("GridSample3DParameter", 3, 1, 0),
    ("ReduceL2Parameter", 2, 0, 0),
    ("VarianceParameter", 2, 0, 1),
    ("MeanParameter", 2, 0, 1),
    ("GRUParameter", 2, 1, 0),
]


def parse_text_format(text):
    """Parses protobuf text format into nested dicts of lists."""
    tokens = []
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        if line.endswith("{"):
            tokens.append(("open", line[:-1].strip()))
        elif line == "}":
            tokens.append(("close", None))
        else:
            key, _, value = line.partition(":")
            tokens.append(("value", (key.strip(), value.strip().strip('"'))))
    root = {}
    stack = [root]
    for kind, payload in tokens:
        if kind == "open":
            child = {}
            stack[-1].setdefault(payload, []).append(child)
            stack.append(child)
        elif kind == "close":
            stack.pop()
        else:
            key, value = payload
            stack[-1].setdefault(key, []).append(value)
    return root


def walk_messages(messages, prefix=""):
    for message in messages:
        name = prefix + message["name"][0]
        fields = message.get("field", [])
        labels = [f["label"][0] for f in fields]
        yield (name, len(fields), labels.count("LABEL_REQUIRED"),
               labels.count("LABEL_REPEATED"))
        yield from walk_messages(message.get("nested_type", []), name + ".")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--protoc", default="protoc")
    parser.add_argument("--include", default="/usr/include")
    parser.add_argument("proto")
    args = parser.parse_args()

    proto = os.path.abspath(args.proto)
    with tempfile.TemporaryDirectory() as tmp:
        descriptor = os.path.join(tmp, "schema.desc")
        subprocess.run([args.protoc, "-I", os.path.dirname(proto),
                        "--descriptor_set_out=" + descriptor, proto], check=True)
        with open(descriptor, "rb") as f:
            decoded = subprocess.run(
                [args.protoc, "-I", args.include,
                 "--decode=google.protobuf.FileDescriptorSet",
                 "google/protobuf/descriptor.proto"],
                stdin=f, stdout=subprocess.PIPE, check=True, text=True).stdout

    files = parse_text_format(decoded)["file"]
    actual = list(walk_messages(files[0].get("message_type", [])))

    problems = []
    if len(actual) != len(EXPECTED):
        problems.append("schema has %d messages, table %d" % (len(actual), len(EXPECTED)))
    for index, (want, got) in enumerate(zip(EXPECTED, actual)):
        if want != got:
            problems.append("#%d: table %s, schema %s" % (index + 1, want, got))
    for line in problems:
        print(line)
    if problems:
        return 1
    print("%d messages, %d fields match" % (len(actual), sum(m[1] for m in actual)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
