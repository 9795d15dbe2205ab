// The test root document of the command-line tests: plays what the application asks it to open
// and leaves its evidence as images in the working folder (logging is off in the viewer):
// "opened.png" once a document arrived, "frame.png" a moment after the clip loaded. It quits
// on its own, sooner when nothing is opened.
import QtQuick 2.5
import QtQuick.Window 2.2
import PlayItem 1.0

Window {
    id: root
    width: 320
    height: 160
    visible: true
    signal openDocument(string filename)
    property bool opened: false

    onOpenDocument: {
        opened = true
        player.source = filename
    }

    // Grabs need a window on screen: leave the "opened" evidence a moment later.
    Timer {
        interval: 300
        running: root.opened
        onTriggered: content.grabToImage(function(r) { r.saveToFile("opened.png") })
    }

    Item {
        id: content
        anchors.fill: parent
        PlayItem {
            id: player
            anchors.fill: parent
            onLoadedChanged: if (loaded) { resume(); grabTimer.start() }
        }
    }

    Timer {
        id: grabTimer
        interval: 1500
        onTriggered: content.grabToImage(function(r) {
            r.saveToFile("frame.png")
            Qt.quit()
        })
    }
    Timer {
        interval: root.opened ? 12000 : 1500
        running: true
        onTriggered: Qt.quit()
    }
}
