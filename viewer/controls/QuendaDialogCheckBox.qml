import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/QuendaStyles"

// The check box of the light dialogs: a 14 px square (green with a check mark when checked), a
// wrapping dark label and, while `informativeText` is not empty, a grey explanation 3 px under
// the label. Checking, keys and clicked() are the stock CheckBox's.
CheckBox {
    id: rootItem

    property string informativeText: ""
    readonly property bool _hasInformativeText: informativeText !== ""
    readonly property int _indicatorHeight: 14
    readonly property int _indicatorWidth: 14
    readonly property int _spacing: 6
    readonly property int _informativeTextTopMargin: 3
    property string labelTextColor: Style.color.dialogForegroundDark

    style: CheckBoxStyle {
        spacing: rootItem._spacing
        background: Item {}

        // The square stands level with the label's first line. The box's row centres this
        // item vertically against the label, so the square is moved back up to the row's
        // top; sizing the item to the box's height instead would feed the box's height back
        // into itself.
        indicator: Item {
            id: indicator
            width: rootItem._indicatorWidth
            height: rootItem._indicatorHeight

            Rectangle {
                id: background
                y: indicator.parent ? -indicator.parent.y : 0
                width: rootItem._indicatorWidth
                height: rootItem._indicatorHeight
                color: Style.color.dialogForegroundBright

                Image {
                    id: backgroundIcon
                    anchors.centerIn: parent
                    source: "qrc:/images/icon-dialog-checkbox-on.png"
                    visible: false
                }

                states: State {
                    name: "checked"
                    when: control.checked
                    PropertyChanges { target: background; color: Style.color.dialogActive }
                    PropertyChanges { target: backgroundIcon; visible: true }
                }
            }
        }

        label: Item {
            implicitWidth: labelText.implicitWidth > informativeText.implicitWidth
                           ? labelText.implicitWidth : informativeText.implicitWidth
            implicitHeight: labelText.height
                            + (control._hasInformativeText
                               ? informativeText.height + control._informativeTextTopMargin : 0)

            // Every line takes the square's height of layout, so a one-line label is level
            // with the square.
            Text {
                id: labelText
                width: parent.width
                height: rootItem._indicatorHeight * lineCount
                text: control.text
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 12
                color: control.labelTextColor
                lineHeightMode: Text.FixedHeight
                lineHeight: 12
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap

                // A click on the label is a click on the box: it toggles it and reports
                // clicked().
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        control.checked = !control.checked
                        control.clicked()
                    }
                }
            }

            Text {
                id: informativeText
                anchors.top: labelText.bottom
                anchors.topMargin: control._informativeTextTopMargin
                anchors.left: labelText.left
                width: parent.width
                text: control.informativeText
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 12
                color: Style.color.dialogForegroundMedium
                lineHeightMode: Text.FixedHeight
                lineHeight: 12
                wrapMode: Text.WordWrap
            }
        }
    }
}
