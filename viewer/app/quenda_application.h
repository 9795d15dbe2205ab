// The application object and the dialog-placement helper the QML documents use.
//
// Thread: GUI thread only.
#pragma once

#include <QApplication>
#include <QObject>
#include <QRect>
#include <QUrl>

class QQuickWindow;

// Published to QML as the context property `windowProperties`.
class QuendaWindowProperties : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The full geometry of the screen that shows the window; QRect() for a null window.
    Q_INVOKABLE QRect getScreenGeometry(QQuickWindow* window) const;
};
Q_DECLARE_METATYPE(QuendaWindowProperties*)

class QuendaApplication : public QApplication {
    Q_OBJECT
public:
    QuendaApplication(int& argc, char** argv);

    bool event(QEvent* e) override;
    QObject* rootObject() const { return rootObject_; }
    QuendaWindowProperties* windowProperties() { return &windowProperties_; }

signals:
    void openDocument(QString filename);
    void openProject(QString filename);

public slots:
    // Connected to the QML engine's objectCreated: keeps the root object and publishes
    // `windowProperties` in its engine's root context.
    void rootContextObjectCreated(QObject* object, QUrl url);

private:
    QObject* rootObject_ = nullptr;
    QuendaWindowProperties windowProperties_;
};
