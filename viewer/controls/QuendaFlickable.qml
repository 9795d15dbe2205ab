import QtQuick 2.5
import "qrc:/"

// A Flickable with the dialogs' thin auto-hiding scrollbar. Items declared inside it end up in
// the flickable's content; size the content and set clipping through `flickable`.
Item {
    id: flickableRoot

    property alias flickable: flickable
    property alias scrollbar: scrollbar
    default property alias content: contents.children

    // Declared items land here first and are moved into the flickable's content at once.
    // Each move changes this list again and re-enters the handler for the remaining items.
    Item {
        id: contents
        onChildrenChanged: {
            for (var i = 0; i < contents.children.length; ++i)
                contents.children[i].parent = flickable.contentItem
        }
    }

    Flickable {
        id: flickable
        width: flickableRoot.width
        height: flickableRoot.height
    }

    QuendaDialogScrollbar {
        id: scrollbar
        flickable: flickable
    }
}
