import QtQuick 2.5
import QtTest 1.1
import "qrc:/"
import VekTesting 1.0

TestCase {
    id: testCase
    name: "ScrollIndicator"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Component {
        id: viewWithIndicator
        Item {
            property alias view: view
            property alias indicator: indicator
            width: 200
            height: 300
            Flickable {
                id: view
                anchors.fill: parent
                contentWidth: width
                // A twentieth of the content is in view.
                contentHeight: 6000
            }
            QuendaScrollIndicator {
                id: indicator
                flickableParent: view
            }
        }
    }

    function make() {
        var holder = createTemporaryObject(viewWithIndicator, testCase)
        verify(holder)
        return holder
    }

    function bar(holder) { return holder.indicator.children[0] }

    function test_barHasTheMinimumLengthAndMeetsTheEnd() {
        var holder = make()
        compare(holder.indicator.height, 300)
        compare(holder.indicator.x, 199)
        compare(bar(holder).height, 22, "not 15")
        compare(bar(holder).y, 0)
        holder.view.contentY = 6000 - 300
        compare(bar(holder).y + bar(holder).height, 300)
    }

    function test_movementShowsTheBarThenItFades() {
        var holder = make()
        compare(bar(holder).opacity, 0, "hidden until the content moves")
        // On the animation clock, the one the fades and the hide timer run on.
        var start = Timing.clock(testCase)
        holder.view.contentY = 100
        tryCompare(bar(holder), "opacity", 1, 1000)
        verify(start.ms < 400, "shown within 200 ms (with a margin): " + start.ms)
        // The first frame that dims it again, however long a busy machine takes to draw it.
        var dims = Timing.recordFirst(bar(holder).opacityChanged, function() {
            return bar(holder).opacity < 1
        }, start)
        tryCompare(bar(holder), "opacity", 0, 2000)
        verify(dims.ms >= 790, "still shown 800 ms after the movement: dims from " + dims.ms)
        var took = start.ms
        verify(took >= 950, "gone about 1000 ms after the movement, not before: " + took)
    }

    function test_contentHeightChangeThatMovesTheBarShowsIt() {
        var holder = make()
        holder.view.contentY = 1000
        tryCompare(bar(holder), "opacity", 0, 3000)
        holder.view.contentHeight = 3000
        tryCompare(bar(holder), "opacity", 1, 1000)
    }

    function test_alwaysVisibleShowsTheBarWheneverItIsSet() {
        var holder = make()
        holder.view.contentY = 100
        tryCompare(bar(holder), "opacity", 1, 1000)
        tryCompare(bar(holder), "opacity", 0, 3000)
        holder.indicator.alwaysVisible = true
        tryCompare(bar(holder), "opacity", 1, 1000)
        holder.view.contentY = 200
        wait(1300)
        compare(bar(holder).opacity, 1, "no fade while always visible")
        var moved = Timing.clock(testCase)
        holder.view.contentY = 300
        holder.indicator.alwaysVisible = false
        var dims = Timing.recordFirst(bar(holder).opacityChanged, function() {
            return bar(holder).opacity < 1
        }, moved)
        tryCompare(bar(holder), "opacity", 0, 2000)
        verify(dims.ms >= 790, "the last movement still counts: dims from " + dims.ms)
    }

    function test_contentThatFitsHidesTheBar() {
        var holder = make()
        holder.indicator.alwaysVisible = true
        holder.view.contentHeight = 300
        verify(!bar(holder).visible)
        holder.view.contentHeight = 0
        holder.view.height = 0
        compare(bar(holder).y, 0)
    }
}
