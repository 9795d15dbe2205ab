import QtQuick 2.4
import "qrc:/QuendaStyles"
import "qrc:/"

// A collapsible section of a side panel: a 30 px header (separator line, centred title, arrow,
// and at the right a status text or a small status bar) above a column holding the children
// declared inside the header, which opens and closes with an animation on a click.
Item {
    id: itemRoot

    property string label
    property string statusText
    property bool interactive: content.children.length > 0 && itemRoot.enabled
    property bool hasIndicator: false
    property bool isOpen: false
    property int mode: normalMode
    property int indicatorMode: indicatorOk
    readonly property int openDuration: 300
    property int topMargin: Style.margin.groupheaderContentTop
    property int bottomMargin: Style.margin.groupheaderContentBottom
    readonly property int normalMode: 0
    readonly property int activeMode: 1
    readonly property int attentionMode: 2
    readonly property int remoteMode: 3
    readonly property int warningMode: 4
    readonly property int indicatorOk: 0
    readonly property int indicatorError: 1
    readonly property int indicatorWarning: 2
    default property alias contentChildren: content.children
    property alias headerTitleObjectName: titleLabel.objectName
    property alias headerStatusObjectName: statusLabel.headerStatusObjectName

    function updateStatus(mode, statusText) {
        statusLabel.setStatus(modeColor(mode), statusText)
        itemRoot.statusText = statusText
        itemRoot.mode = mode
    }

    // Normal grey, active green, attention red, remote blue, warning yellow.
    function modeColor(mode) {
        return [Style.color.foregroundMedium, Style.color.activeBright, Style.color.attentionBright,
                Style.color.remoteBright, Style.color.warning][mode]
    }

    // Ok green, error red, warning yellow.
    function indicatorColor(mode) {
        return [Style.color.active, Style.color.attention, "#e0e020"][mode]
    }

    onModeChanged: statusLabel.setStatus(modeColor(mode), statusText)
    onStatusTextChanged: statusLabel.setStatus(modeColor(mode), statusText)
    Component.onCompleted: statusLabel.setStatus(modeColor(mode), statusText)

    width: parent ? parent.width : 0
    height: childrenRect.height

    Item {
        id: headerContainer
        width: parent.width
        height: 30

        Rectangle {
            id: separator
            width: parent.width
            height: 1
            color: Style.color.groupheader
        }

        Image {
            id: arrowIcon
            source: "images/icon-groupheader-closed.png"
            visible: itemRoot.interactive
        }

        Text {
            id: titleLabel
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 3
            color: Style.color.foregroundT
            text: itemRoot.label
            font.pixelSize: 8
            font.family: QuendaFonts.regularText.name
            font.capitalization: Font.AllUppercase
        }

        Rectangle {
            id: statusIndicator
            width: 20
            height: 2
            anchors.right: parent.right
            anchors.top: separator.bottom
            color: itemRoot.indicatorColor(itemRoot.indicatorMode)
            visible: itemRoot.hasIndicator
        }

        GroupHeaderLabel {
            id: statusLabel
            height: 20
            width: parent.width
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 3
            visible: !itemRoot.hasIndicator
        }

        MouseArea {
            anchors.fill: parent
            enabled: itemRoot.interactive
            onClicked: itemRoot.isOpen = !itemRoot.isOpen
        }
    }

    Item {
        id: container
        width: parent.width
        height: 0
        anchors.top: headerContainer.bottom
        visible: false
        opacity: 0

        Column {
            id: content
            width: parent.width
            anchors.top: parent.top
            anchors.topMargin: itemRoot.topMargin
        }
    }

    StateGroup {
        state: itemRoot.isOpen ? "open" : ""
        states: State {
            name: "open"
            when: itemRoot.isOpen
            PropertyChanges {
                target: container
                height: content.height + itemRoot.bottomMargin + itemRoot.topMargin
                opacity: 1
                visible: true
            }
            PropertyChanges { target: arrowIcon; source: "images/icon-groupheader-open.png" }
            PropertyChanges { target: titleLabel; color: Style.color.foregroundBrightT }
        }
        transitions: [
            // The content fades in over the second half of the opening...
            Transition {
                from: ""
                to: "open"
                SequentialAnimation {
                    PropertyAction { target: container; property: "visible" }
                    PropertyAction { target: arrowIcon; property: "source" }
                    PropertyAction { target: itemRoot; property: "clip"; value: true }
                    ParallelAnimation {
                        NumberAnimation {
                            target: container
                            property: "height"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        ColorAnimation {
                            target: titleLabel
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        SequentialAnimation {
                            PauseAnimation { duration: itemRoot.openDuration * 0.5 }
                            NumberAnimation {
                                target: container
                                property: "opacity"
                                duration: itemRoot.openDuration * 0.5
                            }
                        }
                    }
                    PropertyAction { target: itemRoot; property: "clip"; value: false }
                }
            },
            // ...and out over the first half of the closing.
            Transition {
                from: "open"
                to: ""
                SequentialAnimation {
                    PropertyAction { target: arrowIcon; property: "source" }
                    PropertyAction { target: itemRoot; property: "clip"; value: true }
                    ParallelAnimation {
                        ColorAnimation {
                            target: titleLabel
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: container
                            property: "height"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: container
                            property: "opacity"
                            duration: itemRoot.openDuration * 0.5
                        }
                    }
                    PropertyAction { target: container; property: "visible" }
                    PropertyAction { target: itemRoot; property: "clip"; value: false }
                }
            }
        ]
    }
}
