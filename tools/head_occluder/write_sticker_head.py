#!/usr/bin/env python3
"""Writes the built-in head occluder "3DStickerHead": a closed, watertight
triangle mesh of a whole head as OBJ text, built around the 106 base points
of the face key-point model the face pose is solved with (faceKeypoints.bin,
metres; x to the right in the picture, y up, z towards the viewer).

The first 106 vertices are the model's points in order, so the front of the
head passes exactly through the face. The rest of the head (forehead, crown,
temples, sides, back and a closed bottom under the jaw) is a rounded skull
fitted to the face's outline and size, bent near the face so that it meets
the outline without a step.

Every vertex is seen from one centre inside the head, and the mesh is the
convex hull of the vertices' directions from that centre (a triangulation of
the sphere of directions, computed in exact integer arithmetic) carried back
out to the vertices: the surface is closed, each edge joins exactly two
triangles, and every triangle is counter-clockwise seen from outside. The
tool refuses to write a mesh where a triangle would turn inwards.

The vertices are written in the key-point model's own units and axes, the
space a face-placed 3D sticker is drawn in: the face's matrix takes each of
the first 106 vertices onto the tracked face point.

Usage: write_sticker_head.py [faceKeypoints.bin] > du_zadero/resources/3DStickerHead.obj
"""
import math
import os
import struct
import sys

FACE_POINTS = 106
CONTOUR = list(range(0, 33))        # jaw outline, temple to temple through the chin
UPPER_BROWS = list(range(33, 43))   # upper edges of both brows, left to right
SPHERE_POINTS = 520                 # directions offered to the skull
HULL_SCALE = 1 << 40                # integer grid of the unit directions


def read_model(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 4:
        raise SystemExit("key-point model too short: %s" % path)
    (count,) = struct.unpack_from("<i", data, 0)
    if count < FACE_POINTS or 4 + 12 * count > len(data):
        raise SystemExit("key-point model has %d points, %d bytes" % (count, len(data)))
    values = struct.unpack_from("<%df" % (3 * count), data, 4)
    return [tuple(values[3 * i:3 * i + 3]) for i in range(FACE_POINTS)]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def norm(a):
    return math.sqrt(dot(a, a))


def unit(a):
    n = norm(a)
    return (a[0] / n, a[1] / n, a[2] / n)


class Skull:
    """A rounded head around `centre`: horizontal sections are superellipses
    (exponent p) widest at the centre's depth, the vertical profile is
    superellipses of exponents q_top and q_bottom, with separate half-lengths
    to the front and back and above and below. The widest section is where
    the halves meet and every exponent is at least 2: the skull is convex."""

    def __init__(self, centre, half_width, front, back, top, bottom, p=2.6, q_top=2.4, q_bottom=2.0):
        self.centre = centre
        self.half_width, self.front, self.back = half_width, front, back
        self.top, self.bottom, self.p = top, bottom, p
        self.q_top, self.q_bottom = q_top, q_bottom

    def level(self, point):
        # Below 1 inside, 1 on the surface.
        x, y, z = sub(point, self.centre)
        c = self.front if z > 0 else self.back
        b, q = (self.top, self.q_top) if y > 0 else (self.bottom, self.q_bottom)
        horizontal = abs(x / self.half_width) ** self.p + abs(z / c) ** self.p
        return horizontal ** (q / self.p) + abs(y / b) ** q

    def radius(self, origin, d):
        """Distance from an inside point along the unit direction d to the
        surface (one crossing: the skull is convex)."""
        lo, hi = 0.0, 1.0
        while self.level(add(origin, scale(d, hi))) < 1.0:
            hi *= 2.0
        for _ in range(60):
            mid = 0.5 * (lo + hi)
            lo, hi = (mid, hi) if self.level(add(origin, scale(d, mid))) < 1.0 else (lo, mid)
        return 0.5 * (lo + hi)


def fit_skull(face):
    """The skull and the centre the head is seen from."""
    xs = [face[i][0] for i in CONTOUR]
    chin_y = min(face[i][1] for i in CONTOUR)
    brow_y = max(face[i][1] for i in UPPER_BROWS)
    brow_z = max(face[i][2] for i in UPPER_BROWS)
    sides = [face[i] for i in CONTOUR[:9] + CONTOUR[-9:]]
    side_z = sum(s[2] for s in sides) / len(sides)
    temples = [face[i] for i in CONTOUR[:4] + CONTOUR[-4:]]
    face_width = max(xs) - min(xs)
    face_height = brow_y - chin_y
    # Proportions of an adult head: crown above the brows at 0.7 of the
    # chin-to-brow height, a closed bottom a little below the chin, a length
    # from brow to back of 1.25 face widths. The head is widest at the
    # height of the brows and the depth of the face's outline, so that its
    # sides continue the outline; below, it narrows to the jaw.
    top_y = brow_y + 0.7 * face_height
    bottom_y = chin_y - 0.2 * face_height
    back_z = brow_z - 1.25 * face_width
    centre = (0.5 * (max(xs) + min(xs)), brow_y, side_z)
    top, bottom = top_y - brow_y, brow_y - bottom_y
    front, back = brow_z - side_z, side_z - back_z
    # The half width puts the temples on the skull on average (bisection:
    # the level falls as the width grows).
    lo, hi = 0.25 * face_width, 2.0 * face_width
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        skull = Skull(centre, mid, front, back, top, bottom)
        mean = sum(skull.level(s) for s in temples) / len(temples)
        lo, hi = (mid, hi) if mean > 1.0 else (lo, mid)
    skull = Skull(centre, 0.5 * (lo + hi), front, back, top, bottom)
    # Seen from well behind the middle of the face, every face point lies on
    # its own ray.
    eye = (centre[0], 0.5 * (top_y + bottom_y), side_z - 0.5 * back)
    return skull, eye


def fibonacci_directions(count):
    golden = math.pi * (3.0 - math.sqrt(5.0))
    out = []
    for i in range(count):
        y = 1.0 - 2.0 * (i + 0.5) / count
        r = math.sqrt(max(0.0, 1.0 - y * y))
        out.append((r * math.cos(golden * i), y, r * math.sin(golden * i)))
    return out


def gnomonic(d):
    return (d[0] / d[2], d[1] / d[2])


def inside_polygon(pt, polygon):
    x, y = pt
    inside = False
    for i in range(len(polygon)):
        (x0, y0), (x1, y1) = polygon[i - 1], polygon[i]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def segment_distance(pt, a, b):
    ab = (b[0] - a[0], b[1] - a[1])
    ap = (pt[0] - a[0], pt[1] - a[1])
    t = max(0.0, min(1.0, (ap[0] * ab[0] + ap[1] * ab[1]) / (ab[0] ** 2 + ab[1] ** 2)))
    return math.hypot(ap[0] - t * ab[0], ap[1] - t * ab[1])


def skull_points(face, skull, centre):
    """Points of the head outside the face, each on the skull pushed along
    its direction by the face's own distance from the skull, fading out
    with the angle to the nearest face point."""
    face_dirs = [unit(sub(p, centre)) for p in face]
    ratios = [norm(sub(p, centre)) / skull.radius(centre, d) for p, d in zip(face, face_dirs)]
    outline = [gnomonic(face_dirs[i]) for i in CONTOUR + UPPER_BROWS[::-1]]
    spacing = math.sqrt(4.0 * math.pi / SPHERE_POINTS)
    fade = 4.0 * spacing
    points = []
    for d in fibonacci_directions(SPHERE_POINTS):
        if d[2] > 0.05:
            g = gnomonic(d)
            # Leave the face to its own points; a margin keeps slivers away
            # from the outline (the gnomonic plane stretches with the angle).
            margin = 0.6 * spacing / d[2] ** 2
            if inside_polygon(g, outline) or min(
                    segment_distance(g, outline[i - 1], outline[i]) for i in range(len(outline))) < margin:
                continue
        angles = sorted((math.acos(max(-1.0, min(1.0, dot(d, f)))), i) for i, f in enumerate(face_dirs))
        nearest = angles[:6]
        weights = [1.0 / max(a, 1e-6) ** 2 for a, _ in nearest]
        bend = sum(w * (ratios[i] - 1.0) for w, (_, i) in zip(weights, nearest)) / sum(weights)
        falloff = max(0.0, 1.0 - nearest[0][0] / fade) ** 2
        r = skull.radius(centre, d) * (1.0 + falloff * bend)
        points.append((centre[0] + r * d[0], centre[1] + r * d[1], centre[2] + r * d[2]))
    return points


def orient(a, b, c, p):
    """Six times the signed volume of (a, b, c, p), exact on integers."""
    return dot(cross(sub(b, a), sub(c, a)), sub(p, a))


def convex_hull(points):
    """Triangles (i, j, k), counter-clockwise seen from outside, of the convex
    hull of integer points in general enough position; every point must be a
    hull vertex."""
    n = len(points)
    i0 = 0
    i1 = max(range(n), key=lambda i: dot(sub(points[i], points[i0]), sub(points[i], points[i0])))
    def area2(i):
        c = cross(sub(points[i1], points[i0]), sub(points[i], points[i0]))
        return dot(c, c)

    i2 = max(range(n), key=area2)
    i3 = max(range(n), key=lambda i: abs(orient(points[i0], points[i1], points[i2], points[i])))
    if orient(points[i0], points[i1], points[i2], points[i3]) == 0:
        raise SystemExit("hull: all points in one plane")
    if orient(points[i0], points[i1], points[i2], points[i3]) > 0:
        i1, i2 = i2, i1
    faces = {(i0, i1, i2), (i0, i3, i1), (i1, i3, i2), (i2, i3, i0)}
    for p in range(n):
        if p in (i0, i1, i2, i3):
            continue
        visible = [f for f in faces if orient(points[f[0]], points[f[1]], points[f[2]], points[p]) > 0]
        if not visible:
            raise SystemExit("hull: point %d is not on the hull" % p)
        edges = set()
        for a, b, c in visible:
            edges.update(((a, b), (b, c), (c, a)))
        for f in visible:
            faces.discard(f)
        for a, b in edges:
            if (b, a) not in edges:
                faces.add((a, b, p))
    return faces


def canonical(face):
    k = face.index(min(face))
    return face[k:] + face[:k]


def build_head(face):
    skull, centre = fit_skull(face)
    vertices = list(face) + skull_points(face, skull, centre)
    grid = [tuple(int(round(c * HULL_SCALE)) for c in unit(sub(v, centre))) for v in vertices]
    triangles = sorted(canonical(f) for f in convex_hull(grid))
    # Carried out to the vertices, a triangle keeps its turn only when the
    # centre stays behind it.
    for a, b, c in triangles:
        if orient(centre, vertices[a], vertices[b], vertices[c]) <= 0:
            raise SystemExit("triangle %d %d %d turns inwards" % (a + 1, b + 1, c + 1))
    used = {i for t in triangles for i in t}
    if len(used) != len(vertices):
        raise SystemExit("%d vertices left out of the surface" % (len(vertices) - len(used)))
    return skull, centre, vertices, triangles


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "du_zadero", "resources", "faceKeypoints.bin")
    face = read_model(sys.argv[1] if len(sys.argv) > 1 else default)
    skull, centre, vertices, triangles = build_head(face)
    # The importer tells OBJ text by a line such as "o " in its first 200
    # bytes: the object line comes before the longer comments.
    lines = [
        "# closed head occluder",
        "o head",
        "# vertices 1-106 are the face key-point model's points, in its metres and",
        "# axes (x right, y up, z towards the viewer); written by",
        "# tools/head_occluder/write_sticker_head.py",
    ]
    for x, y, z in vertices:
        lines.append("v %.6f %.6f %.6f" % (x, y, z))
    for a, b, c in triangles:
        lines.append("f %d %d %d" % (a + 1, b + 1, c + 1))
    sys.stdout.write("\n".join(lines) + "\n")
    sys.stderr.write("%d vertices, %d triangles, half width %.4f, skull centre (%.4f, %.4f, %.4f), "
                     "seen from (%.4f, %.4f, %.4f)\n" % (len(vertices), len(triangles), skull.half_width,
                                                       *skull.centre, *centre))


if __name__ == "__main__":
    main()
