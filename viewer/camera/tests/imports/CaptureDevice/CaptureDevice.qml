import QtQuick 2.4

// Test stand-in for the camera host's capture device: a temperature no real reading takes.
QtObject {
    enum Temperature {
        InvalidTemperature = 10000
    }
}
