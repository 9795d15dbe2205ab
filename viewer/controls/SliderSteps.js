.pragma library

// Rules shared by the sliders of the camera views and of the control library: where a fraction
// of the handle track lands on the scale, and which marker artwork a colour mode uses.

// A fraction of the track held to the track's ends.
function clampFraction(p) {
    return Math.min(1, Math.max(0, p))
}

// The value at the track fraction p (0 to 1). Continuous while stepSize is 0 or less; otherwise
// whole steps counted from min, a half rounding up, and the right end exactly max even when the
// span is not a whole number of steps. `range` is the span in steps (stepped) or in value units.
function valueAt(p, min, stepSize, range) {
    if (stepSize <= 0)
        return min + p * range
    if (p < 1)
        return min + stepSize * Math.round(p * range)
    return min + stepSize * range
}

// The artwork of a slider's colour mode: `slider` carries `mode`, `activemode` and `remotemode`.
// Any other mode draws nothing and says so.
function imageForMode(slider, activeImage, remoteImage) {
    if (slider.mode === slider.activemode)
        return activeImage
    if (slider.mode === slider.remotemode)
        return remoteImage
    console.warn("Unknown overlay mode asked: " + slider.mode)
    return ""
}

// A slider's value read-out: `value` in fixed-point notation with `decimals` digits after the
// point, a fractional count cut to its whole part (no count is 0), an exact half rounded up.
// Counts outside 0 to 20 are refused with a RangeError, so a binding showing the text keeps what
// it showed.
function fixedText(value, decimals) {
    var digits = Math.trunc(decimals) || 0
    if (digits < 0 || digits > 20)
        throw new RangeError("digits after the point must be between 0 and 20: " + decimals)
    return value.toFixed(digits)
}
