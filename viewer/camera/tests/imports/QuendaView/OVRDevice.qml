import QtQuick 2.4

// Test stand-in for the camera host's head-mounted display device (see OVRDeviceWithoutLid),
// with the laptop-lid signals.
OVRDeviceWithoutLid {
    signal lidClosed()
    signal lidOpened()
}
