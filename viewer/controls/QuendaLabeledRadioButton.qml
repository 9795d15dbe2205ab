import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/"
import "qrc:/QuendaStyles"

// The radio button of the light dialogs: a 16 px disc at the top left, a one-line label in dark
// text beside it and, while `informativeText` is not empty, a smaller explanation wrapping
// under the label. Checking, exclusive groups, keys and clicked() are the stock control's.
RadioButton {
    id: radio

    // Explanation shown under the label; nothing is shown while it is empty.
    property string informativeText: ""
    readonly property bool _hasInformativeText: informativeText !== ""
    readonly property int _indicatorHeight: 16
    readonly property int _indicatorWidth: 16

    style: RadioButtonStyle {
        // The style's row puts the indicator at the top, also when an explanation makes the
        // control taller than one line. Its height is its own: bound to the control's, which
        // follows the indicator's, the control could grow but never shrink again.
        indicator: Item {
            implicitHeight: radio._indicatorHeight
            width: radio._indicatorWidth

            Item {
                anchors.top: parent.top
                implicitWidth: radio._indicatorWidth
                implicitHeight: radio._indicatorHeight

                Image {
                    id: background
                    anchors.centerIn: parent
                    source: "images/icon-dialog-radiobutton.png"

                    states: State {
                        name: "checked"
                        when: control.checked
                        PropertyChanges {
                            target: background
                            source: "images/icon-dialog-radiobutton-on.png"
                        }
                    }
                }
            }
        }

        label: Item {
            id: labels
            implicitWidth: control.width - radio._indicatorWidth
            implicitHeight: labelText.height
                            + (control._hasInformativeText ? informativeText.height : 0)

            Text {
                id: labelText
                text: control.text
                width: labels.width
                height: radio._indicatorHeight
                lineHeightMode: Text.FixedHeight
                lineHeight: 14
                verticalAlignment: Text.AlignVCenter
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 14
                color: Style.color.dialogForegroundDark

                // A click on the label is a click on the button: it checks the button (a
                // checked one stays checked, as in a group) and reports clicked().
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        control.checked = true
                        control.clicked()
                    }
                }
            }

            Text {
                id: informativeText
                visible: control._hasInformativeText
                width: labels.width
                text: control.informativeText
                lineHeightMode: Text.FixedHeight
                lineHeight: 14
                font.family: QuendaFonts.regularText.name
                font.pixelSize: 12
                color: Style.color.dialogForegroundMedium
                wrapMode: Text.Wrap
                anchors.top: labelText.bottom
                anchors.left: labelText.left
            }
        }
    }
}
