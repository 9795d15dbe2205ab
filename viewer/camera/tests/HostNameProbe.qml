import QtQuick 2.4

// Reads, as a camera view's document would, the names its creator provides.
Item {
    readonly property bool remote: typeof frameSourceControl !== "undefined"
    readonly property var view: cameraView
    readonly property int cameras: cameraModel.count
    readonly property var manager: multiCameraViewManager
    readonly property bool names: typeof __previewContainer === "object"
                                  && typeof assetProvider === "object"
                                  && typeof videoComposer === "object"
                                  && typeof mainWindow === "object"
                                  && typeof hoverTimeout === "object"
                                  && typeof cameraViewMouseArea === "object"
                                  && typeof viewControls === "object"
                                  && typeof multiCameraView === "object"
                                  && typeof viewMode === "object"
}
