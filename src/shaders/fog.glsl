// 64-entry exponential fog table, indexed by four steps per doubling of the
// fragment's clip-space depth. Index 64 reads as full fog.
float fog_density(uint index) { return index >= 64u ? 1.0 : scene.fog_table[index]; }

vec3 apply_fog(vec3 rgb) {
    float d = gl_FragCoord.z / gl_FragCoord.w;
    // Clamped first so a depth of 0 (log2 gives -inf) cannot turn into NaN.
    float x = clamp(4.0 * log2(d * 0.5), 0.0, 64.0);
    float lo = floor(x);
    float hi = ceil(x);
    float f = mix(fog_density(uint(lo)), fog_density(uint(hi)), x - lo);
    return mix(rgb, scene.fog_colour, f);
}
