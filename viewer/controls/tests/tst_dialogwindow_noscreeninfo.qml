import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import "qrc:/"

// Without the viewer's window-properties object the dialog clamps to the available desktop
// from (0, 0); without a main window it is not placed at all.
TestCase {
    id: testCase
    name: "DialogWindowWithoutScreenInfo"
    when: windowShown

    Component {
        id: dialogComponent
        QuendaApplicationWindow { x: 17; y: 23 }
    }

    Component {
        id: placedComponent
        Item {
            property alias dialog: dialog
            Window { id: mainWindow; x: 1000; y: 900; width: 400; height: 300 }
            QuendaApplicationWindow { id: dialog; contentWidth: 300; contentHeight: 200 }
        }
    }

    function test_noParentWindowKeepsPosition() {
        var d = createTemporaryObject(dialogComponent, testCase, { contentWidth: 100, contentHeight: 100 })
        compare(d.parentWindow, undefined)
        d.show()
        compare(d.x, 17)
        compare(d.y, 23)
        d.close()
    }

    function test_clampsToTheAvailableDesktop() {
        var holder = createTemporaryObject(placedComponent, testCase)
        var d = holder.dialog
        d.show()
        compare(d.x, Screen.desktopAvailableWidth - 400)
        compare(d.y, Screen.desktopAvailableHeight - 280)
        d.close()
    }
}
