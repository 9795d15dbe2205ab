#include "tools/qmlcheck/viewer_host.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSurfaceFormat>

#include "viewer/app/quenda_application.h"
#include "viewer/app/startup.h"
#include "viewer/app/vek_guide_helper.h"

namespace vekqmlcheck {

void prepareProcess(SurfaceFormat format) {
    // The threaded render loop advances animations by one ideal 60 Hz frame per swap, and a
    // virtual X server swaps faster than that; the basic loop keeps animations and timers on
    // the wall clock, which is what documents are checked against.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
    if (format == SurfaceFormat::Viewer) {
        vekapp::setUpOpenGl();
    } else {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
}

QuendaApplication* makeApplication(int& argc, char** argv) {
    auto* app = new QuendaApplication(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(vekapp::kApplicationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(vekapp::kOrganisationDomain));
    QCoreApplication::setApplicationVersion(QLatin1String(vekapp::kApplicationVersion));
    return app;
}

void registerViewerTypesBeforeEngine() {
    vekapp::registerTypesBeforeEngine();
}

void registerViewerTypesAfterEngine(QQmlEngine* engine) {
    vekapp::registerTypesAfterEngine();
    auto* guide = new VekGuideHelper(QLatin1String(vekapp::kGuideTargetSection), engine);
    engine->rootContext()->setContextProperty(QStringLiteral("guideHelper"), guide);
}

}  // namespace vekqmlcheck
