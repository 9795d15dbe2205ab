import QtQuick 2.4
import JOV 1.0
import "qrc:/QuendaStyles"

// The camera rig's spirit level over the centre of the camera grid: a dot moves away from a
// grey ring as the rig's pitch and roll grow, green while inside the ring and purple outside,
// and hovering shows both angles and an advice text. A rig that reports lying face down or
// upside down gets a hint at the top of the disc.
//
// The camera view declares it in its view area, after the advice box, so it is drawn above the
// pictures in every view mode, and centres it on the grid. It reads through the view's context:
// `cameraView` (its `viewEnabled`, `enablePitchRoll`, `cameraPitch`, `cameraRoll`, the latter
// two in eighths of a degree; its `cameraOrientationChanged(orientationType)`, which the view's
// creator declares and emits with a `FrameSource` value), `viewControls.isRemote` and
// `cameraAngleMessageItem` (the advice box). The disc exists only while the
// view is enabled and the level is switched on; the orientation lives on here across reloads.
Loader {
    id: angleComponentLoader

    // The last orientation the rig reported, and the hint it gives.
    property int orientationType: -1
    property string cameraOrientationHint: ""

    width: 120
    height: 120
    sourceComponent: cameraView.viewEnabled && cameraView.enablePitchRoll ? cameraAngleComponent : null

    // Only a camera controlled from afar reports its orientation.
    Connections {
        target: viewControls.isRemote ? cameraView : null
        ignoreUnknownSignals: true

        function onCameraOrientationChanged(orientationType) {
            console.log("CAMERA ORIENTATION CHANGED", orientationType)
            if (orientationType === FrameSource.FACE_DOWN)
                angleComponentLoader.cameraOrientationHint = qsTr("Facing Down")
            else if (orientationType === FrameSource.DEFAULT)
                angleComponentLoader.cameraOrientationHint = ""
            else if (orientationType === FrameSource.UPSIDE_DOWN)
                angleComponentLoader.cameraOrientationHint = qsTr("Upside Down")
            else if (orientationType === FrameSource.OTHER)
                angleComponentLoader.cameraOrientationHint = ""
            angleComponentLoader.orientationType = orientationType
        }
    }

    Component {
        id: cameraAngleComponent

        Rectangle {
            id: largeCircle

            anchors.fill: parent
            visible: true
            color: Style.color.rgba(0, 0, 0, 0.7)
            radius: width * 0.5

            QuendaDialogText {
                id: cameraOrientationHint
                anchors.top: parent.top
                anchors.topMargin: 18
                anchors.horizontalCenter: parent.horizontalCenter
                type: bt2
                color: Style.color.active
                text: angleComponentLoader.cameraOrientationHint
                visible: !mousearea.containsMouse && text !== ""
            }

            MouseArea {
                id: mousearea

                // The advice comes by itself on the first hover only; a click brings it back.
                property bool textHasBeenVisible: false

                function showMessage() {
                    if (currentPositionImage.isInside)
                        cameraAngleMessageItem.showMessage(
                                    "Your VEK camera is horizontally and vertically aligned, as indicated by the \ngreen circle. Consider making adjustments should the circle turn purple.",
                                    6000)
                    else
                        cameraAngleMessageItem.showMessage(
                                    "Please adjust the tilting of your VEK camera to be horizontally and vertically\n aligned, as indicated by a centralised green circle.",
                                    6000)
                    textHasBeenVisible = true
                }

                anchors.fill: parent
                hoverEnabled: true
                onClicked: showMessage()
                onEntered: {
                    if (!textHasBeenVisible)
                        showMessage()
                }
                onExited: cameraAngleMessageItem.text = ""
            }

            // While hovered: pitch and roll in degrees, as the rig reports them. A level rig
            // or an angle of exactly 0 shows none.
            Column {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 27
                width: parent.width
                height: 50
                spacing: 12
                visible: mousearea.containsMouse && !!cameraView.cameraPitch && !!cameraView.cameraRoll

                Item {
                    id: uppertext
                    width: parent.width
                    height: childrenRect.height

                    QuendaText {
                        anchors.left: parent.left
                        anchors.top: parent.top
                        text: qsTr("∼%1°").arg(-cameraView.cameraPitch / 8)
                    }
                    QuendaText {
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.rightMargin: 50
                        text: qsTr("↑")
                    }
                }

                Item {
                    width: parent.width
                    height: childrenRect.height

                    QuendaText {
                        anchors.left: parent.left
                        anchors.top: parent.top
                        text: qsTr("∼%1°").arg(-cameraView.cameraRoll / 8)
                    }
                    QuendaText {
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.rightMargin: 50
                        text: qsTr("←")
                    }
                }
            }

            // The dot: a quarter pixel per eighth of a degree, roll to the right and pitch
            // upwards from the middle, held at the rim beyond it.
            Image {
                id: currentPositionImage

                property bool isInside: false
                // Half a turn, in eighths of a degree: the pitch of a level rig.
                property int pitchOrientation: 1440

                // The dot's offset from the middle before it is held on the disc: x to the
                // left, y downwards. A face-down rig reads its pitch from the full turn.
                function tiltOffset() {
                    var pitch = cameraView.cameraPitch
                    var x = -cameraView.cameraRoll / 4
                    var y = -(pitch - pitchOrientation) / 4
                    var orientation = angleComponentLoader.orientationType
                    if (orientation === FrameSource.FACE_DOWN) {
                        if (pitch > 2680)
                            y = (pitch - 2880) / 4
                        else if (pitch < -2680)
                            y = (pitch + 2880) / 4
                    } else if (orientation === FrameSource.UPSIDE_DOWN) {
                        y = (pitch + pitchOrientation) / 4
                    }
                    return { x: x, y: y }
                }

                // The offset held within the disc: beyond its edge the dot stops touching the
                // rim, in the same direction.
                function heldOnDisc(x, y) {
                    var discRadius = parent.width / 2
                    if (x * x + y * y <= discRadius * discRadius)
                        return { x: x, y: y }
                    var angle = Math.atan2(y, x)
                    var rim = discRadius - width / 2
                    return { x: Math.cos(angle) * rim, y: Math.sin(angle) * rim }
                }

                function valueInXRange() {
                    if (cameraView.cameraRoll == 0)
                        return 0
                    var offset = tiltOffset()
                    return heldOnDisc(offset.x, offset.y).x
                }

                function valueInYRange() {
                    var offset = tiltOffset()
                    // Without roll the dot moves straight up or down.
                    var x = offset.x == 0 ? 1e-11 : offset.x
                    return heldOnDisc(x, offset.y).y
                }

                // Whether the dot's top-left corner lies inside `circle`.
                function isIn(circle) {
                    var dx = x - (circle.x + circle.width / 2)
                    var dy = y - (circle.y + circle.height / 2)
                    var radius = circle.width / 2
                    return dx * dx + dy * dy < radius * radius
                }

                width: 12
                height: 12
                visible: !mousearea.containsMouse && !!cameraView.cameraPitch && !!cameraView.cameraRoll
                source: isInside ? "images/circle-spirit-level-green-34.png"
                                 : "images/circle-spirit-level-purple-34.png"
                x: parent.width / 2 - width / 2 - valueInXRange()
                y: parent.height / 2 - height / 2 + valueInYRange()
                onXChanged: isInside = isIn(centerCircle)
                onYChanged: isInside = isIn(centerCircle)
            }

            Image {
                id: centerCircle
                width: 34
                height: 34
                source: "images/circle-spirit-level-grey-34.png"
                visible: !mousearea.containsMouse
                x: parent.width / 2 - width / 2
                y: parent.height / 2 - height / 2
            }
        }
    }
}
