// The test root document of the command-line tests: plays what the application asks it to open
// and leaves its evidence as images in the working folder (logging is off in the viewer):
// "opened.png" once a document arrived, "frame.png" once the clip has played on past its first
// picture. It quits once both are saved, or the document failed, or on its own after a while,
// sooner when nothing is opened.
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
    property bool openedSaved: false
    property bool frameSaved: false

    onOpenDocument: {
        opened = true
        player.source = filename
    }

    // A document that cannot play has nothing more to show once its evidence is saved.
    function quitWhenDone() {
        if (openedSaved && (frameSaved || player.errorText !== ""))
            Qt.quit()
    }

    // Grabs need a window on screen: leave the "opened" evidence a moment later.
    Timer {
        interval: 300
        running: root.opened
        onTriggered: content.grabToImage(function(r) {
            r.saveToFile("opened.png")
            root.openedSaved = true
            root.quitWhenDone()
        })
    }

    Item {
        id: content
        anchors.fill: parent
        PlayItem {
            id: player
            anchors.fill: parent
            property bool grabbing: false
            onLoadedChanged: if (loaded) resume()
            onErrorTextChanged: root.quitWhenDone()
            // Not at a set moment after loading: a busy machine took up to two seconds more to
            // fill the clip and draw its first picture, and the grab found the window still
            // black. The item publishes a position only after drawing the picture of it, so a
            // position past 0 means the clip's picture is in the window and playing on.
            onElapsedChanged: {
                if (grabbing || elapsed === 0)
                    return
                grabbing = true
                content.grabToImage(function(r) {
                    r.saveToFile("frame.png")
                    root.frameSaved = true
                    root.quitWhenDone()
                })
            }
        }
    }

    // A clip that never plays leaves no "frame.png"; a loaded machine gets time to show one.
    Timer {
        interval: root.opened ? 30000 : 1500
        running: true
        onTriggered: Qt.quit()
    }
}
