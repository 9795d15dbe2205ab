import QtQuick 2.4

// The battery gauge: a circle bar of the charge that shows either the minutes left or the
// percentage left and switches between the two on a click, or "NO BATTERY" when there is none.
QuendaCircleBar {
    id: root

    property bool timeMode: true
    property bool showError: false
    property string errorText
    property string errorValueText
    // Minutes that a full battery lasts.
    property int fullTime: 85
    // Whole minutes left: the int property drops the fraction (0.5 of 85 reads 42).
    property int availableTime: value * fullTime

    valueCriticalLevel: 0.05
    valueWarningLevel: 0.15
    initialMode: timeMode
    modeToggleEnabled: !root.showError
    onClicked: switchModeAnimation.restart()

    // The dots move first; the texts fade out, the display changes while they are invisible,
    // and they fade back to their own opacities.
    SequentialAnimation {
        id: switchModeAnimation
        PropertyAction {
            target: root
            property: "initialMode"
            value: !root.timeMode
        }
        NumberAnimation {
            targets: [root.valueTextItem, root.textTextItem]
            property: "opacity"
            to: 0
            duration: 200
            easing.type: Easing.InOutQuad
        }
        PauseAnimation {
            duration: 100
        }
        PropertyAction {
            target: root
            property: "timeMode"
            value: !root.timeMode
        }
        ParallelAnimation {
            NumberAnimation {
                target: root.valueTextItem
                property: "opacity"
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: root.textTextItem
                property: "opacity"
                to: 0.3
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }
    }

    // The first state whose condition holds wins: the error display over both modes.
    StateGroup {
        states: [
            State {
                name: "showError"
                when: root.showError
                PropertyChanges {
                    target: root
                    title: qsTr("NO BATTERY")
                    text: ""
                    valueText: "-"
                    valueWarningLevel: 1
                    valueCriticalLevel: 1
                }
            },
            State {
                name: "showTime"
                when: root.timeMode
                PropertyChanges {
                    target: root
                    title: qsTr("BATTERY")
                    text: qsTr("MINS LEFT")
                    valueText: root.availableTime
                }
            },
            State {
                name: "showPercentage"
                when: !root.timeMode
                PropertyChanges {
                    target: root
                    title: qsTr("BATTERY")
                    text: qsTr("% LEFT")
                    valueText: (root.value * 100).toFixed()
                }
            }
        ]
    }
}
