import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtQuick.Window 2.2
import QtGraphicalEffects 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

// The frameless window every dialog is built on. It paints its own light rounded background
// inset by a shadow margin, draws a 30 px title bar that drags the window, sizes itself from
// the content size plus fixed margins, and each time it is shown places itself centred over
// its parent window, 80 px below the parent's top, kept inside the parent's screen.
//
// Sizing: give contentWidth/contentHeight (or the window's own width/height, moved into the
// content size at completion). contentMaximumHeight lets the window hold a larger height while
// the content grows or shrinks inside it; the painted background follows the content.
ApplicationWindow {
    id: rootItem

    property alias contentWidth: dialogMeasurements.width
    property alias contentHeight: dialogMeasurements.height
    property alias contentMaximumHeight: dialogMeasurements.maximumHeight
    property int leftMargin: 40
    property int rightMargin: 40
    property int topMargin: _titleProvided ? 30 + _titleHeight : 30
    property int bottomMargin: 30
    property bool showCloseButton: false
    property bool closeOnEsc: false
    default property alias content: content.data

    readonly property bool _titleProvided: title.length > 0
    readonly property int _titleHeight: 30
    readonly property int _backgroundRadius: 4
    readonly property int _backgroundBorderWidth: 1

    // The window to centre over: the main window unless this window is the main window.
    property var parentWindow: (typeof mainWindow !== "undefined" && mainWindow !== rootItem)
                               ? mainWindow : undefined

    flags: Qt.CustomizeWindowHint | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint
    color: Qt.rgba(0, 0, 0, 0)
    // 0 means "not given" (completion step below). The window's maximumHeight keeps the
    // toolkit's unlimited value instead of 0, so that no window system ever clamps the dialog
    // to a zero height; a smaller value given by a user is read as the content maximum.
    width: 0
    height: 0

    style: ApplicationWindowStyle {
        background: Item {
            Item {
                id: backgroundArea
                width: control.width
                // With a maximum in force the window keeps the maximum's height while the
                // painted background follows the content.
                height: dialogMeasurements.maximumHeight > 0
                        ? Math.ceil(control.height - (dialogMeasurements.maximumHeight - dialogMeasurements.height))
                        : Math.ceil(control.height)

                Rectangle {
                    id: backroundRect
                    anchors.fill: parent
                    anchors.margins: dialogMeasurements.shadowRadius
                    color: Style.color.backgroundDialog
                    radius: rootItem._backgroundRadius
                    border.width: rootItem._backgroundBorderWidth
                    border.color: Style.color.foregroundBright
                    // The glow's shaders need a compatibility context; under the core profile
                    // the viewer asks for, the dialog goes without it.
                    layer.enabled: OpenGLInfo.profile === OpenGLInfo.NoProfile
                    layer.effect: Glow {
                        radius: dialogMeasurements.shadowRadius
                        samples: dialogMeasurements.shadowRadius * 2
                        source: backroundRect
                        color: Style.color.dialogShadow
                        transparentBorder: true
                        cached: true
                    }
                }
            }
        }
    }

    QtObject {
        id: dialogMeasurements
        property int width: 0
        property int height: 0
        property int maximumHeight: 0
        // Room around the painted background for its glow.
        readonly property int shadowRadius: 10

        onWidthChanged: {
            rootItem.width = Math.ceil(width + 2 * shadowRadius + rootItem.leftMargin + rootItem.rightMargin)
        }
        onHeightChanged: {
            if (height > maximumHeight)
                rootItem._followContentHeight()
        }
        onMaximumHeightChanged: {
            if (maximumHeight > height)
                rootItem._followMaximumHeight()
        }
    }

    function _followContentHeight() {
        height = Qt.binding(function() {
            return Math.ceil(dialogMeasurements.height + 2 * dialogMeasurements.shadowRadius
                             + topMargin + bottomMargin)
        })
    }

    function _followMaximumHeight() {
        height = Qt.binding(function() {
            return Math.ceil(dialogMeasurements.maximumHeight + 2 * dialogMeasurements.shadowRadius
                             + topMargin + bottomMargin)
        })
    }

    function _place() {
        var x = parentWindow.x + 0.5 * parentWindow.width - 0.5 * width
        var y = parentWindow.y + 80
        var rect
        if (typeof windowProperties === "undefined")
            rect = Qt.rect(0, 0, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight)
        else
            rect = windowProperties.getScreenGeometry(parentWindow)
        x = Math.max(rect.x, Math.min(rect.x + rect.width - width, x))
        y = Math.max(rect.y, Math.min(rect.y + rect.height - height, y))
        rootItem.x = x
        rootItem.y = y
    }

    MouseArea {
        id: topBar
        property point start: Qt.point(0, 0)
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: dialogMeasurements.shadowRadius + 1
        anchors.leftMargin: dialogMeasurements.shadowRadius + 1
        anchors.rightMargin: dialogMeasurements.shadowRadius + 1
        height: rootItem._titleHeight
        clip: true

        onPressed: start = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            if (!pressed)
                return
            rootItem.x += mouse.x - start.x
            rootItem.y += mouse.y - start.y
        }

        Rectangle {
            width: topBar.width
            // Taller than the strip by its radius so only the upper corners show rounded.
            height: topBar.height + radius
            radius: rootItem._backgroundRadius
            color: Style.color.dialogBackgroundBrightT
            visible: rootItem._titleProvided
        }

        Text {
            anchors.baseline: topBar.bottom
            anchors.baselineOffset: -10
            width: topBar.width
            text: rootItem.title
            font.family: QuendaFonts.regularText.name
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            color: Style.color.dialogForegroundMedium
            visible: rootItem._titleProvided
        }

        Image {
            id: closeIcon
            width: 30
            height: 30
            anchors.left: topBar.left
            anchors.top: topBar.top
            source: "qrc:/images/icon-dialog-titlebar-close.png"
            visible: rootItem.showCloseButton

            MouseArea {
                id: closeMouseArea
                anchors.fill: parent
                onClicked: rootItem.close()
            }

            states: State {
                name: "pressed"
                when: closeMouseArea.pressed
                PropertyChanges { target: closeIcon; source: "qrc:/images/icon-dialog-titlebar-close-on.png" }
            }
        }
    }

    FocusScope {
        id: content
        width: dialogMeasurements.width
        height: dialogMeasurements.height
        focus: true
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.topMargin: rootItem.topMargin + dialogMeasurements.shadowRadius
        anchors.leftMargin: rootItem.leftMargin + dialogMeasurements.shadowRadius + rootItem._backgroundBorderWidth

        Keys.onEscapePressed: {
            if (rootItem.closeOnEsc)
                rootItem.close()
            else
                event.accepted = false
        }
    }

    Component.onCompleted: {
        if (parentWindow && parentWindow._addSubWindow)
            parentWindow._addSubWindow(rootItem)
        if (maximumHeight > 0 && maximumHeight < __qwindowsize_max && contentMaximumHeight === 0)
            dialogMeasurements.maximumHeight = maximumHeight
        maximumHeight = __qwindowsize_max
        if (height > 0 && contentHeight === 0)
            dialogMeasurements.height = height
        if (width > 0 && contentWidth === 0)
            dialogMeasurements.width = width
        else if (width === 0 && contentWidth === 0)
            dialogMeasurements.width = 440
    }

    Component.onDestruction: {
        if (parentWindow && parentWindow._removeSubWindow)
            parentWindow._removeSubWindow(rootItem)
    }

    onVisibleChanged: {
        if (visible && parentWindow)
            _place()
    }
}
