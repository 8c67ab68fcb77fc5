// The partner's look on a face's mesh: the frame copy at the partner's
// texture coordinate, weighted by the partner's softened mask and
// premultiplied for the (one, one - source alpha) blend.
precision mediump float;
varying vec2 vTexCoord;
uniform sampler2D uSrcTex;
uniform sampler2D uMaskTex;
void main() {
    vec4 color = texture2D(uSrcTex, vTexCoord);
    float m = texture2D(uMaskTex, vTexCoord).r;
    gl_FragColor = color * m;
}
