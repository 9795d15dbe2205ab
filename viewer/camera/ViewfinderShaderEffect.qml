import QtQuick 2.4

// The exposure assist over a live picture: clipped pixels take a solid warning colour, crushed
// ones a second colour, and a chosen band of middle luminance a moving stripe pattern (the
// middle zebra). Each marking is switched off by a limit out of range (an over-exposure limit
// above 1, an under-exposure limit below 0, a negative band minimum), so with no marking wanted
// the element draws the plain picture.
ShaderEffect {
    id: viewfinderShader

    property variant source
    property Image patternSource
    // Phase of the stripes, 0 to 1: one tile's slide along the diagonal.
    property real patternAnimationState: 0
    // Largest-channel value above which a pixel counts as clipped.
    property real overexposureLimit: 1
    // Luminance below which an opaque pixel counts as crushed.
    property real underexposureLimit: 0
    // Luminance band of the middle zebra, bounds excluded.
    property real middleZebraValueMin: -0.1
    property real middleZebraValueMax: -0.1
    property color overexposureColor: "#ff0000"
    property color underexposureColor: "#0000ff"

    // The stripes move one tile every two seconds while the band is on and stand still where
    // they stopped while it is off.
    NumberAnimation on patternAnimationState {
        from: 0
        to: 1
        duration: 2000
        easing.type: Easing.Linear
        loops: Animation.Infinite
        running: viewfinderShader.middleZebraValueMin >= 0
    }

    // The standard vertex stage of ShaderEffect, spelled out: with the built-in one Qt's scene
    // graph compiles the program itself and `status` never turns to Compiled.
    vertexShader: "
        uniform highp mat4 qt_Matrix;
        attribute highp vec4 qt_Vertex;
        attribute highp vec2 qt_MultiTexCoord0;
        varying highp vec2 qt_TexCoord0;
        void main() {
            qt_TexCoord0 = qt_MultiTexCoord0;
            gl_Position = qt_Matrix * qt_Vertex;
        }"

    // Luminance with the Rec. 709 weights judges crushing and the band; the largest channel
    // judges clipping, which a saturated red or blue reaches long before the luminance does.
    // The first rule that holds wins: over, then under, then the band. Only fully opaque
    // pixels count as crushed, so the clear ground around a fisheye circle stays unmarked. The
    // tile repeats 90 times across each side and replaces the pixel, alpha included.
    fragmentShader: "
        varying highp vec2 qt_TexCoord0;
        uniform highp sampler2D source;
        uniform highp sampler2D patternSource;
        uniform lowp float patternAnimationState;
        uniform lowp float overexposureLimit;
        uniform lowp float underexposureLimit;
        uniform lowp float middleZebraValueMin;
        uniform lowp float middleZebraValueMax;
        uniform lowp vec4 overexposureColor;
        uniform lowp vec4 underexposureColor;
        uniform lowp float qt_Opacity;
        void main() {
            lowp vec4 c = texture2D(source, qt_TexCoord0);
            lowp float luma = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
            lowp float maxval = max(c.r, max(c.g, c.b));
            if (overexposureLimit <= 1.0 && maxval > overexposureLimit) {
                c = overexposureColor;
            } else if (underexposureLimit >= 0.0 && c.a >= 1.0 && luma < underexposureLimit) {
                c = underexposureColor;
            } else if (middleZebraValueMin >= 0.0 && luma > middleZebraValueMin
                       && luma < middleZebraValueMax) {
                c = texture2D(patternSource, fract(qt_TexCoord0 * 90.0 - patternAnimationState));
            }
            gl_FragColor = c * qt_Opacity;
        }"
}
