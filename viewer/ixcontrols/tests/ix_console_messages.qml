import QtQuick 2.4
import "qrc:/"

// Console messages of the Ix set: a blink names its style, and a non-modal notification says it
// will hide by itself when it opens.
Item {
    width: 300
    height: 300
    IxButton {
        isToggle: true
        Component.onCompleted: blink(0)
    }
    IxSystemNotification {
        y: 50
        width: 300
        Component.onCompleted: show("Title", "images/icon-notification-warning.png", "Subtitle")
    }
}
