pragma Singleton
import QtQuick 2.4

// The interface typeface and the dialog font presets. Presets are bindings on the loaders'
// family names so that they follow a loader that finishes later.
Item {
    property alias regularText: regularTextLoader
    property alias lightText: lightTextLoader
    property alias boldText: boldTextLoader
    property alias ultraLightHeadline: ultraLightHeadlineLoader
    property alias lightHeadline: lightHeadlineLoader
    property alias boldHeadline: boldHeadlineLoader

    readonly property font dialogH1: Qt.font({ family: lightHeadline.name, pixelSize: 32, weight: Font.Light })
    readonly property font dialogH2: Qt.font({ family: lightHeadline.name, pixelSize: 20, weight: Font.Light })
    readonly property font dialogH3: Qt.font({ family: lightHeadline.name, pixelSize: 19, weight: Font.Light })
    readonly property font dialogH4: Qt.font({ family: lightHeadline.name, pixelSize: 19, weight: Font.Bold })
    readonly property font dialogB1: Qt.font({ family: regularText.name, pixelSize: 14, weight: Font.Normal, capitalization: Font.AllUppercase })
    readonly property font dialogB2: Qt.font({ family: regularText.name, pixelSize: 14, weight: Font.Normal, capitalization: Font.AllUppercase })
    readonly property font dialogT1: Qt.font({ family: regularText.name, pixelSize: 14, weight: Font.Normal })
    readonly property font dialogT2: Qt.font({ family: regularText.name, pixelSize: 14, weight: Font.Normal })
    readonly property font dialogBT1: Qt.font({ family: regularText.name, pixelSize: 12, weight: Font.Normal })
    readonly property font dialogBT2: Qt.font({ family: regularText.name, pixelSize: 12, weight: Font.Normal })
    readonly property font dialogTB: Qt.font({ family: boldHeadline.name, pixelSize: 12, weight: Font.Bold })
    readonly property font dialogB4: Qt.font({ family: regularText.name, pixelSize: 12, weight: Font.Normal })
    readonly property font dialogD1: Qt.font({ family: lightHeadline.name, pixelSize: 8, weight: Font.Light, capitalization: Font.AllUppercase })
    readonly property font dialogD2: Qt.font({ family: lightHeadline.name, pixelSize: 8, weight: Font.Light, capitalization: Font.AllUppercase })

    FontLoader { id: regularTextLoader; source: "../fonts/MorvanePureTextRegular.ttf" }
    FontLoader { id: lightTextLoader; source: "../fonts/MorvanePureTextLight.ttf" }
    FontLoader { id: boldTextLoader; source: "../fonts/MorvanePureTextBold.ttf" }
    FontLoader { id: ultraLightHeadlineLoader; source: "../fonts/MorvanePureHeadlineUltralight.ttf" }
    FontLoader { id: lightHeadlineLoader; source: "../fonts/MorvanePureHeadlineLight.ttf" }
    FontLoader { id: boldHeadlineLoader; source: "../fonts/MorvanePureHeadlineBold.ttf" }
}
