// Circle warp of the deformation kind. Lengths are in hundreds of pixels.
// Each output pixel inside the circle shows the input from where the point
// warp would have moved it here: radially, row 0 of the table maps the
// destination fraction of the ray from the displaced centre to the source
// fraction; as a translation, the fading shift is inverted by iteration.
// The result is blended with the undeformed position by the deform factor,
// and resampled with sampleWarpedFrame, which the renderer puts in front:
// near the frame's edge only the move along it stays.
// The table is read between its entries (and towards 1 at the rim): a
// nearest read would pull each band of the circle from a single radius,
// rings of smeared content and a step at the rim.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uDecal;
uniform sampler2D uTable;
uniform vec2 uDecalDim;
// Entries of the radial row, texels of a row.
uniform vec2 uTableSize;
struct DeformParams {
    vec2 center;
    vec2 size;
    vec2 centerOffset;
    int transfer;
    float deformFactor;
};
uniform DeformParams uDeform;

void main() {
    vec2 X = vTexCoord * uDecalDim;
    vec2 C = uDeform.center;
    vec2 V = uDeform.centerOffset;
    float R = uDeform.size.x * 0.5;
    if (R <= 0.0 || length(X - C) > R) {
        gl_FragColor = texture2D(uDecal, vTexCoord);
        return;
    }
    vec2 S = X;
    if (uDeform.transfer == 1) {
        vec2 P = X;
        for (int i = 0; i < 12; ++i) {
            vec2 d = P - C;
            P = X - V * max(1.0 - dot(d, d) / (R * R), 0.0);
        }
        S = P;
    } else {
        vec2 D = C + V;
        vec2 e = X - D;
        float len = length(e);
        if (len <= 1e-6) {
            S = D;
        } else {
            vec2 dir = e / len;
            float b = dot(V, dir);
            float disc = b * b - (dot(V, V) - R * R);
            if (disc > 0.0) {
                float reach = -b + sqrt(disc);
                float tau = clamp(len / reach, 0.0, 1.0);
                float sigma = 0.0;
                float n = uTableSize.x;
                if (n >= 1.0) {
                    float f = tau * n;
                    float i = min(floor(f), n - 1.0);
                    float s0 = texture2D(uTable, vec2((i + 0.5) / uTableSize.y, 0.25)).r;
                    float s1 = i + 1.0 < n ? texture2D(uTable, vec2((i + 1.5) / uTableSize.y, 0.25)).r : 1.0;
                    sigma = mix(s0, s1, f - i);
                }
                S = D + dir * sigma * reach;
            }
        }
    }
    S = mix(X, S, uDeform.deformFactor);
    gl_FragColor = sampleWarpedFrame(uDecal, S / uDecalDim);
}
