import QtQuick 2.5
import "qrc:/utilities.js" as Utilities

// A document that imports the formatting library, for checking how instances share it.
QtObject {
    property var padZeros: Utilities.padZeros
}
