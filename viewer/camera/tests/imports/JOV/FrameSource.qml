import QtQuick 2.4

// Test stand-in for the camera host's rig orientations. QML enumeration values must be
// non-negative literals.
QtObject {
    enum Orientation {
        FACE_DOWN = 0,
        DEFAULT = 1,
        UPSIDE_DOWN = 2,
        OTHER = 3
    }
}
