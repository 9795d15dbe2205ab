// Runner of the control library's Qt Quick tests. Sets up what the viewer's start-up sets up
// (a widget application, shared contexts, an OpenGL 3.2 core default format) before the
// application exists, tells the QML cases where to leave their screenshots, sends them the wheel
// events TestCase cannot, and keeps the QML engine's warnings where the cases can read them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <QtQuickTest>

// TestCase.mouseWheel reports no pixel distance; touchpads and precise mice do. `wheelEvents`
// sends a wheel event with both distances to the point (x, y) of an item and answers whether
// an item accepted it.
class WheelEvents : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE bool send(QQuickItem* item, qreal x, qreal y, int pixelDeltaY, int angleDeltaY,
                          int buttons) {
        if (!item || !item->window()) return false;
        const QPointF inWindow = item->mapToScene(QPointF(x, y));
        const QPointF global = item->window()->mapToGlobal(inWindow.toPoint());
        QWheelEvent event(inWindow, global, QPoint(0, pixelDeltaY), QPoint(0, angleDeltaY),
                          Qt::MouseButtons(buttons), Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QCoreApplication::sendEvent(item->window(), &event);
        return event.isAccepted();
    }
};

// Every warning the QML engine reports (script errors in handlers included), for cases that
// check a document runs without any: `messages`, `clear()`.
class QmlWarningLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList messages READ messages NOTIFY messagesChanged)
public:
    QStringList messages() const { return messages_; }
    Q_INVOKABLE void clear() {
        messages_.clear();
        emit messagesChanged();
    }
public slots:
    void add(const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) messages_.append(warning.toString());
        emit messagesChanged();
    }
signals:
    void messagesChanged();

private:
    QStringList messages_;
};

class ControlsTestSetup : public QObject {
    Q_OBJECT
public:
    ControlsTestSetup() {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QSurfaceFormat format;
        format.setVersion(3, 2);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);

        // The threaded render loop advances animations by one ideal 60 Hz frame per swap, and
        // Xvfb swaps faster than that, so fades and steps would run short; the basic loop
        // follows the wall clock.
        if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");

        // The file dialogs start in the user's documents folder, which a build machine's home
        // may lack (the widget dialog then falls back to the working directory): the cases get
        // one of their own.
        useOwnDocumentsFolder();

        // The file dialog is a widget dialog only under a QApplication, as in the viewer; the
        // test main then uses this application instead of making its own.
        static int argc = 1;
        static char name[] = "vek_controls_qmltest";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        QDir().mkpath(QStringLiteral(VEK_ARTEFACT_DIR));
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("artefactDir"),
                                    QStringLiteral(VEK_ARTEFACT_DIR));
        context->setContextProperty(QStringLiteral("wheelEvents"), &wheelEvents_);
        warnings_.clear();
        connect(engine, &QQmlEngine::warnings, &warnings_, &QmlWarningLog::add);
        context->setContextProperty(QStringLiteral("qmlWarnings"), &warnings_);
    }

private:
    static void useOwnDocumentsFolder() {
        const QString base = QStringLiteral(VEK_ARTEFACT_DIR);
        const QString config = base + QStringLiteral("/xdg-config");
        const QString documents = base + QStringLiteral("/Documents");
        QDir().mkpath(config);
        QDir().mkpath(documents);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
            dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
    }

    QApplication* app_ = nullptr;
    WheelEvents wheelEvents_;
    QmlWarningLog warnings_;
};

QUICK_TEST_MAIN_WITH_SETUP(vek_controls, ControlsTestSetup)

#include "controls_test_main.moc"
