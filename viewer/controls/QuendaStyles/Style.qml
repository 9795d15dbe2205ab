pragma Singleton
import QtQuick 2.4

// The shared look of the viewer: palette, spacing and timings. Documents read
// Style.color.*, Style.margin.* and Style.animations.*; the three value types are not
// exported by the module, so these objects are the only way to reach them.
QtObject {
    property Colors color: Colors {}
    property Margins margin: Margins {}
    property Animations animations: Animations {}
}
