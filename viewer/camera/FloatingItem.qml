import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// Base of the panels that float over the camera picture: an item whose only content is a
// background filling it, clear unless its user gives it a colour. The background is the first
// child, so whatever a derived document or its user declares is drawn above it. Size, opacity
// and visibility come from the user.
Item {
    id: itemRoot

    property alias backgroundRadius: background.radius
    property alias backgroundColor: background.color

    Rectangle {
        id: background
        anchors.fill: parent
        color: "transparent"
    }
}
