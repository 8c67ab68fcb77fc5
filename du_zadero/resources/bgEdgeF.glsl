// The frame with the edge colour laid over the band (softened over the
// band's four neighbours); opaque, so the (source alpha, one minus source
// alpha) blend writes it as it is.
precision highp float;
varying vec2 vTexCoord;
varying vec2 vMaskCoord;
uniform sampler2D edgeMaskTex;
uniform sampler2D inTex;
uniform vec4 edgeColor;
uniform vec2 pixelSize;
void main() {
    vec4 src = texture2D(inTex, vTexCoord);
    float e = 4.0 * texture2D(edgeMaskTex, vMaskCoord).r;
    e += texture2D(edgeMaskTex, vMaskCoord + vec2(pixelSize.x, 0.0)).r;
    e += texture2D(edgeMaskTex, vMaskCoord - vec2(pixelSize.x, 0.0)).r;
    e += texture2D(edgeMaskTex, vMaskCoord + vec2(0.0, pixelSize.y)).r;
    e += texture2D(edgeMaskTex, vMaskCoord - vec2(0.0, pixelSize.y)).r;
    float a = clamp(e / 8.0, 0.0, 1.0) * edgeColor.a;
    gl_FragColor = vec4(mix(src.rgb, edgeColor.rgb, a), 1.0);
}
