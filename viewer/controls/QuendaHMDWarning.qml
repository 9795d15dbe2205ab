import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// Tells the user that the headset view cannot be used and offers the headset section of the
// user guide. Setting `active` makes and opens a fresh dialog; either answer switches the
// loader off again, which destroys it, so the dialog exists only while it is shown.
// Reads the context property `guideHelper` (optional).
Loader {
    id: root

    anchors.fill: parent
    sourceComponent: hmdNotActiveComp

    onStatusChanged: {
        if (status == Loader.Ready)
            item.open()
    }

    Component {
        id: hmdNotActiveComp

        QuendaMessageDialog {
            // The "Setup guide" action.
            property var cb: function() {
                if (typeof guideHelper !== "undefined" && guideHelper)
                    guideHelper.open("oculus")
                else
                    console.log("GuideHelper not defined")
                root.active = false
            }

            icon: warningIcon
            text: qsTr("Head-mount display view not available")
            buttons: [
                { label: qsTr("Setup guide"), type: acceptButton, "default": true },
                { label: qsTr("Close"), type: rejectButton, defaultReject: true }
            ]
            onAccept: cb()
            onReject: root.active = false
        }
    }
}
