import QtQuick 2.0
import "qrc:/QuendaStyles"

// An icon-only button of the Ix set, as large as its image. It dims while pressed, reports a
// click at every release and shows `sourceSelected` while `toggled`, which a click never changes.
Item {
    id: itemRoot

    property var source: "images/icon-placeholder-34.png"
    property var sourceSelected: "images/icon-placeholder-34-selected.png"
    property bool toggled: false
    property real buttonOpacity: 1

    signal clicked()

    width: childrenRect.width
    height: childrenRect.height
    opacity: buttonOpacity

    Image {
        id: icon
        source: itemRoot.source

        MouseArea {
            id: mousearea
            anchors.fill: parent
            enabled: itemRoot.opacity !== 0
            onPressed: itemRoot.opacity = 0.3
            onReleased: {
                itemRoot.opacity = Qt.binding(function() { return itemRoot.buttonOpacity })
                itemRoot.clicked()
            }
        }
    }

    states: State {
        name: "toggled"
        when: itemRoot.toggled
        PropertyChanges { target: icon; source: itemRoot.sourceSelected }
    }
}
