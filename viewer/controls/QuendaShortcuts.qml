import QtQuick 2.5
import QtQuick.Window 2.2

// The application-wide full-screen toggle of the macOS build: Command+Control+F switches
// `mainWindow` between full screen and its normal state (never back to maximised).
Item {
    property var mainWindow

    Shortcut {
        // On macOS Ctrl is the Command key and Meta the Control key.
        sequence: "Ctrl+Meta+F"
        onActivated: {
            if (mainWindow === undefined)
                return
            if (mainWindow.visibility !== Window.FullScreen)
                mainWindow.showFullScreen()
            else
                mainWindow.showNormal()
        }
    }
}
