#!/usr/bin/env python3
"""Writes the built-in head occluder: a closed ellipsoid head as OBJ text in
the head-pose model's units and axes (x right, y up, z towards the viewer;
the mean face spans x -2..2, chin y -2.64, nose tip z 1.75). The front stays
behind the eyes (z 1.15 at the eye points, nose and face outline outside)
so glasses in front of the eyes show and their temples hide behind the head.

Usage: write_sticker_head.py > du_zadero/resources/3DStickerHead.obj
"""
import math

CENTRE = (0.0, 0.2, -1.0)
AXES = (2.2, 3.0, 2.3)
RINGS, SEGMENTS = 12, 24


def main():
    lines = ["# closed head occluder", "o head"]
    cx, cy, cz = CENTRE
    ax, ay, az = AXES
    lines.append("v %.5f %.5f %.5f" % (cx, cy + ay, cz))  # top pole
    for ring in range(1, RINGS):
        polar = math.pi * ring / RINGS
        for seg in range(SEGMENTS):
            azimuth = 2.0 * math.pi * seg / SEGMENTS
            x = cx + ax * math.sin(polar) * math.sin(azimuth)
            y = cy + ay * math.cos(polar)
            z = cz + az * math.sin(polar) * math.cos(azimuth)
            lines.append("v %.5f %.5f %.5f" % (x, y, z))
    lines.append("v %.5f %.5f %.5f" % (cx, cy - ay, cz))  # bottom pole
    bottom = 2 + (RINGS - 1) * SEGMENTS

    def ring_vertex(ring, seg):
        return 2 + (ring - 1) * SEGMENTS + seg % SEGMENTS

    # Counter-clockwise seen from outside.
    for seg in range(SEGMENTS):
        lines.append("f 1 %d %d" % (ring_vertex(1, seg), ring_vertex(1, seg + 1)))
    for ring in range(1, RINGS - 1):
        for seg in range(SEGMENTS):
            a, b = ring_vertex(ring, seg), ring_vertex(ring, seg + 1)
            c, d = ring_vertex(ring + 1, seg + 1), ring_vertex(ring + 1, seg)
            lines.append("f %d %d %d" % (a, d, c))
            lines.append("f %d %d %d" % (a, c, b))
    for seg in range(SEGMENTS):
        lines.append("f %d %d %d" % (ring_vertex(RINGS - 1, seg), bottom, ring_vertex(RINGS - 1, seg + 1)))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
