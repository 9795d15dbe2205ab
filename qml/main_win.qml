import QtQuick 2.4
import QtQuick.Window 2.2
import QtQuick.Dialogs 1.2
import QtQuick.Controls 1.3
import TextFileLoader 1.0
import QuendaSettings 1.0
import UpdateChecker 1.0
import "qrc:/"
import "qrc:/QuendaStyles"

// The viewer's main window and root document. Creating it builds the whole interface: menus,
// the persisted geometry and shortcut keys, the About window, the player screen, the file
// dialog, the one-shot update check and its notification, and the message that no browser
// could be found. Documents inside reach its members by
// name (mainWindow.showOverlay, loopVideo, muteAudio, mirrorHMD, enableMidiMTC, shortcuts,
// fileDialog, aboutWindow), so those names are part of its interface.
ApplicationWindow {
    id: mainWindow

    property alias fileDialog: fileDialog
    property alias shortcuts: previewShortcuts
    property bool useStarVR: false
    property bool showOverlay: false
    property bool loopVideo: false
    property bool enableMidiMTC: false
    property bool muteAudio: false
    property bool mirrorHMD: true
    property int overlayDisparity: 30

    // A request to show the named file (a plain path): from the operating system, and once at
    // start for a file named on the command line.
    signal openDocument(string filename)

    // The video item ignores a source equal to its current one, so clearing it first makes a
    // request for the file already shown load it again.
    onOpenDocument: {
        player.source = ""
        player.source = filename
    }

    // Each assignment is stored at once; the window then closes and the application ends.
    onClosing: {
        previewSettings.x = mainWindow.x
        previewSettings.y = mainWindow.y
        previewSettings.height = mainWindow.height
        previewSettings.width = mainWindow.width
    }

    visible: true
    x: previewSettings.x
    y: previewSettings.y
    width: previewSettings.width
    height: previewSettings.height
    minimumWidth: 600
    minimumHeight: 320
    color: "#000000"
    title: qsTr("VekViewer")

    // Key sequences in Qt's text form; only read by the interface.
    QuendaSettings {
        id: previewShortcuts
        settingsGroup: "shortcuts"
        property string loop: "L"
        property string mute: "M"
        property string hmdmode: "H"
        property string hmdcenter: "C"
        property string infoOverlay: "I"
        property string midiMtc: "T"
    }

    QuendaSettings {
        id: previewSettings
        settingsGroup: "commonSettings"
        property int x: 0
        property int y: 0
        property int width: 800
        property int height: 480
    }

    menuBar: MenuBar {
        Menu {
            MenuItem {
                text: "About"
                onTriggered: aboutWindow.show()
            }
        }

        Menu {
            title: qsTr("&File")
            MenuItem {
                text: qsTr("Open...")
                shortcut: StandardKey.Open
                onTriggered: {
                    console.log("Loading video")
                    fileDialog.open()
                }
            }
            MenuSeparator {}
            MenuItem {
                text: qsTr("Exit")
                shortcut: StandardKey.Quit
                onTriggered: mainWindow.close()
            }
        }

        Menu {
            id: viewMenu
            readonly property bool sourceSet: player.source !== ""
            title: "View"

            MenuItem {
                text: qsTr("Loop")
                shortcut: previewShortcuts.loop
                enabled: viewMenu.sourceSet
                checkable: true
                checked: mainWindow.loopVideo
                onToggled: mainWindow.loopVideo = checked
            }
            MenuItem {
                text: qsTr("Mute")
                shortcut: previewShortcuts.mute
                enabled: viewMenu.sourceSet
                checkable: true
                checked: mainWindow.muteAudio
                onToggled: mainWindow.muteAudio = checked
            }
            MenuSeparator {}
            MenuItem {
                text: mainWindow.showOverlay ? qsTr("Hide Info Overlay") : qsTr("Show Info Overlay")
                shortcut: previewShortcuts.infoOverlay
                enabled: viewMenu.sourceSet
                onTriggered: mainWindow.showOverlay = !mainWindow.showOverlay
            }
            MenuItem {
                text: qsTr("Center View")
                shortcut: previewShortcuts.hmdcenter
                enabled: viewMenu.sourceSet
                onTriggered: player.centerHmd()
            }
            MenuSeparator {}
            MenuItem {
                id: viewMenuItem
                text: player.viewInHMD ? qsTr("View in Application") : qsTr("View in HMD")
                shortcut: previewShortcuts.hmdmode
                enabled: player.playItem.deviceFound && viewMenu.sourceSet
                onTriggered: player.switchView()
            }
        }

        Menu {
            id: windowMenu
            title: qsTr("Window")
            MenuItem {
                text: qsTr("Minimize")
                shortcut: "Ctrl+M"
                onTriggered: mainWindow.showMinimized()
            }
            MenuSeparator {}
            MenuItem {
                text: qsTr("Bring All to Front")
                onTriggered: {
                    if (mainWindow.visibility === Window.Minimized)
                        mainWindow.showNormal()
                    mainWindow.raise()
                }
            }
        }

        QuendaHelpMenu {}
    }

    QuendaAboutWindow {
        id: aboutWindow
        objectName: "aboutWindow"
        title: "Morvane VekViewer"
        version: qsTr("Release %1").arg(Qt.application.version)
        contentHeight: 360
        externalText: legalNoticesTextFileLoader.fileContent
    }

    TextFileLoader {
        id: legalNoticesTextFileLoader
        fileName: ":/legal_notice.txt"
    }

    Player {
        id: player
        objectName: "player"
        anchors.fill: parent
    }

    FileDialog {
        id: fileDialog
        // The folder of the last accepted choice, for this run only; the user's documents
        // folder at first (the dialog's own map of standard places, not the window's
        // shortcut keys of the same name).
        property string sessionSelectedFolder: fileDialog.shortcuts.documents

        title: qsTr("Please choose a file")
        nameFilters: ["Quenda files (*.mp4)"]
        folder: sessionSelectedFolder

        // The platform's dialog is made at the first showing and does not take a folder given
        // before it existed: it opened in the working folder. Given again on every showing.
        onVisibleChanged: {
            if (visible)
                folder = sessionSelectedFolder
        }

        onAccepted: {
            sessionSelectedFolder = folder
            player.source = ""
            player.source = fileUrl.toString()
        }
    }

    // The update check runs once per start, a little after the window is up.
    Timer {
        id: updateCheckerTimer
        interval: 3000
        running: true
        onTriggered: updateChecker.checkAvailableUpdates()
    }

    UpdateChecker {
        id: updateChecker
        applicationName: "Vek_Viewer"

        // Emitted after every processed manifest, whatever it said.
        onUpdateAvailableChanged: {
            if (!updateChecker.updateAvailable)
                return
            var item = updateChecker.updateItem
            var version = item ? item.versionString : undefined
            updateAvailableNotification.availableVersion =
                    (version === undefined || version === null) ? "" : String(version)
            updateAvailableNotification.show()
        }
    }

    // Help, the headset warning's "Setup guide" and the web pages of the Help menu open in a
    // browser; where none can be started, the window says so.
    Connections {
        target: typeof guideHelper === "undefined" ? null : guideHelper
        ignoreUnknownSignals: true
        function onBrowserUnavailable(url) {
            browserMissingDialog.text = qsTr("No web browser was found to open %1.").arg(url)
            browserMissingDialog.show()
        }
    }

    QuendaMessageDialog {
        id: browserMissingDialog
        objectName: "browserMissingDialog"
        modality: Qt.ApplicationModal
        icon: warningIcon
        buttons: [{
            defaultAccept: true,
            defaultReject: true,
            label: qsTr("Close"),
            type: rejectButton
        }]
    }

    QuendaUpdateNotification {
        id: updateAvailableNotification
        objectName: "updateAvailableNotification"
        applicationName: "VekViewer"
        currentVersion: Qt.application.version
    }
}
