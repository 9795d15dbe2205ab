import QtQuick 2.5
import QtQuick.Controls 1.2
import QtQuick.Dialogs 1.2

// The platform file dialog, registered with its parent window while it exists when that
// window keeps track of its sub-windows (offers _addSubWindow and _removeSubWindow). The main
// window, found by name from where the dialog is made, is the default parent; without one the
// dialog is a plain file dialog.
FileDialog {
    id: fileDialogRoot

    property var parentWindow: typeof mainWindow !== "undefined" ? mainWindow : undefined

    // The folder last asked for while the dialog was hidden. The widget dialog opens in the
    // working directory whatever folder was set before it showed, so that folder is set again
    // once the dialog is up.
    property url __folderAsked

    onFolderChanged: {
        if (!visible)
            __folderAsked = folder
    }
    onVisibleChanged: {
        if (visible && __folderAsked.toString() !== "" && folder.toString() !== __folderAsked.toString())
            folder = __folderAsked
    }

    Component.onCompleted: {
        if (parentWindow && parentWindow._addSubWindow)
            parentWindow._addSubWindow(fileDialogRoot)
    }
    Component.onDestruction: {
        if (parentWindow && parentWindow._removeSubWindow)
            parentWindow._removeSubWindow(fileDialogRoot)
    }
}
