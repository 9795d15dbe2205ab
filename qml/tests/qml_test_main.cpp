// Runner of the screens' Qt Quick tests. Sets up what the viewer's start-up sets up (a widget
// application, shared contexts, an OpenGL 3.2 core default format, the application's name and
// version), points the settings store at a fresh folder of the build tree, puts the stand-ins
// of the native types on the import path, and keeps every address the documents try to open
// in the browser (nothing leaves the machine).
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QSurfaceFormat>
#include <QUrl>
#include <QtQuickTest>

// Receives what Qt.openUrlExternally is asked to open.
class UrlLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls NOTIFY urlsChanged)
public:
    QStringList urls() const { return urls_; }
    Q_INVOKABLE void clear() {
        urls_.clear();
        emit urlsChanged();
    }
public slots:
    void open(const QUrl& url) {
        urls_.append(url.toString());
        emit urlsChanged();
    }
signals:
    void urlsChanged();

private:
    QStringList urls_;
};

// Drives what QML cannot reach: the widget file dialog that QtQuick.Dialogs shows under a
// QApplication, the settings store, and files dragged in from outside.
class TestDriver : public QObject {
    Q_OBJECT
public:
    // Empties the settings store, as on a first start.
    Q_INVOKABLE void clearSettings() {
        QSettings settings;
        settings.clear();
        settings.sync();
    }
    // Chooses `path` in the file dialog on screen and accepts it. False while none is shown.
    Q_INVOKABLE bool acceptFileDialog(const QString& path) {
        QFileDialog* dialog = visibleFileDialog();
        if (!dialog) return false;
        const QFileInfo file(path);
        dialog->setDirectory(file.absolutePath());
        dialog->selectFile(file.fileName());
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    }
    // The folder the file dialog on screen shows, or "" while none is shown.
    Q_INVOKABLE QString fileDialogFolder() {
        QFileDialog* dialog = visibleFileDialog();
        return dialog ? dialog->directory().absolutePath() : QString();
    }
    Q_INVOKABLE bool rejectFileDialog() {
        QFileDialog* dialog = visibleFileDialog();
        if (!dialog) return false;
        dialog->reject();
        return true;
    }

    // Drags `urls` into `window` at (x, y) the way the platform delivers files dragged over it,
    // then out again; answers whether the window took the drag on entry.
    Q_INVOKABLE bool dragFilesIn(QQuickWindow* window, qreal x, qreal y, const QStringList& urls) {
        if (!window) return false;
        QList<QUrl> list;
        for (const QString& url : urls) list.append(QUrl(url));
        QMimeData files;
        files.setUrls(list);
        QDragEnterEvent enter(QPointF(x, y).toPoint(), Qt::CopyAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return enter.isAccepted();
    }

private:
    static QFileDialog* visibleFileDialog() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog && dialog->isVisible()) return dialog;
        }
        return nullptr;
    }
};

class ScreensTestSetup : public QObject {
    Q_OBJECT
public:
    ScreensTestSetup() {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QSurfaceFormat format;
        format.setVersion(3, 2);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);

        // The threaded render loop advances animations by one ideal 60 Hz frame per swap, and
        // Xvfb swaps faster than that, so timings (fades, the 700 ms end-of-clip change) would
        // run short; the basic loop follows the wall clock.
        if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");

        // The text-loader stand-in reads the legal notice from the resources through
        // XMLHttpRequest, which warns about local reads unless they are allowed.
        qputenv("QML_XHR_ALLOW_FILE_READ", "1");

        // Settings of earlier runs must not leak into this one.
        const QString config = QStringLiteral(VEK_ARTEFACT_DIR "/config");
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());

        // A home of its own with a documents folder, where the file dialog first opens.
        const QString home = QStringLiteral(VEK_ARTEFACT_DIR "/home");
        QDir(home).removeRecursively();
        QDir().mkpath(home + QStringLiteral("/Documents"));
        qputenv("HOME", home.toUtf8());

        // Two empty clips for the open paths; the stand-in video item never reads them.
        const QString clips = QStringLiteral(VEK_ARTEFACT_DIR "/clips");
        QDir().mkpath(clips);
        for (const char* name : {"/first.mp4", "/second.mp4"}) {
            QFile clip(clips + QLatin1String(name));
            clip.open(QIODevice::WriteOnly);
        }

        // The file dialog is a widget dialog only under a QApplication, as in the viewer;
        // the test main then uses this application instead of making its own.
        static int argc = 1;
        static char name[] = "vek_screens_qmltest";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Vek-Viewer"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.3.0_BETA"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("morvane.com"));
        QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));

        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urlLog_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urlLog_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urlLog_, "open");
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral(QUICK_TEST_SOURCE_DIR "/imports"));
        QDir().mkpath(QStringLiteral(VEK_ARTEFACT_DIR));
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("artefactDir"),
                                    QStringLiteral(VEK_ARTEFACT_DIR));
        context->setContextProperty(QStringLiteral("urlLog"), &urlLog_);
        context->setContextProperty(QStringLiteral("testDriver"), &testDriver_);
        context->setContextProperty(QStringLiteral("clipDir"),
                                    QStringLiteral(VEK_ARTEFACT_DIR "/clips"));
        context->setContextProperty(QStringLiteral("homeDir"),
                                    QStringLiteral(VEK_ARTEFACT_DIR "/home"));
    }

private:
    QApplication* app_ = nullptr;
    UrlLog urlLog_;
    TestDriver testDriver_;
};

QUICK_TEST_MAIN_WITH_SETUP(vek_screens, ScreensTestSetup)

#include "qml_test_main.moc"
