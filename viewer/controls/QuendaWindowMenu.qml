import QtQuick 2.5
import QtQuick.Window 2.2
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.3
import "qrc:/"
import "qrc:/QuendaStyles"

// The Window menu of the macOS menu bar. A menu of the global menu bar is used while none of our
// windows has the focus, so Close and Minimize act on the window whose activation changed last.
// The main window and an optional preferences window are listed; the one in front is ticked.
Menu {
    id: windowMenu

    property var mainWindow
    property var preferences
    // The window that reported an activation change last: `mainWindow` or `preferences`.
    property var __lastActiveWindow
    property alias closeMenuItem: closeItem

    function isValid(e) {
        return e !== null && e !== undefined
    }

    // Restores a minimised window and brings it to the front.
    function _bringToFront(window) {
        if (window.visibility === Window.Minimized)
            window.showNormal()
        window.raise()
    }

    title: qsTr("Window")

    MenuItem {
        id: closeItem
        text: qsTr("Close")
        shortcut: "Ctrl+W"
        onTriggered: {
            if (windowMenu.__lastActiveWindow)
                windowMenu.__lastActiveWindow.close()
        }
    }

    MenuItem {
        id: minimizeItem
        text: qsTr("Minimize")
        shortcut: "Ctrl+M"
        // A full-screen main window cannot be minimised from here.
        enabled: !!windowMenu.__lastActiveWindow
                 && windowMenu.__lastActiveWindow.visibility !== Window.Minimized
                 && (windowMenu.__lastActiveWindow !== windowMenu.mainWindow
                     || windowMenu.mainWindow.visibility !== Window.FullScreen)
        onTriggered: {
            if (windowMenu.__lastActiveWindow)
                windowMenu.__lastActiveWindow.showMinimized()
        }
    }

    MenuSeparator {}

    MenuItem {
        text: qsTr("Bring All to Front")
        onTriggered: {
            windowMenu._bringToFront(windowMenu.mainWindow)
            if (windowMenu.isValid(windowMenu.preferences))
                windowMenu._bringToFront(windowMenu.preferences)
        }
    }

    MenuSeparator {}

    MenuItem {
        id: mainWindowItem
        text: Qt.application.name
        checkable: true
        exclusiveGroup: windowGroup
        checked: windowMenu.__lastActiveWindow === windowMenu.mainWindow
                 && windowMenu.isValid(windowMenu.mainWindow)
                 && windowMenu.mainWindow.visibility !== Window.Minimized
        // On the user's choice only: the tick also follows activation changes.
        onTriggered: windowMenu._bringToFront(windowMenu.mainWindow)
    }

    MenuItem {
        id: preferencesItem
        // The zero-width non-joiner keeps the platform from treating the entry as its own
        // Preferences item.
        text: "\u200C" + qsTr("Preferences")
        checkable: true
        exclusiveGroup: windowGroup
        visible: windowMenu.isValid(windowMenu.preferences) && windowMenu.preferences.visible === true
        checked: windowMenu.isValid(windowMenu.preferences)
                 && windowMenu.__lastActiveWindow === windowMenu.preferences
                 && windowMenu.preferences.visibility !== Window.Minimized
        // On the user's choice only: the tick also follows activation changes.
        onTriggered: windowMenu._bringToFront(windowMenu.preferences)
    }

    ExclusiveGroup { id: windowGroup }

    Connections {
        target: windowMenu.mainWindow === undefined ? null : windowMenu.mainWindow
        ignoreUnknownSignals: true
        function onActiveChanged() { windowMenu.__lastActiveWindow = windowMenu.mainWindow }
    }

    Connections {
        target: windowMenu.preferences ? windowMenu.preferences : null
        ignoreUnknownSignals: true
        function onActiveChanged() { windowMenu.__lastActiveWindow = windowMenu.preferences }
    }
}
