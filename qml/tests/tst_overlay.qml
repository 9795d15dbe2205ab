import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: testCase
    name: "InformationOverlay"
    width: 1000
    height: 500
    visible: true
    when: windowShown

    Component {
        id: hostComponent
        PlayerHost { width: testCase.width; height: testCase.height }
    }

    property var host: null
    property var player: null
    property var item: null

    function init() {
        host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        player = host.player
        item = player.playItem
    }

    function overlay() { return item.children[1] }
    function square() { return overlay().children[0] }

    function test_visibleWithTheSwitchAndAClip_data() {
        return [
            { tag: "neither", show: false, loaded: false, visible: false },
            { tag: "switch only", show: true, loaded: false, visible: false },
            { tag: "clip only", show: false, loaded: true, visible: false },
            { tag: "both", show: true, loaded: true, visible: true },
        ]
    }

    function test_visibleWithTheSwitchAndAClip(data) {
        host.showOverlay = data.show
        item.loaded = data.loaded
        compare(overlay().visible, data.visible)
        compare(overlay().layer.enabled, data.visible)
    }

    function test_layoutAt1000x500() {
        host.showOverlay = true
        item.loaded = true
        item.duration = 3725000
        var o = overlay()
        compare(o.width, 1000)
        compare(o.height, 500)
        compare(o._fontSize, 30)
        var s = square()
        compare(s.width, 500)
        compare(s.height, 500)
        compare(s.x, 250)
        var elapsedText = s.children[0]
        var durationText = s.children[1]
        compare(elapsedText.font.pixelSize, 30)
        compare(elapsedText.x + elapsedText.width, 250 - 60)
        compare(durationText.x, 250 + 60)
        // Centre anchors land on whole pixels.
        fuzzyCompare(elapsedText.y + elapsedText.height / 2, 250 - 2.5, 0.5)
        fuzzyCompare(durationText.y + durationText.height / 2, 250 - 2.5, 0.5)
        compare(durationText.text, "1:02:05")
        compare(elapsedText.text, "0:00:00")
    }

    function test_headingFollowsTheDrag() {
        host.showOverlay = true
        item.loaded = true
        tryCompare(player.playbackControl, "enabled", true, 1000)
        mousePress(host, 200, 100)
        mouseMove(host, 250, 100)
        mouseMove(host, 300, 100)
        mouseRelease(host, 300, 100)
        fuzzyCompare(square().viewYaw, 15, 1e-9)
        item.pitch = 4
        compare(square().viewPitch, 4)
    }

    // The stand-in heading display is plain white, so the drawn brightness is the edge factor.
    function test_edgesFadeOut() {
        host.showOverlay = true
        item.loaded = true
        host.muteAudio = false
        waitForRendering(host)
        var image = grabImage(host)
        // Square from x 250 to 750; rows away from the texts.
        var y = 100
        function level(x) { return image.red(x, y) }
        verify(level(500) > 250, "middle " + level(500))
        verify(level(300) > 250, "at 10 % " + level(300))
        // 2.5 % in: factor 5 - 4.75 = 0.25.
        fuzzyCompare(level(262), 0.25 * 255, 20)
        fuzzyCompare(level(737), 0.25 * 255, 20)
        verify(level(245) < 5, "outside the square " + level(245))
        verify(level(755) < 5, "outside the square " + level(755))
    }
}
