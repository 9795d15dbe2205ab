import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A circular gauge of a fraction: a faint ring with ticks at the two levels, a coloured arc
// growing counter-clockwise from 12 o'clock, the value in large digits with a title above and a
// caption below. The arc and the digits turn green, yellow or red as the fraction falls to the
// warning and the critical level. A click emits clicked(), with which a user switches between
// two ways of showing its reading; two dots shown on hover tell which way is on.
Item {
    id: root

    property real value: 0
    property alias valueTransitionEnabled: valueTransition.enabled
    // The fraction as drawn: it follows `value` smoothly.
    property real _value: value
    property string valueText: _value
    property string text
    property string title
    property bool initialMode: true
    property bool modeToggleEnabled: true
    readonly property int valueState: overrideValueState !== valueStateInvalid
                                      ? overrideValueState : _currentValueState
    readonly property int valueStateOk: 0
    readonly property int valueStateWarning: 1
    readonly property int valueStateCritical: 2
    readonly property int valueStateInvalid: -1
    property int overrideValueState: valueStateInvalid
    // From the raw value, not the smoothed one; a value equal to a level falls to the lower state.
    readonly property int _currentValueState: value > valueWarningLevel
                                              ? valueStateOk
                                              : (value > valueCriticalLevel ? valueStateWarning
                                                                            : valueStateCritical)
    property alias valueTextItem: valueTextItem
    property alias textTextItem: textTextItem
    property real valueWarningLevel: 0
    property real valueCriticalLevel: 0

    signal clicked()

    width: circleBarBackground.width
    height: circleBarBackground.height

    // About 1.4 s for a full sweep.
    Behavior on _value {
        id: valueTransition
        SmoothedAnimation {
            velocity: 0.7
            easing.type: Easing.InOutSine
        }
    }

    // The ring with a tick at 12 o'clock, and two turned copies whose ticks mark the levels. It
    // is only the texture of the track and of the arc.
    Image {
        id: circleBarBackground
        source: "images/circle-bar-background.png"
        visible: false

        Image {
            id: circleBarBackgroundWarning
            source: "images/circle-bar-background.png"
            rotation: root.valueWarningLevel * -360
            visible: root.valueWarningLevel > 0
        }

        Image {
            id: circleBarBackgroundCritical
            source: "images/circle-bar-background.png"
            rotation: root.valueCriticalLevel * -360
            visible: root.valueCriticalLevel > 0
        }
    }

    ShaderEffectSource {
        id: shaderSource
        anchors.fill: circleBarBackground
        sourceItem: circleBarBackground
        hideSource: true
        opacity: 0.2
    }

    Text {
        id: valueTextItem
        anchors.centerIn: parent
        font.pixelSize: 42
        font.family: QuendaFonts.lightHeadline.name
        font.weight: Font.Light
        color: ringBarItem.barColor
        text: root.valueText
    }

    Text {
        id: textTextItem
        anchors.centerIn: parent
        anchors.verticalCenterOffset: parent.height * 0.24
        font.pixelSize: 11
        font.family: QuendaFonts.regularText.name
        color: "#ffffff"
        opacity: 0.3
        text: root.text
    }

    Text {
        id: titleTextItem
        anchors.centerIn: parent
        anchors.verticalCenterOffset: parent.height * -0.22
        font.pixelSize: 11
        font.family: QuendaFonts.regularText.name
        color: "#ffffff"
        opacity: 0.3
        text: root.title
        visible: text.length > 0
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        enabled: root.modeToggleEnabled
        hoverEnabled: true
        onClicked: root.clicked()
    }

    CircleBarToggleIndicator {
        id: circleBarToggleIndicator
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        selectedColor: ringBarItem.barColor
        unselectedColor: "#20ffffff"
        opacity: mouseArea.containsMouse ? 1 : 0
        initialMode: root.initialMode
    }

    // The arc: a hard-edged mask of the ring texture, so a new fraction or colour changes only
    // the shader's values.
    ShaderEffect {
        id: ringBarItem

        property real sliderValue: Math.max(0, Math.min(root._value, 1))
        property real currentAngle: Math.PI / 2 + sliderValue * 2 * Math.PI
        property color barColor: root.valueState === root.valueStateOk
                                 ? Style.color.activeMedium
                                 : (root.valueState === root.valueStateWarning
                                    ? Style.color.warning : Style.color.attention)
        property variant source: shaderSource
        property point center: Qt.point(0.5, 0.5)

        anchors.fill: shaderSource
        visible: sliderValue > 0

        Behavior on barColor {
            ColorAnimation {
                duration: 200
            }
        }

        // Spelled out so that `status` reports the compiled program.
        vertexShader: "
            uniform highp mat4 qt_Matrix;
            attribute highp vec4 qt_Vertex;
            attribute highp vec2 qt_MultiTexCoord0;
            varying highp vec2 qt_TexCoord0;
            void main() {
                qt_TexCoord0 = qt_MultiTexCoord0;
                gl_Position = qt_Matrix * qt_Vertex;
            }"

        // A point at angle atan(difY, difX) (0 at 9 o'clock, growing clockwise) is lit when it
        // lies within `currentAngle` - pi/2 of 12 o'clock counter-clockwise. Right of a thin
        // strip at 12 o'clock in the upper half the angle is a full turn further on.
        fragmentShader: "
            varying highp vec2 qt_TexCoord0;
            uniform sampler2D source;
            uniform lowp float qt_Opacity;
            uniform highp vec2 center;
            uniform highp float currentAngle;
            uniform lowp vec4 barColor;
            const highp float PI = 3.14159265;
            void main() {
                lowp vec4 pix = texture2D(source, qt_TexCoord0);
                highp float difX = center.x - qt_TexCoord0.x;
                highp float difY = center.y - qt_TexCoord0.y;
                highp float angle = currentAngle;
                if (difX < -0.012 && difY > 0.0)
                    angle -= 2.0 * PI;
                highp float a = (atan(difY, difX) - PI + angle) * 0.1591549;
                lowp float visible = a >= 0.0 ? 1.0 : 0.0;
                gl_FragColor = visible * pix * qt_Opacity * barColor;
            }"
    }
}
