// Lip smoothing: out = (mix(S.rgb, B.rgb, clamp(strength, 0, 1)), S.a), S the
// frame and B its light blur at vTexCoord.
precision highp float;
uniform sampler2D inputImageTexture;
uniform sampler2D uBlurTexture;
uniform float strength;
varying vec2 vTexCoord;
void main() {
    vec4 src = texture2D(inputImageTexture, vTexCoord);
    vec4 blur = texture2D(uBlurTexture, vTexCoord);
    gl_FragColor = vec4(mix(src.rgb, blur.rgb, clamp(strength, 0.0, 1.0)), src.a);
}
