// A second viewer process for the settings tests: declares the root document's two settings
// groups and either writes a window geometry ("write X Y W H") or prints what it reads ("read").
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTextStream>
#include <memory>

#include "viewer/app/startup.h"

// The property initialisers are the defaults that "read" prints for a key the store doesn't hold,
// such as mute=M.
static const char kDocument[] = R"(
import QtQml 2.2
import QuendaSettings 1.0
QtObject {
    property QtObject common: QuendaSettings {
        settingsGroup: "commonSettings"
        property int x: 0
        property int y: 0
        property int width: 800
        property int height: 480
    }
    property QtObject shortcuts: QuendaSettings {
        settingsGroup: "shortcuts"
        property string loop: "L"
        property string mute: "M"
        property string hmdmode: "H"
        property string hmdcenter: "C"
        property string infoOverlay: "I"
        property string midiMtc: "T"
    }
}
)";

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Name and domain decide which file the default settings store uses, so both are set before
    // the document creates its settings objects.
    QCoreApplication::setApplicationName(QLatin1String(vekapp::kApplicationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(vekapp::kOrganisationDomain));
    vekapp::registerTypesBeforeEngine();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kDocument, QUrl());
    // The caller owns what create() returns; it is null when the document has errors, which ends
    // the run with status 2 and the reason on stderr.
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        QTextStream(stderr) << component.errorString();
        return 2;
    }
    QObject* common = QQmlProperty::read(root.get(), "common").value<QObject*>();
    QObject* shortcuts = QQmlProperty::read(root.get(), "shortcuts").value<QObject*>();
    const QStringList args = app.arguments();
    // value(1) gives an empty string when no argument was passed, where args[1] would be out of
    // range. Six arguments are the program name, "write" and four numbers; anything else falls
    // through to printing.
    if (args.value(1) == QLatin1String("write") && args.size() == 6) {
        // The main window's order when it closes: x, y, height, width.
        common->setProperty("x", args[2].toInt());
        common->setProperty("y", args[3].toInt());
        common->setProperty("height", args[5].toInt());
        common->setProperty("width", args[4].toInt());
        return 0;
    }
    QTextStream out(stdout);
    // The type name shows whether text from the file came back as the declared type: a stored 11
    // must print as x=11:int, not as a string.
    for (const char* key : {"x", "y", "width", "height"}) {
        const QVariant v = common->property(key);
        out << key << '=' << v.toString() << ':' << v.typeName() << '\n';
    }
    for (const char* key : {"loop", "mute", "hmdmode", "hmdcenter", "infoOverlay", "midiMtc"}) {
        out << key << '=' << shortcuts->property(key).toString() << '\n';
    }
    return 0;
}
