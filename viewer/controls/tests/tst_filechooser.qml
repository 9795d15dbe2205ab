import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "FileChooser"
    width: 500
    height: 200
    visible: true
    when: windowShown

    Component {
        id: chooserComponent
        Item {
            property alias chooser: chooser
            width: 450
            height: 100
            QuendaDialogFileChooser {
                id: chooser
                label: "File"
            }
        }
    }
    Component {
        id: dialogComponent
        QuendaFileDialog {}
    }
    Component {
        id: trackingWindow
        QtObject {
            property var added: []
            property var removed: []
            function _addSubWindow(window) { added.push(window) }
            function _removeSubWindow(window) { removed.push(window) }
        }
    }
    Component {
        id: plainWindow
        QtObject {}
    }

    function make() {
        var holder = createTemporaryObject(chooserComponent, testCase)
        verify(holder)
        return holder.chooser
    }

    function test_browseOpensTheDialogInTheDocumentsFolder() {
        var chooser = make()
        verify(!chooser.fileDialog.visible)
        mouseClick(chooser.button)
        tryCompare(chooser.fileDialog, "visible", true)
        compare(chooser.fileDialog.folder, chooser.fileDialog.shortcuts.documents)
        chooser.fileDialog.close()
        tryCompare(chooser.fileDialog, "visible", false)
        compare(chooser.text, "", "the choice is not copied into the field")
    }

    function test_fieldShowsTextButTakesNoTyping() {
        var chooser = make()
        chooser.text = "/data/clip.mp4"
        mouseClick(chooser.textField)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Backspace)
        compare(chooser.text, "/data/clip.mp4")
    }

    function test_rowLayout() {
        var chooser = make()
        compare(chooser.width, 450)
        compare(chooser.button.width, 80)
        compare(chooser.button.x, 370)
        compare(chooser.textField.x, 120)
        compare(chooser.textField.y, chooser.button.y)
        compare(chooser.labelComponent.x + chooser.labelComponent.width, 110)
        chooser.transparentTextFieldBackground = true
        compare(chooser.textField.y, chooser.button.y - 2)
        compare(chooser.textField.height, chooser.button.height + 2)
    }

    function test_registersOnlyWithAWindowThatTracksSubWindows() {
        var tracker = createTemporaryObject(trackingWindow, testCase)
        var dialog = dialogComponent.createObject(testCase, { parentWindow: tracker })
        compare(tracker.added.length, 1)
        verify(tracker.added[0] === dialog)
        dialog.destroy()
        tryVerify(function() { return tracker.removed.length === 1 })

        qmlWarnings.clear()
        var plain = createTemporaryObject(plainWindow, testCase)
        var second = dialogComponent.createObject(testCase, { parentWindow: plain })
        second.destroy()
        var alone = dialogComponent.createObject(testCase)
        alone.destroy()
        wait(50)
        compare(qmlWarnings.messages, [])
    }
}
