import QtQuick 2.4

// Test stand-in of the native heading display: a plain white square, so that what the overlay
// does to it (placement, edge fade) can be read back in pixels.
Rectangle {
    property real viewYaw: 0
    property real viewPitch: 0
    color: "white"
}
