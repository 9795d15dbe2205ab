import QtQuick 2.4

// Test stand-in of the native update checker. Records the time of every check (ms since the
// epoch) and registers itself with UpdateCheckerLog, so a test can find the instance the main
// window made. Tests answer a check by setting updateItem and updateAvailable, or by emitting
// updateAvailableChanged() themselves.
QtObject {
    id: checker
    property string applicationName: ""
    property bool updateAvailable: false
    property var updateItem: ({ versionString: "" })
    readonly property real createdAt: Date.now()
    property var checkTimes: []

    function checkAvailableUpdates() {
        var list = checkTimes.slice()
        list.push(Date.now())
        checkTimes = list
    }

    Component.onCompleted: UpdateCheckerLog.last = checker
}
