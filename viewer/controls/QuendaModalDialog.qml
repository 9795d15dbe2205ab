import QtQuick 2.0
import "qrc:/"
import "qrc:/QuendaStyles"

// An in-window modal dialog: a layer over its parent that dims it, swallows every click on it
// and shows a 500 px green panel in the middle with a title, a wrapped status text, a column for
// the user's own content and a close button. It fades in and out and says when closing is over.
Rectangle {
    id: root

    property int animationDurationIn: 200
    property int animationDurationOut: 200
    // The panel, for users that restyle or resize it.
    property alias dialog: visibleDialog
    property alias title: dialogTitle.text
    property alias status: dialogText.text
    property bool opened: false
    property bool showClose: true
    // Children declared inside the dialog go into its content column.
    default property alias contentChildren: content.data

    // The user clicked the close button (the fade-out has begun).
    signal closeClicked()
    // The closing fade is over and the layer is hidden.
    signal closed()

    function open() {
        opened = true
    }

    function close() {
        opened = false
    }

    anchors.fill: parent
    visible: false
    color: "transparent"

    // Takes every press on the dimmed area, so nothing under the dialog gets it.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        id: visibleDialog
        anchors.centerIn: parent
        width: 500
        height: childrenRect.height
        color: Style.color.activeMedium
        opacity: 0

        QuendaCloseButton {
            anchors.top: parent.top
            anchors.right: parent.right
            visible: root.showClose
            onClicked: {
                root.opened = false
                root.closeClicked()
            }
        }

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 40
            anchors.rightMargin: 40
            anchors.top: parent.top

            Item { width: 1; height: 46 }

            Text {
                id: dialogTitle
                anchors.left: parent.left
                anchors.right: parent.right
                color: Style.color.foregroundT
                font.family: QuendaFonts.lightHeadline.name
                font.pixelSize: 32
                lineHeightMode: Text.FixedHeight
                lineHeight: 46
            }

            Item { width: 1; height: 10 }

            Text {
                id: dialogText
                anchors.left: parent.left
                anchors.right: parent.right
                color: Style.color.foregroundT
                wrapMode: Text.Wrap
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 14
                lineHeightMode: Text.FixedHeight
                lineHeight: 17
            }

            Item { width: 1; height: 10 }

            Column {
                id: content
                width: parent.width
            }

            Item { width: 1; height: 50 }
        }
    }

    states: State {
        name: "opened"
        when: root.opened
        PropertyChanges { target: root; visible: true; color: Style.color.dialogView }
        PropertyChanges { target: visibleDialog; opacity: 1 }
    }

    transitions: [
        Transition {
            from: ""
            to: "opened"
            SequentialAnimation {
                PropertyAction { target: root; property: "visible" }
                ParallelAnimation {
                    ColorAnimation {
                        target: root
                        duration: root.animationDurationIn
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        target: visibleDialog
                        property: "opacity"
                        duration: root.animationDurationIn
                        easing.type: Easing.InOutSine
                    }
                }
            }
        },
        Transition {
            from: "opened"
            to: ""
            SequentialAnimation {
                ParallelAnimation {
                    ColorAnimation {
                        target: root
                        duration: root.animationDurationOut
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        target: visibleDialog
                        property: "opacity"
                        duration: root.animationDurationOut
                        easing.type: Easing.InOutSine
                    }
                }
                // The layer is hidden only after the fade.
                PropertyAction { target: root; property: "visible" }
                ScriptAction { script: root.closed() }
            }
        }
    ]
}
