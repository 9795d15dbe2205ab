import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.3
import "qrc:/"
import "qrc:/QuendaStyles"

// The Help menu: the user guide at the viewer's own section or at its start page, the support
// site and the contact page in the desktop's browser, and (on Windows, where the application
// menu has no About entry of its own) the About window.
// Reads the context property `guideHelper` (optional) and the id `aboutWindow`.
Menu {
    id: helpMenu

    property bool aboutEnabled: true

    readonly property string supportUrl: "https://support.morvane.com/"
    readonly property string contactUrl: "https://www.morvane.com/contact/"
    // Only the first hyphen of the application name becomes a blank.
    function getDisplayName(app) {
        return app.replace("-", " ") + " Help"
    }

    // section: a guide section, or undefined for the guide's start page.
    function _openGuide(section) {
        if (typeof guideHelper === "undefined" || !guideHelper) {
            console.warn("User guide helper not found")
            return
        }
        if (section === undefined)
            guideHelper.open()
        else
            guideHelper.open(section)
    }

    title: qsTr("Help")

    MenuItem {
        text: helpMenu.getDisplayName(Qt.application.name)
        shortcut: "Ctrl+?"
        onTriggered: helpMenu._openGuide("VEK_TARGET_SECTION")
    }
    MenuItem {
        text: qsTr("VEK Guide")
        onTriggered: helpMenu._openGuide()
    }
    MenuSeparator {}
    MenuItem {
        text: qsTr("VEK Support Website")
        onTriggered: Qt.openUrlExternally(helpMenu.supportUrl)
    }
    MenuItem {
        text: qsTr("Contact Customer Support")
        onTriggered: Qt.openUrlExternally(helpMenu.contactUrl)
    }
    MenuSeparator {
        visible: Qt.platform.os === "windows"
    }
    // The zero-width non-joiners keep the platform from moving a plain "About" item into an
    // application menu of its own.
    MenuItem {
        text: "\u200CAbout\u200C"
        visible: Qt.platform.os === "windows"
        enabled: helpMenu.aboutEnabled
        onTriggered: aboutWindow.show()
    }
}
