import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The one-pixel line between list items.
Rectangle {
    id: listItemDivider

    width: parent ? parent.width : 0
    height: 1
    color: Style.color.listItemDivider
}
