// The QML engine's warnings during a Qt Quick test run, for the cases to read as `qmlWarnings`
// (`messages`, `clear()`): a script error in a signal handler is only a warning, so a case that
// promises a handler runs cleanly compares the list with [].
//
// Thread: GUI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QQmlError>
#include <QStringList>

class QQmlEngine;

namespace vekqmlcheck {

class QmlWarningList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList messages READ messages NOTIFY messagesChanged)
public:
    QStringList messages() const { return messages_; }
    Q_INVOKABLE void clear();

public slots:
    // Called by the test runner for each engine it makes.
    void qmlEngineAvailable(QQmlEngine* engine);
    void add(const QList<QQmlError>& warnings);

signals:
    void messagesChanged();

private:
    QStringList messages_;
};

}  // namespace vekqmlcheck
