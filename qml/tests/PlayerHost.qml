import QtQuick 2.4
import "qrc:/qml/"

// Test host of the player screen: stands in for the main window with the names the screen
// reads from its creating scope (mainWindow and its members, shortcuts, fileDialog) and a
// time-code source `midiController`.
Rectangle {
    id: mainWindow

    property bool showOverlay: false
    property bool loopVideo: false
    property bool enableMidiMTC: false
    property bool muteAudio: false
    property bool mirrorHMD: true
    property alias shortcuts: previewShortcuts
    property alias fileDialog: fakeFileDialog
    property alias player: player
    property alias midi: midiController

    color: "black"

    QtObject {
        id: previewShortcuts
        property string loop: "L"
        property string mute: "M"
        property string hmdmode: "H"
        property string hmdcenter: "C"
        property string infoOverlay: "I"
    }

    QtObject {
        id: fakeFileDialog
        property int openCount: 0
        function open() { openCount += 1 }
    }

    QtObject {
        id: midiController
        signal pause()
        signal play()
        signal stop()
        signal forward()
        signal locate(int hr, int mn, int sc, int fr)
        signal nudge(int sc)
        signal setMinute(int mn)
        signal setSecond(int sc)
        signal setFrame(int fr)
    }

    Player {
        id: player
    }
}
