import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import "qrc:/QuendaStyles"

TestCase {
    id: testCase
    name: "IconButtonGroup"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Component {
        id: groupComponent
        QuendaIconButtonGroup {
            x: 20
            y: 20
            text: "LEVEL"
            property alias first: firstButton
            property alias second: secondButton
            property alias firstArea: firstMouseArea
            Rectangle {
                id: firstButton
                width: 40; height: 40; color: "red"
                MouseArea { id: firstMouseArea; anchors.fill: parent; property int clicks: 0; onClicked: ++clicks }
            }
            Rectangle { id: secondButton; width: 40; height: 40; color: "blue" }
        }
    }

    function makeGroup(props) {
        var group = createTemporaryObject(groupComponent, testCase, props || {})
        verify(group)
        return group
    }

    function caption(group) { return group.children[0] }
    function row(group) { return group.children[1] }

    function test_rowIsCentredSixPixelsUnderTheCaption() {
        var group = makeGroup()
        var header = caption(group), buttons = row(group)
        compare(header.text, "LEVEL")
        compare(header.font.pixelSize, 10)
        compare(header.font.family, QuendaFonts.regularText.name)
        verify(Qt.colorEqual(header.color, Style.color.foregroundBrightT))
        compare(buttons.width, 86)
        compare(group.first.parent, buttons, "declared items go into the row")
        compare(group.second.x - group.first.x, 46)
        compare(buttons.y, header.y + header.height + 6)
        compare(buttons.x + buttons.width / 2, header.x + header.width / 2)
        compare(group.width, Math.max(header.width, 86))
    }

    function test_createdDisabledShowsTheDimmedCaptionAtOnce() {
        var group = makeGroup({ enabled: false })
        compare(caption(group).opacity, Style.color.disabled)
        compare(group.state, "disabled")
        var enabledGroup = makeGroup()
        compare(caption(enabledGroup).opacity, 1)
        compare(enabledGroup.state, "")
    }

    function test_disablingLaterFadesTheCaptionAndBlocksTheButtons() {
        // The fade is checked for being under way at 100 ms and over well within a second, so
        // that a busy machine does not fail it.
        var group = makeGroup()
        group.enabled = false
        wait(100)
        var halfway = caption(group).opacity
        verify(halfway > 0.3 && halfway < 1, "fading at 100 ms: " + halfway)
        tryCompare(caption(group), "opacity", Style.color.disabled, 1000)
        mouseClick(group.first)
        compare(group.firstArea.clicks, 0, "a disabled group's buttons ignore input")
        group.enabled = true
        wait(100)
        verify(caption(group).opacity > 0.3 && caption(group).opacity < 1, "fading back")
        tryCompare(caption(group), "opacity", 1, 1000)
        mouseClick(group.first)
        compare(group.firstArea.clicks, 1)
    }

    function test_enableContentDisablesTheRowAlone() {
        var group = makeGroup()
        group.enableContent = false
        wait(450)
        compare(caption(group).opacity, 1)
        compare(group.state, "")
        verify(!group.first.enabled)
        mouseClick(group.first)
        compare(group.firstArea.clicks, 0)
    }
}
