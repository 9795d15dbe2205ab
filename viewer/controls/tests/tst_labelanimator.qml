import QtQuick 2.5
import QtTest 1.1
import "qrc:/"

TestCase {
    id: testCase
    name: "LabelAnimator"
    width: 300
    height: 100
    visible: true
    when: windowShown

    // Every label item made, by its text, in order.
    property var made: []

    Component {
        id: labelComponent
        Rectangle {
            property string text: ""
            implicitWidth: 10 * text.length
            implicitHeight: 20
            // The loader sets the text once, right after making the item.
            onTextChanged: testCase.made.push(text)
        }
    }
    Component {
        id: otherComponent
        Rectangle { property string text: "" }
    }
    Component {
        id: ledLikeComponent
        Item { property bool ledOn: false }
    }
    Component {
        id: animatorComponent
        QuendaLabelAnimator {
            width: 200
            height: 40
            labelAnimationDuration: 200
        }
    }

    function makeAnimator() {
        made = []
        var a = createTemporaryObject(animatorComponent, testCase)
        verify(a)
        compare(a.__state, "showA")
        return a
    }

    function loaderA(a) { return a.children[0] }
    function loaderB(a) { return a.children[1] }
    function shownText(a) { return a._activeLabel ? a._activeLabel.text : undefined }

    function settle(a) {
        tryCompare(a, "__transitionRunning", false, 2000)
        wait(5)
    }

    function test_firstLabelSlidesDownIntoB() {
        var a = makeAnimator()
        a.showLabel(labelComponent, { text: "one" })
        verify(a.__transitionRunning)
        compare(a.__state, "showB")
        // No direction: the new label comes in from above.
        verify(loaderB(a).y < 0, "starts above, y=" + loaderB(a).y)
        compare(loaderB(a).x, 0)
        verify(a.clip, "clips while sliding")
        settle(a)
        compare(loaderB(a).y, 0)
        verify(!a.clip)
        verify(loaderB(a).visible)
        verify(!loaderA(a).visible)
        compare(shownText(a), "one")
    }

    function test_directions_data() {
        return [
            { tag: "down", dir: 0, start: [0, -40], end: [0, 40] },
            { tag: "up", dir: 1, start: [0, 40], end: [0, -40] },
            { tag: "right", dir: 2, start: [-200, 0], end: [200, 0] },
            { tag: "left", dir: 3, start: [200, 0], end: [-200, 0] },
        ]
    }

    function test_directions(data) {
        var a = makeAnimator()
        a.showLabel(labelComponent, { text: "one" })
        settle(a)
        a.labelAnimationEasingType = Easing.Linear
        a.showLabel(labelComponent, { text: "two" }, data.dir)
        // Incoming label in A starts at the start position; B leaves towards the end position.
        fuzzyCompare(loaderA(a).x, data.start[0], Math.abs(data.start[0]) * 0.2 + 1)
        fuzzyCompare(loaderA(a).y, data.start[1], Math.abs(data.start[1]) * 0.2 + 1)
        settle(a)
        compare(loaderA(a).x, 0)
        compare(loaderA(a).y, 0)
        compare(loaderB(a).x, data.end[0])
        compare(loaderB(a).y, data.end[1])
        verify(!loaderB(a).visible)
    }

    function test_sameLabelIsNotReloaded() {
        var a = makeAnimator()
        a.showLabel(labelComponent, { text: "one" })
        // Also while it is still sliding in.
        a.showLabel(labelComponent, { text: "one" })
        compare(made, ["one"])
        settle(a)
        a.showLabel(labelComponent, { text: "one" })
        a.showLabel(labelComponent, {})
        a.showLabel(labelComponent)
        compare(made, ["one"])
        verify(!a.__transitionRunning)
        // Another component with the same properties is another label.
        a.showLabel(otherComponent, { text: "one" })
        verify(a.__transitionRunning)
    }

    function test_urlAndComponentNeverMatch() {
        var a = makeAnimator()
        var url = Qt.resolvedUrl("qrc:/QuendaLed.qml")
        a.showLabel(url, { ledOn: true })
        settle(a)
        compare(a.__state, "showB")
        a.showLabel(ledLikeComponent, { ledOn: true })
        compare(a.__state, "showA")
        settle(a)
        verify(!a.__isShowingLabel(url, { ledOn: true }))
    }

    function test_sameUrlLabelIsNotReloaded() {
        var a = makeAnimator()
        var url = "qrc:/QuendaLed.qml"
        a.showLabel(url, { ledOn: true })
        settle(a)
        var item = a._activeLabel
        verify(a.__isShowingLabel(url, { ledOn: true }))
        a.showLabel(url, { ledOn: true })
        verify(!a.__transitionRunning)
        compare(a._activeLabel, item)
        // Other values of the same URL are another label.
        a.showLabel(url, { ledOn: false })
        verify(a.__transitionRunning)
    }

    function test_requestForIncomingLabelDuringSlideIsIgnored() {
        var a = makeAnimator()
        a.showLabel(labelComponent, { text: "X" })
        settle(a)
        a.showLabel(labelComponent, { text: "Y" }, a.directions.up)
        a.showLabel(labelComponent, { text: "Y" }, a.directions.left)
        compare(a.__pendingComponent, undefined)
        settle(a)
        compare(made, ["X", "Y"])
    }

    function test_oppositeRequestReversesTheSlide() {
        var a = makeAnimator()
        a.showLabel(labelComponent, { text: "X" })
        settle(a)
        var xItem = loaderB(a).item
        a.showLabel(labelComponent, { text: "Y" }, a.directions.up)
        compare(a.__state, "showA")
        wait(60)
        var yMid = loaderA(a).y
        verify(yMid > 0 && yMid < 40, "Y is on its way up: " + yMid)
        a.showLabel(labelComponent, { text: "X" }, a.directions.down)
        // Reversed at once, from the current positions, without a new label.
        compare(a.__state, "showB")
        verify(a.__transitionRunning)
        verify(Math.abs(loaderA(a).y - yMid) < 15, "continues from " + yMid + ", at " + loaderA(a).y)
        settle(a)
        compare(loaderB(a).item, xItem)
        compare(shownText(a), "X")
        compare(made, ["X", "Y"])
    }

    function test_otherRequestsWaitAndOnlyTheLastRuns() {
        var a = makeAnimator()
        a.showLabel(labelComponent, { text: "X" })
        settle(a)
        a.showLabel(labelComponent, { text: "Y" }, a.directions.up)
        a.showLabel(labelComponent, { text: "Z" })
        // X from the wrong side is not a reversal: it waits like any other request.
        a.showLabel(labelComponent, { text: "X" }, a.directions.up)
        a.showLabel(labelComponent, { text: "W" }, a.directions.left)
        compare(a.__pendingComponentProperties.text, "W")
        compare(made, ["X", "Y"])
        tryCompare(testCase, "made", ["X", "Y", "W"], 2000)
        settle(a)
        compare(shownText(a), "W")
        compare(a.__pendingComponent, undefined)
        compare(a.__pendingComponentDirection, a.directions.down)
    }

    function test_reversalNotTakenWhileSomethingPends() {
        var a = makeAnimator()
        a.showLabel(labelComponent, { text: "X" })
        settle(a)
        a.showLabel(labelComponent, { text: "Y" }, a.directions.up)
        a.showLabel(labelComponent, { text: "Z" })
        a.showLabel(labelComponent, { text: "X" }, a.directions.down)
        compare(a.__state, "showA", "no reversal with a pending request")
        compare(a.__pendingComponentProperties.text, "X")
        settle(a)
        tryCompare(a, "__state", "showB", 1000)
        settle(a)
        compare(shownText(a), "X")
    }

    function test_implicitSizeFollowsTheIncomingLabel() {
        var a = makeAnimator()
        compare(a.implicitWidth, 0)
        a.showLabel(labelComponent, { text: "abc" })
        // From the start of the slide.
        compare(a.implicitWidth, 30)
        compare(a.implicitHeight, 20)
        settle(a)
        a.showLabel(labelComponent, { text: "abcdef" })
        compare(a.implicitWidth, 60)
    }

    function test_requestBeforeCompletionShowsInPlace() {
        made = []
        var a = Qt.createQmlObject(
            'import QtQuick 2.5; import "qrc:/"; QuendaLabelAnimator { width: 100; height: 20;'
            + ' Component.onCompleted: showLabel(testCase.labelForInit, { text: "init" }) }', testCase)
        compare(a.__state, "showA")
        verify(!a.__transitionRunning, "no slide for the first label")
        compare(loaderA(a).y, 0)
        compare(shownText(a), "init")
        a.destroy()
    }
    property Component labelForInit: labelComponent
}
