import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/QuendaStyles"

// The list of the light dialogs: frameless, headerless 30 px rows on the dialog itself, the
// selected row green, a 2 px green scroll handle on an invisible track. Cells draw nothing
// unless the user gives the view or its columns a delegate.
TableView {
    id: root

    readonly property int rowHeight: 30

    backgroundVisible: false
    headerVisible: false
    frameVisible: false

    style: TableViewStyle {
        highlightedTextColor: Style.color.dialogForegroundBright
        textColor: Style.color.dialogForegroundMedium
        transientScrollBars: true

        rowDelegate: Rectangle {
            height: root.rowHeight
            color: styleData.selected ? Style.color.dialogActive : backgroundColor
        }
        itemDelegate: Item {}
        headerDelegate: Item {}
        handle: Rectangle {
            implicitWidth: 2
            color: Style.color.dialogActive
        }
        handleOverlap: 0
        scrollBarBackground: Item {
            implicitHeight: 20
            implicitWidth: 7
        }
    }
}
