import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Layouts 1.2
import "qrc:/"
import "qrc:/QuendaStyles"

// The strip of view controls floating over the camera picture: one centred row of titled
// button groups. Hidden until the pointer moves over the camera view, a control asks to stay
// shown or the camera view docks it. With a camera host (`frameSourceControl`) it offers the
// source, level, rotate and freeze groups; without one the stitched-preview convergence and
// maximize groups instead.
//
// Reads from its creator's context: the camera view `cameraView`, `viewMode`, `hmdIsAvailable`,
// `dockViewControls`, `cameraViewMouseArea`, `hoverTimeout`, `multiCameraView`, and from a
// camera host `frameSourceControl` and `__previewContainer`.
FloatingItem {
    id: viewControls

    property bool hovered: false
    property bool viewEnabled: true
    property bool forceShow: false
    property bool overExposureHovered: false
    property bool underExposureHovered: false
    property bool middleExposureHovered: false
    property alias clipMiddleAdjustButton: clipMiddleAdjustButton
    property alias illuminantOverrideAdjustButton: illuminantOverrideAdjustButton
    property real rowX: viewControlsRow.x
    property bool isRemote: typeof frameSourceControl !== "undefined"
    property bool enableSourceSelection: isRemote && frameSourceControl.frameDevices.length > 0
    property bool isReceivingFrames: isRemote ? frameSourceControl.receivingFrames : true
    property bool enableTransitions: false

    // Shows a state change that the camera or the camera view made while the pointer is
    // elsewhere; the camera view's hover timeout hides the strip again. Changes from the
    // initial bindings during the first second are not shown.
    function buttonStateChanged() {
        if (!cameraViewMouseArea.containsMouse && !viewControls.forceShow
                && !viewControlsStartupDelayTimer.running) {
            viewControls.hovered = true
            hoverTimeout.restart()
        }
    }

    // Controls the pointer is over keep the strip shown; when docked the camera view holds it.
    function _holdShown(hold) {
        if (!dockViewControls)
            viewControls.forceShow = hold
    }

    opacity: 0

    Component.onCompleted: {
        enableTransitions = true
        // The warning dialog covers the camera view's dialog area rather than the strip.
        if (cameraView.dialogContainer)
            hmdNotActive.parent = cameraView.dialogContainer
    }

    states: State {
        name: "show"
        when: viewControls.hovered || viewControls.forceShow
        PropertyChanges { target: viewControls; opacity: 1 }
    }
    transitions: Transition {
        to: "show"
        reversible: true
        enabled: viewControls.enableTransitions
        NumberAnimation {
            property: "opacity"
            duration: cameraView.animationDuration
            easing.type: Easing.InOutSine
        }
    }

    Timer {
        id: viewControlsStartupDelayTimer
        interval: 1000
        running: true
        repeat: false
    }

    // Presses on the empty parts of the strip stay here instead of reaching the camera view.
    MouseArea {
        anchors.fill: parent
    }

    RowLayout {
        id: viewControlsRow

        readonly property bool commonCondition: viewControls.viewEnabled
                                                && viewControls.isReceivingFrames

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 6
        spacing: 24

        ExclusiveGroup { id: sourceGroup }

        QuendaIconButtonGroup {
            text: qsTr("SOURCE")
            Layout.alignment: Qt.AlignVCenter
            visible: viewControls.isRemote
            enabled: visible

            // While a source button is disabled, the invisible overlay above it takes the
            // click and tells the user how to make that source available, through the host's
            // preview container; a remote host may declare none, and the click does nothing.
            Item {
                width: wifiSourceButton.width
                height: wifiSourceButton.height

                QuendaIconButton {
                    id: wifiSourceButton
                    exclusiveGroup: sourceGroup
                    toggled: viewControls.isRemote && !!frameSourceControl.activeFrameDevice
                             && frameSourceControl.activeDeviceIsWifi()
                    enabled: viewControls.isRemote && frameSourceControl.wifiSourceAvailable
                    source: toggled ? "images/icon-wifi-preview-on.png"
                                    : "images/icon-wifi-preview-off.png"
                    onClicked: frameSourceControl.activateFirstWifiSource()
                }

                Rectangle {
                    id: wifiSourceButtonOverlay
                    anchors.fill: parent
                    z: 1
                    opacity: 0
                    enabled: !wifiSourceButton.enabled

                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (viewControls.isRemote && typeof __previewContainer !== "undefined"
                                    && __previewContainer)
                                __previewContainer.showHelpMessage(
                                    qsTr("To monitor over WIFI, please connect to camera via WIFI first."))
                        }
                    }
                }
            }

            Item {
                width: bMSourceButton.width
                height: bMSourceButton.height

                QuendaIconButton {
                    id: bMSourceButton
                    exclusiveGroup: sourceGroup
                    toggled: viewControls.isRemote && !!frameSourceControl.activeFrameDevice
                             && frameSourceControl.activeDeviceIsSdi()
                    enabled: viewControls.isRemote && frameSourceControl.sdiSourceAvailable
                    source: toggled ? "images/icon-sdi-preview-on.png"
                                    : "images/icon-sdi-preview-off.png"
                    onClicked: frameSourceControl.activateFirstSdiSource()
                }

                Rectangle {
                    id: bMSourceButtonOverlay
                    anchors.fill: parent
                    z: 1
                    opacity: 0
                    enabled: !bMSourceButton.enabled

                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (viewControls.isRemote && typeof __previewContainer !== "undefined"
                                    && __previewContainer)
                                __previewContainer.showHelpMessage(
                                    qsTr("To monitor over SDI, please install a SDI adapter first."))
                        }
                    }
                }
            }
        }

        ExclusiveGroup { id: eyeGroup }

        QuendaIconButtonGroup {
            text: qsTr("LEVEL")
            Layout.alignment: Qt.AlignVCenter
            visible: viewControls.isRemote
            enabled: viewControlsRow.commonCondition

            QuendaIconButton {
                id: cameraAngleButton
                togglable: true
                toggled: cameraView.enablePitchRoll
                enabled: !stillButton.toggled
                source: cameraView.enablePitchRoll ? "images/icon-spirit-level-34-selected.png"
                                                   : "images/icon-spirit-level-34.png"
                onClicked: {
                    cameraView.enablePitchRoll = !cameraView.enablePitchRoll
                    frameSourceControl.enableMotionData(cameraView.enablePitchRoll)
                    // The click wrote `toggled`, which ended its binding.
                    toggled = Qt.binding(function() { return cameraView.enablePitchRoll })
                }
                onToggledChanged: viewControls.buttonStateChanged()
            }
        }

        QuendaIconButtonGroup {
            text: qsTr("ROTATE")
            Layout.alignment: Qt.AlignVCenter
            visible: viewControls.isRemote
            enabled: viewControlsRow.commonCondition

            QuendaIconButton {
                id: flipViewsButton
                togglable: true
                toggled: cameraView.flipViews
                source: cameraView.flipViews ? "images/icon-rotate-horizontal-back.png"
                                             : "images/icon-rotate-horizontal.png"
                onClicked: {
                    cameraView.flipViews = toggled
                    toggled = Qt.binding(function() { return cameraView.flipViews })
                }
            }
        }

        QuendaIconButtonGroup {
            text: qsTr("FREEZE")
            Layout.alignment: Qt.AlignVCenter
            visible: viewControls.isRemote && !!frameSourceControl
            enabled: viewControlsRow.commonCondition

            QuendaIconButton {
                id: stillButton
                togglable: false
                toggled: typeof frameSourceControl !== "undefined" && !!frameSourceControl
                         && frameSourceControl.stillImageRequested
                source: toggled ? "images/icon-stillimage-34-selected.png"
                                : "images/icon-stillimage-34.png"
                onClicked: frameSourceControl.stillImageRequested = !frameSourceControl.stillImageRequested
                // A still picture has no live pitch and roll to show.
                onToggledChanged: {
                    if (toggled && cameraView.enablePitchRoll)
                        cameraView.enablePitchRoll = false
                    viewControls.buttonStateChanged()
                }
            }
        }

        QuendaIconButtonGroup {
            text: qsTr("PREVIEW ILLUMINANT")
            Layout.alignment: Qt.AlignVCenter
            visible: cameraView.illuminantOverrideVisible
            enabled: viewControlsRow.commonCondition && cameraView.illuminantOverrideEnabled

            QuendaIconButton {
                id: illuminantOverrideButton
                togglable: false
                toggled: cameraView.illuminantOverrideToggled
                source: toggled ? "images/icon-illuminant-34-selected.png"
                                : "images/icon-illuminant-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: {
                    cameraView.illuminantOverrideToggled = !cameraView.illuminantOverrideToggled
                    illuminantOverrideAdjustButton.extended = false
                }
            }

            ExtendingButton {
                id: illuminantOverrideAdjustButton
                text: cameraView.illuminantOverrideValueUI + " K"
                extendingEnabled: illuminantOverrideButton.toggled
                // One panel at a time: opening this one closes the middle-zebra panel.
                onExtendedChanged: {
                    cameraView.illuminantOverrideExtended = extended
                    if (extended) {
                        cameraView.middleZebraExtended = false
                        clipMiddleAdjustButton.extended = false
                    }
                }
                onEntered: viewControls._holdShown(true)
                onExited: viewControls._holdShown(false)
            }
        }

        QuendaIconButtonGroup {
            id: clippingGroup
            text: qsTr("CLIPPING")
            Layout.alignment: Qt.AlignVCenter
            enabled: viewControlsRow.commonCondition && !cameraView.viewMode.quendaMode
                     && !cameraView.viewMode.hmdMode && cameraView.clippingControlsEnabled
            // Zebras cannot be shown where clipping is unavailable: switch them off.
            onEnabledChanged: {
                if (!enabled) {
                    cameraView.overExposureToggled = false
                    cameraView.underExposureToggled = false
                    cameraView.middleExposureToggled = false
                }
            }

            QuendaIconButton {
                id: clipUpButton
                togglable: false
                hoverEnabled: true
                toggled: cameraView.overExposureToggled
                source: toggled || isHovered ? "images/icon-clipping-high-34-selected.png"
                                             : "images/icon-clipping-high-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: cameraView.toggleShowOverexposure()
                onEntered: {
                    viewControls._holdShown(true)
                    viewControls.overExposureHovered = true
                }
                onExited: {
                    viewControls._holdShown(false)
                    viewControls.overExposureHovered = false
                }
            }

            QuendaIconButton {
                id: clipDownButton
                togglable: false
                hoverEnabled: true
                toggled: cameraView.underExposureToggled
                source: toggled || isHovered ? "images/icon-clipping-low-34-selected.png"
                                             : "images/icon-clipping-low-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: cameraView.toggleShowUnderexposure()
                onEntered: {
                    viewControls._holdShown(true)
                    viewControls.underExposureHovered = true
                }
                onExited: {
                    viewControls._holdShown(false)
                    viewControls.underExposureHovered = false
                }
            }

            QuendaIconButton {
                id: clipMiddleButton
                togglable: false
                hoverEnabled: true
                toggled: cameraView.middleExposureToggled
                source: toggled || isHovered ? "images/icon-zebra-34-selected.png"
                                             : "images/icon-zebra-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: cameraView.toggleShowMiddleexposure()
                onEntered: {
                    viewControls._holdShown(true)
                    viewControls.middleExposureHovered = true
                }
                onExited: {
                    viewControls._holdShown(false)
                    viewControls.middleExposureHovered = false
                }
            }

            ExtendingButton {
                id: clipMiddleAdjustButton
                text: cameraView.middleZebraValueMin + "-" + cameraView.middleZebraValueMax
                extendingEnabled: clipMiddleButton.toggled
                // One panel at a time: opening this one closes the illuminant panel.
                onExtendedChanged: {
                    cameraView.middleZebraExtended = extended
                    if (extended) {
                        cameraView.illuminantOverrideExtended = false
                        illuminantOverrideAdjustButton.extended = false
                    }
                }
                onEntered: viewControls._holdShown(true)
                onExited: viewControls._holdShown(false)
            }
        }

        ExclusiveGroup { id: viewModeGroup }

        QuendaIconButtonGroup {
            text: qsTr("VIEW-MODE")
            Layout.alignment: Qt.AlignVCenter
            enabled: viewControlsRow.commonCondition

            QuendaIconButton {
                id: rectilinearButton
                togglable: false
                exclusiveGroup: viewModeGroup
                enabled: !viewMode.hmdMode && !cameraView.forcedToPannableMode
                toggled: viewMode.quendaMode || viewMode.multiCameraStitchPreviewMode
                source: toggled ? "images/icon-rectilinear-34-selected.png"
                                : "images/icon-rectilinear-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: cameraView.enableStitchPreview()
            }

            QuendaIconButton {
                id: fisheyeButton
                togglable: false
                exclusiveGroup: viewModeGroup
                enabled: !viewMode.hmdMode && !cameraView.forcedToPannableMode
                toggled: cameraView.fisheyeEnabled && !cameraView.stitchPreviewEnabled
                source: toggled ? "images/icon-fisheye-34-selected.png"
                                : "images/icon-fisheye-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: cameraView.enableFisheye()
            }

            // Without a headset the button is disabled and the area above it takes the click
            // and explains why.
            Item {
                width: hmdButton.width
                height: hmdButton.height

                QuendaIconButton {
                    id: hmdButton
                    togglable: true
                    exclusiveGroup: viewModeGroup
                    enabled: hmdIsAvailable
                    toggled: cameraView.hmdEnabled
                    source: toggled ? "images/icon-hmd-on.png" : "images/icon-hmd-off.png"
                    onToggledChanged: viewControls.buttonStateChanged()
                    onClicked: {
                        if (viewMode.hmdMode)
                            cameraView.disableHmd()
                        else
                            cameraView.enableHmd()
                        // The button shows the headset view as it is, not the click.
                        toggled = Qt.binding(function() { return cameraView.hmdEnabled })
                    }
                }

                MouseArea {
                    id: hmdButtonOverlay
                    anchors.fill: parent
                    enabled: !hmdIsAvailable
                    onClicked: hmdNotActive.active = true
                }
            }
        }

        QuendaIconButtonGroup {
            text: qsTr("EYES")
            Layout.alignment: Qt.AlignVCenter
            enabled: viewControlsRow.commonCondition && cameraView.stitchPreviewEnabled

            QuendaIconButton {
                id: leftEyeButton
                togglable: false
                exclusiveGroup: eyeGroup
                toggled: cameraView.stitchPreviewLefteye
                source: toggled ? "images/icon-lefteye-34-selected.png"
                                : "images/icon-lefteye-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: cameraView.enableStitchPreviewLefteye()
            }

            QuendaIconButton {
                id: rightEyeButton
                togglable: false
                exclusiveGroup: eyeGroup
                toggled: cameraView.stitchPreviewRighteye
                source: toggled ? "images/icon-righteye-34-selected.png"
                                : "images/icon-righteye-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: cameraView.enableStitchPreviewRighteye()
            }
        }

        QuendaIconButtonGroup {
            text: qsTr("SEAMS")
            Layout.alignment: Qt.AlignVCenter
            enabled: viewControlsRow.commonCondition && cameraView.stitchPreviewEnabled
            contentSpacing: 2

            QuendaIconButton {
                id: seamHighlighButton
                togglable: true
                toggled: false
                source: toggled ? "images/icon-seams-34-selected.png" : "images/icon-seams-34.png"
                onToggledChanged: viewControls.buttonStateChanged()
                onClicked: {
                    if (toggled)
                        cameraView.enableStitchPreviewHighlights()
                    else
                        cameraView.disableStitchPreviewHighlights()
                }
            }

            // Its picture stays 34 px and centred over the smaller button.
            QuendaIconButton {
                togglable: false
                toggled: false
                implicitWidth: 20
                implicitHeight: 20
                anchors.verticalCenter: seamHighlighButton.verticalCenter
                enabled: seamHighlighButton.toggled
                source: pressed ? "images/icon-seams-reset-34-pressed.png"
                                : "images/icon-seams-reset-34.png"
                onClicked: multiCameraView.stitchedCameraView.resetSeamsPositions()
            }
        }

        SingleSlider {
            id: convergenceSlider
            // From 18 px below the row's top to its bottom, 80 px wide.
            Layout.fillHeight: true
            Layout.topMargin: 18
            Layout.preferredWidth: 80
            width: 80
            implicitWidth: width
            min: 1
            max: 1.09
            value: 1
            isOverlay: true
            visible: !viewControls.isRemote
            enabled: cameraView.stitchPreviewEnabled
            opacity: cameraView.stitchPreviewEnabled ? 1 : Style.color.disabled

            Behavior on opacity {
                NumberAnimation {
                    duration: Style.animations.disableAnimationDuration
                    easing.type: Easing.InOutSine
                }
            }

            onEntered: viewControls._holdShown(true)
            onExited: viewControls._holdShown(false)
            // Every change previews the convergence; only the user's own change is saved.
            onValueChanged: cameraView.setStitchPreviewBackseamConvergence(value, false)
            onValueModifiedByUser: cameraView.setStitchPreviewBackseamConvergence(value, true)

            Binding {
                target: convergenceSlider
                property: "value"
                value: multiCameraView.stitchPreviewBackseamConvergence
            }

            QuendaText {
                id: convergenceValueItem
                anchors.left: convergenceSlider.right
                anchors.leftMargin: 10
                anchors.verticalCenter: convergenceSlider.verticalCenter
                color: Style.color.foregroundBrightT
                font.pixelSize: 10
                font.capitalization: Font.AllUppercase
                text: convergenceSlider.value.toFixed(3)
            }

            // Centred over the slider and its value together.
            QuendaText {
                text: qsTr("BACKSEAM CONVERGENCE")
                color: Style.color.foregroundBrightT
                font.pixelSize: 10
                font.capitalization: Font.AllUppercase
                anchors.bottom: convergenceSlider.top
                anchors.bottomMargin: 5
                x: (convergenceSlider.width + 10 + convergenceValueItem.width - width) / 2
            }
        }

        // The slider's value text stands outside the slider: one more spacing after it.
        Item {
            width: 1
            height: 1
            visible: convergenceSlider.visible
        }

        QuendaIconButtonGroup {
            text: qsTr("MAXIMIZE")
            Layout.alignment: Qt.AlignVCenter
            visible: !viewControls.isRemote
            enabled: viewControlsRow.commonCondition && cameraView.stitchPreviewEnabled

            QuendaIconButton {
                id: previewMaximizeButton
                togglable: true
                toggled: multiCameraView.stitchPreviewCropMode
                source: toggled ? "images/icon-contract-34.png" : "images/icon-expand-34.png"
                onToggledChanged: {
                    multiCameraView.stitchPreviewCropMode = toggled
                    viewControls.buttonStateChanged()
                }
                onClicked: toggled = Qt.binding(function() {
                    return multiCameraView.stitchPreviewCropMode
                })
            }
        }
    }

    QuendaHMDWarning {
        id: hmdNotActive
        active: false
    }
}
