// Eye mask: the "eyeMask" image placed on the uMaskSize region at
// uMaskOffset of the standard face (standard pixels);
//   q = (vStandardFaceUV * uStandardSize - uMaskOffset) / uMaskSize
//   out = uStandardEyeMaskTex at q, (0, 0, 0, 0) outside [0, 1]^2.
precision highp float;
uniform sampler2D uStandardEyeMaskTex;
uniform vec2 uMaskSize;
uniform vec2 uMaskOffset;
uniform vec2 uStandardSize;
varying vec2 vStandardFaceUV;
void main() {
    vec2 q = (vStandardFaceUV * uStandardSize - uMaskOffset) / uMaskSize;
    vec4 mask = vec4(0.0);
    if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0) mask = texture2D(uStandardEyeMaskTex, q);
    gl_FragColor = mask;
}
