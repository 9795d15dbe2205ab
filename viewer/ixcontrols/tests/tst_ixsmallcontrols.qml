import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

Item {
    width: 400
    height: 300

    Rectangle { id: backdrop; anchors.fill: parent; color: "#000000" }
    Component { id: iconButtonComponent; IxIconButton { x: 20; y: 20 } }
    Component { id: closeButtonComponent; IxCloseButton { x: 20; y: 20 } }
    Component { id: checkboxComponent; IxCheckbox { x: 20; y: 20 } }
    Component { id: patternComponent; IxPattern1 {} }
    Component { id: groupheaderComponent; IxListGroupheader {} }
    Component { id: dividerComponent; IxListDivider {} }
    Item { id: listHolder; y: 100; width: 300; height: 60 }

    TestCase {
        name: "IxSmallControls"
        when: windowShown

        function make(component, props, parent) {
            var c = createTemporaryObject(component, parent || backdrop, props || {})
            verify(c)
            waitForRendering(c)
            return c
        }

        function countClicks(control) {
            var counter = { clicks: 0 }
            control.clicked.connect(function() { ++counter.clicks })
            return counter
        }

        // Each press dims the named part to 0.3, and every release, wherever it ends, restores
        // `buttonOpacity` (also one set while pressed) and clicks once.
        function test_pressFeedback_data() {
            return [
                { tag: "icon button", component: iconButtonComponent, at: [17, 17], away: [200, 17] },
                { tag: "icon button released off", component: iconButtonComponent, at: [17, 17], away: [200, 17], off: true },
                { tag: "close button", component: closeButtonComponent, at: [36, 12], away: [200, 12] },
                { tag: "close button released off", component: closeButtonComponent, at: [36, 12], away: [200, 12], off: true },
                { tag: "checkbox", component: checkboxComponent, at: [10, 10], away: [200, 10], box: true },
                { tag: "checkbox released off", component: checkboxComponent, at: [10, 10], away: [200, 10], box: true, off: true },
            ]
        }

        function test_pressFeedback(data) {
            var c = make(data.component, { text: "Caption" })
            var dimmed = data.box ? c.children[0].children[0] : c
            var counter = countClicks(c)
            mousePress(c, data.at[0], data.at[1])
            compare(dimmed.opacity, 0.3)
            c.buttonOpacity = 0.5
            var end = data.off ? data.away : data.at
            mouseMove(c, end[0], end[1])
            mouseRelease(c, end[0], end[1])
            compare(counter.clicks, 1)
            compare(dimmed.opacity, 0.5)
            c.buttonOpacity = 0.8
            compare(dimmed.opacity, 0.8, "the dimmed part follows buttonOpacity again")
            if (data.box)
                compare(c.opacity, 1, "only the box dims")
        }

        function test_toggledImagesAndSizes_data() {
            return [
                { tag: "icon button", component: iconButtonComponent, size: [34, 34],
                  off: "icon-placeholder-34.png", on: "icon-placeholder-34-selected.png", at: [17, 17] },
                { tag: "checkbox", component: checkboxComponent, size: [20, 20],
                  off: "checkbox.png", on: "checkbox-selected.png", at: [10, 10] },
            ]
        }

        function test_toggledImagesAndSizes(data) {
            var c = make(data.component)
            var icon = c.children[0].children[0] && c.children[0].children[0].source !== undefined
                    ? c.children[0].children[0] : c.children[0]
            compare([c.width, c.height], data.size)
            compare(String(icon.source), "qrc:/images/" + data.off)
            mouseClick(c, data.at[0], data.at[1])
            verify(!c.toggled, "a click never toggles")
            c.toggled = true
            compare(String(icon.source), "qrc:/images/" + data.on)
        }

        function test_iconButtonTakesItsImagesSize() {
            var c = make(iconButtonComponent, { source: "images/checkbox.png" })
            tryCompare(c, "width", 20)
            compare(c.height, 20)
        }

        function test_transparentControls_data() {
            return [
                { tag: "icon button ignores input", component: iconButtonComponent, at: [17, 17], clicks: 0 },
                { tag: "close button still takes input", component: closeButtonComponent, at: [36, 12], clicks: 1 },
                { tag: "checkbox box still takes input", component: checkboxComponent, at: [10, 10], clicks: 1 },
            ]
        }

        function test_transparentControls(data) {
            var c = make(data.component, { buttonOpacity: 0 })
            var counter = countClicks(c)
            mouseClick(c, data.at[0], data.at[1])
            compare(counter.clicks, data.clicks)
        }

        function test_checkboxDisabledByRootOpacity() {
            var c = make(checkboxComponent)
            var counter = countClicks(c)
            c.opacity = 0
            mouseClick(c, 10, 10)
            compare(counter.clicks, 0)
        }

        function test_checkboxCaptionTakesNoClicks() {
            var c = make(checkboxComponent, { text: "Caption" })
            var caption = c.children[0].children[1]
            compare(caption.x, 32, "the caption starts 12 pixels right of the box")
            compare(caption.children[0].text, "Caption")
            compare(caption.children[0].font.capitalization, Font.MixedCase)
            var counter = countClicks(c)
            mouseClick(caption, 5, 5)
            compare(counter.clicks, 0)
        }

        function test_closeCaptionShowsWhileHovered() {
            var c = make(closeButtonComponent)
            var cross = c.children[0]
            var caption = c.children[1]
            compare([cross.x, cross.y, cross.width, cross.height], [24, 0, 26, 26])
            mouseMove(backdrop, 300, 250)
            verify(!caption.visible)
            mouseMove(c, 30, 30)
            tryCompare(caption, "visible", true)
            compare(caption.text, "Close")
            compare(caption.font.capitalization, Font.AllUppercase)
            compare(caption.y, 26 + 4)
            compare(caption.x + caption.width / 2, cross.x + 13)
            mouseMove(backdrop, 300, 250)
            tryCompare(caption, "visible", false)
        }

        // Half-transparent black over a grey backdrop with faint white stripes; a larger overlay
        // repeats the 6-pixel tile instead of stretching it.
        function test_patternDarkensWithUnscaledStripes() {
            var p = make(patternComponent, { x: 0, y: 0 })
            compare([p.width, p.height], [100, 100])
            backdrop.color = "#808080"
            waitForRendering(p)
            var small = grabImage(p)
            var light = 0, dark = 0
            for (var x = 0; x < 100; ++x) {
                var v = small.red(x, 50)
                if (v > 0x50) ++light
                else ++dark
                verify(v >= 0x38 && v <= 0x80, "pixel " + x + " is " + v)
            }
            verify(light > 5 && dark > 40, light + " light, " + dark + " dark")
            // The stripes repeat every 6 pixels in both directions, also at twice the size.
            p.width = 200
            p.height = 200
            waitForRendering(p)
            var big = grabImage(p)
            for (var y = 10; y < 190; y += 17)
                for (x = 10; x < 180; x += 13)
                    compare(big.red(x + 6, y), big.red(x, y), "period at " + x + ", " + y)
            backdrop.color = "#000000"
        }

        function test_listDecorationsFollowTheirParent() {
            var h = make(groupheaderComponent, {}, listHolder)
            var d = make(dividerComponent, { y: 30 }, listHolder)
            compare([h.width, h.height, d.width, d.height], [300, 20, 300, 1])
            var title = h.children[1]
            compare(title.text, "Title")
            compare(title.font.capitalization, Font.AllUppercase)
            compare(title.x, 8)
            verify(Math.abs(title.y + title.height / 2 - 11) <= 0.5, "centred 1 px low: " + title.y)
            compare(String(h.children[0].color), String(Style.color.listGroupheader))
            compare(String(d.color), String(Style.color.listItemDivider))
            listHolder.width = 250
            compare([h.width, h.height, d.width, d.height], [250, 20, 250, 1])
            listHolder.width = 300
        }
    }
}
