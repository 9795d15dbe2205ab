import QtQuick 2.4

// A ring gauge's texture drawn plainly: the ring image and turned copies of it, stacked as the
// gauge stacks them before it masks them; the reference for its grabs.
Item {
    property string source
    // Degrees clockwise of each copy; the first is usually 0.
    property var rotations: [0]

    width: childrenRect.width
    height: childrenRect.height

    Repeater {
        model: rotations
        Image {
            source: parent.source
            rotation: modelData
        }
    }
}
