// Y, Cr, Cb with the fixed-point coefficients of the CPU colour kernels
// (centre 128 of 255).
const float kToneCentre = 128.0 / 255.0;

vec3 toneToYcrcb(vec3 rgb) {
    float y = dot(rgb, vec3(4899.0, 9617.0, 1868.0) / 16384.0);
    return clamp(vec3(y, (rgb.r - y) * (11682.0 / 16384.0) + kToneCentre,
                      (rgb.b - y) * (9241.0 / 16384.0) + kToneCentre), 0.0, 1.0);
}

vec3 toneFromYcrcb(vec3 ycc) {
    float cr = ycc.y - kToneCentre;
    float cb = ycc.z - kToneCentre;
    return clamp(vec3(ycc.x + cr * (22987.0 / 16384.0),
                      ycc.x - cr * (11698.0 / 16384.0) - cb * (5636.0 / 16384.0),
                      ycc.x + cb * (29049.0 / 16384.0)), 0.0, 1.0);
}
