import QtQuick 2.5
import QtQuick.Window 2.2
import "qrc:/"
import "qrc:/QuendaStyles"

// The about box: the application's name as a heading, its version as selectable text, a
// one-line notice, the legal notice of the libraries in use in a scrolling area (Up, Down and
// Escape work while it has the focus) and the maker's logo at the bottom. Lines are laid out
// from the top by baselines; the scrolling area takes what is left above the logo.
QuendaApplicationWindow {
    id: root

    property string version: "Release 0.x"
    property alias externalText: externalTextItem.text

    function show() {
        root.visible = true
    }

    function hide() {
        root.visible = false
    }

    // The window's own title: the heading, the base's title bar and what a window manager shows
    // all read it. (A property of the same name declared here would hide the window's, leaving
    // the title bar empty and the window 30 px short.)
    title: "Morvane\nQuenda\nApplication"
    contentWidth: 460
    contentHeight: 480
    modality: Qt.ApplicationModal
    showCloseButton: true

    QuendaDialogText {
        id: aboutTitle
        type: h1
        text: root.title
        anchors.baseline: parent.top
        anchors.baselineOffset: 30
    }

    TextEdit {
        id: aboutVersion
        text: root.version
        color: Style.color.dialogForegroundMedium
        font: QuendaFonts.dialogBT1
        readOnly: true
        selectByMouse: true
        mouseSelectionMode: TextEdit.SelectWords
        selectionColor: Style.color.dialogActive
        selectedTextColor: Style.color.dialogForegroundBright
        persistentSelection: false
        anchors.baseline: aboutTitle.baseline
        anchors.baselineOffset: 30
    }

    QuendaDialogText {
        id: noticeLine
        type: bt1
        text: qsTr("Spatial video and sound, viewed the way they were recorded.")
        anchors.baseline: aboutVersion.baseline
        anchors.baselineOffset: 20
    }

    QuendaDialogText {
        id: noticeTitleTextItem
        type: tb
        text: "Legal notice (scroll to read):"
        anchors.baseline: noticeLine.baseline
        anchors.baselineOffset: 40
        visible: externalTextItem.text !== ""
    }

    QuendaFlickable {
        id: flickableArea
        // Flick speed of the arrow keys, pixels per second.
        property int keyFlickAmount: 500

        focus: true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: noticeTitleTextItem.visible ? noticeTitleTextItem.baseline : noticeLine.baseline
        anchors.topMargin: 30
        anchors.bottom: morvaneLogo.top
        anchors.bottomMargin: 30

        flickable.clip: flickable.moving || flickable.contentHeight > flickable.height
        flickable.interactive: flickable.contentHeight > flickable.height
        flickable.contentWidth: flickableArea.width
        flickable.contentHeight: aboutWindowContents.height

        Keys.onPressed: {
            var f = flickableArea.flickable
            if (event.key === Qt.Key_Escape) {
                root.hide()
            } else if (event.key === Qt.Key_Up) {
                if (f.contentY > 0)
                    f.flick(0, keyFlickAmount)
            } else if (event.key === Qt.Key_Down) {
                if (f.contentHeight - f.height > f.contentY)
                    f.flick(0, -keyFlickAmount)
            }
        }

        Column {
            id: aboutWindowContents
            width: flickableArea.flickable.contentWidth

            QuendaDialogText {
                id: externalTextItem
                type: bt1
                width: parent.width
                wrapMode: Text.WordWrap
            }
        }
    }

    Rectangle {
        id: shadowTop
        height: 1
        anchors.top: flickableArea.top
        anchors.left: flickableArea.left
        anchors.right: flickableArea.right
        anchors.leftMargin: -20
        anchors.rightMargin: -20
        color: Style.color.dialogForegroundBright
        opacity: flickableArea.flickable.atYBeginning ? 0 : 1
        visible: opacity !== 0

        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutSine }
        }
    }

    Rectangle {
        id: shadowBottom
        height: 1
        anchors.bottom: flickableArea.bottom
        anchors.left: flickableArea.left
        anchors.right: flickableArea.right
        anchors.leftMargin: -20
        anchors.rightMargin: -20
        color: flickableArea.flickable.atYEnd ? Style.color.dialogForegroundMedium
                                              : Style.color.dialogForegroundBright
        opacity: flickableArea.flickable.atYEnd ? 0.3 : 1.0

        Behavior on color {
            ColorAnimation { duration: 200; easing.type: Easing.InOutSine }
        }
    }

    Image {
        id: morvaneLogo
        source: "images/logo-dialog-morvane.png"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
