import QtQuick 2.4
import "qrc:/"
import "qrc:/QuendaStyles"

// A 20 px title bar for a content area: a centred label (typically a name and a bold status,
// optionally with an icon) that slides in when it changes, a thin line across the bar in the
// colour of the area's mode, and transient messages in a fly-in box just below the bar.
Item {
    id: root

    // Duration of the label slide in ms.
    property int animationTime: 300
    property int mode: modeNone
    readonly property int modeNone: 0
    readonly property int modeActive: 1
    readonly property int modeAttention: 2
    readonly property int modeRemote: 3
    // The line's colour while no mode applies.
    property alias color: barLineItem.color

    // Shows the default label: `text1`, " - " (only after a non-empty `text1`) and `text2` in
    // bold, with the image `icon` in front when given.
    function showLabel(text1, text2, icon) {
        if (icon !== undefined)
            titlebarLabel.showLabel(defaultLabelComponent, { icon: icon, text1: text1, text2: text2 })
        else
            titlebarLabel.showLabel(defaultLabelComponent, { text1: text1, text2: text2 })
    }

    // Shows a label made from any component (the default label without one).
    function showLabelCustom(component, properties) {
        titlebarLabel.showLabel(component !== undefined ? component : defaultLabelComponent,
                                properties, titlebarLabel.directions.down)
    }

    // Shows `message` below the bar for `duration` ms, or until the next one without.
    function showMessage(message, duration) {
        systemMessageItem.showMessage(message, duration)
    }

    width: parent ? parent.width : 0
    height: 20

    Rectangle {
        id: barBackgroundItem
        anchors.fill: parent
        color: Style.color.immersive
    }

    Rectangle {
        id: barLineItem
        anchors.centerIn: parent
        width: root.width - 20
        height: 2
        color: "transparent"

        states: [
            State {
                name: "modeActive"
                when: root.mode === root.modeActive
                PropertyChanges { target: barLineItem; color: Style.color.activeMedium }
            },
            State {
                name: "modeAttention"
                when: root.mode === root.modeAttention
                PropertyChanges { target: barLineItem; color: Style.color.attention }
            },
            State {
                name: "modeRemote"
                when: root.mode === root.modeRemote
                PropertyChanges { target: barLineItem; color: Style.color.remote }
            }
        ]

        // The old line fades out, takes the new colour while invisible, and fades in.
        transitions: Transition {
            SequentialAnimation {
                NumberAnimation {
                    target: barLineItem; property: "opacity"; to: 0
                    duration: 200; easing.type: Easing.InOutQuad
                }
                PropertyAction { target: barLineItem; property: "color" }
                NumberAnimation {
                    target: barLineItem; property: "opacity"; to: 1
                    duration: 200; easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Component {
        id: defaultLabelComponent

        Item {
            property alias text1: notificationText1.text
            property alias text2: notificationText2.text
            property alias icon: notificationImage.source

            // Blanks out the mode line behind the label and 10 px to either side.
            Rectangle {
                anchors.horizontalCenter: contentRow.horizontalCenter
                width: contentRow.width + 20
                height: parent.height
                color: Style.color.immersive
            }

            Row {
                id: contentRow
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4

                Image {
                    id: notificationImage
                    anchors.verticalCenter: parent.verticalCenter
                }
                QuendaText {
                    id: notificationText1
                    anchors.verticalCenter: parent.verticalCenter
                    color: Style.color.foregroundBrightT
                    font.pixelSize: 11
                }
                QuendaText {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Style.color.foregroundBrightT
                    font.pixelSize: 11
                    text: " - "
                    visible: notificationText1.text.length > 0
                }
                QuendaText {
                    id: notificationText2
                    anchors.verticalCenter: parent.verticalCenter
                    color: Style.color.foregroundBrightT
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
    }

    QuendaLabelAnimator {
        id: titlebarLabel
        anchors.fill: parent
        labelAnimationDuration: root.animationTime
    }

    QuendaFlyInNotification {
        id: systemMessageItem
        anchors.top: root.bottom
        anchors.horizontalCenter: root.horizontalCenter
    }
}
