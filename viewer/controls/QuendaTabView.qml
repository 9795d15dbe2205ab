import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/QuendaStyles"

// The tabbed pages of the light dialogs. The tab bar is a centred, segmented pill of equal
// buttons (the first rounded on the left, the last on the right, 2 px apart), the selected one
// filled green; a rule may run through the middle of the bar from beyond the content's left
// edge to the buttons and on to beyond its right edge. The current page lies 30 px below the
// bar without a frame, and the control is as tall as the bar, the gap and that page.
Item {
    id: rootItem

    // The Tab elements declared inside become the tabs.
    default property alias content: tabView.data
    property alias currentIndex: tabView.currentIndex
    property bool enableBackgroundLine: false
    // How far the rule reaches beyond the control's left and right edges.
    property int tabBarSideMargins: Style.margin.dialogMarginLeft
    property color backgroundColor: Style.color.dialogForegroundBright
    property color backgroundColorSelected: Style.color.dialogActive
    property color textColor: Style.color.dialogForegroundDark
    property color textColorSelected: Style.color.dialogForegroundBright

    property var _curTab: tabView.contentItem.children[currentIndex]
    readonly property int _tabBarHeight: 30
    readonly property int _tabBarBottomMargin: 30
    // The row of buttons with their gaps; set by the buttons.
    property int _tabButtonBarWidth: 0
    // Each half of the rule: from beyond the edge to the buttons.
    property int _backgroundLineWidth: (width + 2 * tabBarSideMargins - _tabButtonBarWidth) / 2

    implicitHeight: (_curTab && _curTab.active && _curTab.implicitHeight > 0)
                    ? _tabBarHeight + _tabBarBottomMargin + _curTab.implicitHeight
                    : _tabBarHeight

    Loader {
        width: tabView.width
        active: rootItem.enableBackgroundLine
        anchors.verticalCenter: tabView.top
        anchors.verticalCenterOffset: rootItem._tabBarHeight / 2
        sourceComponent: Item {
            width: parent.width

            QuendaDialogSeparator {
                width: rootItem._backgroundLineWidth
                anchors.left: parent.left
                anchors.leftMargin: -rootItem.tabBarSideMargins
                anchors.verticalCenter: parent.verticalCenter
            }
            QuendaDialogSeparator {
                width: rootItem._backgroundLineWidth
                anchors.right: parent.right
                anchors.rightMargin: -rootItem.tabBarSideMargins
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    TabView {
        id: tabView
        width: rootItem.width
        height: rootItem.height

        style: TabViewStyle {
            id: tabStyleRoot

            // The page starts 30 px below the bar.
            frameOverlap: -rootItem._tabBarBottomMargin
            tabsAlignment: Qt.AlignHCenter
            // A 2 px gap between neighbouring buttons.
            tabOverlap: -2
            frame: Item {}

            tab: Item {
                id: tabRoot

                readonly property int radius: height / 2
                readonly property bool isFirst: styleData.index === 0
                readonly property bool isLast: styleData.index === control.count - 1
                readonly property color background: styleData.selected
                                                     ? rootItem.backgroundColorSelected
                                                     : rootItem.backgroundColor
                readonly property color textColor: styleData.selected ? rootItem.textColorSelected
                                                                      : rootItem.textColor
                readonly property font textFont: Qt.font({ family: QuendaFonts.regularText.name,
                                                           pixelSize: 14 })

                // The bar shared equally, but a button and its gap never take more than 140 px.
                implicitWidth: Math.min(styleData.availableWidth / control.count + tabStyleRoot.tabOverlap,
                                        140 + tabStyleRoot.tabOverlap)
                implicitHeight: rootItem._tabBarHeight

                // The buttons with their gaps; every button works out the same. It follows the
                // number of tabs too: a button is made before the count includes its tab, and
                // a capped width does not change when tabs come or go.
                readonly property int _buttonBarWidth: implicitWidth * control.count
                        - Math.max(control.count - 1, 0) * tabStyleRoot.tabOverlap
                on_ButtonBarWidthChanged: rootItem._tabButtonBarWidth = _buttonBarWidth
                Component.onCompleted: rootItem._tabButtonBarWidth = _buttonBarWidth

                // Only the first button gets a round left end.
                Item {
                    width: tabRoot.radius
                    height: parent.height
                    clip: true
                    anchors.right: middle.left
                    Rectangle {
                        width: 2 * tabRoot.radius
                        height: parent.height
                        color: tabRoot.background
                        radius: tabRoot.isFirst ? tabRoot.radius : 0
                    }
                }

                // Only the last button gets a round right end.
                Item {
                    width: tabRoot.radius
                    height: parent.height
                    clip: true
                    anchors.left: middle.right
                    Rectangle {
                        anchors.right: parent.right
                        width: 2 * tabRoot.radius
                        height: parent.height
                        color: tabRoot.background
                        radius: tabRoot.isLast ? tabRoot.radius : 0
                    }
                }

                Rectangle {
                    id: middle
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: tabRoot.radius
                    anchors.rightMargin: tabRoot.radius
                    height: parent.height
                    color: tabRoot.background

                    // Reaches half a cap into each end.
                    Text {
                        id: label
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: -tabRoot.radius / 2
                        anchors.rightMargin: -tabRoot.radius / 2
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        text: styleData.title
                        font: tabRoot.textFont
                        color: tabRoot.textColor
                    }
                }

                // Disabling makes the button insensitive at once and then fades it.
                state: "enabled"
                states: [
                    State {
                        name: "enabled"
                        when: control.enabled
                        PropertyChanges { target: tabRoot; enabled: true; opacity: 1 }
                    },
                    State {
                        name: "disabled"
                        when: !control.enabled
                        PropertyChanges { target: tabRoot; enabled: false; opacity: Style.color.disabled }
                    }
                ]
                transitions: [
                    Transition {
                        from: "enabled"
                        to: "disabled"
                        SequentialAnimation {
                            PropertyAction { target: tabRoot; property: "enabled" }
                            NumberAnimation {
                                target: tabRoot
                                property: "opacity"
                                duration: Style.animations.disableAnimationDuration
                            }
                        }
                    },
                    Transition {
                        from: "disabled"
                        to: "enabled"
                        SequentialAnimation {
                            PropertyAction { target: tabRoot; property: "enabled" }
                            NumberAnimation {
                                target: tabRoot
                                property: "opacity"
                                duration: Style.animations.disableAnimationDuration
                            }
                        }
                    }
                ]
            }
        }
    }
}
