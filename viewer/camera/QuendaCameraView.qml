import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Layouts 1.1
import JOV 1.0
import QuendaView 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

// The main view of the camera-control application: the eight fisheye pictures of the rig in a
// grid, one of them enlarged, the stitched preview, the pannable 360-degree player or the
// headset, with the view-control strip, its two adjust panels, the headset safety warning and
// the spirit level over them. The view modes are the states of `viewModeState`; every mode
// change is an assignment to `viewMode.state`, and the mode functions drop calls that arrive
// while a mode transition runs.
//
// The host creates the view with a size, sets `multiCameraViewManager` at creation, sets
// `window` when dialogs are to be shown, and listens to `applyIlluminantToCamera`. A host that
// controls a remote camera provides `frameSourceControl` and declares and emits
// `cameraOrientationChanged(orientationType)` on its instance.
Item {
    id: cameraView

    property var multiCameraViewManager
    property var window: null
    property var dialogContainer: null
    property alias transitionRunning: viewModeState.transitionRunning
    property int animationDuration: 400
    readonly property bool fisheyeEnabled: viewMode.multiCameraFisheyeMode
                                           || viewMode.singleCameraFisheyeMode
    readonly property bool hmdEnabled: viewMode.hmdMode
    readonly property bool stitchPreviewEnabled: viewMode.multiCameraStitchPreviewMode
    property bool forcedToPannableMode: false
    property bool showUnderexposure: underExposureToggled || viewControls.underExposureHovered
    property bool showOverexposure: overExposureToggled || viewControls.overExposureHovered
    property bool showMiddleexposure: middleExposureToggled || viewControls.middleExposureHovered
    property bool underExposureToggled: false
    property bool overExposureToggled: false
    property bool middleExposureToggled: false
    property int middleZebraValueMin: 49
    property int middleZebraValueMax: 52
    property bool middleZebraExtended: false
    property bool illuminantOverrideVisible: false
    property bool illuminantOverrideEnabled: false
    property bool illuminantOverrideToggled: false
    property int illuminantOverrideValue: 5003
    property int illuminantOverrideValueUI: viewControlsIlluminantOverride.getUIValue(
                                                illuminantOverrideValue)
    property int illuminantOriginalValue: 5003
    property bool illuminantOverrideExtended: false
    property bool illuminantOverrideToCameraEnabled: false
    readonly property bool hmdIsAvailable: quendaPlayer.ovrDevice
                                           ? quendaPlayer.ovrDevice.deviceFound : false
    property bool headTrackingEnabled: false
    property bool showHmdSignalWarning: false
    readonly property bool showHSWNotification: !!(quendaPlayer.ovrDevice
                                                   && quendaPlayer.ovrDevice.deviceFound
                                                   && quendaPlayer.viewInHMD
                                                   && quendaPlayer.ovrDevice.hswShouldBeDisplayed)
    property bool dockViewControls: false
    property alias externalOvrDevice: quendaPlayer.externalOvrDevice
    property alias useExternalOvrDevice: quendaPlayer.useExternalOvrDevice
    property bool clippingControlsEnabled: true
    property bool viewEnabled: enabled
    property alias hmdNotificationBackgroundColor: hmdNotification.color
    property real __availableWidth: cameraViewContainer.width / multiCameraView.cameraColumns
    property real __availableHeight: cameraViewContainer.height / multiCameraView.cameraRows
    property int __cameraSideLength: __availableWidth < __availableHeight ? __availableWidth
                                                                          : __availableHeight
    property alias audioSourcePlayer: audioSourcePlayer
    property alias viewMode: __viewMode
    property bool enableGrid: false
    property bool enablePitchRoll: false
    property bool flipViews: false
    property bool flippedCameraModel: flipViews && (viewMode.singleCameraFisheyeMode
                                                    || viewMode.multiCameraFisheyeMode)
    property int cameraRoll: 0
    property int cameraPitch: 0
    property alias stitchPreviewLefteye: multiCameraView.stitchPreviewLefteye
    property alias stitchPreviewRighteye: multiCameraView.stitchPreviewRighteye
    property var stitchSeamsAsset: null

    signal applyIlluminantToCamera()

    // Enlarges the tile after the selected one; the change completes on the next turn of the
    // event loop (cameraChangeTimer).
    function nextCamera() {
        if (transitionRunning || !viewMode.singleCameraFisheyeMode)
            return
        var index = multiCameraView.selectedCameraView.index + 1
        if (index >= cameraModel.count)
            index = 0
        __changeCameraTo(index)
    }

    function prevCamera() {
        if (transitionRunning || !viewMode.singleCameraFisheyeMode)
            return
        var index = multiCameraView.selectedCameraView.index - 1
        if (index < 0)
            index = cameraModel.count - 1
        __changeCameraTo(index)
    }

    function __changeCameraTo(index) {
        multiCameraView.nextCameraView = multiCameraView.cameraRepeater.itemAt(index)
        viewMode.state = viewMode.nextCameraState
    }

    function minimize() {
        if (transitionRunning || forcedToPannableMode)
            return
        if (viewMode.singleCameraFisheyeMode)
            viewMode.state = viewMode.multiCameraFisheyeModeState
        else if (viewMode.quendaMode)
            viewMode.state = viewMode.multiCameraStitchPreviewModeState
    }

    function enableFisheye() {
        if (transitionRunning
                || !(viewMode.multiCameraStitchPreviewMode || viewMode.quendaMode
                     || viewMode.hmdMode))
            return
        if (quendaPlayer.viewInHMD)
            quendaPlayer.switchView()
        viewMode.state = viewMode.__previousState === viewMode.multiCameraFisheyeModeState
                ? viewMode.multiCameraFisheyeModeState : viewMode.singleCameraFisheyeModeState
    }

    function enableHmd() {
        if (transitionRunning || viewMode.hmdMode)
            return
        if (!quendaPlayer.viewInHMD)
            quendaPlayer.switchView()
        viewMode.__previousState = viewMode.state
        viewMode.state = viewMode.hmdModeState
    }

    function disableHmd() {
        if (transitionRunning || !viewMode.hmdMode)
            return
        if (quendaPlayer.viewInHMD)
            quendaPlayer.switchView()
        viewMode.state = forcedToPannableMode ? viewMode.quendaModeState
                                              : viewMode.__previousState
    }

    function enableStitchPreview() {
        if (transitionRunning || viewMode.state === viewMode.multiCameraStitchPreviewModeState)
            return
        viewMode.__previousState = viewMode.state
        viewMode.state = viewMode.multiCameraStitchPreviewModeState
    }

    // Opens the pannable player looking in the given direction (degrees, yaw 0 ahead, pitch 90
    // up); the transition into the player turns the view there.
    function enableQuendaView(yaw, pitch) {
        if (transitionRunning)
            return
        quendaPlayer.targetYaw = yaw
        quendaPlayer.targetPitch = pitch
        viewMode.state = viewMode.quendaModeState
    }

    function __openCamera(camera) {
        if (transitionRunning || !viewMode.multiCameraFisheyeMode)
            return
        console.log("Opening camera")
        multiCameraView.selectedCameraView = camera
        viewMode.state = viewMode.singleCameraFisheyeModeState
    }

    function __showNextCamera() {
        multiCameraView.selectedCameraView = multiCameraView.nextCameraView
        viewMode.state = viewMode.singleCameraFisheyeModeState
    }

    // The pannable view then opens looking in the direction of the selected lens.
    function __updateQuendaViewTargetAngle() {
        if (multiCameraView.selectedCameraView === undefined)
            return
        var sourceId = multiCameraView.selectedCameraView.view.sourceId
        quendaPlayer.targetYaw = multiCameraViewManager.yaw(sourceId)
        quendaPlayer.targetPitch = multiCameraViewManager.pitch(sourceId)
    }

    function resetHMDCenterPose() {
        if (quendaPlayer.ovrDevice) {
            quendaPlayer.ovrDevice.recenterPose()
            quendaPlayer.quendaView.pitch = 0
            quendaPlayer.quendaView.yaw = 0
        }
        multiCameraView.stitchedCameraView.centerView()
    }

    function dismissHSWOverlay() {
        if (quendaPlayer.ovrDevice)
            quendaPlayer.ovrDevice.dismissHSWDisplay()
    }

    function toggleShowOverexposure() {
        overExposureToggled = !overExposureToggled
        viewControls.overExposureHovered = false
    }

    function toggleShowUnderexposure() {
        underExposureToggled = !underExposureToggled
        viewControls.underExposureHovered = false
    }

    function toggleShowMiddleexposure(isToggled) {
        middleExposureToggled = isToggled !== undefined ? isToggled : !middleExposureToggled
        viewControls.middleExposureHovered = false
        if (!middleExposureToggled)
            viewControls.clipMiddleAdjustButton.extended = false
    }

    function toggleShowIlluminantOverride(isToggled) {
        illuminantOverrideToggled = isToggled !== undefined ? isToggled
                                                            : !illuminantOverrideToggled
        if (!illuminantOverrideToggled)
            viewControls.illuminantOverrideAdjustButton.extended = false
    }

    function enableStitchPreviewHighlights() {
        multiCameraView.stitchPreviewSeamHighlights = true
    }

    function disableStitchPreviewHighlights() {
        multiCameraView.stitchPreviewSeamHighlights = false
    }

    function setStitchPreviewBackseamConvergence(value, saveValue) {
        multiCameraView.stitchPreviewBackseamConvergence = value
        if (saveValue)
            multiCameraView.saveStitchPreviewBackseamConvergence()
    }

    function enableStitchPreviewLefteye() {
        multiCameraView.stitchPreviewLefteye = true
        multiCameraView.stitchPreviewRighteye = false
    }

    function enableStitchPreviewRighteye() {
        multiCameraView.stitchPreviewLefteye = false
        multiCameraView.stitchPreviewRighteye = true
    }

    clip: true

    onWindowChanged: {
        if (window && window.contentItem)
            dialogContainer = window.contentItem
    }

    // While forced, the view stays in the player; the mode before forcing (or before the
    // headset, when forcing began there) comes back when forcing ends.
    onForcedToPannableModeChanged: {
        if (forcedToPannableMode) {
            if (viewMode.hmdMode) {
                viewMode.__previousStateNonForced = viewMode.__previousState
                disableHmd()
            } else {
                viewMode.__previousStateNonForced = viewMode.state
                viewMode.state = viewMode.quendaModeState
            }
        } else if (viewMode.hmdMode) {
            viewMode.__previousState = viewMode.__previousStateNonForced
            disableHmd()
        } else {
            viewMode.state = viewMode.__previousStateNonForced
        }
    }

    Component.onCompleted: {
        multiCameraView.selectedCameraView = multiCameraView.cameraRepeater.itemAt(0)
    }

    QtObject {
        id: __viewMode

        readonly property bool multiCameraStitchPreviewMode:
            state === multiCameraStitchPreviewModeState
        readonly property bool multiCameraFisheyeMode: state === multiCameraFisheyeModeState
        readonly property bool singleCameraFisheyeMode: state === singleCameraFisheyeModeState
                                                        || state === nextCameraState
        readonly property bool quendaMode: state === quendaModeState
        readonly property bool hmdMode: state === hmdModeState
        readonly property string multiCameraStitchPreviewModeState: "multiCameraStitchPreviewMode"
        readonly property string multiCameraFisheyeModeState: "multiCameraFisheyeMode"
        readonly property string singleCameraFisheyeModeState: "singleCameraFisheyeMode"
        readonly property string quendaModeState: "quendaMode"
        readonly property string hmdModeState: "hmdMode"
        readonly property string nextCameraState: "nextSingleCamera"
        // Where disableHmd() and enableFisheye() return to.
        property string __previousState: ""
        // Where the view returns when forcedToPannableMode ends.
        property string __previousStateNonForced: ""
        property alias state: viewModeState.state
    }

    ListModel {
        id: cameraModel

        ListElement {
            cameraText: qsTr("Side L")
            flippedCameraText: qsTr("Side R")
            cameraId: qsTr("M1")
            sourceId: 0
        }
        ListElement {
            cameraText: qsTr("Front L")
            flippedCameraText: qsTr("Front R")
            cameraId: qsTr("M2")
            sourceId: 1
        }
        ListElement {
            cameraText: qsTr("Front R")
            flippedCameraText: qsTr("Front L")
            cameraId: qsTr("M3")
            sourceId: 2
        }
        ListElement {
            cameraText: qsTr("Side R")
            flippedCameraText: qsTr("Side L")
            cameraId: qsTr("M4")
            sourceId: 3
        }
        ListElement {
            cameraText: qsTr("Top L")
            flippedCameraText: qsTr("Bottom R")
            cameraId: qsTr("T1")
            sourceId: 4
        }
        ListElement {
            cameraText: qsTr("Top R")
            flippedCameraText: qsTr("Bottom L")
            cameraId: qsTr("T2")
            sourceId: 5
        }
        ListElement {
            cameraText: qsTr("Bottom L")
            flippedCameraText: qsTr("Top R")
            cameraId: qsTr("B1")
            sourceId: 6
        }
        ListElement {
            cameraText: qsTr("Bottom R")
            flippedCameraText: qsTr("Top L")
            cameraId: qsTr("B2")
            sourceId: 7
        }
    }

    // Shows the view controls while the pointer is over the view and hides them shortly after
    // it leaves, unless an adjust panel is open, the strip is held shown or seams are
    // highlighted. Docked controls are always shown.
    MouseArea {
        id: cameraViewMouseArea

        anchors.fill: parent
        hoverEnabled: true
        enabled: !cameraView.dockViewControls

        onContainsMouseChanged: {
            if (containsMouse) {
                hoverTimeout.stop()
                viewControls.hovered = true
            } else if (!cameraView.middleZebraExtended && !cameraView.illuminantOverrideExtended) {
                hoverTimeout.restart()
            }
        }

        Timer {
            id: hoverTimeout

            interval: 200
            repeat: false
            onTriggered: {
                if (!viewControls.forceShow && !multiCameraView.stitchPreviewSeamHighlights)
                    viewControls.hovered = false
            }
        }
    }

    // The pictures: the grid with the stitched preview, the enlarged tile, the player and the
    // headset cover, with the spirit level and its message box above them.
    Item {
        id: cameraViewContainer

        enabled: cameraView.viewEnabled

        MultiCameraView {
            id: multiCameraView
            onOpenCamera: cameraView.__openCamera(camera)
        }

        // The enlarged tile: the state of the view mode moves the selected tile's view in.
        Item {
            id: singleCameraView

            width: height
            visible: false
            anchors.horizontalCenter: multiCameraView.horizontalCenter
            anchors.top: parent.top
            anchors.bottom: parent.bottom

            MouseArea {
                anchors.fill: parent
                onDoubleClicked: cameraView.minimize()
            }
        }

        QuendaPlayer {
            id: quendaPlayer

            // The direction the player turns to as it opens (degrees).
            property real targetYaw: 0
            property real targetPitch: 0
            property real targetRoll: 0

            provider: multiCameraViewManager.provider
            anchors.fill: parent
            visible: false
            showHmdSignalWarning: cameraView.showHmdSignalWarning
            showHSWOverlay: cameraView.showHSWNotification
            // In the headset the view always follows the head.
            headTrackingEnabled: cameraView.headTrackingEnabled || viewMode.hmdMode

            onDoubleClicked: cameraView.minimize()
            onHmdDisconnected: {
                if (viewMode.hmdMode)
                    cameraView.disableHmd()
            }
        }

        // Covers the player while its picture goes to the headset without a mirror on screen.
        Rectangle {
            id: hmdNotification

            anchors.fill: parent
            color: Style.color.activeMedium
            visible: false
            opacity: 0

            Column {
                anchors.centerIn: parent

                QuendaText {
                    text: qsTr("Viewing in HMD")
                    font.pixelSize: 18
                }
            }
        }

        QuendaFlyInNotification {
            id: cameraAngleMessageItem

            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
        }

        // The spirit level, over the centre of the grid in every mode.
        CameraTiltIndicator {
            id: angleComponentLoader

            anchors.horizontalCenter: multiCameraView.horizontalCenter
            anchors.verticalCenter: multiCameraView.verticalCenter
        }
    }

    // The camera's sound, turned with the view and, while the player tracks a headset, with
    // the head.
    AudioSourcePlayer {
        id: audioSourcePlayer

        quendaProvider: multiCameraViewManager.provider
        viewYaw: quendaPlayer.quendaView.yaw + (headTracked() ? quendaPlayer.ovrDevice.yaw : 0)
        viewPitch: quendaPlayer.quendaView.pitch
                   + (headTracked() ? quendaPlayer.ovrDevice.pitch : 0)
        viewRoll: quendaPlayer.quendaView.roll + (headTracked() ? quendaPlayer.ovrDevice.roll : 0)

        function headTracked() {
            return quendaPlayer.headTrackingEnabled && !!quendaPlayer.ovrDevice
        }
    }

    ViewControls {
        id: viewControls

        // Where the strip stands in the two multi-camera modes and in the others: right under
        // the pictures when docked, over their bottom edge when floating.
        property real multiCameraY: dockViewControls ? multiCameraView.height : bottomY
        property real bottomY: dockViewControls ? singleCameraView.height
                                                : cameraView.height - viewControls.height

        height: 70
        width: parent.width
        // A remote camera that delivers frames keeps the strip usable while the view is off.
        viewEnabled: viewControls.isRemote && frameSourceControl.frameDevices.length > 0
                     ? true : cameraView.viewEnabled
    }

    ViewControlsIlluminantOverride {
        id: viewControlsIlluminantOverride

        anchors.bottom: viewControls.top
        width: 272
        height: 185
        x: viewControls.rowX - 16
        show: illuminantOverrideExtended
    }

    ViewControlsMiddleZebra {
        id: viewControlsMiddleZebra

        anchors.bottom: viewControls.top
        width: 272
        height: 115
        x: viewControls.rowX + 130
        show: middleZebraExtended
    }

    // The headset's safety warning, also shown on the screen while the headset wants it.
    QuendaHSWOverlay {
        id: hSWOverlayScreen

        anchors.top: parent.top
        anchors.bottom: dockViewControls ? viewControls.top : parent.bottom
        width: parent.width
        visible: cameraView.showHSWNotification
        onDismiss: dismissHSWOverlay()
    }

    // The view modes. A state sets only its own values; every value it leaves out returns to
    // the one outside all states. Each animated transition lasts one `animationDuration`.
    Item {
        id: viewModeState

        // The selected tile's view, which the enlarged-tile and player modes move into the
        // enlarged-tile area; none before the view has completed.
        readonly property Item tileView: multiCameraView.selectedCameraView
                                         ? multiCameraView.selectedCameraView.view : null
        readonly property QtObject manager: multiCameraViewManager ? multiCameraViewManager : null
        property bool transitionRunning: {
            for (var i = 0; i < _transitions.length; ++i) {
                if (_transitions[i].running)
                    return true
            }
            return false
        }
        property var _transitions: []

        state: viewMode.multiCameraFisheyeModeState

        Component.onCompleted: _transitions = viewModeState.transitions

        // Completes a change of the enlarged tile on the next turn of the event loop, after the
        // intermediate state has put the old tile's view back.
        Timer {
            id: cameraChangeTimer

            interval: 0
            repeat: false
            onTriggered: cameraView.__showNextCamera()
        }

        states: [
            State {
                name: viewMode.multiCameraStitchPreviewModeState
                PropertyChanges {
                    target: multiCameraView
                    visible: true
                    opacity: 1
                    singleView: false
                    stitchPreviewEnabled: 1
                }
                PropertyChanges {
                    target: viewModeState.tileView
                    opacity: 0
                }
                PropertyChanges {
                    target: viewModeState.manager
                    enabled: true
                    activeCameras: MultiCameraViewManager.AllCameras
                }
                PropertyChanges {
                    target: quendaPlayer
                    visible: false
                    opacity: 0
                }
                PropertyChanges {
                    target: viewControls
                    y: viewControls.multiCameraY
                }
            },
            State {
                name: viewMode.multiCameraFisheyeModeState
                PropertyChanges {
                    target: multiCameraView
                    visible: true
                    opacity: 1
                    singleView: false
                    stitchPreviewEnabled: 0
                }
                PropertyChanges {
                    target: viewModeState.manager
                    enabled: true
                    activeCameras: MultiCameraViewManager.AllCameras
                }
                PropertyChanges {
                    target: quendaPlayer
                    visible: false
                    opacity: 0
                }
                PropertyChanges {
                    target: viewControls
                    y: viewControls.multiCameraY
                }
            },
            State {
                name: viewMode.singleCameraFisheyeModeState
                ParentChange {
                    target: viewModeState.tileView
                    parent: singleCameraView
                    x: 0
                    y: 0
                    width: singleCameraView.width
                    height: singleCameraView.height
                }
                PropertyChanges {
                    target: singleCameraView
                    visible: true
                }
                PropertyChanges {
                    target: multiCameraView
                    visible: false
                    opacity: 0
                    singleView: true
                    stitchPreviewEnabled: 0
                }
                PropertyChanges {
                    target: viewModeState.tileView
                    opacity: 1
                }
                PropertyChanges {
                    target: viewModeState.manager
                    enabled: true
                    activeCameras: viewModeState.tileView.camera
                }
                PropertyChanges {
                    target: quendaPlayer
                    visible: false
                    opacity: 0
                }
                PropertyChanges {
                    target: viewControls
                    y: viewControls.bottomY
                }
            },
            State {
                name: viewMode.nextCameraState
                PropertyChanges {
                    target: singleCameraView
                    visible: true
                }
                PropertyChanges {
                    target: multiCameraView
                    visible: false
                    opacity: 0
                    singleViewInstant: true
                    stitchPreviewEnabled: 0
                }
                PropertyChanges {
                    target: viewModeState.manager
                    enabled: true
                }
                PropertyChanges {
                    target: quendaPlayer
                    visible: false
                }
                PropertyChanges {
                    target: viewControls
                    y: viewControls.bottomY
                }
            },
            State {
                name: viewMode.quendaModeState
                ParentChange {
                    target: viewModeState.tileView
                    parent: singleCameraView
                    x: 0
                    y: 0
                    width: singleCameraView.width
                    height: singleCameraView.height
                }
                PropertyChanges {
                    target: viewModeState.tileView
                    opacity: 0
                }
                PropertyChanges {
                    target: singleCameraView
                    visible: false
                }
                PropertyChanges {
                    target: viewModeState.manager
                    enabled: false
                    activeCameras: viewModeState.tileView.camera
                }
                PropertyChanges {
                    target: multiCameraView
                    visible: false
                    opacity: 0
                    singleView: true
                    stitchPreviewEnabled: 0
                }
                PropertyChanges {
                    target: quendaPlayer
                    visible: true
                }
                PropertyChanges {
                    target: viewControls
                    y: viewControls.bottomY
                }
            },
            State {
                name: viewMode.hmdModeState
                PropertyChanges {
                    target: multiCameraView
                    opacity: 0
                    visible: false
                    stitchPreviewEnabled: 0
                }
                PropertyChanges {
                    target: singleCameraView
                    visible: false
                }
                PropertyChanges {
                    target: hmdNotification
                    visible: !quendaPlayer.quendaView.hmdMirroringEnabled
                    opacity: 1
                }
                PropertyChanges {
                    target: viewModeState.manager
                    enabled: false
                }
                PropertyChanges {
                    target: quendaPlayer
                    visible: true
                }
                PropertyChanges {
                    target: viewControls
                    y: viewControls.bottomY
                }
            }
        ]

        transitions: [
            // A tile opens: it grows from its cell into the enlarged-tile area while the grid
            // fades out.
            Transition {
                from: viewMode.multiCameraFisheyeModeState
                to: viewMode.singleCameraFisheyeModeState
                SequentialAnimation {
                    PropertyAction { target: singleCameraView; property: "visible" }
                    PropertyAction { target: multiCameraView; property: "singleView" }
                    PropertyAction { target: viewModeState.manager; property: "activeCameras" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: viewControls
                            property: "y"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: multiCameraView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        ParentAnimation {
                            target: viewModeState.tileView
                            via: cameraViewContainer
                            NumberAnimation {
                                target: viewModeState.tileView
                                properties: "x,y,width,height"
                                duration: cameraView.animationDuration
                                easing.type: Easing.InOutSine
                            }
                        }
                    }
                    PropertyAction { target: multiCameraView; property: "visible" }
                }
            },
            // Back to the grid: the tile shrinks into its cell while the grid fades in.
            Transition {
                from: viewMode.singleCameraFisheyeModeState
                to: viewMode.multiCameraFisheyeModeState
                SequentialAnimation {
                    PropertyAction { target: multiCameraView; property: "visible" }
                    PropertyAction { target: viewModeState.manager; property: "activeCameras" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: multiCameraView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: viewControls
                            property: "y"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        ParentAnimation {
                            target: viewModeState.tileView
                            via: cameraViewContainer
                            NumberAnimation {
                                target: viewModeState.tileView
                                properties: "x,y,width,height"
                                duration: cameraView.animationDuration
                                easing.type: Easing.InOutSine
                            }
                        }
                    }
                    PropertyAction { target: singleCameraView; property: "visible" }
                }
            },
            // The enlarged tile changes: the next tile comes in on the next event-loop turn.
            Transition {
                from: viewMode.singleCameraFisheyeModeState
                to: viewMode.nextCameraState
                ScriptAction { script: cameraChangeTimer.restart() }
            },
            // The enlarged tile turns into the player, which opens looking where asked.
            Transition {
                from: viewMode.singleCameraFisheyeModeState
                to: viewMode.quendaModeState
                SequentialAnimation {
                    PropertyAction { target: viewModeState.manager; property: "enabled" }
                    PropertyAction {
                        target: quendaPlayer.quendaView
                        property: "yaw"
                        value: quendaPlayer.targetYaw
                    }
                    PropertyAction {
                        target: quendaPlayer.quendaView
                        property: "pitch"
                        value: quendaPlayer.targetPitch
                    }
                    PropertyAction { target: quendaPlayer; property: "visible" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: quendaPlayer
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: viewModeState.tileView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                    PropertyAction { target: singleCameraView; property: "visible" }
                }
            },
            Transition {
                from: viewMode.quendaModeState
                to: viewMode.singleCameraFisheyeModeState
                SequentialAnimation {
                    PropertyAction { target: viewModeState.manager; property: "activeCameras" }
                    PropertyAction { target: viewModeState.manager; property: "enabled" }
                    PropertyAction { target: viewModeState.tileView; property: "visible" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: quendaPlayer
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: viewModeState.tileView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                    PropertyAction { target: quendaPlayer; property: "visible" }
                }
            },
            Transition {
                from: viewMode.quendaModeState
                to: viewMode.multiCameraFisheyeModeState
                SequentialAnimation {
                    ParentAnimation {
                        target: viewModeState.tileView
                        PropertyAction {
                            target: viewModeState.tileView
                            properties: "x,y,width,height"
                        }
                    }
                    PropertyAction { target: viewModeState.manager; property: "activeCameras" }
                    PropertyAction { target: viewModeState.manager; property: "enabled" }
                    PropertyAction { target: multiCameraView; property: "visible" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: quendaPlayer
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: multiCameraView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                    PropertyAction { target: quendaPlayer; property: "visible" }
                }
            },
            // The headset takes over at once; leaving runs the same steps backwards.
            Transition {
                from: "*"
                to: viewMode.hmdModeState
                reversible: true
                SequentialAnimation {
                    PropertyAction { target: hmdNotification; property: "visible" }
                    PropertyAction {
                        target: quendaPlayer.quendaView
                        property: "pitch"
                        value: 0
                    }
                    PropertyAction { target: viewModeState.manager; property: "enabled" }
                    PropertyAction { target: quendaPlayer; property: "visible" }
                }
            },
            Transition {
                from: viewMode.multiCameraStitchPreviewModeState
                to: viewMode.quendaModeState
                SequentialAnimation {
                    PropertyAction {
                        target: quendaPlayer.quendaView
                        property: "yaw"
                        value: quendaPlayer.targetYaw
                    }
                    PropertyAction {
                        target: quendaPlayer.quendaView
                        property: "pitch"
                        value: quendaPlayer.targetPitch
                    }
                    PropertyAction { target: quendaPlayer; property: "visible" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: quendaPlayer
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: multiCameraView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                    PropertyAction {
                        target: multiCameraView
                        properties: "stitchPreviewEnabled,visible"
                    }
                }
            },
            Transition {
                from: viewMode.quendaModeState
                to: viewMode.multiCameraStitchPreviewModeState
                SequentialAnimation {
                    PropertyAction { target: multiCameraView; property: "stitchPreviewEnabled" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: quendaPlayer
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: multiCameraView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                    PropertyAction { target: quendaPlayer; property: "visible" }
                }
            },
            Transition {
                from: viewMode.multiCameraStitchPreviewModeState
                to: viewMode.singleCameraFisheyeModeState
                reversible: true
                SequentialAnimation {
                    PropertyAction { target: singleCameraView; property: "visible" }
                    ParentAnimation {
                        target: viewModeState.tileView
                        PropertyAction {
                            target: viewModeState.tileView
                            properties: "x,y,width,height"
                        }
                    }
                    ParallelAnimation {
                        NumberAnimation {
                            target: viewModeState.tileView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: multiCameraView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                    PropertyAction {
                        target: multiCameraView
                        properties: "stitchPreviewEnabled,visible"
                    }
                }
            },
            // The grid and the stitched preview cross-fade.
            Transition {
                from: viewMode.multiCameraFisheyeModeState
                to: viewMode.multiCameraStitchPreviewModeState
                reversible: true
                SequentialAnimation {
                    NumberAnimation {
                        target: multiCameraView
                        property: "stitchPreviewEnabled"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    PropertyAction { target: viewModeState.tileView; property: "opacity" }
                }
            }
        ]
    }

    // Floating, the pictures fill the view and the strip shows on hover (always in the
    // headset mode, over an almost clear background); docked, the pictures end where the
    // always-shown strip begins.
    StateGroup {
        id: viewControlDocking

        states: [
            State {
                name: "hoveringEnabled"
                when: !dockViewControls
                PropertyChanges {
                    target: cameraViewContainer
                    anchors.fill: cameraView
                }
                PropertyChanges {
                    target: viewControls
                    forceShow: viewMode.hmdMode
                    backgroundColor: viewMode.hmdMode ? Qt.rgba(0, 0, 0, 0.1)
                                                      : Style.color.cameraLabelBg
                }
            },
            State {
                name: "docked"
                when: dockViewControls
                AnchorChanges {
                    target: cameraViewContainer
                    anchors.left: cameraView.left
                    anchors.right: cameraView.right
                }
                PropertyChanges {
                    target: viewControls
                    forceShow: true
                }
                PropertyChanges {
                    target: cameraViewContainer
                    height: cameraView.height - viewControls.height
                }
            }
        ]
    }
}
