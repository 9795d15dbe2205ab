// Runner of the control library's Qt Quick tests. Sets up what the viewer's start-up sets up
// (shared contexts, an OpenGL 3.2 core default format) before the application exists, and
// tells the QML cases where to leave their screenshots.
#include <QCoreApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSurfaceFormat>
#include <QtQuickTest>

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
    }
};

QUICK_TEST_MAIN_WITH_SETUP(vek_controls, ControlsTestSetup)

#include "controls_test_main.moc"
