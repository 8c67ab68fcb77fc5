#!/usr/bin/env python3
"""Checks caffe.proto against the schema's field table.

Compiles the schema with protoc, decodes the descriptor set protoc writes, and
compares every message (in declaration order, nested ones after their parent)
with the table below: number of fields, of required fields and of repeated
fields. The messages of FIELDS are compared field by field: number, name,
type, label and default. Run by CTest; exits non-zero and lists the
differences on a mismatch.

    check_schema.py [--protoc PATH] [--include DIR_WITH_descriptor.proto] caffe.proto
"""
import argparse
import os
import struct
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


# Field by field: (number, name, type, label, default). Types are the scalar
# type, "enum" or "message"; the default is what construction sets ("-" for
# message and repeated fields, "empty" for an empty string, an enumerator as
# "`NAME` (number)").
FIELDS = {
    "V1LayerParameter": [
        (1, 'v0_layer_param', 'message', 'optional', '-'),
        (2, 'strings_2', 'string', 'repeated', '-'),
        (3, 'strings_3', 'string', 'repeated', '-'),
        (4, 'string_4', 'string', 'optional', 'empty'),
        (5, 'enum_5', 'enum', 'optional', '0'),
        (6, 'blobs_6', 'message', 'repeated', '-'),
        (7, 'floats_7', 'float', 'repeated', '-'),
        (8, 'floats_8', 'float', 'repeated', '-'),
        (9, 'concat_param', 'message', 'optional', '-'),
        (10, 'convolution_param', 'message', 'optional', '-'),
        (11, 'data_param', 'message', 'optional', '-'),
        (12, 'dropout_param', 'message', 'optional', '-'),
        (13, 'hdf5_data_param', 'message', 'optional', '-'),
        (14, 'hdf5_output_param', 'message', 'optional', '-'),
        (15, 'image_data_param', 'message', 'optional', '-'),
        (16, 'infogain_loss_param', 'message', 'optional', '-'),
        (17, 'inner_product_param', 'message', 'optional', '-'),
        (18, 'lrn_param', 'message', 'optional', '-'),
        (19, 'pooling_param', 'message', 'optional', '-'),
        (20, 'window_data_param', 'message', 'optional', '-'),
        (21, 'power_param', 'message', 'optional', '-'),
        (22, 'memory_data_param', 'message', 'optional', '-'),
        (23, 'argmax_param', 'message', 'optional', '-'),
        (24, 'eltwise_param', 'message', 'optional', '-'),
        (25, 'threshold_param', 'message', 'optional', '-'),
        (26, 'dummy_data_param', 'message', 'optional', '-'),
        (27, 'accuracy_param', 'message', 'optional', '-'),
        (29, 'hinge_loss_param', 'message', 'optional', '-'),
        (30, 'relu_param', 'message', 'optional', '-'),
        (31, 'slice_param', 'message', 'optional', '-'),
        (32, 'rules_32', 'message', 'repeated', '-'),
        (33, 'rules_33', 'message', 'repeated', '-'),
        (34, 'mvn_param', 'message', 'optional', '-'),
        (35, 'floats_35', 'float', 'repeated', '-'),
        (36, 'transformation_param', 'message', 'optional', '-'),
        (37, 'tanh_param', 'message', 'optional', '-'),
        (38, 'sigmoid_param', 'message', 'optional', '-'),
        (39, 'softmax_param', 'message', 'optional', '-'),
        (40, 'contrastive_loss_param', 'message', 'optional', '-'),
        (41, 'exp_param', 'message', 'optional', '-'),
        (42, 'loss_param', 'message', 'optional', '-'),
        (1001, 'strings_1001', 'string', 'repeated', '-'),
        (1002, 'enums_1002', 'enum', 'repeated', '-'),
    ],
    "V0LayerParameter": [
        (1, 'string_1', 'string', 'optional', 'empty'),
        (2, 'string_2', 'string', 'optional', 'empty'),
        (3, 'uint_3', 'uint32', 'optional', '0'),
        (4, 'bool_4', 'bool', 'optional', 'true'),
        (5, 'filler_5', 'message', 'optional', '-'),
        (6, 'filler_6', 'message', 'optional', '-'),
        (7, 'uint_7', 'uint32', 'optional', '0'),
        (8, 'uint_8', 'uint32', 'optional', '0'),
        (9, 'uint_9', 'uint32', 'optional', '1'),
        (10, 'uint_10', 'uint32', 'optional', '1'),
        (11, 'enum_11', 'enum', 'optional', '0'),
        (12, 'float_12', 'float', 'optional', '0.5'),
        (13, 'uint_13', 'uint32', 'optional', '5'),
        (14, 'float_14', 'float', 'optional', '1.0'),
        (15, 'float_15', 'float', 'optional', '0.75'),
        (16, 'string_16', 'string', 'optional', 'empty'),
        (17, 'float_17', 'float', 'optional', '1.0'),
        (18, 'string_18', 'string', 'optional', 'empty'),
        (19, 'uint_19', 'uint32', 'optional', '0'),
        (20, 'uint_20', 'uint32', 'optional', '0'),
        (21, 'bool_21', 'bool', 'optional', 'false'),
        (22, 'float_22', 'float', 'optional', '1.0'),
        (50, 'blobs_50', 'message', 'repeated', '-'),
        (51, 'floats_51', 'float', 'repeated', '-'),
        (52, 'floats_52', 'float', 'repeated', '-'),
        (53, 'uint_53', 'uint32', 'optional', '0'),
        (54, 'float_54', 'float', 'optional', '0.5'),
        (55, 'float_55', 'float', 'optional', '0.5'),
        (56, 'float_56', 'float', 'optional', '0.25'),
        (58, 'uint_58', 'uint32', 'optional', '0'),
        (59, 'string_59', 'string', 'optional', '"warp"'),
        (60, 'int_60', 'int32', 'optional', '0'),
        (61, 'int_61', 'int32', 'optional', '0'),
        (62, 'int_62', 'int32', 'optional', '0'),
        (63, 'int_63', 'int32', 'optional', '0'),
        (64, 'bool_64', 'bool', 'optional', 'false'),
        (65, 'uint_65', 'uint32', 'optional', '1'),
        (72, 'int_72', 'int32', 'optional', '1'),
        (73, 'int_73', 'int32', 'optional', '1'),
        (1001, 'hdf5_output_param', 'message', 'optional', '-'),
    ],
    "SlicingParameter": [
        (1, 'uint_1', 'uint32', 'optional', '1'),
        (2, 'depth_d', 'int32', 'optional', '-1'),
        (3, 'float_3', 'float', 'optional', '-1.0'),
        (4, 'float_4', 'float', 'optional', '-1.0'),
        (5, 'int_5', 'int32', 'optional', '0'),
        (6, 'int_6', 'int32', 'optional', '0'),
        (7, 'int_7', 'int32', 'optional', '0'),
    ],
    "BilateralSlicingParameter": [
        (1, 'uint_1', 'uint32', 'required', '1'),
    ],
    "BilateralSliceApplyParameter": [
        (1, 'coefficient_len', 'uint32', 'required', '2'),
        (2, 'has_offset', 'bool', 'optional', 'true'),
    ],
    "AdaptiveBilateralSliceApplyParameter": [
        (1, 'uint_1', 'uint32', 'optional', '2'),
        (2, 'bool_2', 'bool', 'optional', 'true'),
        (3, 'int_3', 'int32', 'optional', '1'),
    ],
    "PointsCurveParameter": [
        (1, 'uint_1', 'uint32', 'optional', '16'),
        (2, 'filler_2', 'message', 'optional', '-'),
        (3, 'filler_3', 'message', 'optional', '-'),
    ],
    "GridSampleParameter": [
        (1, 'enum_1', 'enum', 'optional', '0'),
    ],
    "GridSample3DParameter": [
        (1, 'padding_mode', 'enum', 'optional', '0'),
        (2, 'align_corners', 'bool', 'optional', 'false'),
        (3, 'output_channel', 'int32', 'required', '0'),
    ],
    "ROITransformParameter": [
        (1, 'roi_pooled_h', 'int32', 'required', '0'),
        (2, 'roi_pooled_w', 'int32', 'required', '0'),
    ],
    "MainTransformParameter": [
        (1, 'roi_pooled_h', 'int32', 'required', '0'),
        (2, 'roi_pooled_w', 'int32', 'required', '0'),
    ],
    "ChannelShuffleParameter": [
        (1, 'group', 'uint32', 'required', '1'),
    ],
    "MovingAvgParameter": [
        (1, 'decay', 'float', 'required', '0.0'),
    ],
    "SubpixelDownParameter": [
        (1, 'downsample', 'uint32', 'optional', '1'),
    ],
    "SubpixelUpParameter": [
        (1, 'upsample', 'uint32', 'optional', '1'),
        (2, 'output_datatype', 'enum', 'optional', '`DEFAULT` (0)'),
        (3, 'mode', 'enum', 'optional', '`pytorch` (1)'),
    ],
    "TileParameter": [
        (1, 'axis', 'int32', 'optional', '1'),
        (2, 'tiles', 'int32', 'required', '1'),
    ],
    "ReduceParameter": [
        (1, 'axis', 'int32', 'optional', '1'),
        (2, 'mode', 'int32', 'optional', '0'),
    ],
    "PadParameter": [
        (1, 'pad', 'int32', 'optional', '0'),
        (2, 'enum_2', 'enum', 'optional', '1'),
        (3, 'pad_w', 'int32', 'optional', '0'),
        (4, 'pad_h', 'int32', 'optional', '0'),
    ],
    "ReLU6Parameter": [
        (1, 'negative_slope', 'float', 'optional', '0.0'),
    ],
    "Correlation2DParameter": [
        (1, 'groups', 'uint32', 'optional', '1'),
    ],
    "MatMulParameter": [
        (1, 'mode', 'enum', 'optional', '`NN` (1)'),
    ],
    "ParameterParameter": [
        (1, 'batch', 'int32', 'optional', '1'),
        (2, 'm', 'int32', 'optional', '-1'),
        (3, 'n', 'int32', 'optional', '-1'),
        (4, 'channel', 'int32', 'optional', '-1'),
        (5, 'height', 'int32', 'optional', '-1'),
        (6, 'width', 'int32', 'optional', '-1'),
    ],
    "PixelShuffleParameter": [
        (1, 'upscale_factor', 'int32', 'required', '1'),
    ],
    "InstanceNormParameter": [
        (1, 'num_features', 'int32', 'optional', '0'),
        (2, 'eps', 'float', 'optional', '1e-05 (single precision)'),
        (3, 'affine', 'bool', 'optional', 'false'),
    ],
    "ReduceL2Parameter": [
        (1, 'int_1', 'int32', 'optional', '4'),
        (2, 'int_2', 'int32', 'optional', '1'),
    ],
    "VarianceParameter": [
        (1, 'dim', 'int32', 'repeated', 'empty'),
        (2, 'keepdim', 'bool', 'optional', 'true'),
    ],
    "MeanParameter": [
        (1, 'dim', 'int32', 'repeated', 'empty'),
        (2, 'keepdim', 'bool', 'optional', 'true'),
    ],
    "GRUParameter": [
        (1, 'hidden_size', 'int32', 'required', '0'),
        (2, 'bidirectional', 'bool', 'optional', 'false'),
    ],
}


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


def collect(messages, prefix, found):
    for message in messages:
        name = prefix + message["name"][0]
        found[name] = message
        collect(message.get("nested_type", []), name + ".", found)


def enum_values(files):
    """Enumerators in declaration order by full enum type name (".caffe.X.E")."""
    values = {}

    def visit(prefix, enums, messages):
        for enum in enums:
            values[prefix + enum["name"][0]] = [
                (v["name"][0], int(v["number"][0])) for v in enum.get("value", [])]
        for message in messages:
            visit(prefix + message["name"][0] + ".", message.get("enum_type", []),
                  message.get("nested_type", []))

    for f in files:
        package = f.get("package", [""])[0]
        visit("." + package + "." if package else ".", f.get("enum_type", []),
              f.get("message_type", []))
    return values


def default_matches(want, field, enums):
    """Whether the descriptor's default of `field` is the table's `want`."""
    got = field.get("default_value", [None])[0]
    kind = field["type"][0]
    if want == "-" or field["label"][0] == "LABEL_REPEATED":
        return got is None
    if kind == "TYPE_ENUM":
        number = int(want.split("(")[1].rstrip(")")) if "(" in want else int(want)
        declared = enums.get(field["type_name"][0], [])
        if got is None:  # proto2: the first enumerator declared
            return bool(declared) and declared[0][1] == number
        return dict(declared).get(got) == number
    if kind in ("TYPE_STRING", "TYPE_BYTES"):
        text = "" if want == "empty" else want.strip('"')
        return (got or "") == text
    if kind == "TYPE_BOOL":
        return (got or "false") == want
    number, value = float(want.split()[0]), float(got or 0)
    if kind == "TYPE_FLOAT":  # both sides as the single-precision value stored
        return single(number) == single(value)
    return number == value


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


TYPES = {"TYPE_MESSAGE": "message", "TYPE_ENUM": "enum"}


def compare_fields(found, enums):
    problems = []
    for name, rows in FIELDS.items():
        message = found.get(name)
        if message is None:
            problems.append("%s: not in the schema" % name)
            continue
        fields = message.get("field", [])
        if len(fields) != len(rows):
            problems.append("%s: schema %d fields, table %d" % (name, len(fields), len(rows)))
        by_number = {int(f["number"][0]): f for f in fields}
        for number, field_name, kind, label, default in rows:
            f = by_number.get(number)
            if f is None:
                problems.append("%s.%d: missing" % (name, number))
                continue
            got_kind = TYPES.get(f["type"][0], f["type"][0][len("TYPE_"):].lower())
            got_label = f["label"][0][len("LABEL_"):].lower()
            if f["name"][0] != field_name or got_kind != kind or got_label != label:
                problems.append("%s.%d: table %s %s %s, schema %s %s %s" % (
                    name, number, field_name, kind, label, f["name"][0], got_kind, got_label))
            if not default_matches(default, f, enums):
                problems.append("%s.%d: table default %s, schema %s" % (
                    name, number, default, f.get("default_value", ["(none)"])[0]))
    return problems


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
    found = {}
    collect(files[0].get("message_type", []), "", found)
    problems.extend(compare_fields(found, enum_values(files)))
    for line in problems:
        print(line)
    if problems:
        return 1
    print("%d messages, %d fields match; %d fields of %d messages compared one by one" % (
        len(actual), sum(m[1] for m in actual), sum(len(r) for r in FIELDS.values()), len(FIELDS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
