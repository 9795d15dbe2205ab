import QtQuick 2.5

// Which keys are held down, fed by the owner's key handlers. keyPressed() is meant for bindings:
// every change ends with an assignment to _pressedKeys, which (being a var) notifies each time
// and so makes those bindings evaluate again even when the object is the same one.
QtObject {
    id: rootItem

    // Held keys' codes (as text) -> true; undefined until the first press after a reset.
    property var _pressedKeys: undefined

    // A recorded key was released; presses seen before the last reset() are not recorded.
    signal keyReleased(var key)

    function keyPressed(key) {
        return _pressedKeys !== undefined && _pressedKeys[String(key)] !== undefined
    }

    function reset() {
        _pressedKeys = undefined
    }

    function keyEvent(keyEvent, pressed) {
        var keyName = String(keyEvent.key)
        if (pressed) {
            var keys = _pressedKeys || {}
            keys[keyName] = true
            _pressedKeys = keys
            return
        }
        if (_pressedKeys && _pressedKeys[keyName] !== undefined) {
            var held = _pressedKeys
            delete held[keyName]
            _pressedKeys = held
            keyReleased(keyEvent.key)
        }
    }
}
