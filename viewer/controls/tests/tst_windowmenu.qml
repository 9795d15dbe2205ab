import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.1
import "qrc:/"

Item {
    width: 200
    height: 100

    Component { id: fakeWindow; FakeWindow {} }
    Component { id: menuComponent; QuendaWindowMenu {} }
    Component { id: shortcutsComponent; QuendaShortcuts {} }

    TestCase {
        name: "QuendaShortcuts"
        when: windowShown

        function pressToggle() {
            keyClick(Qt.Key_F, Qt.ControlModifier | Qt.MetaModifier)
        }

        function test_withoutMainWindowNothingHappens() {
            var s = createTemporaryObject(shortcutsComponent, parent)
            verify(s)
            qmlWarnings.clear()
            pressToggle()
            compare(s.mainWindow, undefined)
            // A script error in the handler is only a warning: the log must stay empty.
            compare(qmlWarnings.messages, [])
        }

        function test_togglesFullScreenAndBackToNormal_data() {
            return [
                { tag: "normal", visibility: Window.Windowed },
                { tag: "maximised", visibility: Window.Maximized },
            ]
        }

        function test_togglesFullScreenAndBackToNormal(data) {
            var w = createTemporaryObject(fakeWindow, parent, { visibility: data.visibility })
            var s = createTemporaryObject(shortcutsComponent, parent, { mainWindow: w })
            pressToggle()
            compare(w.visibility, Window.FullScreen)
            pressToggle()
            compare(w.calls, ["showFullScreen", "showNormal"])
            compare(w.visibility, Window.Windowed)
        }
    }

    TestCase {
        name: "QuendaWindowMenu"
        when: windowShown

        // The menu with its entries by role.
        function make(props) {
            var m = createTemporaryObject(menuComponent, parent, props || {})
            verify(m)
            var i = m.items
            return { menu: m, close: i[0], minimize: i[1], front: i[3], main: i[5], prefs: i[6] }
        }

        function test_entries() {
            var p = make()
            compare(p.menu.title, "Window")
            compare(p.menu.items.length, 7)
            compare([p.close.text, p.close.shortcut, p.minimize.text, p.minimize.shortcut],
                    ["Close", "Ctrl+W", "Minimize", "Ctrl+M"])
            compare(p.front.text, "Bring All to Front")
            compare(p.main.text, Qt.application.name)
            verify(Qt.application.name.length > 0)
            compare(p.prefs.text, "\u200CPreferences")
            compare(p.menu.closeMenuItem, p.close)
        }

        function test_beforeAnyActivationCloseAndMinimizeDoNothing() {
            var w = createTemporaryObject(fakeWindow, parent)
            var p = make({ mainWindow: w })
            verify(!p.minimize.enabled)
            verify(!p.main.checked)
            p.close.trigger()
            p.minimize.trigger()
            compare(w.calls, [])
        }

        function test_actsOnTheLastActiveWindow() {
            var w = createTemporaryObject(fakeWindow, parent, { name: "main" })
            var prefs = createTemporaryObject(fakeWindow, parent, { name: "prefs" })
            var p = make({ mainWindow: w, preferences: prefs })
            w.active = true
            verify(p.minimize.enabled)
            verify(p.main.checked)
            prefs.active = true
            verify(p.prefs.checked)
            verify(!p.main.checked)
            p.minimize.trigger()
            compare([w.calls, prefs.calls], [[], ["showMinimized"]])
            verify(!p.minimize.enabled, "a minimised window cannot be minimised again")
            verify(!p.prefs.checked)
        }

        function test_fullScreenMainWindowClosesButDoesNotMinimize() {
            var w = createTemporaryObject(fakeWindow, parent, { visibility: Window.FullScreen })
            var p = make({ mainWindow: w })
            w.active = true
            verify(!p.minimize.enabled)
            p.close.trigger()
            compare(w.calls, ["close"])
        }

        function test_bringAllToFront_data() {
            return [
                { tag: "no preferences", prefs: null, prefsVisible: false,
                  main: ["showNormal", "raise"], prefsCalls: [] },
                { tag: "hidden preferences", prefs: true, prefsVisible: false,
                  main: ["showNormal", "raise"], prefsCalls: ["raise"] },
                { tag: "shown preferences", prefs: true, prefsVisible: true,
                  main: ["showNormal", "raise"], prefsCalls: ["raise"] },
            ]
        }

        function test_bringAllToFront(data) {
            var w = createTemporaryObject(fakeWindow, parent, { visibility: Window.Minimized })
            var prefs = data.prefs ? createTemporaryObject(fakeWindow, parent, { visible: data.prefsVisible })
                                   : undefined
            var p = make({ mainWindow: w, preferences: prefs })
            compare(p.prefs.visible, data.prefsVisible, "the entry lists only a shown window")
            p.front.trigger()
            compare(w.calls, data.main)
            if (prefs)
                compare(prefs.calls, data.prefsCalls)
        }

        // Activation changes tick the entries without moving any window.
        function test_activationOnlyTicks() {
            var w = createTemporaryObject(fakeWindow, parent)
            var prefs = createTemporaryObject(fakeWindow, parent)
            var p = make({ mainWindow: w, preferences: prefs })
            w.active = true
            prefs.active = true
            w.active = false
            compare([w.calls, prefs.calls], [[], []])
            verify(p.main.checked)
            p.prefs.trigger()
            compare(prefs.calls, ["raise"])
        }

        function test_mainEntryRestoresAMinimisedWindow() {
            var w = createTemporaryObject(fakeWindow, parent, { visibility: Window.Minimized })
            var p = make({ mainWindow: w })
            p.main.trigger()
            compare(w.calls, ["showNormal", "raise"])
        }
    }
}
