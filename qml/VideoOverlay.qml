import QtQuick 2.4
import VideoLayerItem 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

// The information overlay: the native heading display (yaw read-out and degree ruler) in a
// square of half the overlay's width at its centre, the elapsed time left and the total time
// right of the read-out, all drawn through one texture whose outer tenth on each side fades to
// nothing so the display floats on the picture. Reads `playItem` from the creating scope.
Item {
    id: root

    property alias durationText: durationTextItem.text
    property alias elapsedText: elapsedTextItem.text
    // Pixel size of both time texts.
    property real _fontSize: 0.03 * root.width

    layer.enabled: visible

    VideoLayerItem {
        id: videoLayerItem
        width: 0.5 * root.width
        height: width
        anchors.centerIn: parent
        viewYaw: playItem.yaw
        viewPitch: playItem.pitch
        // Drawn only through the shader effect below.
        visible: false

        Text {
            id: elapsedTextItem
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -0.005 * root.height
            anchors.right: parent.horizontalCenter
            anchors.rightMargin: 0.06 * root.width
            font.family: QuendaFonts.regularText.name
            font.pixelSize: root._fontSize
            font.weight: Font.Normal
            color: "#b0b0b0"
        }

        Text {
            id: durationTextItem
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -0.005 * root.height
            anchors.left: parent.horizontalCenter
            anchors.leftMargin: 0.06 * root.width
            font.family: QuendaFonts.regularText.name
            font.pixelSize: root._fontSize
            font.weight: Font.Normal
            color: "#b0b0b0"
        }
    }

    ShaderEffectSource {
        id: flickableAreaSource
        anchors.fill: videoLayerItem
        sourceItem: videoLayerItem
        hideSource: true
        visible: false
    }

    ShaderEffect {
        property variant src: flickableAreaSource
        width: videoLayerItem.width
        height: videoLayerItem.height
        anchors.centerIn: parent
        // The middle 80 % of the square unchanged, the outer 10 % on each side fading
        // linearly to nothing at the edge.
        fragmentShader: "
            #version 150
            in vec2 qt_TexCoord0;
            uniform float qt_Opacity;
            uniform sampler2D src;
            out vec4 fragColor;
            void main() {
                vec4 texel = texture(src, qt_TexCoord0);
                float dist = abs(qt_TexCoord0.x - 0.5) * 10.0;
                fragColor = texel * min(1.0, 5.0 - dist) * qt_Opacity;
            }"
    }
}
