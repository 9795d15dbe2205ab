import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A full-width notification that slides open to show a title, a large icon and a subtitle. A
// non-modal one hides itself `timeOut` milliseconds after each opening; a modal one shows a close
// button instead. `change` replaces the content and fades it in.
Item {
    id: rootItem

    property bool isOpen: false
    property bool isModal: false
    property bool autoHides: true
    property real timeOut: 5000
    property string title: "System Notification"
    property var icon: "images/icon-notification-warning.png"
    property string subtitle: "System notification informative subtitle"

    function show(title, icon, subtitle) {
        rootItem.title = title
        rootItem.icon = icon
        rootItem.subtitle = subtitle
        state = "open"
        isOpen = true
    }

    // Also drops a pending time-out, so a later opening counts its own.
    function hide() {
        autohide.stop()
        state = "closed"
        isOpen = false
    }

    // `timeOut` 0 (or none) keeps the current one; `change` never makes a notification non-modal.
    function change(title, icon, subtitle, changeToIsModal, changeToAutoHides, timeOut) {
        if (changeToIsModal)
            isModal = true
        if (timeOut)
            rootItem.timeOut = timeOut
        if (changeToAutoHides) {
            autoHides = true
            autohide.start()
        }
        state = "changing"
        show(title, icon, subtitle)
    }

    width: parent ? parent.width : 0
    height: childrenRect.height
    state: isOpen ? "open" : "closed"

    onIsOpenChanged: {
        if (!isModal && isOpen && autoHides) {
            console.log("will hide automatically")
            autohide.restart()
        }
    }

    Timer {
        id: autohide
        interval: rootItem.timeOut
        onTriggered: rootItem.hide()
    }

    IxCloseButton {
        id: closeButton
        anchors.top: parent.top
        anchors.right: parent.right
        opacity: 0
        visible: rootItem.isModal && rootItem.isOpen
        onClicked: rootItem.hide()
    }

    Column {
        id: content
        width: parent.width
        opacity: 0
        visible: rootItem.state === "open"

        Item { id: spaceTop; width: parent.width; height: 48 }

        Text {
            id: notificationTitle
            anchors.horizontalCenter: parent.horizontalCenter
            text: rootItem.title
            color: Style.color.foregroundBrightT
            font.family: QuendaFonts.lightHeadline.name
            font.weight: Font.Light
            font.pixelSize: 18
            font.capitalization: Font.AllUppercase
        }

        Item { id: spaceAboveIcon; width: parent.width; height: 10 }

        Image {
            id: notificationIcon
            anchors.horizontalCenter: parent.horizontalCenter
            source: rootItem.icon
        }

        Item { id: spaceBelowIcon; width: parent.width; height: 12 }

        Text {
            id: notificationSubtitle
            anchors.horizontalCenter: parent.horizontalCenter
            text: rootItem.subtitle
            color: Style.color.foregroundBrightT
            font.family: QuendaFonts.lightText.name
            font.weight: Font.Light
            font.pixelSize: 12
        }

        Item { id: spaceBottom; width: parent.width; height: 52 }
    }

    states: [
        State {
            name: "closed"
            PropertyChanges { target: rootItem; height: 0 }
            PropertyChanges { target: content; opacity: 0 }
            PropertyChanges { target: closeButton; opacity: 0 }
        },
        State {
            name: "open"
            PropertyChanges { target: rootItem; height: rootItem.childrenRect.height }
            PropertyChanges { target: content; opacity: 1 }
            PropertyChanges { target: closeButton; opacity: 1 }
        },
        State {
            name: "changing"
            PropertyChanges { target: content; opacity: 0 }
            PropertyChanges { target: closeButton; opacity: 0 }
        }
    ]

    transitions: [
        // Opening grows the panel, then fades the content and the close button in.
        Transition {
            from: "closed"
            to: "open"
            ParallelAnimation {
                NumberAnimation {
                    target: rootItem
                    property: "height"
                    duration: 300
                    easing.type: Easing.InOutQuad
                }
                SequentialAnimation {
                    PauseAnimation { duration: 300 }
                    NumberAnimation { target: content; property: "opacity"; from: 0; to: 1; duration: 300 }
                }
                SequentialAnimation {
                    PauseAnimation { duration: 300 }
                    NumberAnimation { target: closeButton; property: "opacity"; from: 0; to: 1; duration: 300 }
                }
            }
        },
        // Closing hides the content at once and shrinks the panel.
        Transition {
            from: "open"
            to: "closed"
            NumberAnimation {
                target: rootItem
                property: "height"
                duration: 300
                easing.type: Easing.InOutQuad
            }
        },
        // `change` passes through "changing" within one call: the new content fades in.
        Transition {
            from: "changing"
            to: "open"
            NumberAnimation { target: content; property: "opacity"; from: 0; to: 1; duration: 300 }
        }
    ]
}
