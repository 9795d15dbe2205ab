import QtQuick 2.5
import "qrc:/QuendaStyles"

// The thin rule of the dialogs. Dialog content lies inside the dialog's side margins; the rule
// reaches out across them on both sides, so that a rule placed in an inset content column still
// runs from one edge of the dialog to the other. A user that sets a width or anchors keeps its
// own geometry.
Rectangle {
    id: kessa

    // How far the rule reaches beyond its parent on each side.
    property int sideMargins: Style.margin.dialogMarginLeft

    x: -sideMargins
    implicitWidth: (parent ? parent.width : 0) + 2 * sideMargins
    implicitHeight: 1
    color: Style.color.dialogForegroundDark
    opacity: 0.3
}
