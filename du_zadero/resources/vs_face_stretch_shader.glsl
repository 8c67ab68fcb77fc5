// Grid warp of the face stretch kind, compiled behind "#define CTRL_COUNT n".
// Each grid vertex is moved by the rigid moving-least-squares map from the
// source to the destination control points (pixels), so the content at a
// source point is drawn at its destination; the texture coordinate stays.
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
varying vec2 vTexCoord;

void main() {
    vec2 v = (aPosition * 0.5 + 0.5) * uTexSize;
    float eps = uTexSize.x * uTexSize.y / 1000500.0 * clamp(uCtrlParam, 0.0, 500.0);
    float total = 0.0;
    vec2 pStar = vec2(0.0);
    vec2 qStar = vec2(0.0);
    vec2 moved = v;
    bool onPoint = false;
    for (int i = 0; i < CTRL_COUNT; ++i) {
        if (i >= uCtrlCount) break;
        vec2 d = uSrcPts[i] - v;
        float denominator = eps + uAlpha * dot(d, d);
        if (denominator <= 0.0) {
            onPoint = true;
            moved = uDstPts[i];
        } else {
            float w = 1.0 / denominator;
            total += w;
            pStar += w * uSrcPts[i];
            qStar += w * uDstPts[i];
        }
    }
    if (!onPoint && total > 0.0) {
        pStar /= total;
        qStar /= total;
        vec2 d = v - pStar;
        float g = 0.0;
        float k = 0.0;
        for (int i = 0; i < CTRL_COUNT; ++i) {
            if (i >= uCtrlCount) break;
            vec2 e = uSrcPts[i] - v;
            float w = 1.0 / (eps + uAlpha * dot(e, e));
            vec2 ph = uSrcPts[i] - pStar;
            vec2 qh = uDstPts[i] - qStar;
            float dotp = dot(d, ph);
            float cross = d.x * ph.y - d.y * ph.x;
            g += w * (qh.x * dotp + qh.y * cross);
            k += w * (qh.y * dotp - qh.x * cross);
        }
        float gk = sqrt(g * g + k * k);
        moved = gk > 0.0 ? qStar + length(d) * vec2(g, k) / gk : qStar;
    }
    gl_Position = vec4(moved * uTexelStep * 2.0 - 1.0, 0.0, 1.0);
    vTexCoord = aTexCoord;
}
