import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The dialog panel of the Ix set: a large title, the controls declared inside it stacked below,
// and a close button whose clicks the user handles. The user sizes its width and decides when it
// shows; the panel never closes itself. The overlay look is a clear panel in a white frame.
Rectangle {
    id: itemRoot

    property bool isOverlay: false
    property color backgroundColor: Style.color.activeMedium
    property string title: "Dialog"
    default property alias contentChildren: content.data

    color: isOverlay ? Qt.rgba(backgroundColor.r, backgroundColor.g, backgroundColor.b, 0)
                     : backgroundColor
    // A clear border draws nothing: only the overlay look is framed.
    border.color: isOverlay ? Style.color.foregroundBright : "transparent"
    // From the close button's top at 14 to the bottom gap's end: 30 more than the layout column.
    height: childrenRect.height

    Column {
        anchors.left: parent.left
        anchors.leftMargin: Style.margin.dialogPaddingLeft
        anchors.top: parent.top
        anchors.topMargin: Style.margin.dialogPaddingTop
        anchors.right: parent.right
        anchors.rightMargin: Style.margin.dialogPaddingRight

        Text {
            id: dialogTitle
            text: itemRoot.title
            color: Style.color.foregroundT
            font.family: QuendaFonts.lightHeadline.name
            font.pixelSize: 40
            lineHeightMode: Text.FixedHeight
            lineHeight: 46
        }

        Item {
            width: parent.width
            height: 50
        }

        Column {
            id: content
            width: parent.width
        }

        Item {
            width: parent.width
            height: Style.margin.dialogPaddingBottom
        }
    }

    IxCloseButton {
        id: closeButton
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 14
    }
}
