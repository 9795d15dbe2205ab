import QtQuick 2.4
import QtQuick.Window 2.2
import QtQuick.Controls 1.2
import "qrc:/"
import "qrc:/QuendaStyles"

// A small application-modal window with the release notes of a new firmware release: a
// scrollable text and an "OK" button that closes the window. The notes come from outside, so
// they are shown as plain text: markup in them is never interpreted (nor images fetched).
ApplicationWindow {
    id: root

    // The release notes to show.
    property alias externalChangelogText: externalTextItem.text
    // Side margin of the text area; half of it is the button's right margin.
    property int __margins: 30

    function show() {
        visible = true
    }

    function hide() {
        visible = false
    }

    width: 520
    height: 336
    maximumHeight: 550
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal
    title: qsTr("New firmware release notes")

    Flickable {
        id: flickarea
        x: root.__margins
        y: 0
        width: root.width - 2 * root.__margins
        height: root.height - bottompanel.height
        contentWidth: width
        contentHeight: externalTextItem.contentHeight + externalTextItem.anchors.topMargin
        interactive: contentHeight > height
        clip: moving || contentHeight > height

        Text {
            id: externalTextItem
            anchors.top: parent.top
            anchors.topMargin: 20
            width: parent.width
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            textFormat: Text.PlainText
            text: qsTr("")
        }
    }

    Rectangle {
        id: bottompanel
        anchors.top: flickarea.bottom
        width: root.width
        height: 60
        color: "transparent"

        Button {
            anchors.right: parent.right
            anchors.rightMargin: root.__margins / 2
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("OK")
            onClicked: root.close()
        }
    }
}
