import QtQuick 2.4
import "qrc:/QuendaStyles"

// Marks the area beneath as excluded: darkens it and lays light diagonal hatching over it. The
// tiles are centred, so resizing extends the stripes without scaling them.
Item {
    id: itemRoot

    implicitWidth: 100
    implicitHeight: 100

    Rectangle {
        id: overlay
        anchors.fill: parent
        color: Style.color.excludePatternBg
    }

    Image {
        id: pattern
        anchors.fill: parent
        source: "images/pattern-exclude.png"
        fillMode: Image.Tile
        opacity: 0.3
    }
}
