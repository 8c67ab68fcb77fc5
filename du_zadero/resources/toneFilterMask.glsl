// The style's masks (B, G, R bytes) add (positive - negative) x strength.
uniform sampler2D maskPosTexture;
uniform sampler2D maskNegTexture;
uniform float has_mask;

vec3 toneApplyMask(vec3 result, vec2 at, float strength) {
    if (has_mask > 0.5) {
        vec3 pos = texture2D(maskPosTexture, at).bgr;
        vec3 neg = texture2D(maskNegTexture, at).bgr;
        result += (pos - neg) * strength;
    }
    return clamp(result, 0.0, 1.0);
}
