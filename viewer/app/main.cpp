// Viewer start-up. Loads the root document of the interface and runs the event loop.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qml/main_win.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
