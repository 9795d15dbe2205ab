import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Layouts 1.1
import JOV 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

// The live 360-degree panorama of the four ring cameras for the left or the right eye, shifted
// sideways by the user's pan, with the exposure markings of the viewfinders, the optional grid
// and the seam editor on top. The seams live in the editor; each eye's panorama gets the three
// seams it uses. The eye panoramas and the panned picture are not drawn in place: each is the
// texture of the next stage, and the exposure effect draws the last.
Item {
    id: stitchedCameraView

    property bool seamHighlights: false
    property real backseamConvergence: 1
    property real seam1midpoint: stitchedSeamsView.seamMidPoints[0]
    property real seam2midpoint: stitchedSeamsView.seamMidPoints[1]
    property real seam3midpoint: stitchedSeamsView.seamMidPoints[2]
    property real seam4midpoint: stitchedSeamsView.seamMidPoints[3]
    property real seam1width: stitchedSeamsView.seamWidths[0]
    property real seam2width: stitchedSeamsView.seamWidths[1]
    property real seam3width: stitchedSeamsView.seamWidths[2]
    property real seam4width: stitchedSeamsView.seamWidths[3]
    property bool showLefteye: true
    property bool showRighteye: !showLefteye
    property real cameraConvergence1: 1
    property real cameraConvergence2: 1
    property real cameraConvergence3: 1
    property real cameraConvergence4: 1
    property alias stitchedSeamsView: stitchedSeamsView

    // Registers the shown eyes' pictures; with both shown the right eye's come last.
    function activateCameras() {
        if (showLefteye)
            previewStichedViewLeft.activateCameras()
        if (showRighteye)
            previewStichedViewRight.activateCameras()
    }

    function centerView() {
        stitchedSeamsView.offset = 0
    }

    // The factory seams, shown at once and stored as one undoable step; the notification that
    // the store causes is passed over instead of reloading.
    function resetSeamsPositions() {
        stitchedSeamsView.seamsUpdatingExternally = true
        stitchedSeamsView.seamMidPoints = stitchedSeamsView.seamMidPointsDefault.slice()
        stitchedSeamsView.seamWidths = stitchedSeamsView.seamWidthsDefault.slice()
        stitchedSeamsView.updateSeams(true)
    }

    onVisibleChanged: {
        if (visible)
            activateCameras()
    }
    onShowRighteyeChanged: activateCameras()

    // Connected after the bindings, so that `showRighteye`'s default binding has followed the
    // change (and activated) before this handler activates again.
    Connections {
        target: stitchedCameraView
        function onShowLefteyeChanged() {
            stitchedCameraView.activateCameras()
        }
    }

    // The right eye joins its cameras at seams 1 to 3, the left eye at seams 2 to 4. The
    // shaders blend over at most 6 degrees.
    StitchedImage {
        id: previewStichedViewRight
        anchors.fill: parent
        cameraConvergence1: stitchedCameraView.cameraConvergence1
        cameraConvergence2: stitchedCameraView.cameraConvergence2
        cameraConvergence3: stitchedCameraView.cameraConvergence3
        cameraConvergence4: stitchedCameraView.cameraConvergence4
        backseamConvergence: stitchedCameraView.backseamConvergence
        seam1midpoint: stitchedCameraView.seam1midpoint
        seam2midpoint: stitchedCameraView.seam2midpoint
        seam3midpoint: stitchedCameraView.seam3midpoint
        seam1width: Math.min(6, stitchedCameraView.seam1width)
        seam2width: Math.min(6, stitchedCameraView.seam2width)
        seam3width: Math.min(6, stitchedCameraView.seam3width)
        layer.enabled: true
        layer.smooth: true
        opacity: 0
    }

    StitchedImage {
        id: previewStichedViewLeft
        anchors.fill: parent
        cameraConvergence1: stitchedCameraView.cameraConvergence1
        cameraConvergence2: stitchedCameraView.cameraConvergence2
        cameraConvergence3: stitchedCameraView.cameraConvergence3
        cameraConvergence4: stitchedCameraView.cameraConvergence4
        backseamConvergence: stitchedCameraView.backseamConvergence
        seam1midpoint: stitchedCameraView.seam2midpoint
        seam2midpoint: stitchedCameraView.seam3midpoint
        seam3midpoint: stitchedCameraView.seam4midpoint
        seam1width: Math.min(6, stitchedCameraView.seam2width)
        seam2width: Math.min(6, stitchedCameraView.seam3width)
        seam3width: Math.min(6, stitchedCameraView.seam4width)
        layer.enabled: true
        layer.smooth: true
        opacity: 0
    }

    // The shown eye's panorama shifted sideways by the pan, wrapping around.
    ShaderEffect {
        id: pannablePreviewStichedView

        property real relativeOffset: -stitchedSeamsView.relativeOffset
        property variant source: stitchedCameraView.showLefteye ? previewStichedViewLeft
                                                                : previewStichedViewRight

        anchors.fill: source
        layer.enabled: true
        layer.smooth: true
        opacity: 0

        // The standard vertex stage, spelled out so that `status` reports the compiled program.
        vertexShader: "
            uniform highp mat4 qt_Matrix;
            attribute highp vec4 qt_Vertex;
            attribute highp vec2 qt_MultiTexCoord0;
            varying highp vec2 qt_TexCoord0;
            void main() {
                qt_TexCoord0 = qt_MultiTexCoord0;
                gl_Position = qt_Matrix * qt_Vertex;
            }"
        fragmentShader: "
            varying highp vec2 qt_TexCoord0;
            uniform highp sampler2D source;
            uniform highp float relativeOffset;
            uniform lowp float qt_Opacity;
            void main() {
                highp vec2 tc = fract(qt_TexCoord0 + vec2(relativeOffset, 0.0));
                gl_FragColor = texture2D(source, tc) * qt_Opacity;
            }"
    }

    // The camera view keeps the middle band in whole percent; limits out of 0..1 switch a
    // marking off.
    ViewfinderShaderEffect {
        id: viewFinderShaderEffect
        anchors.fill: pannablePreviewStichedView
        source: pannablePreviewStichedView
        patternSource: multiCameraView.patternSourceImage
        visible: true
        opacity: 1
        overexposureLimit: cameraView.showOverexposure ? 0.99 : 1.1
        underexposureLimit: cameraView.showUnderexposure ? 0.03 : -0.1
        middleZebraValueMin: cameraView.showMiddleexposure ? cameraView.middleZebraValueMin / 100
                                                           : -0.1
        middleZebraValueMax: cameraView.showMiddleexposure ? cameraView.middleZebraValueMax / 100
                                                           : -0.1
    }

    GridShaderEffect {
        anchors.fill: pannablePreviewStichedView
        source: pannablePreviewStichedView
        visible: cameraView.enableGrid
    }

    StitchedSeamsView {
        id: stitchedSeamsView
        anchors.centerIn: parent
        height: multiCameraView.height
        width: parent.width
        showSeams: stitchedCameraView.seamHighlights
        showLefteye: stitchedCameraView.showLefteye
        asset: cameraView.stitchSeamsAsset
        viewIsFlipped: cameraView.flipViews
    }
}
