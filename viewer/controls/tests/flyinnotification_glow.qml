import QtQuick 2.8
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

// Run on its own (CTest FlyInNotificationGlow) under Qt's default surface format on a context
// without a specific OpenGL profile, where the box has its glow. Not named tst_*.qml: the
// controls runner, which sets the viewer's core profile, must not pick it up.
TestCase {
    id: testCase
    name: "FlyInNotificationGlow"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: "#808080"
        QuendaFlyInNotification { id: notification; anchors.centerIn: parent }
    }

    function test_boxHasItsGlow() {
        compare(backdrop.GraphicsInfo.profile, GraphicsInfo.OpenGLNoProfile,
                "a context without a profile")
        notification.showMessage("Glow")
        tryCompare(notification, "visible", true, 1000)
        tryCompare(notification, "opacity", 1, 1000)
        verify(notification.layer.enabled)
        var image = grabImage(backdrop)
        var left = Math.round(notification.x)
        var y = Math.round(notification.y + notification.height / 2)
        // Inside the box its own light colour, a few pixels outside it the darker glow, far off
        // the backdrop unchanged.
        verify(image.red(left + 10, y) > 200, "box " + image.pixel(left + 10, y))
        verify(image.red(left - 3, y) < 0x80 - 4, "glow " + image.pixel(left - 3, y))
        compare(image.red(5, 5), 0x80)
    }
}
