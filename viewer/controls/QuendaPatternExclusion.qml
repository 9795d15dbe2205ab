import QtQuick 2.4
import "qrc:/QuendaStyles"

// Marks the area beneath as excluded: darkens it and covers it with fine light diagonal
// hatching. The timeline look drops the darkening and draws the hatching dark instead. Its user
// places and sizes it over the area.
Item {
    id: itemRoot

    property bool timelineInstance: false
    // Where the tiling is anchored; centred like any Image unless set.
    property alias patternHorizontalAlignment: pattern.horizontalAlignment
    property alias patternVerticalAlignment: pattern.verticalAlignment

    implicitWidth: 100
    implicitHeight: 100

    Rectangle {
        id: overlay
        anchors.fill: parent
        color: Style.color.excludePatternBg
        opacity: itemRoot.timelineInstance ? 0 : 1
    }

    Image {
        id: pattern
        anchors.fill: parent
        source: itemRoot.timelineInstance ? "images/pattern-exclude-dark.png"
                                          : "images/pattern-exclude.png"
        fillMode: Image.Tile
        opacity: 0.3
    }
}
