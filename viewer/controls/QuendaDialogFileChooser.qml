import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/"
import "qrc:/QuendaStyles"

// One row of a dialog form for picking a file: a right-aligned caption, a read-only field with
// the path and a "Browse" button that opens a file dialog in the documents folder. The user of
// the row puts the dialog's choice into `text` (typically in fileDialog's onAccepted).
Item {
    id: rootItem

    property alias label: label.text
    property alias text: textField.text
    property alias fileDialog: fileDialog
    property alias labelComponent: label
    property alias textField: textField
    property alias button: button
    // Draws the field without its white background.
    property alias transparentTextFieldBackground: textField.transparentBackground

    width: parent ? parent.width : 0
    height: childrenRect.height

    // Fills the row left of the field; a wider caption runs past the row's left edge.
    QuendaDialogText {
        id: label
        anchors.left: parent.left
        anchors.right: textField.left
        anchors.rightMargin: 10
        anchors.top: button.top
        anchors.bottom: button.bottom
        type: bt2
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
    }

    // The field reaches 2 px above the button without its background.
    QuendaDialogTextField {
        id: textField
        anchors.right: button.left
        anchors.rightMargin: 10
        anchors.top: button.top
        anchors.topMargin: transparentBackground ? -2 : 0
        anchors.bottom: button.bottom
        width: 240
        readOnly: true
    }

    QuendaButton {
        id: button
        anchors.right: parent.right
        anchors.top: parent.top
        implicitWidth: 80
        implicitHeight: 20
        text: qsTr("Browse")
        mode: defaultOpaqueMode
        font.pixelSize: 12
        onClicked: fileDialog.open()
    }

    QuendaFileDialog {
        id: fileDialog
        folder: shortcuts.documents
    }
}
