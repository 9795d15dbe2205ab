import QtQuick 2.5
import QtQuick.Controls 1.3

// The test cases import no Controls module themselves (its Button would clash with nothing,
// but its Slider would shadow the seek slider); this holder makes a group for them.
QtObject {
    property ExclusiveGroup group: ExclusiveGroup {}
}
