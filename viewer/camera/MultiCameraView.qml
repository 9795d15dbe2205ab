import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Layouts 1.1
import JOV 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

// All cameras of the rig at once: a grid of live viewfinders (four columns, two rows), cross-
// faded against the stitched 360-degree preview with its seam editor. It owns the stripe tile
// of the middle-zebra marking, mirrors the grid when the camera view flips the camera order,
// registers every live picture again whenever the grid becomes visible, and turns a double
// click on a viewfinder into a request to open that camera.
Item {
    id: multiCameraView

    property alias cameraColumns: multiCameraGrid.columns
    property alias cameraRows: multiCameraGrid.rows
    property alias patternSourceImage: patternSourceImage
    property alias stitchedCameraView: stitchedCameraView
    property alias cameraRepeater: cameraRepeater
    property var selectedCameraView
    property var nextCameraView
    property bool singleView: false
    property bool singleViewInstant: false
    // 0 shows the grid, 1 the stitched preview, values between both.
    property real stitchPreviewEnabled: 0
    property bool stitchPreviewSeamHighlights: false
    property real stitchPreviewBackseamConvergence: 1
    property bool stitchPreviewLefteye: false
    property bool stitchPreviewRighteye: true
    // The full width instead of the widest 2:1 frame that fits.
    property bool stitchPreviewCropMode: false

    signal openCamera(var camera)

    function saveStitchPreviewBackseamConvergence() {
        stitchedCameraView.stitchedSeamsView.setCustomSetting(
                    "backseamConvergence", stitchedCameraView.backseamConvergence,
                    "Adjust backseam")
    }

    width: parent ? parent.width : 0
    implicitHeight: multiCameraGrid.height

    // Reversing each row of four mirrors the grid left to right; doing it again restores the
    // order. The moves reorder the existing viewfinders, each keeping its camera. While the
    // stitched preview is on show the view is hidden for the moves; a view its owner hid stays
    // hidden.
    Connections {
        target: cameraView
        function onFlippedCameraModelChanged() {
            console.log("flipping views: This view has flippedCameraModel: "
                        + cameraView.flippedCameraModel)
            var hideDuringMoves = multiCameraView.stitchPreviewEnabled !== 0
                                  && multiCameraView.visible
            if (hideDuringMoves)
                multiCameraView.visible = false
            cameraModel.move(0, 3, 1)
            cameraModel.move(2, 0, 1)
            cameraModel.move(1, 2, 1)
            cameraModel.move(4, 7, 1)
            cameraModel.move(6, 4, 1)
            cameraModel.move(5, 6, 1)
            if (hideDuringMoves)
                multiCameraView.visible = true
        }
    }

    // The stripe tile of the middle-zebra marking, used only as a texture.
    Image {
        id: patternSourceImage
        source: "images/pattern-exclude.png"
        visible: false
    }

    Grid {
        id: multiCameraGrid
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 4
        rows: 2
        opacity: 1 - multiCameraView.stitchPreviewEnabled
        visible: opacity > 0

        // Frames reach a picture only once it is registered, so every cell registers again
        // whenever the grid comes into view, and the manager then refreshes once.
        onVisibleChanged: {
            if (!visible)
                return
            for (var i = 0; i < cameraRepeater.count; ++i)
                cameraRepeater.itemAt(i).activateCamera()
            multiCameraViewManager.forceRefresh()
        }

        Repeater {
            id: cameraRepeater
            model: cameraModel

            Viewfinder {
                id: viewfinder
                width: cameraView.__cameraSideLength
                height: cameraView.__cameraSideLength
                onSingleCameraMode: multiCameraView.openCamera(viewfinder)
            }
        }
    }

    StitchedCameraView {
        id: stitchedCameraView

        // The widest 2:1 frame that fits.
        property real maxWidth: Math.min(parent.width, parent.height * 2)

        anchors.centerIn: parent
        width: multiCameraView.stitchPreviewCropMode ? parent.width : maxWidth
        height: width / 2
        rotation: cameraView.flipViews ? 180 : 0
        opacity: multiCameraView.stitchPreviewEnabled
        visible: opacity > 0
        seamHighlights: multiCameraView.stitchPreviewSeamHighlights
        backseamConvergence: multiCameraView.stitchPreviewBackseamConvergence
        showLefteye: multiCameraView.stitchPreviewLefteye
        showRighteye: multiCameraView.stitchPreviewRighteye
    }
}
