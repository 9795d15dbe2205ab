import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/QuendaStyles"

// A flat two-pixel progress line for the light dialogs: a bright groove with the filled part in
// the medium green. Values, range and the indeterminate mode are the stock control's.
ProgressBar {
    style: ProgressBarStyle {
        background: Rectangle {
            color: Style.color.dialogForegroundBright
            implicitWidth: 200
            implicitHeight: 2
        }
        progress: Rectangle {
            color: Style.color.activeMedium
        }
    }
}
