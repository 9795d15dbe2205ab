/*
 * Turns the arguments of `create` into options, then builds one document in a fresh QML engine,
 * lets it run and converts the outcome into an exit status. The order inside runCreate matters:
 * process set-up and message handler, application object, engine with its import paths, and only
 * then the component. Warnings gather in QmlMessageLog meanwhile, and its count picks the status
 * at the end. The engine, window and created object are still alive on return, because the caller
 * ends the process at once.
 */
#include "tools/qmlcheck/create_command.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "tools/qmlcheck/qml_message_log.h"
#include "tools/qmlcheck/viewer_host.h"
#include "viewer/app/quenda_application.h"

namespace vekqmlcheck {

namespace {

// A file path, or a URL with a scheme of more than one letter (so "C:/x.qml" stays a path).
QUrl documentUrl(const QString& document) {
    const QUrl url(document, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1) return url;
    // A bare "view.qml" has no scheme, so it is resolved against the working directory.
    return QUrl::fromLocalFile(QFileInfo(document).absoluteFilePath());
}

void fail(const QString& message) {
    std::fprintf(stderr, "vek-qmlcheck: %s\n", message.toLocal8Bit().constData());
}

// The window that shows the created object: the object itself when it is a window, a new window
// of the item's size for an item (at least one pixel each way), none for anything else.
QQuickWindow* windowFor(QObject* object) {
    if (auto* window = qobject_cast<QQuickWindow*>(object)) return window;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) return nullptr;
    auto* window = new QQuickWindow;
    // Only the visual parent is set, which puts the item into the window's scene; its QObject
    // parent stays as it was.
    item->setParentItem(window->contentItem());
    // An item without a size gets a 1 x 1 window; a width of 99.6 gives 100.
    window->resize(std::max(1, qRound(item->width())), std::max(1, qRound(item->height())));
    window->show();
    return window;
}

// Bindings, timers and animations of the document run while this loop spins. With 0 the loop ends
// as soon as the timer event is handled.
void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

// Options and document may come in any order; `--import` accumulates, while a repeated `--wait` or
// `--grab` keeps the last value. On false, `options` may already be partly filled.
bool parseCreateOptions(const QStringList& arguments, CreateOptions* options, QString* error) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // An option that needs a value but comes last matches no branch of its own and ends in the
        // "missing value" error.
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("--import") && hasValue) {
            options->importPaths.append(arguments[++i]);
        } else if (arg == QLatin1String("--viewer-types")) {
            options->viewerTypes = true;
        } else if (arg == QLatin1String("--default-format")) {
            options->defaultFormat = true;
        } else if (arg == QLatin1String("--wait") && hasValue) {
            bool ok = false;
            options->waitMs = arguments[++i].toInt(&ok);
            // toInt() gives 0 for text such as "abc", so only `ok` tells it from a real "0".
            if (!ok || options->waitMs < 0) {
                *error = QStringLiteral("--wait needs a number of milliseconds");
                return false;
            }
        } else if (arg == QLatin1String("--grab") && hasValue) {
            options->grabFile = arguments[++i];
        } else if (arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option or missing value: %1").arg(arg);
            return false;
        } else if (options->document.isEmpty()) {
            options->document = arg;
        } else {
            *error = QStringLiteral("only one document: %1").arg(arg);
            return false;
        }
    }
    if (options->document.isEmpty()) {
        *error = QStringLiteral("no document given");
        return false;
    }
    return true;
}

int runCreate(const CreateOptions& options, int& argc, char** argv) {
    prepareProcess(options.defaultFormat ? SurfaceFormat::QtDefault : SurfaceFormat::Viewer);
    // Installed before the application object, so that messages from the platform's start-up
    // already pass through the log.
    QmlMessageLog::install();
    QuendaApplication* app = makeApplication(argc, argv);

    if (options.viewerTypes) registerViewerTypesBeforeEngine();
    auto* engine = new QQmlEngine;
    QmlMessageLog::watch(engine);
    for (const QString& path : options.importPaths)
        engine->addImportPath(QDir(path).absolutePath());
    if (options.viewerTypes) registerViewerTypesAfterEngine(engine);

    const QUrl url = documentUrl(options.document);
    // A remote document can still be loading after the constructor, so events are processed,
    // sleeping in between, until it is ready or has failed.
    QQmlComponent component(engine, url, QQmlComponent::PreferSynchronous);
    while (component.isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject* object = component.isReady() ? component.create() : nullptr;
    // Reached both when the document did not compile and when create() failed; the component holds
    // the errors in either case.
    if (!object) {
        QmlMessageLog::reportErrors(component.errors());
        fail(QStringLiteral("%1 was not created").arg(url.toString()));
        return kNotCreated;
    }
    if (options.viewerTypes) app->rootContextObjectCreated(object, url);

    QQuickWindow* window = windowFor(object);
    runEventLoopFor(options.waitMs);

    if (!options.grabFile.isEmpty()) {
        // A root that is neither window nor item, such as a plain QtObject, has nothing to grab,
        // so asking for a picture of it ends in kNotCreated.
        const QImage grab = window ? window->grabWindow() : QImage();
        if (grab.isNull() || !grab.save(options.grabFile)) {
            fail(QStringLiteral("could not grab the document into %1").arg(options.grabFile));
            return kNotCreated;
        }
    }
    // Read last, so that warnings raised during the wait and the grab count too.
    return QmlMessageLog::warningCount() > 0 ? kCreatedWithWarnings : kCreatedClean;
}

}  // namespace vekqmlcheck
