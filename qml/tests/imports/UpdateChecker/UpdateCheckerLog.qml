pragma Singleton
import QtQuick 2.4

// The update checker stand-in made last.
QtObject {
    property var last: null
}
