import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A collapsible group: a 30-pixel strip (separator, fold icon, centred title, status bar or
// status text) above a column of the controls declared inside the group. A click on the strip
// opens or closes a group that has content.
Item {
    id: itemRoot

    property string label: "Title"
    // True once controls are declared inside the group; the user may also set it.
    property bool hasContent: false
    property bool hasIndicator: false
    property bool isOpen: false
    // Shown by the status text at creation; later changes go through `updateStatus`.
    property string status: ""
    property int topMargin: Style.margin.groupheaderContentTop
    property int bottomMargin: Style.margin.groupheaderContentBottom
    property int mode: 0
    default property alias contentChildren: content.data

    // Colours the status bar by `mode` (0 and 1 are both the plain active colour).
    function setColor(mode) {
        var colours = [Style.color.active, Style.color.active, Style.color.attentionBright,
                       Style.color.remoteBright]
        if (mode % 1 !== 0 || mode < 0 || mode >= colours.length) {
            console.warn("Group header: no status mode " + mode)
            return
        }
        statusIndicator.color = colours[mode]
    }

    function updateStatus(mode, status) {
        statusLabel.setStatus(mode, status)
    }

    width: parent ? parent.width : 0
    height: childrenRect.height
    state: isOpen ? "open" : "closed"

    onModeChanged: setColor(mode)

    Rectangle {
        id: separator
        width: parent.width
        height: 1
        color: Style.color.groupheader
    }

    Image {
        id: icon
        visible: itemRoot.hasContent
        source: itemRoot.isOpen ? "images/icon-groupheader-open.png"
                                : "images/icon-groupheader-closed.png"
    }

    Text {
        id: titleLabel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 3
        text: itemRoot.label
        color: itemRoot.isOpen ? Style.color.foregroundBrightT : Style.color.foregroundT
        font.family: QuendaFonts.regularText.name
        font.pixelSize: 8
        font.capitalization: Font.AllUppercase
    }

    // White until a mode is set.
    Rectangle {
        id: statusIndicator
        width: 20
        height: 2
        anchors.right: parent.right
        anchors.top: separator.bottom
        visible: itemRoot.hasIndicator
        Component.onCompleted: {
            if (itemRoot.hasIndicator)
                itemRoot.setColor(itemRoot.mode)
        }
    }

    IxStatusLabel {
        id: statusLabel
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 2
        visible: !itemRoot.hasIndicator
        Component.onCompleted: {
            if (itemRoot.status !== "")
                setStatus(itemRoot.mode, itemRoot.status)
        }
    }

    // Only the strip folds the group; clicks on the content pass by.
    MouseArea {
        width: parent.width
        height: 30
        onClicked: {
            if (itemRoot.hasContent)
                itemRoot.isOpen = !itemRoot.isOpen
        }
    }

    Column {
        id: content
        y: 30 + itemRoot.topMargin
        width: parent.width
        visible: itemRoot.state === "open"
        Component.onCompleted: {
            if (children.length > 0)
                itemRoot.hasContent = true
        }
    }

    Item {
        anchors.top: content.bottom
        width: parent.width
        height: itemRoot.bottomMargin
    }

    states: [
        State {
            name: "closed"
            PropertyChanges { target: itemRoot; height: 30 }
            PropertyChanges { target: content; opacity: 0 }
        },
        State {
            name: "open"
            PropertyChanges { target: itemRoot; height: itemRoot.childrenRect.height }
            PropertyChanges { target: content; opacity: 1 }
        }
    ]

    // Opening grows the strip over 300 ms and fades the content in during the last 100 ms.
    transitions: Transition {
        from: "closed"
        to: "open"
        reversible: true
        ParallelAnimation {
            PropertyAnimation {
                target: itemRoot
                property: "height"
                duration: 300
                easing.type: Easing.InOutQuad
            }
            SequentialAnimation {
                PauseAnimation { duration: 200 }
                PropertyAnimation {
                    target: content
                    property: "opacity"
                    duration: 100
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
