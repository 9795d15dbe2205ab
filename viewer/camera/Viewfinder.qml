import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import "qrc:/"
import "qrc:/QuendaStyles"

// One cell of the multi-camera grid: the live fisheye picture of one camera with the exposure
// markings, the optional guide grid, a caption with the camera's name, and a dark disc that
// stands in for the picture while viewing is off. A double click asks for single-camera mode.
// The grid gives the cell its size and its camera (`model`).
Item {
    id: itemRoot

    property alias view: view
    property int index: model.index

    signal singleCameraMode()

    // Registers the picture with the host's multi-camera manager again.
    function activateCamera() {
        fisheye.activateCamera()
    }

    Item {
        id: viewContainer
        anchors.fill: parent
        anchors.margins: 2

        Item {
            id: view

            property int sourceId: model.sourceId
            property int camera: multiCameraViewManager.convertSourceId(model.sourceId)

            function enableSingleViewMode() {
                singleView = true
            }
            function disableSingleViewMode() {
                singleView = false
            }

            width: parent.width
            height: parent.height

            Item {
                id: viewFinder
                anchors.fill: parent

                // Shown at once when viewing stops; when it comes back the disc stays two
                // seconds, then fades out. Both durations look at the opacity as the change
                // begins.
                Rectangle {
                    id: viewFinderBackground
                    anchors.fill: parent
                    anchors.margins: 2
                    color: "#2e2f2f"
                    radius: width / 2
                    opacity: cameraView.fisheyeEnabled && !cameraView.viewEnabled ? 1 : 0
                    visible: opacity !== 0

                    Behavior on opacity {
                        SequentialAnimation {
                            PauseAnimation {
                                duration: viewFinderBackground.opacity > 0 ? 2000 : 0
                            }
                            NumberAnimation {
                                duration: viewFinderBackground.opacity > 0 ? 200 : 0
                                easing.type: Easing.InOutQuad
                            }
                        }
                    }

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 2
                        radius: width / 2
                        border.width: 3
                        border.color: Style.color.immersive
                        color: "transparent"
                    }
                }

                // Drawn only as the texture of the two effects below.
                ViewfinderImageLive {
                    id: fisheye
                    visible: false
                    layer.enabled: true
                    layer.smooth: true
                }

                // Only the marked picture turns with the flipped views; grid and caption keep
                // their orientation.
                ViewfinderShaderEffect {
                    id: viewFinderShaderEffect
                    anchors.fill: fisheye
                    rotation: cameraView.flipViews ? 180 : 0
                    source: fisheye
                    patternSource: multiCameraView.patternSourceImage
                    visible: true
                    opacity: 1
                    overexposureLimit: 1.1
                    underexposureLimit: -0.1
                    // The camera view keeps the band in whole percent of luminance.
                    middleZebraValueMin: cameraView.showMiddleexposure
                                         ? cameraView.middleZebraValueMin / 100 : -0.1
                    middleZebraValueMax: cameraView.showMiddleexposure
                                         ? cameraView.middleZebraValueMax / 100 : -0.1
                }

                GridShaderEffect {
                    anchors.fill: fisheye
                    source: fisheye
                    visible: cameraView.enableGrid
                }

                StateGroup {
                    states: State {
                        name: "showUnderexposure"
                        when: cameraView.showUnderexposure
                        PropertyChanges {
                            target: viewFinderShaderEffect
                            underexposureLimit: 0.03
                        }
                    }
                }

                StateGroup {
                    states: State {
                        name: "showOverexposure"
                        when: cameraView.showOverexposure
                        PropertyChanges {
                            target: viewFinderShaderEffect
                            overexposureLimit: 0.99
                        }
                    }
                }
            }

            FloatingItem {
                id: headerContainer
                width: 80
                height: 24
                anchors.top: parent.top
                anchors.topMargin: 8
                anchors.horizontalCenter: parent.horizontalCenter
                opacity: cameraView.viewEnabled ? 1 : 0.3

                QuendaText {
                    id: cameraText
                    anchors.top: parent.top
                    anchors.topMargin: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: flippedCameraModel ? model.flippedCameraText : model.cameraText
                    color: Style.color.foregroundBrightT
                    style: Text.Outline
                    styleColor: "#60000000"
                    font.pixelSize: 12
                    font.family: QuendaFonts.lightText.name
                    font.weight: Font.Light
                    verticalAlignment: Qt.AlignBottom
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onDoubleClicked: itemRoot.singleCameraMode()
    }
}
