import QtQuick 2.4
import JOV 1.0

// The live picture of one camera of the multi-camera grid: the host's picture item told which
// camera it shows and from which frame source, registered with the host's multi-camera manager
// so that the camera's frames reach it, and faded in whenever the host asks for it. Its cell
// hides it and draws it through its layer.
CameraView {
    id: rootItem

    anchors.fill: parent
    provider: multiCameraViewManager.provider
    sourceId: model.sourceId
    showTexture: cameraView.viewEnabled

    // Hands the manager this camera's index and this item again; a changed index reaches the
    // manager only here.
    function activateCamera() {
        multiCameraViewManager.setCameraView(model.sourceId, rootItem)
    }

    Component.onCompleted: activateCamera()

    // Transparent until the host asks for the fade, and at once transparent again when it stops.
    onShouldAnimateChanged: {
        if (shouldAnimate) {
            fadeInAnimation.restart()
        } else {
            fadeInAnimation.stop()
            opacity = 0
        }
    }

    NumberAnimation {
        id: fadeInAnimation
        target: rootItem
        property: "opacity"
        from: 0
        to: 1
        duration: 100
        running: false
    }
}
