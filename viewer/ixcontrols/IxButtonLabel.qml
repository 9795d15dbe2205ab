import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A one-line upper-case caption that changes by sliding: a column of two lines moves behind a
// 17-pixel window. At rest the lower line shows; at y 0 the upper one does.
Item {
    id: rootItem

    property real moveOffset: -17
    property real permanentOffset: -2
    readonly property real restY: moveOffset + permanentOffset

    // Slides `label` in from above and settles on it.
    function updateLabel(label) {
        if (content.y !== restY)
            originalButtonLabel.text = "Stop"
        if (newButtonLabel.text !== label)
            newButtonLabel.text = label
        moveLabel.start()
    }

    // Slides `label` in from above and stays with the column at y 0.
    function switchLabel(label) {
        if (newButtonLabel.text !== label)
            newButtonLabel.text = label
        swapLabel.start()
    }

    // Slides back up from y 0, bringing `label` into the window.
    function revertLabel(label) {
        if (newButtonLabel.text === label)
            return
        originalButtonLabel.text = label
        revertAnimation.start()
    }

    width: parent ? parent.width : 0
    height: 17

    Item {
        id: textFrame
        width: parent.width
        height: 17
        clip: true

        Column {
            id: content
            width: parent.width
            y: rootItem.moveOffset + rootItem.permanentOffset

            Text {
                id: newButtonLabel
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Old Label"
                color: Style.color.foregroundBrightT
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 14
                font.capitalization: Font.AllUppercase
            }

            Text {
                id: originalButtonLabel
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ""
                color: Style.color.foregroundBrightT
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 14
                font.capitalization: Font.AllUppercase
            }
        }
    }

    NumberAnimation {
        id: moveLabel
        target: content
        property: "y"
        from: rootItem.restY
        to: 0
        duration: 500
        easing.type: Easing.OutCubic
        // The text just slid in moves to the lower line at rest: no visible jump.
        onStopped: {
            originalButtonLabel.text = newButtonLabel.text
            content.y = rootItem.restY
        }
    }

    NumberAnimation {
        id: swapLabel
        target: content
        property: "y"
        from: rootItem.restY
        to: 0
        duration: 500
        easing.type: Easing.OutCubic
    }

    NumberAnimation {
        id: revertAnimation
        target: content
        property: "y"
        from: 0
        to: rootItem.restY
        duration: 500
        easing.type: Easing.OutCubic
    }
}
