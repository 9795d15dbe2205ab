import QtQuick 2.4

// A Loader that makes an item from a component object or a URL, sets the given properties on
// it and stretches it over itself before showing it, so that nobody ever sees a half-made item.
// Wait for componentLoaded() before using `item`.
Loader {
    id: componentLoader

    // Property values for the next loaded item.
    property var __componentProperties: undefined

    // The item exists, carries its properties, fills the loader and is visible.
    signal componentLoaded()

    active: false
    visible: false

    // `component` is a Component or a URL; `properties` a plain object (may be undefined).
    // Every call makes a new item, also for the same component and properties.
    function load(component, properties) {
        active = false
        visible = false
        __componentProperties = properties
        source = ""
        sourceComponent = undefined
        if (Qt.isQtObject(component))
            sourceComponent = component
        else
            source = component
        active = true
    }

    onLoaded: {
        var properties = __componentProperties
        if (properties !== undefined && properties !== null) {
            for (var name in properties)
                item[name] = properties[name]
        }
        item.anchors.fill = componentLoader
        visible = true
        componentLoaded()
    }

    onFocusChanged: {
        if (!focus && item)
            item.focus = false
    }
}
