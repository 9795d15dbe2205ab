import QtQuick 2.4
import QtQuick.Window 2.2
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import "qrc:/"
import "qrc:/QuendaStyles"

// Tells the user that a newer release exists and offers the download page in the desktop's
// browser. "Remind me later" only closes the dialog; nothing about the choice is kept.
QuendaMessageDialog {
    id: rootItem

    property string applicationName: ""
    // Comes from the update manifest, that is from outside the program.
    property string availableVersion: ""
    property string currentVersion: ""

    // The maker's download page for its applications.
    readonly property string downloadUrl: "https://www.morvane.com/morvane-vek-applications/"

    // The informative text is rich text (it carries a line break tag), so a version from the
    // manifest could otherwise bring its own markup, links or images into the dialog.
    function _plain(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;")
                           .replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    contentWidth: 460
    visible: false
    text: qsTr("A new version of %1 is available").arg(applicationName)
    informativeText: qsTr("%1 %2 is now available - you have %3.<br/>Would you like to get the update now?")
                     .arg(_plain(applicationName)).arg(_plain(availableVersion))
                     .arg(_plain(currentVersion))
    buttons: [
        { label: qsTr("Remind me later"), type: rejectButton, width: 220, defaultReject: true },
        { label: qsTr("Show details and update"), type: acceptButton, width: 220,
          "default": true, defaultAccept: true }
    ]

    onAccept: Qt.openUrlExternally(downloadUrl)
}
