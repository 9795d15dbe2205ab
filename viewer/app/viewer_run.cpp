#include "viewer/app/viewer_run.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "viewer/app/quenda_application.h"
#include "viewer/app/quenda_settings.h"
#include "viewer/app/startup.h"
#include "viewer/app/vek_guide_helper.h"

namespace vekapp {

void runViewer(int argc, char** argv, const QString& rootDocument) {
    applyHdpiScale(argc, argv);
    setUpOpenGl();
    silenceLogging();

    // Lives until the process ends: the interface is never torn down (see the end).
    static int argCount = argc;
    auto* app = new QuendaApplication(argCount, argv);
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganisationDomain));
    QCoreApplication::setApplicationVersion(QLatin1String(kApplicationVersion));
    setUpHeadsetSimulation();

    registerTypesBeforeEngine();
    auto* engine = new QQmlApplicationEngine;
    QObject::connect(engine, &QQmlApplicationEngine::objectCreated, app,
                     &QuendaApplication::rootContextObjectCreated);
    registerTypesAfterEngine();
    engine->load(QUrl(rootDocument, QUrl::TolerantMode));

    auto* guide = new VekGuideHelper(QLatin1String(kGuideTargetSection));
    guide->handleWebAddresses();
    engine->rootContext()->setContextProperty(QStringLiteral("guideHelper"), guide);

    // The root documents are compiled in; without a root object there is nothing to show.
    if (engine->rootObjects().isEmpty()) std::exit(1);
    QObject::connect(app, SIGNAL(openDocument(QString)), engine->rootObjects().first(),
                     SIGNAL(openDocument(QString)));

    const QString document = commandLineDocument(argc, argv);
    if (!document.isEmpty()) emit app->openDocument(document);

    const int result = app->exec();
    // The process ends here without destroying the interface: the player's threads, the sound
    // output and any headset session end with it. Those threads, and Qt Quick's render thread,
    // are still running, so the process must not run its static destructors under them (that
    // crashed at exit now and then): settings are written out first, then the process ends at
    // once.
    QuendaSettings::syncAll();
    std::fflush(nullptr);
    std::_Exit(result);
}

}  // namespace vekapp
