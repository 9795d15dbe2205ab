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
