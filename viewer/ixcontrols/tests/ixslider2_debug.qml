import QtQuick 2.4
import "qrc:/"

// Two IxSlider2 at completion: only the one with `debug` writes its settings, once.
Item {
    width: 244
    height: 100
    IxSlider2 { max: 200; value: 150; debug: true }
    IxSlider2 { y: 50; min: 20; max: 60 }
}
