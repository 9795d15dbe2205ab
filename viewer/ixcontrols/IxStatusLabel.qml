import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A right-aligned status text whose colour tells its kind. A new status slides down into the
// 10-pixel window from above, pushing the old one out at the bottom.
Item {
    id: rootItem

    // 0 neutral, 1 active, 2 attention, 3 remote. An unknown mode changes nothing.
    function setStatus(mode, status) {
        var colours = [Style.color.foregroundMedium, Style.color.activeBright,
                       Style.color.attentionBright, Style.color.remoteBright]
        if (mode % 1 !== 0 || mode < 0 || mode >= colours.length) {
            console.warn("Status label: no status mode " + mode)
            return
        }
        newStatusLabel.text = status
        newStatusLabel.color = colours[mode]
        moveLabel.start()
    }

    width: parent ? parent.width : 0
    height: 20

    Item {
        id: textFrame
        width: parent.width
        height: 10
        clip: true

        // At y -10 the lower line shows, at y 0 the upper one.
        Column {
            id: content
            anchors.right: parent.right
            y: -16

            Text {
                id: newStatusLabel
                anchors.right: parent.right
                text: ""
                color: Style.color.foreground
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 8
                font.capitalization: Font.AllUppercase
            }

            Text {
                id: originalStatusLabel
                anchors.right: parent.right
                text: ""
                color: Style.color.foreground
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 8
                font.capitalization: Font.AllUppercase
            }
        }
    }

    NumberAnimation {
        id: moveLabel
        target: content
        property: "y"
        from: -10
        to: 0
        duration: 300
        easing.type: Easing.InOutQuad
        // The new status moves to the lower line at rest, with no visible jump.
        onStopped: {
            originalStatusLabel.text = newStatusLabel.text
            originalStatusLabel.color = newStatusLabel.color
            content.y = -10
        }
    }
}
