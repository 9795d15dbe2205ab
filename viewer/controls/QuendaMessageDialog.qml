import QtQuick 2.5
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/QuendaStyles"

// The modal message box: optional status icon, primary text, optional informative text, the
// user's own items, an optional collapsible detailed text and a centred row of buttons.
//
// Buttons are plain script objects in `buttons`: {type, label, default, defaultAccept,
// defaultReject, width, enabled}. The list is checked whenever it changes and the normalised
// flags are written back into the user's own objects. Pressing a button closes the dialog
// (unless manualClose; a help button never closes it) and then emits the signal of its type
// with the button's object, so a handler finds the dialog already hidden. Return and Escape
// release the default accept and default reject buttons.
QuendaApplicationWindow {
    id: rootItem

    property string text: ""
    property string informativeText: ""
    // The collapsible details area exists only while this is not empty.
    property string detailedText: ""
    property bool manualClose: false
    property int icon: noIcon
    readonly property int noIcon: 0
    readonly property int successIcon: 1
    readonly property int warningIcon: 2
    readonly property int criticalIcon: 3
    property variant buttons: []
    readonly property int acceptButton: 0
    readonly property int rejectButton: 1
    readonly property int discardButton: 2
    readonly property int helpButton: 3
    readonly property int yesButton: 4
    readonly property int noButton: 5
    default property alias contents: contents.data

    signal accept(var button)
    signal reject(var button)
    signal discard(var button)
    signal help(var button)
    signal yes(var button)
    signal no(var button)

    property variant _buttons: []
    property var _escapeAction: undefined
    property var _returnAction: undefined
    readonly property bool _hasIcon: icon !== noIcon
    readonly property bool _hasInformativeText: rootItem.informativeText !== ""
    readonly property bool _hasContent: contents.children.length > 0
    readonly property bool _hasDetailedText: rootItem.detailedText !== ""
    // Height added to the dialog while the details area is open.
    readonly property int _detailedViewHeight: 150
    readonly property bool _transitionRunning: transition1.running || transition2.running
    // The content height measured at the last showing: the dialog's closed height.
    property int _contentMinHeight: 0

    modality: Qt.ApplicationModal
    contentHeight: dialogContents.height
    // Two 200 px buttons or three 140 px ones with their 20 px gaps fill the width exactly.
    contentWidth: _buttons.length > 2 ? 460 : 420

    function open() {
        show()
    }

    function getIcon() {
        if (icon === successIcon)
            return "qrc:/images/icon-dialog-success-60.png"
        if (icon === warningIcon)
            return "qrc:/images/icon-dialog-warning-60.png"
        if (icon === criticalIcon)
            return "qrc:/images/icon-dialog-critical-60.png"
        return ""
    }

    function _buttonPressed(button) {
        var type = button.type
        if (type === helpButton) {
            help(button)
            return
        }
        var signals = {}
        signals[acceptButton] = accept
        signals[rejectButton] = reject
        signals[discardButton] = discard
        signals[yesButton] = yes
        signals[noButton] = no
        if (typeof type !== "number" || signals[type] === undefined) {
            console.warn("Invalid button type: " + type)
            return
        }
        if (!manualClose)
            close()
        signals[type](button)
    }

    function _checkButtons() {
        var result = []
        var list = buttons || []
        for (var i = 0; i < list.length; ++i) {
            var entry = list[i]
            // null is of type "object" too, and has no fields to read.
            if (typeof entry !== "object" || entry === null) {
                console.warn("Invalid button provided (" + entry + ")")
                continue
            }
            if (typeof entry.type !== "number") {
                console.warn("Invalid button type: " + typeof entry.type + " (" + entry.type + ") ")
                continue
            }
            if (typeof entry.label !== "string" && typeof entry.label !== "function") {
                console.log("Setting default label for button")
                entry.label = "Close"
            }
            if (typeof entry["default"] !== "boolean")
                entry["default"] = false
            if (entry.defaultAccept === true && _returnAction === undefined)
                _returnAction = _actionFor(entry)
            else
                entry.defaultAccept = false
            if (entry.defaultReject === true && _escapeAction === undefined)
                _escapeAction = _actionFor(entry)
            else
                entry.defaultReject = false
            result.push(entry)
        }
        _buttons = result
    }

    function _actionFor(entry) {
        return function() { rootItem._buttonPressed(entry) }
    }

    onButtonsChanged: _checkButtons()

    onVisibleChanged: {
        if (visible) {
            _contentMinHeight = Math.ceil(dialogContents.height)
            contentMaximumHeight = _contentMinHeight
        } else {
            pressedKeys.reset()
            detailedTextContainer.state = ""
            dialogContents.forceActiveFocus()
        }
    }

    Item {
        id: dialogContents
        width: parent.width
        height: childrenRect.height
        focus: true

        Keys.onPressed: {
            pressedKeys.keyEvent(event, true)
            event.accepted = false
        }
        Keys.onReleased: {
            pressedKeys.keyEvent(event, false)
            if (event.key === Qt.Key_Escape && rootItem._escapeAction !== undefined)
                rootItem._escapeAction()
            else if (event.key === Qt.Key_Return && rootItem._returnAction !== undefined)
                rootItem._returnAction()
            event.accepted = false
        }
        Keys.onTabPressed: {
            if (buttonRepeater.defaultButton)
                buttonRepeater.defaultButton.forceActiveFocus()
            else
                event.accepted = false
        }

        PressedKeys {
            id: pressedKeys
        }

        Item {
            id: dialogIcon
            width: 50
            height: 50
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            visible: rootItem._hasIcon

            // 60 x 60 pictures overhang the 50 x 50 box by 5 px on each side.
            Image {
                anchors.centerIn: parent
                source: rootItem.getIcon()
            }
        }

        QuendaDialogText {
            id: primaryText
            // Distance from the first to the last baseline (fixed line heights).
            readonly property real lastLineBaseline: lineHeight * (lineCount - 1)
            type: h2
            width: parent.width
            // A file's path can be one word longer than the box: it breaks where it must.
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            horizontalAlignment: Text.AlignHCenter
            text: rootItem.text
            anchors.baseline: rootItem._hasIcon ? dialogIcon.bottom : dialogContents.top
            anchors.baselineOffset: rootItem._hasIcon ? 40 : 20
        }

        QuendaDialogText {
            id: informativeText
            readonly property real lastLineBaseline: lineHeight * (lineCount - 1)
            type: bt1
            width: parent.width
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            horizontalAlignment: Text.AlignHCenter
            text: rootItem.informativeText
            visible: rootItem._hasInformativeText
            anchors.baseline: primaryText.baseline
            anchors.baselineOffset: primaryText.lastLineBaseline + 40
        }

        Item {
            id: contents
            readonly property Item lastText: rootItem._hasInformativeText ? informativeText : primaryText
            width: parent.width
            height: childrenRect.height
            anchors.top: lastText.baseline
            anchors.topMargin: lastText.lastLineBaseline + 20
        }

        Item {
            id: detailedTextContainer
            width: parent.width
            height: showDetailsButtonContainer.height
            anchors.top: rootItem._hasContent ? contents.bottom : contents.top
            anchors.topMargin: 30
            visible: rootItem._hasDetailedText

            // Flashes the bar only when the text does not fit the opened area.
            function showScrollbar() {
                if (detailedTextfieldContainer.flickable.contentHeight > rootItem._detailedViewHeight)
                    detailedTextfieldContainer.scrollbar.showScrollbar()
            }

            MouseArea {
                anchors.fill: showDetailsButtonContainer
                anchors.margins: -10
                enabled: !rootItem._transitionRunning
                onClicked: detailedTextContainer.state = (detailedTextContainer.state === "open") ? "" : "open"
            }

            Item {
                id: showDetailsButtonContainer
                width: parent.width
                height: 10
                anchors.top: parent.top

                Image {
                    id: triangleIcon
                    // Left of the centred label by half the wider of its two texts, so the
                    // icon stays put when the label changes.
                    readonly property int offset: -Math.ceil(10 + Math.max(showMetrics.width, hideMetrics.width) / 2)
                    width: 10
                    height: 10
                    anchors.top: parent.top
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.horizontalCenterOffset: offset
                    source: "images/icon-dialog-show.png"

                    TextMetrics {
                        id: showMetrics
                        text: detailButtonText.showDetailsText
                        font: detailButtonText.font
                    }
                    TextMetrics {
                        id: hideMetrics
                        text: detailButtonText.hideDetailsText
                        font: detailButtonText.font
                    }
                }

                Text {
                    id: detailButtonText
                    readonly property string showDetailsText: qsTr("Show details")
                    readonly property string hideDetailsText: qsTr("Hide details")
                    height: parent.height
                    anchors.verticalCenter: triangleIcon.verticalCenter
                    anchors.verticalCenterOffset: 0.5
                    anchors.horizontalCenter: parent.horizontalCenter
                    verticalAlignment: Text.AlignVCenter
                    text: showDetailsText
                    font.family: QuendaFonts.regularText.name
                    font.pixelSize: 8
                    font.capitalization: Font.AllUppercase
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 8
                    // Follows the state name rather than the state's changes: the toolkit holds
                    // back a state's bindings until its transition ends, and the colour is
                    // meant to switch the moment the row is clicked.
                    color: detailedTextContainer.state === "open" ? Style.color.dialogForegroundDark
                                                                  : Style.color.dialogForegroundMedium
                }
            }

            QuendaFlickable {
                id: detailedTextfieldContainer
                anchors.top: showDetailsButtonContainer.bottom
                anchors.topMargin: 30
                width: parent.width
                height: 0
                visible: false
                opacity: 0

                flickable.pixelAligned: true
                flickable.topMargin: 0
                flickable.bottomMargin: 0
                flickable.flickableDirection: Flickable.VerticalFlick
                flickable.clip: true
                flickable.contentHeight: detailedTextfield.height + 20
                flickable.interactive: flickable.contentHeight > flickable.height

                function scrollToBeginning() {
                    flickable.contentY = 0
                }

                Text {
                    id: detailedTextfield
                    width: detailedTextfieldContainer.width
                    y: 20 - baselineOffset
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    textFormat: Text.StyledText
                    text: rootItem.detailedText
                    font.family: QuendaFonts.regularText.name
                    font.pixelSize: 12
                    color: Style.color.dialogForegroundMedium
                }
            }

            states: State {
                name: "open"
                PropertyChanges { target: triangleIcon; source: "images/icon-dialog-hide-on.png" }
                PropertyChanges { target: detailButtonText; text: detailButtonText.hideDetailsText }
                PropertyChanges {
                    target: detailedTextfieldContainer
                    height: rootItem._detailedViewHeight - detailedTextfieldContainer.anchors.topMargin
                    opacity: 1
                    visible: true
                }
                PropertyChanges {
                    target: detailedTextContainer
                    height: showDetailsButtonContainer.height + rootItem._detailedViewHeight
                }
            }

            transitions: [
                // Opening: the window grows first, then the view grows into it.
                Transition {
                    id: transition1
                    from: ""
                    to: "open"
                    SequentialAnimation {
                        ScriptAction {
                            script: rootItem.contentMaximumHeight = Math.ceil(rootItem._contentMinHeight + rootItem._detailedViewHeight)
                        }
                        PropertyAction { target: detailedTextfieldContainer; property: "visible"; value: true }
                        NumberAnimation {
                            targets: [detailedTextfieldContainer, detailedTextContainer]
                            properties: "opacity,height"
                            duration: 300
                            easing.type: Easing.OutSine
                        }
                        PropertyAction { target: detailButtonText; property: "text" }
                        PropertyAction { target: triangleIcon; property: "source" }
                        ScriptAction { script: detailedTextContainer.showScrollbar() }
                    }
                },
                // Closing: the view shrinks first; the window follows after a pause.
                Transition {
                    id: transition2
                    from: "open"
                    to: ""
                    SequentialAnimation {
                        ScriptAction { script: detailedTextfieldContainer.scrollbar.hideScrollbar() }
                        NumberAnimation {
                            targets: [detailedTextfieldContainer, detailedTextContainer]
                            properties: "opacity,height"
                            duration: 300
                            easing.type: Easing.OutSine
                        }
                        PropertyAction { target: detailButtonText; property: "text" }
                        PropertyAction { target: triangleIcon; property: "source" }
                        PropertyAction { target: detailedTextfieldContainer; property: "visible" }
                        PauseAnimation { duration: 200 }
                        ScriptAction {
                            script: {
                                rootItem.contentMaximumHeight = Math.ceil(rootItem._contentMinHeight)
                                detailedTextfieldContainer.scrollToBeginning()
                            }
                        }
                    }
                }
            ]
        }

        Row {
            id: buttonRow
            spacing: 20
            anchors.horizontalCenter: parent.horizontalCenter
            // Without details or content: the line that `contents` hangs from (the last
            // baseline's text), so the row sits 48 px below the last baseline.
            anchors.top: rootItem._hasDetailedText ? detailedTextContainer.bottom
                       : (rootItem._hasContent ? contents.bottom : contents.lastText.baseline)
            anchors.topMargin: (rootItem._hasDetailedText || rootItem._hasContent)
                               ? 48 : contents.anchors.topMargin + 28

            Repeater {
                id: buttonRepeater
                // The button that Tab from the content area focuses.
                property Item defaultButton: null
                // A count rather than the list itself: a script array handed to a model is
                // copied into plain values, which would drop `label` and `enabled` functions
                // and the identity of the user's objects that the signals hand back.
                model: rootItem._buttons.length

                delegate: QuendaButton {
                    id: dialogButton
                    readonly property var entry: rootItem._buttons[index]
                    property string buttonLabel: entry
                        ? (typeof entry.label === "function" ? entry.label() : entry.label) : ""

                    text: buttonLabel
                    width: (entry && entry.width !== undefined) ? entry.width
                           : (rootItem._buttons.length > 2 ? 140 : 200)
                    mode: (entry && entry["default"] === true) ? activemode : normalMode
                    pressed: !!entry && ((entry.defaultAccept === true && pressedKeys.keyPressed(Qt.Key_Return))
                                         || (entry.defaultReject === true && pressedKeys.keyPressed(Qt.Key_Escape)))
                    enabled: (entry && typeof entry.enabled === "function") ? entry.enabled() : true
                    onClicked: rootItem._buttonPressed(entry)

                    Component.onCompleted: {
                        if (entry.defaultAccept === true)
                            buttonRepeater.defaultButton = dialogButton
                        else if (buttonRepeater.defaultButton === null && entry.defaultReject === true)
                            buttonRepeater.defaultButton = dialogButton
                    }

                    function focusSibling(step) {
                        var count = buttonRepeater.count
                        buttonRepeater.itemAt((index + step + count) % count).forceActiveFocus()
                    }
                    Keys.onTabPressed: focusSibling(1)
                    Keys.onRightPressed: focusSibling(1)
                    Keys.onBacktabPressed: focusSibling(-1)
                    Keys.onLeftPressed: focusSibling(-1)
                }
            }
        }
    }
}
