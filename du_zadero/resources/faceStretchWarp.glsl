// The face stretch's grid warp, shared by its two vertex programs (compiled
// behind "#define CTRL_COUNT n"): the rigid moving-least-squares map from
// the source to the destination control points. stretchMove takes a point
// and returns its image with lengths multiplied by `unit` (the control
// points are in pixels; the regularising term is scaled alike).
precision highp float;
attribute vec2 aPosition;
attribute vec2 aTexCoord;
uniform int uCtrlCount;
uniform vec2 uTexSize;
uniform vec2 uTexelStep;
uniform float uAlpha;
uniform float uCtrlParam;
uniform vec2 uSrcPts[CTRL_COUNT];
uniform vec2 uDstPts[CTRL_COUNT];
// Pixels: the map moves a vertex fully within uReach.x of a face's control
// point and not at all beyond uReach.y.
uniform vec2 uReach;
varying vec2 vTexCoord;

vec2 stretchMove(vec2 v, float unit) {
    float eps = uTexSize.x * uTexSize.y / 1000500.0 * clamp(uCtrlParam, 0.0, 500.0) * unit * unit;
    float total = 0.0;
    vec2 pStar = vec2(0.0);
    vec2 qStar = vec2(0.0);
    for (int i = 0; i < CTRL_COUNT; ++i) {
        if (i >= uCtrlCount) break;
        vec2 d = uSrcPts[i] * unit - v;
        float denominator = eps + uAlpha * dot(d, d);
        if (denominator <= 0.0) return uDstPts[i] * unit;
        float w = 1.0 / denominator;
        total += w;
        pStar += w * uSrcPts[i] * unit;
        qStar += w * uDstPts[i] * unit;
    }
    if (total <= 0.0) return v;
    pStar /= total;
    qStar /= total;
    vec2 d = v - pStar;
    float g = 0.0;
    float k = 0.0;
    for (int i = 0; i < CTRL_COUNT; ++i) {
        if (i >= uCtrlCount) break;
        vec2 e = uSrcPts[i] * unit - v;
        float w = 1.0 / (eps + uAlpha * dot(e, e));
        vec2 ph = uSrcPts[i] * unit - pStar;
        vec2 qh = uDstPts[i] * unit - qStar;
        float dotp = dot(d, ph);
        float cross = d.x * ph.y - d.y * ph.x;
        g += w * (qh.x * dotp + qh.y * cross);
        k += w * (qh.y * dotp - qh.x * cross);
    }
    float gk = sqrt(g * g + k * k);
    return gk > 0.0 ? qStar + length(d) * vec2(g, k) / gk : qStar;
}

// Where the grid vertex v goes (lengths times `unit`): the map's move, faded
// out between uReach.x and uReach.y from the faces' control points (the four
// corners, last in the lists, are not faces'), with its part across a near
// edge of the frame faded out as sampleWarpedFrame does, and inside the
// frame. Vertices far from the faces stay, and the border's stay on it, so
// the grid covers the whole frame.
vec2 stretchFramed(vec2 v, float unit) {
    vec2 size = uTexSize * unit;
    float nearest = -1.0;
    for (int i = 0; i < CTRL_COUNT; ++i) {
        if (i >= uCtrlCount - 4) break;
        float d = distance(uSrcPts[i] * unit, v);
        nearest = nearest < 0.0 ? d : min(nearest, d);
    }
    if (nearest < 0.0) return v;
    float fade = 1.0 - smoothstep(uReach.x * unit, uReach.y * unit, nearest);
    if (fade <= 0.0) return v;
    vec2 inside = (min(v, size - v) - 0.5 * unit) / unit;
    vec2 keep = clamp(inside / FRAME_EDGE_BAND, 0.0, 1.0);
    return clamp(v + keep * fade * (stretchMove(v, unit) - v), vec2(0.0), size);
}
