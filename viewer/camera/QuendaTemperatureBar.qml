import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"
import CaptureDevice 1.0

// A small circular temperature gauge: a caption above a ring whose lit arc grows clockwise from
// 12 o'clock with the temperature, green, yellow or red by two thresholds, the reading in the
// middle. A click switches between Celsius and Fahrenheit with a short fade of the reading; two
// dots under it, shown on hover, tell which unit is on. No reading shows "-" and an empty ring.
Column {
    id: root

    property string label
    property int temperature: 0
    property bool fahrenheitMode: false
    property int temperatureHigh: 70
    property int temperatureCritical: 90
    property int temperatureMax: 100
    readonly property int temperatureStateOk: 0
    readonly property int temperatureStateHigh: 1
    readonly property int temperatureStateCritical: 2
    readonly property int temperatureState: temperature < temperatureHigh
                                            ? temperatureStateOk
                                            : (temperature < temperatureCritical
                                               ? temperatureStateHigh : temperatureStateCritical)
    // Rounded to the nearest degree: an int property would cut 98.6 to 98.
    readonly property int _temperatureFahrenheit: Math.round(32 + 1.8 * root.temperature)
    property alias temperatureTextObjectName: temperatureTextItem.objectName

    // The user clicked the gauge; emitted before the gauge starts its own switch.
    signal switchFahrenheitMode()

    // Shows `startValue` at once, then animates to the opposite unit.
    function triggerFahrenheitModeSwitch(startValue) {
        root.fahrenheitMode = startValue
        switchFahrenheitModeAnimation.restart()
    }

    spacing: 6

    Text {
        id: titleLabel
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.label
        color: Style.color.foregroundT
        font.pixelSize: 8
        font.family: QuendaFonts.regularText.name
        font.capitalization: Font.AllUppercase
    }

    Item {
        width: circleBarBackground.width
        height: circleBarBackground.height

        // The ring with a tick at 12 o'clock and two turned copies whose ticks mark the
        // thresholds; only the texture of the track and the arc.
        Image {
            id: circleBarBackground
            source: "images/circle-bar-background-small.png"
            visible: false

            Image {
                id: circleBarBackgroundCritical
                source: "images/circle-bar-background-small.png"
                rotation: root.temperatureCritical / root.temperatureMax * 360
            }

            Image {
                id: circleBarBackgroundHigh
                source: "images/circle-bar-background-small.png"
                rotation: root.temperatureHigh / root.temperatureMax * 360
            }
        }

        ShaderEffectSource {
            id: shaderSource
            anchors.fill: circleBarBackground
            sourceItem: circleBarBackground
            opacity: 0.2
            hideSource: true
        }

        Text {
            id: temperatureTextItem
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: -6
            anchors.verticalCenterOffset: -2
            font.pixelSize: 36
            font.family: QuendaFonts.lightHeadline.name
            font.weight: Font.Light
            color: ringBarItem.barColor
            text: root.fahrenheitMode ? root._temperatureFahrenheit : root.temperature

            states: State {
                name: "invalid"
                when: root.temperature === CaptureDevice.InvalidTemperature
                PropertyChanges {
                    target: temperatureTextItem
                    text: "-"
                    anchors.horizontalCenterOffset: 0
                }
            }

            Text {
                id: temperatureUnitTextItem
                anchors.top: parent.top
                anchors.topMargin: 8
                anchors.left: parent.right
                font.pixelSize: 18
                font.family: QuendaFonts.lightHeadline.name
                font.weight: Font.Light
                color: ringBarItem.barColor
                text: root.fahrenheitMode ? "°F" : "°C"
                visible: root.temperature !== CaptureDevice.InvalidTemperature
            }
        }

        MouseArea {
            id: mouseArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                root.switchFahrenheitMode()
                switchFahrenheitModeAnimation.restart()
            }
        }

        // The reading fades out, changes unit while invisible and fades back; the dots move
        // at the start. The actions leave the bindings of what they set in place.
        SequentialAnimation {
            id: switchFahrenheitModeAnimation
            PropertyAction {
                target: circleBarToggleIndicator
                property: "initialMode"
                value: root.fahrenheitMode
            }
            NumberAnimation {
                target: temperatureTextItem
                property: "opacity"
                to: 0
                duration: 200
                easing.type: Easing.InOutQuad
            }
            PauseAnimation {
                duration: 100
            }
            PropertyAction {
                target: root
                property: "fahrenheitMode"
                value: !root.fahrenheitMode
            }
            NumberAnimation {
                target: temperatureTextItem
                property: "opacity"
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }

        CircleBarToggleIndicator {
            id: circleBarToggleIndicator
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            selectedColor: ringBarItem.barColor
            unselectedColor: "#20ffffff"
            opacity: mouseArea.containsMouse ? 1 : 0
            initialMode: !root.fahrenheitMode
        }

        // The arc: a hard-edged mask of the ring texture.
        ShaderEffect {
            id: ringBarItem

            property real sliderValue: Math.max(0.1, Math.min(root.temperature
                                                              / root.temperatureMax, 1))
            property real currentAngle: -Math.PI / 2 + sliderValue * 2 * Math.PI
            property color barColor: root.temperatureState === root.temperatureStateOk
                                     ? Style.color.activeMedium
                                     : (root.temperatureState === root.temperatureStateHigh
                                        ? Style.color.warning : Style.color.attention)
            property variant source: shaderSource
            property point center: Qt.point(0.5, 0.5)

            anchors.fill: shaderSource

            Behavior on barColor {
                ColorAnimation {
                    duration: 200
                }
            }

            states: State {
                name: "invalid"
                when: root.temperature === CaptureDevice.InvalidTemperature
                PropertyChanges {
                    target: ringBarItem
                    barColor: Style.color.attention
                    sliderValue: 0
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

            // A point of the ring at clockwise angle phi from 12 o'clock is lit when phi is at
            // most the arc's end plus 0.04 rad. Right of a thin strip at 12 o'clock in the
            // upper half the angle is taken a full turn on, so the arc starts at 12 o'clock.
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
                    if (difX < -0.02 && difY > 0.0)
                        angle += 2.0 * PI;
                    angle += 0.04;
                    highp float a = -(atan(difY, difX) + PI - angle) * 0.1591549;
                    lowp float visible = a >= 0.0 ? 1.0 : 0.0;
                    gl_FragColor = visible * pix * qt_Opacity * barColor;
                }"
        }
    }
}
