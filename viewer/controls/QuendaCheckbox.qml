import QtQuick 2.4
import "qrc:/QuendaStyles"

// The check box of the dark panels: a box image followed by a label that wraps within the
// check box's width. A click on the box or the label toggles it (or, with manualToggle, only
// reports the click and leaves toggling to the user); the box dims while pressed and the whole
// check box fades when disabled.
Item {
    id: root

    property string text: ""
    property string source: "images/checkbox.png"
    property string sourceSelected: "images/checkbox-selected.png"
    property bool toggled: false
    // When true a click leaves `toggled` alone: the user handles clicked() and sets it.
    property bool manualToggle: false

    // Emitted on every accepted click, after any toggling.
    signal clicked()

    width: parent ? parent.width : implicitWidth
    height: Math.max(icon.height, checkboxLabel.paintedHeight)
    opacity: 1

    Row {
        id: contents
        spacing: Style.margin.buttonHorizontalSpacing

        Image {
            id: icon
            source: root.source
            opacity: 1

            states: State {
                name: "toggled"
                when: root.toggled
                PropertyChanges { target: icon; source: root.sourceSelected }
            }
        }

        Text {
            id: checkboxLabel

            // A short label takes its natural width, a long one wraps within the root.
            readonly property int __maxLineWidth: root.width - icon.width - 20

            anchors.top: icon.top
            anchors.topMargin: 2
            width: implicitWidth <= __maxLineWidth ? implicitWidth : __maxLineWidth
            text: root.text
            color: Style.color.foregroundT
            font.family: QuendaFonts.regularText.name
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }
    }

    // Only the box and the label take clicks, not the rest of the root; a check box made fully
    // transparent by its user takes none.
    MouseArea {
        id: mousearea
        anchors.fill: contents
        enabled: root.opacity !== 0
        onClicked: {
            if (!root.manualToggle)
                root.toggled = !root.toggled
            root.clicked()
        }
    }

    state: root.enabled ? "" : "disabled"
    states: [
        State {
            name: "pressed"
            when: mousearea.pressed
            PropertyChanges { target: icon; opacity: Style.color.pressed }
        },
        State {
            name: "disabled"
            when: !root.enabled
            PropertyChanges { target: root; opacity: Style.color.disabled }
        }
    ]
    transitions: Transition {
        from: ""
        to: "disabled"
        reversible: true
        NumberAnimation {
            target: root
            property: "opacity"
            duration: Style.animations.disableAnimationDuration
            easing.type: Easing.InOutSine
        }
    }
}
