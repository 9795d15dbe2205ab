import QtQuick 2.4
import Qt.labs.settings 1.0

// Test stand-in of the native settings object: Qt's own settings type already persists every
// declared property under a group (its category) and loads the stored values at completion.
Settings {
    property string settingsGroup: ""
    category: settingsGroup
}
