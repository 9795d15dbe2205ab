import QtQuick 2.4
import "qrc:/QuendaStyles"

// The status text at the right of a group header: one 8 px upper-case line that changes by
// rolling, the new text sliding down into view from above while the old one slides out below.
// A request that comes while a roll runs waits (only the latest) and rolls in after it; while
// the label is invisible a request applies at once. The user sets the size.
Item {
    id: itemRoot

    // A request that came during a roll; the empty text means nothing waits.
    property string pendingStatusText: ""
    property color pendingStatusColor: "white"
    property alias headerStatusObjectName: currentStatusLabel.objectName
    // Gathers requests that come close together, so that only the last one rolls in.
    property Timer _updateTimer: Timer {
        interval: 100
        running: false
        repeat: false
        onTriggered: changeLabel.start()
    }

    // Colours compare by value, so a colour given by name equals the same colour shown.
    function setStatus(newColor, newStatus) {
        if (currentStatusLabel.text === newStatus && Qt.colorEqual(currentStatusLabel.color, newColor))
            return
        if (changeLabel.running) {
            pendingStatusText = newStatus
            pendingStatusColor = newColor
        } else if (!itemRoot.visible) {
            currentStatusLabel.text = newStatus
            currentStatusLabel.color = newColor
        } else {
            newStatusLabel.text = newStatus
            newStatusLabel.color = newColor
            _updateTimer.restart()
        }
    }

    // An invisible label never stays half-rolled.
    onVisibleChanged: {
        if (!visible && changeLabel.running)
            changeLabel.complete()
    }

    Item {
        id: textFrame
        width: itemRoot.width
        height: 10
        clip: true

        // At rest the incoming text waits above the window and the shown one fills it.
        Column {
            id: statusTexts
            anchors.right: parent.right
            width: childrenRect.width
            y: -10

            Text {
                id: newStatusLabel
                objectName: currentStatusLabel.objectName
                height: 10
                text: ""
                color: Style.color.foreground
                horizontalAlignment: Text.AlignRight
                font.pixelSize: 8
                font.family: QuendaFonts.regularText.name
                font.capitalization: Font.AllUppercase
            }

            Text {
                id: currentStatusLabel
                height: 10
                text: ""
                color: Style.color.foreground
                horizontalAlignment: Text.AlignRight
                font.pixelSize: 8
                font.family: QuendaFonts.regularText.name
                font.capitalization: Font.AllUppercase
            }
        }
    }

    NumberAnimation {
        id: changeLabel
        target: statusTexts
        property: "y"
        from: -10
        to: 0
        duration: 300
        easing.type: Easing.InOutQuad

        onRunningChanged: {
            if (running)
                return
            // The column jumps back as the texts move up one place: the window shows the same.
            statusTexts.y = -10
            currentStatusLabel.text = newStatusLabel.text
            currentStatusLabel.color = newStatusLabel.color
            if (itemRoot.pendingStatusText === "")
                return
            if (Qt.colorEqual(itemRoot.pendingStatusColor, currentStatusLabel.color)
                    && itemRoot.pendingStatusText === currentStatusLabel.text) {
                itemRoot.pendingStatusText = ""
                return
            }
            var color = itemRoot.pendingStatusColor
            var text = itemRoot.pendingStatusText
            itemRoot.pendingStatusText = ""
            itemRoot.setStatus(color, text)
        }
    }
}
