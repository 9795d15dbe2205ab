/*
 * Connects application-level events with the QML root object. Once rootContextObjectCreated() has
 * recorded a root object, a Close event is handed to it, while a FileOpen event is consumed here
 * and becomes the openDocument signal. Other events, and a Close without a root object, take the
 * QApplication path.
 */
#include "viewer/app/quenda_application.h"

#include <QFileOpenEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

QRect QuendaWindowProperties::getScreenGeometry(QQuickWindow* window) const {
    if (!window || !window->screen()) return QRect();
    return window->screen()->geometry();
}

QuendaApplication::QuendaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuendaApplication::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Close:
            // Closing the application closes the main window, which stores its geometry.
            if (rootObject_) return rootObject_->event(e);
            break;
        case QEvent::FileOpen:
            emit openDocument(static_cast<QFileOpenEvent*>(e)->file());
            return true;
        default:
            break;
    }
    return QApplication::event(e);
}

void QuendaApplication::rootContextObjectCreated(QObject* object, QUrl) {
    // Stored even when null, which objectCreated passes after a failed load, so event() then falls
    // back to QApplication.
    rootObject_ = object;
    if (!object) return;
    if (QQmlEngine* engine = qmlEngine(object)) {
        engine->rootContext()->setContextProperty(QStringLiteral("windowProperties"),
                                                  QVariant::fromValue(&windowProperties_));
    }
}
