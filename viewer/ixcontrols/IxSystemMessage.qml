import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A 50-pixel message bar with a warning icon, an upper-case title and a subtitle. It fades in by
// itself right after creation: 200 ms idle, then 200 ms of fade.
Item {
    id: rootItem

    property string title: "Title"
    property string subtitle: "Subtitle"

    width: parent ? parent.width : 0
    height: 50
    state: "hidden"

    Component.onCompleted: state = "shown"

    Image {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 3
        source: "images/icon-notification-warning-16.png"
    }

    // Long titles run past the bar: nothing clips or elides them.
    Text {
        id: titleLabel
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.top: parent.top
        text: rootItem.title
        color: Style.color.foregroundBright
        font.family: QuendaFonts.lightHeadline.name
        font.weight: Font.Light
        font.pixelSize: 16
        font.capitalization: Font.AllUppercase
    }

    Text {
        id: subTitleLabel
        anchors.left: titleLabel.left
        anchors.top: titleLabel.bottom
        text: rootItem.subtitle
        color: Style.color.foregroundBright
        font.family: QuendaFonts.lightText.name
        font.weight: Font.Light
        font.pixelSize: 12
    }

    states: [
        State {
            name: "hidden"
            PropertyChanges { target: rootItem; opacity: 0 }
        },
        State {
            name: "shown"
            PropertyChanges { target: rootItem; opacity: 1 }
        }
    ]

    transitions: Transition {
        from: "hidden"
        to: "shown"
        reversible: true
        SequentialAnimation {
            PropertyAnimation { properties: "height"; duration: 200; easing.type: Easing.InOutCubic }
            PropertyAnimation { properties: "opacity"; duration: 200; easing.type: Easing.InOutCubic }
        }
    }
}
