import QtQuick 2.8

// Test stand-in for the camera host's live fisheye picture. While `showTexture` is set it draws
// a code that tells where each pixel came from: inside the image circle (radius
// targetRadius / 1024 of half the side) red = s and green = t (the texture coordinates, 0 at
// the top left) and blue = sourceId x 32 / 255; black outside the circle. Nothing otherwise.
// `shouldAnimate` turns true when the multi-camera manager stand-in registers the item.
Item {
    id: root

    property var provider
    property int sourceId: 0
    property bool showTexture: false
    property real zoom: 1
    property real targetRadius: 990
    property bool shouldAnimate: false

    ShaderEffect {
        anchors.fill: parent
        visible: root.showTexture
        property real radius: root.targetRadius / 1024
        property real blue: root.sourceId * 32 / 255
        property size itemSize: Qt.size(width, height)
        fragmentShader: GraphicsInfo.profile === GraphicsInfo.OpenGLCoreProfile ? coreShader : classicShader

        readonly property string body: "
            void main() {
                vec2 offset = (qt_TexCoord0 - vec2(0.5)) * itemSize;
                bool inside = length(offset) < radius * 0.5 * min(itemSize.x, itemSize.y);
                vec4 code = inside ? vec4(qt_TexCoord0.x, qt_TexCoord0.y, blue, 1.0)
                                   : vec4(0.0, 0.0, 0.0, 1.0);
                FRAG_COLOR = code * qt_Opacity;
            }"
        readonly property string coreShader: "#version 150
            in vec2 qt_TexCoord0;
            uniform float qt_Opacity;
            uniform float radius;
            uniform float blue;
            uniform vec2 itemSize;
            out vec4 fragColor;
            #define FRAG_COLOR fragColor
            " + body
        readonly property string classicShader: "
            varying highp vec2 qt_TexCoord0;
            uniform lowp float qt_Opacity;
            uniform highp float radius;
            uniform highp float blue;
            uniform highp vec2 itemSize;
            #define FRAG_COLOR gl_FragColor
            " + body
    }
}
