import QtQuick 2.4

// A grid of ten by ten cells drawn as one-pixel lines at half opacity over a camera picture. The
// picture is sampled only to leave its pure black parts (the dark ground around a fisheye image
// circle) without lines; it is not drawn, so the grid lies over the item that shows the picture
// and fills the same rectangle.
ShaderEffect {
    id: grid

    // The lines' colour; its own alpha is not used, the lines are always at half opacity.
    property color linecolor: "purple"
    // The picture: any texture provider (an item with a layer, a ShaderEffectSource, an Image).
    property variant source

    anchors.fill: parent
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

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

    // Lines fall on the pixel columns (rows) that are whole multiples of a tenth of the width
    // (height), rounded down, column (row) 0 included; a crossing is no darker than a line. An
    // item under ten pixels has no interval to repeat and gets no lines.
    fragmentShader: "
        varying highp vec2 qt_TexCoord0;
        uniform highp float width;
        uniform highp float height;
        uniform highp vec4 linecolor;
        uniform sampler2D source;
        uniform lowp float qt_Opacity;
        void main() {
            highp float column = width * qt_TexCoord0.x;
            highp float row = height * qt_TexCoord0.y;
            lowp vec4 c = texture2D(source, qt_TexCoord0);
            highp float widthInterval = floor(width / 10.0);
            highp float heightInterval = floor(height / 10.0);
            lowp float alpha = 0.0;
            if (widthInterval >= 1.0 && heightInterval >= 1.0) {
                highp float mw = floor(mod(column, widthInterval));
                highp float mh = floor(mod(row, heightInterval));
                lowp float a = step(0.5, mw);
                lowp float b = step(0.5, mh);
                alpha = (a == 1.0 && b == 1.0) ? 0.0 : 0.5;
            }
            if (c.r == 0.0 && c.g == 0.0 && c.b == 0.0)
                alpha = 0.0;
            gl_FragColor = vec4(linecolor.rgb * alpha, alpha) * qt_Opacity;
        }"
}
