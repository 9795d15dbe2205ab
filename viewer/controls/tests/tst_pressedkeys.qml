import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "PressedKeys"

    PressedKeys { id: keys }
    SignalSpy { id: releasedSpy; target: keys; signalName: "keyReleased" }

    function key(code) {
        return { key: code }
    }

    function init() {
        keys.reset()
        releasedSpy.clear()
    }

    function test_nothingHeldBeforeAnyEvent() {
        verify(!keys.keyPressed(Qt.Key_A))
        compare(keys._pressedKeys, undefined)
    }

    function test_overlappingPresses() {
        keys.keyEvent(key(Qt.Key_A), true)
        keys.keyEvent(key(Qt.Key_B), true)
        keys.keyEvent(key(Qt.Key_A), false)
        verify(!keys.keyPressed(Qt.Key_A))
        verify(keys.keyPressed(Qt.Key_B))
        compare(releasedSpy.count, 1)
        compare(releasedSpy.signalArguments[0][0], Qt.Key_A)
    }

    function test_doublePressSingleRelease() {
        keys.keyEvent(key(Qt.Key_Return), true)
        keys.keyEvent(key(Qt.Key_Return), true)
        keys.keyEvent(key(Qt.Key_Return), false)
        verify(!keys.keyPressed(Qt.Key_Return))
        compare(releasedSpy.count, 1)
        keys.keyEvent(key(Qt.Key_Return), false)
        compare(releasedSpy.count, 1)
    }

    function test_releaseAfterResetIsSilent() {
        keys.keyEvent(key(Qt.Key_Escape), true)
        keys.reset()
        keys.keyEvent(key(Qt.Key_Escape), false)
        compare(releasedSpy.count, 0)
        verify(!keys.keyPressed(Qt.Key_Escape))
    }

    // A binding on keyPressed follows every press and release, although the record object
    // stays the same one.
    property bool aHeld: keys.keyPressed(Qt.Key_A)
    function test_bindingsFollowTheRecord() {
        verify(!aHeld)
        keys.keyEvent(key(Qt.Key_A), true)
        verify(aHeld)
        keys.keyEvent(key(Qt.Key_B), true)
        keys.keyEvent(key(Qt.Key_A), false)
        verify(!aHeld)
    }
}
