import QtQuick 2.5
import QtQuick.Controls 1.4

ApplicationWindow {
    id: mainWindow
    signal openDocument(string filename)
    visible: true
    width: 800
    height: 480
    title: "Vek-Viewer"
    color: "#1b1d21"
}
