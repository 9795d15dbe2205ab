import QtQuick 2.4

// Test stand-in for the headset maker's safety warning: a picture laid out for a height of
// 580 pixels (a framed panel with three bars), so that scaling it shows.
Rectangle {
    width: 800
    height: 580
    color: "#303030"
    border.color: "#FFFFFF"
    border.width: 4

    Column {
        anchors.centerIn: parent
        spacing: 40
        Repeater {
            model: 3
            Rectangle { width: 600 - index * 120; height: 40; color: "#E0E020" }
        }
    }
}
