import QtQuick 2.4

// Test stand-in for the type of the camera host's multi-camera manager; the views use only its
// enumeration. (The manager object itself is a fixture: MultiCameraManagerStub.)
QtObject {
    enum ActiveCameras {
        AllCameras = 100
    }
}
