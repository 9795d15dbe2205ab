// The viewer's player screen (the real Player.qml and video item) in a window that offers the
// names the screen reads from the main window: the settings it binds and the shortcut texts.
import QtQuick 2.5
import QtQuick.Window 2.2
import "qrc:/qml/"

Window {
    id: mainWindow
    width: 800
    height: 480
    visible: true

    property bool showOverlay: false
    property bool loopVideo: false
    property bool enableMidiMTC: false
    property bool muteAudio: false
    property bool mirrorHMD: true
    property alias shortcuts: shortcutTexts
    property alias player: player

    QtObject {
        id: shortcutTexts
        property string loop: "L"
        property string mute: "M"
        property string hmdmode: "H"
        property string hmdcenter: "C"
        property string infoOverlay: "I"
    }

    Player {
        id: player
    }
}
