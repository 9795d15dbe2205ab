/*
 * Collects the engine's warnings as strings in a list that test cases read and clear through a
 * context property.
 */
#include "tools/qmlcheck/qml_warning_list.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace vekqmlcheck {

void QmlWarningList::clear() {
    messages_.clear();
    emit messagesChanged();
}

void QmlWarningList::qmlEngineAvailable(QQmlEngine* engine) {
    // Warnings from an earlier engine do not carry over to this one.
    clear();
    connect(engine, &QQmlEngine::warnings, this, &QmlWarningList::add);
    engine->rootContext()->setContextProperty(QStringLiteral("qmlWarnings"), this);
}

void QmlWarningList::add(const QList<QQmlError>& warnings) {
    for (const QQmlError& warning : warnings) messages_.append(warning.toString());
    emit messagesChanged();
}

}  // namespace vekqmlcheck
