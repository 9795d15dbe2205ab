import QtQuick 2.0
import "qrc:/"
import "qrc:/QuendaStyles"

// The seam editor over the stitched panorama: the rig's four seams (a mid point and a width in
// degrees of yaw each), shown as translucent areas with their values and the camera names
// between them, edited with the mouse, stored in the current asset's settings with undo steps.
// Dragging outside a seam pans the panorama; a double click asks the camera view to look in
// that direction. The view's width stands for 360 degrees: -180 at the left edge, 0 in the
// middle and 180 at the right edge while the pan offset is 0.
Item {
    id: root

    // The camera host's settings object of the current asset; null: nothing loaded or stored.
    property var asset: null
    property bool showSeams: true
    // The seam lists are edited element by element, which bindings do not see: every edit ends
    // in updateSeams(), which emits their change signals. They are always this view's own
    // arrays, never the ones the asset stores.
    property var seamMidPoints: [-102.5, -42.5, 42.5, 102.5]
    property var seamMidPointsDefault: [-102.5, -42.5, 42.5, 102.5]
    property var seamWidths: [25, 25, 25, 25]
    property var seamWidthsDefault: [25, 25, 25, 25]
    property var seamMinPoints: [-115, -55, 5, 60]
    property var seamMaxPoints: [-60, -5, 55, 115]
    property real seamMinWidth: 2
    property int hoveredSeam: -1
    property int selectedSeam: -1
    // Part of the hovered seam: -1 its left edge, 0 its body, 1 its right edge.
    property int seamSelectedArea: 0
    // Set by an outside reset so that the settings notification it causes is passed over.
    property bool seamsUpdatingExternally: false
    property string mouseCursor: ""
    property bool showLefteye: true
    property bool showRighteye: !showLefteye
    property color colorSeamArea: "#ff00ff"
    // Pan offset in degrees; positive moves picture and seams to the right. Never stored.
    property real offset: 0
    property real relativeOffset: (offset / widthToDegrees(width)) % 1
    // The container shows the view turned by 180 degrees: the overlay mirrors its layout.
    property bool viewIsFlipped: false

    clip: true

    function degreesToWidth(degreesIn) {
        return root.width * (degreesIn / 360)
    }

    function widthToDegrees(widthIn) {
        return widthIn / root.width * 360
    }

    // Two settings values are the same when equal, arrays when equal element by element.
    function sameSetting(stored, value) {
        if (Array.isArray(stored) && Array.isArray(value)) {
            if (stored.length !== value.length)
                return false
            for (var i = 0; i < value.length; ++i) {
                if (stored[i] !== value[i])
                    return false
            }
            return true
        }
        return stored === value
    }

    // Writes one entry of the asset's settings. The host gets a new settings object holding a
    // copy of the value, so what it stores (and keeps for undo) never changes with our lists.
    function setCustomSetting(key, value, reason, externalUndo, canUndo) {
        if (!asset)
            return
        if (typeof externalUndo === "undefined")
            externalUndo = false
        if (typeof canUndo === "undefined")
            canUndo = true
        var stored = asset.customSettings
        if (!(externalUndo && canUndo) && stored && sameSetting(stored[key], value))
            return
        var settings = {}
        for (var entry in stored)
            settings[entry] = stored[entry]
        settings[key] = Array.isArray(value) ? value.slice() : value
        asset.setCustomSettings(assetProvider, settings, qsTr(reason), externalUndo, canUndo)
    }

    // Stores the seam set; with canUndo the host gets one undoable "Adjust seams" step.
    function updateSeams(canUndo) {
        setCustomSetting("seamMidPoints", root.seamMidPoints, "", true, false)
        setCustomSetting("seamWidths", root.seamWidths, "Adjust seams", true, canUndo)
        seamMidPointsChanged()
        seamWidthsChanged()
    }

    // Keeps the range the seams may occupy inside the view.
    function panViewTo(newOffset) {
        var limit = seamMinPoints[0] + 180
        if (newOffset < -limit)
            newOffset = -limit
        else if (newOffset > limit)
            newOffset = limit
        root.offset = newOffset
    }

    function doubleClickedAt(mouseX, mouseY) {
        var yaw = 180 - (mouseX - degreesToWidth(root.offset)) / root.width * 360
        var pitch = 90 - mouseY / root.height * 180
        enableQuendaView(yaw, pitch)
    }

    // Loads the seams and the back-seam convergence from the asset as copies. What the asset
    // lacks is set to the factory values and written back without an undo step.
    function seamsUpdated() {
        if (!asset)
            return
        var settings = asset.customSettings || {}
        var mids = settings["seamMidPoints"]
        var widths = settings["seamWidths"]
        if (mids) {
            root.seamMidPoints = mids.slice()
            if (widths) {
                root.seamWidths = widths.slice()
            } else {
                root.seamWidths = root.seamWidthsDefault.slice()
                setCustomSetting("seamWidths", root.seamWidths, "", true, false)
            }
        } else {
            root.seamMidPoints = root.seamMidPointsDefault.slice()
            root.seamWidths = root.seamWidthsDefault.slice()
            setCustomSetting("seamMidPoints", root.seamMidPoints, "", true, false)
            setCustomSetting("seamWidths", root.seamWidths, "", true, false)
        }
        var convergence = settings["backseamConvergence"]
        if (convergence) {
            multiCameraView.stitchPreviewBackseamConvergence = convergence
        } else {
            multiCameraView.stitchPreviewBackseamConvergence = 1
            setCustomSetting("backseamConvergence",
                             multiCameraView.stitchPreviewBackseamConvergence, "", true, false)
        }
    }

    onAssetChanged: seamsUpdated()

    onMouseCursorChanged: {
        if (asset)
            videoComposer.setApplicationCursor(mouseCursor)
    }

    // The view's own stores during a drag are not reloaded; after an outside reset exactly one
    // notification is passed over.
    Connections {
        target: root.asset ? root.asset : null
        function onCustomSettingsChanged() {
            if (root.asset && !mouseArea.pressed && !root.seamsUpdatingExternally)
                root.seamsUpdated()
            root.seamsUpdatingExternally = false
        }
    }

    Rectangle {
        id: band
        y: root.viewIsFlipped ? parent.height - height : 0
        width: parent.width
        height: 40
        color: Style.color.immersive
        opacity: 0.6
        visible: root.showSeams
    }

    // Pans while the seams are hidden.
    MouseArea {
        id: mouseAreaPan

        property real pressX: 0
        property real offsetStart: 0

        anchors.fill: parent
        enabled: !root.showSeams

        onPressed: {
            pressX = mouse.x
            offsetStart = root.offset
        }
        onPositionChanged: {
            if (pressed)
                root.panViewTo(offsetStart + root.widthToDegrees(mouse.x - pressX))
        }
        onDoubleClicked: root.doubleClickedAt(mouse.x, mouse.y)
    }

    // Edits the seams while they are shown: hovering finds the seam and its part under the
    // mouse, a drag moves the seam or one of its edges (or pans, away from the seams). Each
    // drag step works from the values taken at the press.
    MouseArea {
        id: mouseArea

        property real pressX: 0
        property real seamMidPointStart: 0
        property real seamWidthStart: 0
        property real offsetStart: 0

        anchors.fill: parent
        enabled: root.showSeams
        hoverEnabled: root.showSeams

        function hover(mouse) {
            if (!root.showSeams) {
                root.hoveredSeam = -1
                return
            }
            if (mouse.y > mouseArea.height - viewControls.height) {
                root.hoveredSeam = -1
                root.mouseCursor = ""
                return
            }
            var pos = root.widthToDegrees(mouse.x - root.width / 2) - root.offset
            var hovered = -1
            // Edges have 2 degrees on either side; where seams overlap the last one wins.
            for (var i = 0; i < root.seamMidPoints.length; ++i) {
                var left = root.seamMidPoints[i] - root.seamWidths[i] / 2
                var right = root.seamMidPoints[i] + root.seamWidths[i] / 2
                if (left - 2 < pos && pos < left + 2) {
                    root.seamSelectedArea = -1
                    hovered = i
                } else if (right - 2 < pos && pos < right + 2) {
                    root.seamSelectedArea = 1
                    hovered = i
                } else if (left < pos && pos < right) {
                    root.seamSelectedArea = 0
                    hovered = i
                }
            }
            root.mouseCursor = hovered > -1 ? "MoveCursor" : ""
            root.hoveredSeam = hovered
        }

        function drag(mouse) {
            var delta = root.widthToDegrees(mouse.x - pressX)
            var s = root.selectedSeam
            if (s <= -1) {
                root.panViewTo(offsetStart + delta)
                return
            }
            var d = delta
            if (root.seamSelectedArea === 0) {
                var newMid = seamMidPointStart + delta
                var maxMid = root.seamMaxPoints[s] - root.seamWidths[s] / 2
                var minMid = root.seamMinPoints[s] + root.seamWidths[s] / 2
                if (newMid > maxMid)
                    newMid = maxMid
                else if (newMid < minMid)
                    newMid = minMid
                root.seamMidPoints[s] = newMid
            } else if (root.seamSelectedArea === 1) {
                // The right edge moves, the left one stays.
                var maxRight = root.seamMaxPoints[s] - (seamMidPointStart + seamWidthStart / 2)
                var minRight = -seamWidthStart + root.seamMinWidth
                if (delta > maxRight)
                    d = maxRight
                else if (delta < minRight)
                    d = minRight
                root.seamWidths[s] = seamWidthStart + d
                root.seamMidPoints[s] = seamMidPointStart + d / 2
            } else if (root.seamSelectedArea === -1) {
                // The left edge moves, the right one stays.
                var minLeft = root.seamMinPoints[s] - seamMidPointStart + seamWidthStart / 2
                var maxLeft = seamWidthStart - root.seamMinWidth
                if (minLeft > delta)
                    d = minLeft
                else if (maxLeft < delta)
                    d = maxLeft
                root.seamWidths[s] = seamWidthStart - d
                root.seamMidPoints[s] = seamMidPointStart + d / 2
            } else {
                return
            }
            root.updateSeams(false)
        }

        onPositionChanged: {
            if (mouse.buttons === Qt.LeftButton)
                drag(mouse)
            else
                hover(mouse)
        }
        onPressed: {
            pressX = mouse.x
            root.selectedSeam = root.hoveredSeam
            if (root.selectedSeam > -1) {
                seamMidPointStart = root.seamMidPoints[root.selectedSeam]
                seamWidthStart = root.seamWidths[root.selectedSeam]
            } else {
                offsetStart = root.offset
            }
            if (root.asset)
                root.asset.storeCustomSettings()
        }
        // Every release hands the host one undoable step, whatever the press did.
        onReleased: {
            pressX = -1
            root.updateSeams(true)
        }
        onExited: {
            root.mouseCursor = ""
            root.hoveredSeam = -1
        }
        onDoubleClicked: {
            root.mouseCursor = ""
            root.hoveredSeam = -1
            root.doubleClickedAt(mouse.x, mouse.y)
        }
    }

    // One area per seam below the band, with its values in the band and white edge markers
    // while hovered. The seam the shown eye does not use is faint, its values shown only while
    // it is hovered.
    Repeater {
        model: root.seamWidths.length

        Item {
            id: seamItem

            property real seamLeftPoint: root.seamMidPoints[index] - root.seamWidths[index] / 2
            property real seamRightPoint: root.seamMidPoints[index] + root.seamWidths[index] / 2
            readonly property bool unused: (root.showLefteye && index === 0)
                                           || (root.showRighteye && index === 3)
            readonly property real labelOpacity: {
                if (root.showLefteye && index === 0)
                    return root.hoveredSeam === index ? 1 : 0
                if (root.showLefteye || index !== 3)
                    return 1
                return root.hoveredSeam === index ? 1 : 0
            }

            x: root.degreesToWidth(180 + root.seamMidPoints[index] - root.seamWidths[index] / 2
                                   + root.offset)
            width: root.degreesToWidth(root.seamWidths[index])
            y: root.viewIsFlipped ? 0 : 40
            height: root.viewIsFlipped ? parent.height - 40 : parent.height - y
            visible: root.showSeams

            Rectangle {
                anchors.fill: parent
                color: root.colorSeamArea
                opacity: seamItem.unused ? 0.1 : 0.3
            }

            Rectangle {
                width: 1
                y: -3
                height: parent.height - y
                anchors.right: parent.right
                color: "#ffffff"
                visible: (root.seamSelectedArea === 1 || root.seamSelectedArea === 0)
                         && root.hoveredSeam === index

                Rectangle {
                    width: 3
                    height: 20
                    anchors.centerIn: parent
                    visible: root.seamSelectedArea === 1
                }
            }

            Rectangle {
                width: 1
                y: -3
                height: parent.height - y
                anchors.left: parent.left
                color: "#ffffff"
                visible: (root.seamSelectedArea === -1 || root.seamSelectedArea === 0)
                         && root.hoveredSeam === index

                Rectangle {
                    width: 3
                    height: 20
                    anchors.centerIn: parent
                    visible: root.seamSelectedArea === -1
                }
            }

            QuendaText {
                anchors.horizontalCenter: parent.left
                y: root.viewIsFlipped ? parent.height + 5 : -20
                font.pixelSize: 12
                color: Style.color.foregroundT
                text: seamItem.seamLeftPoint.toFixed(0)
                rotation: root.viewIsFlipped ? 180 : 0
                opacity: seamItem.labelOpacity
            }

            QuendaText {
                anchors.horizontalCenter: parent.right
                y: root.viewIsFlipped ? parent.height + 5 : -20
                font.pixelSize: 12
                color: Style.color.foregroundT
                text: seamItem.seamRightPoint.toFixed(0)
                rotation: root.viewIsFlipped ? 180 : 0
                opacity: seamItem.labelOpacity
            }
        }
    }

    // The camera names between their seams, and the back seam at both ends of the row.
    Item {
        id: cameraLabels

        // The middle of camera index's share of the shown eye's panorama, within the row.
        function middlePos(index) {
            var i = root.showLefteye ? index : index - 1
            var leftEnd = 0
            if ((root.showLefteye && i > 0) || (!root.showLefteye && i > -1))
                leftEnd = root.degreesToWidth(180 + (root.seamMidPoints[i] + root.seamWidths[i] / 2))
            var rightEnd = root.width
            if ((root.showLefteye && i < 3) || (!root.showLefteye && i < 2)) {
                rightEnd = root.degreesToWidth(root.seamMidPoints[i + 1]
                                               - root.seamWidths[i + 1] / 2 + 180)
            }
            return leftEnd + (rightEnd - leftEnd) / 2
        }

        x: root.degreesToWidth(root.offset)
        y: root.viewIsFlipped ? parent.height - 20 : 0
        width: parent.width
        visible: root.showSeams

        Repeater {
            model: ["Side L", "Front L", "Front R", "Side R"]

            QuendaText {
                x: cameraLabels.middlePos(index) - width / 2
                y: root.viewIsFlipped ? parent.height + 5 : 0
                font.pixelSize: 12
                color: Style.color.foregroundT
                rotation: root.viewIsFlipped ? 180 : 0
                text: modelData
            }
        }

        Repeater {
            model: 2

            QuendaText {
                x: index * cameraLabels.width - width / 2
                y: root.viewIsFlipped ? -16 : 20
                font.pixelSize: 12
                color: Style.color.foregroundT
                rotation: root.viewIsFlipped ? 180 : 0
                text: "BACK    BACK"
            }
        }
    }
}
