import QtQuick 2.0
import "QuendaStyles"

// A titled group of icon buttons for the view-control panels: a small caption centred above a
// row holding the items declared inside the group. Disabling the group fades its caption;
// `enableContent` disables the row alone and leaves the caption as it is.
Column {
    id: itemRoot

    property alias text: header.text
    property alias enableContent: contentArea.enabled
    default property alias contents: contentArea.children
    property real contentSpacing: 6

    spacing: 6

    QuendaText {
        id: header
        anchors.horizontalCenter: parent.horizontalCenter
        color: Style.color.foregroundBrightT
        font.pixelSize: 10
    }

    Row {
        id: contentArea
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: itemRoot.contentSpacing
    }

    // Assigned once at creation; from then on the condition decides. A group made disabled
    // shows the dimmed caption at once, later changes fade.
    state: "disabled"
    states: State {
        name: "disabled"
        when: !itemRoot.enabled
        PropertyChanges { target: header; opacity: Style.color.disabled }
    }
    transitions: Transition {
        NumberAnimation {
            target: header
            property: "opacity"
            duration: Style.animations.disableAnimationDuration
            easing.type: Easing.InOutSine
        }
    }
}
