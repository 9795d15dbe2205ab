import QtQuick 2.4
import QtQuick.Window 2.2
import QuendaView 1.0
import "qrc:/QuendaStyles"

// The camera rig's live picture as a 360-degree view: dragging looks around, and the view moves
// between the application window and a head-mounted display. The player owns a headset device
// unless it is handed one, recentres the headset on every entry into headset view, forwards the
// device's disconnect and laptop-lid signals, turns to the headset when the lid closes, and
// gives the headset one of two overlay pictures: the safety warning or a "Signal Lost" notice.
//
// Reads through the creator's context: `cameraView.flipViews` (the rig hangs upside down) and
// `mainWindow` (keeps the keyboard focus while the picture goes to the headset).
Item {
    id: root

    property bool viewInHMD: false
    property bool headTrackingEnabled: false
    property bool showHmdSignalWarning: false
    property bool showHSWOverlay: false
    property var provider
    // Any device object: devices differ in which of the forwarded signals they have.
    property QtObject ovrDevice: useExternalOvrDevice ? externalOvrDevice : defaultOvrDeviceLoader.item
    property bool useExternalOvrDevice: false
    property QtObject externalOvrDevice: null
    property alias quendaView: quendaView

    signal doubleClicked()
    signal hmdDisconnected()
    signal lidClosed()
    signal lidOpened()

    // Toggles between window view and headset view. Elsewhere than on Windows the view itself
    // moves into the headset's window; on Windows it stays and the view sends its picture to
    // the headset on its own.
    function switchView() {
        root.viewInHMD = !root.viewInHMD
        if (Qt.platform.os === "windows")
            return
        if (root.viewInHMD) {
            hmdWindow.moveToHmd()
            mainWindow.requestActivate()
            quendaView.parent = null
            quendaView.parent = hmdViewContainer
        } else {
            quendaView.parent = null
            quendaView.parent = viewContainer
            hmdWindow.hide()
        }
    }

    // Forwards the device's signals that it has to the player's signals of the same names. A
    // device chosen again is connected once, so each of its signals is forwarded once.
    function connectToOvrDeviceSignals() {
        if (!ovrDevice)
            return
        var names = ["hmdDisconnected", "lidClosed", "lidOpened"]
        for (var i = 0; i < names.length; ++i) {
            var deviceSignal = ovrDevice[names[i]]
            if (deviceSignal === undefined)
                continue
            deviceSignal.disconnect(root[names[i]])
            deviceSignal.connect(root[names[i]])
        }
    }

    clip: true

    onViewInHMDChanged: {
        if (viewInHMD && ovrDevice)
            ovrDevice.recenterPose()
    }
    onOvrDeviceChanged: {
        if (ovrDevice !== null && ovrDevice !== undefined)
            connectToOvrDeviceSignals()
    }
    Component.onCompleted: connectToOvrDeviceSignals()

    onLidClosed: {
        console.log("lid closed")
        if (!root.viewInHMD)
            switchView()
    }
    onLidOpened: {
        delayedDisplayChange.start()
        console.log("Waiting for displays...")
    }

    // The displays take a moment to settle after the lid opens; then the headset window goes
    // back to the headset, unless the device mirrors the headset on the screen.
    Timer {
        id: delayedDisplayChange
        interval: 3000
        repeat: false
        onTriggered: {
            var mirrored = !!root.ovrDevice && root.ovrDevice.isInMirroredMode()
            if (root.viewInHMD && !mirrored) {
                console.log("Waited for 3s to get displays ready")
                hmdWindow.moveToHmd()
                mainWindow.requestActivate()
            }
        }
    }

    Loader {
        id: defaultOvrDeviceLoader
        sourceComponent: defaultOvrDevice
        active: !root.useExternalOvrDevice
    }

    Component {
        id: defaultOvrDevice
        OVRDevice {}
    }

    Item {
        id: viewContainer
        anchors.fill: parent
        opacity: enabled ? 1 : 0

        QuendaView {
            id: quendaView

            // In the window a square covering the container (the clipping cuts the longer
            // overflow); in the headset the size of the headset's window.
            width: root.viewInHMD ? (parent ? parent.width : 0)
                                  : Math.max(viewContainer.width, viewContainer.height)
            height: root.viewInHMD ? (parent ? parent.height : 0) : width
            anchors.centerIn: parent
            invertTracker: cameraView.flipViews
            roll: cameraView.flipViews ? 180 : 0
            quendaProvider: root.provider
            ovr: root.ovrDevice
            visible: true
            preview: !root.viewInHMD
            smooth: true
            headTracking: root.headTrackingEnabled
            overlay: root.showHSWOverlay ? hSWOverlay
                                         : (root.showHmdSignalWarning ? hmdNotificationOverlay : null)
            overlayDisparity: 30

            // Looking around: 0.15 degrees per pixel, right turns the yaw up, down the pitch.
            // Both wrap at 360; the pitch is not held within the poles.
            MouseArea {
                property real prevX
                property real prevY

                anchors.fill: parent
                onPressedChanged: {
                    if (pressed) {
                        prevX = mouseX
                        prevY = mouseY
                    }
                }
                onPositionChanged: {
                    if (!pressed)
                        return
                    var dx = mouse.x - prevX
                    var dy = mouse.y - prevY
                    prevX = mouse.x
                    prevY = mouse.y
                    quendaView.yaw = (quendaView.yaw + 0.15 * dx) % 360
                    quendaView.pitch = (quendaView.pitch + 0.15 * dy) % 360
                }
                onDoubleClicked: root.doubleClicked()
            }

            // The "Signal Lost" notice, drawn only as the headset's overlay picture.
            Item {
                id: hmdNotificationOverlay
                width: 1024
                height: 1024
                visible: false
                layer.enabled: true
                layer.smooth: true

                Rectangle {
                    anchors.fill: parent
                    color: "#000"
                    opacity: 0.7
                }

                Column {
                    id: hmdNotificationItem
                    anchors.centerIn: parent

                    Image {
                        id: hmdNotificationIcon
                        anchors.horizontalCenter: parent.horizontalCenter
                        source: "qrc:/images/icon-notification-warning.png"
                    }

                    Item {
                        width: 20
                        height: 20
                    }

                    Text {
                        id: hmdNotificationMessage
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Signal Lost")
                        color: "#FFF"
                        font.pixelSize: 20
                        font.family: QuendaFonts.regularText.name
                        font.capitalization: Font.AllUppercase
                    }
                }
            }

            QuendaHSWOverlay {
                id: hSWOverlay
            }
        }
    }

    HMDWindow {
        id: hmdWindow

        Item {
            id: hmdViewContainer
            anchors.fill: parent
        }
    }
}
