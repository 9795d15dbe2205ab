// Runner of the control library's Qt Quick tests. Sets up what the viewer's start-up sets up
// (shared contexts, an OpenGL 3.2 core default format) before the application exists, tells the
// QML cases where to leave their screenshots, and sends them the wheel events TestCase cannot.
#include <QCoreApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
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

class ControlsTestSetup : public QObject {
    Q_OBJECT
public:
    ControlsTestSetup() {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QSurfaceFormat format;
        format.setVersion(3, 2);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        QDir().mkpath(QStringLiteral(VEK_ARTEFACT_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("artefactDir"),
                                                  QStringLiteral(VEK_ARTEFACT_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("wheelEvents"), &wheelEvents_);
    }

private:
    WheelEvents wheelEvents_;
};

QUICK_TEST_MAIN_WITH_SETUP(vek_controls, ControlsTestSetup)

#include "controls_test_main.moc"
