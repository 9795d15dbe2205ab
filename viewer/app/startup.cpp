#include "viewer/app/startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QSettings>
#include <QSurfaceFormat>
#include <QtQml>
#include <climits>
#include <cstdio>
#include <mutex>

#include <unistd.h>

#include "common/aws/cpp/aws_update_checker.h"
#include "platform/hmd/hmd_simulator.h"
#include "viewer/app/quenda_application.h"
#include "viewer/app/quenda_settings.h"
#include "viewer/app/text_file_loader.h"
#include "viewer/playback/file_name.h"
#include "viewer/playback/play_item.h"
#include "viewer/playback/video_layer_painted_item.h"

namespace vekapp {

namespace {
// Everything is dropped but a fatal message: Qt aborts after it (no display to connect to, no
// OpenGL), and without its reason the program would vanish without a word.
void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "VekViewer: %s\n", qPrintable(message));
}

// The file VEK_VIEWER_LOG names, open for appending while the program runs.
std::FILE* gKeptLog = nullptr;
std::mutex gKeptLogMutex;

// Appends the message to the kept log as one line (line breaks inside it written as "\n");
// messages come from any thread.
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    {
        std::lock_guard<std::mutex> lock(gKeptLogMutex);
        std::fprintf(gKeptLog, "%s\n", line.toUtf8().constData());
        std::fflush(gKeptLog);
    }
    dropMessage(type, context, message);
}
}  // namespace

bool needsHdpiScale(int primaryScreenWidth) {
    return primaryScreenWidth >= kHdpiScreenWidth;
}

bool applyHdpiScale(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty(kPixelRatioVariable)) return false;
    bool set = false;
    {
        QApplication probe(argc, argv);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && needsHdpiScale(screen->size().width())) {
            qInfo("HDPI screen detected, scaling UI");
            qputenv(kPixelRatioVariable, "2");
            set = true;
        }
    }
    return set;
}

void setUpOpenGl() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setMajorVersion(3);
    format.setMinorVersion(2);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
}

void silenceLogging() {
    QLoggingCategory::setFilterRules(QStringLiteral("qml=false\njs=false"));
    const QByteArray keptLog = qgetenv(kKeptLogVariable);
    if (!keptLog.isEmpty()) {
        gKeptLog = std::fopen(keptLog.constData(), "a");
        if (gKeptLog) {
            qInstallMessageHandler(keepMessage);
            return;
        }
        std::fprintf(stderr, "VekViewer: cannot append to %s\n", keptLog.constData());
    }
    qInstallMessageHandler(dropMessage);
}

void registerTypesBeforeEngine() {
    qRegisterMetaType<QuendaWindowProperties*>("QuendaWindowProperties*");
    qmlRegisterType<TextFileLoader>("TextFileLoader", 1, 0, "TextFileLoader");
    qmlRegisterType<QuendaSettings>("QuendaSettings", 1, 0, "QuendaSettings");
    qmlRegisterType<AWSUpdateChecker>("UpdateChecker", 1, 0, "UpdateChecker");
    qmlRegisterType<VEK::PlayItem>("PlayItem", 1, 0, "PlayItem");
}

void registerTypesAfterEngine() {
    qmlRegisterType<VEK::VideoLayerPaintedItem>("VideoLayerItem", 1, 0, "VideoLayerItem");
}

QString commandLineDocument(int argc, char** argv) {
    if (argc != 2 || !argv || !argv[1] || argv[1][0] == '-') return QString();
    // Not only ".mp4" names: the video item says why it cannot open anything else, where the
    // start screen would otherwise stay without a word.
    const QByteArray name(argv[1]);
    const QString text = QString::fromUtf8(name);
    if (text.toUtf8() == name) return text;
    // Bytes that are not UTF-8 would be lost in the text: they travel as a URL's escapes.
    char folder[PATH_MAX];
    return VEK::fileUrlOfBytes(name, ::getcwd(folder, sizeof folder) ? folder : "/");
}

void setUpHeadsetSimulation() {
    if (vekhmd::sim::enableFromEnvironment()) return;
    const QString value = QSettings().value(QStringLiteral("hmd/simulate")).toString();
    if (value.isEmpty() || value == QLatin1String("0")) return;
    qputenv("VEK_HMD_SIMULATE", value.toLocal8Bit());
    vekhmd::sim::enableFromEnvironment();
}

}  // namespace vekapp
