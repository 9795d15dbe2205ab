/*
 * Sorts messages into "note", "warning" and "debug" lines on stderr and keeps one process-wide
 * count of the warnings. Two paths feed that count: the Qt message handler, for console output and
 * the engine's plain messages, and reportErrors(), for the engine's warnings signal and for errors
 * a component holds.
 */
#include "tools/qmlcheck/qml_message_log.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vekqmlcheck {

// Atomic because Qt calls the message handler on whichever thread logs.
std::atomic<int> QmlMessageLog::warnings_{0};

namespace {

// Messages of the documents' console object (console.log, console.warn, ...).
bool isConsoleMessage(const QMessageLogContext& context) {
    // The whole name must match, so a Qt category such as "qt.qml.binding" is not console output.
    return context.category &&
           (std::strcmp(context.category, "qml") == 0 || std::strcmp(context.category, "js") == 0);
}

// The engine's C++ side reports a few misuses through Qt's plain message output, always with
// its class name first (a component created before it was ready, an expression without a
// context); they are QML faults like any other.
bool isEngineMessage(const QMessageLogContext& context, const QString& text) {
    // A message without a category is treated like "default".
    if (context.category && std::strcmp(context.category, "default") != 0) return false;
    return text.startsWith(QLatin1String("QQmlComponent:")) ||
           text.startsWith(QLatin1String("QQmlExpression:")) ||
           text.startsWith(QLatin1String("QQmlEngine:"));
}

void printLine(const char* kind, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kind, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString withPlace(const QMessageLogContext& context, const QString& text) {
    // With a place, the line reads like "a.qml:12: text".
    if (!context.file || !*context.file) return text;
    return QStringLiteral("%1:%2: %3")
        .arg(QString::fromUtf8(context.file))
        .arg(context.line)
        .arg(text);
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text,
                   std::atomic<int>& warnings) {
    const bool fromQml = isConsoleMessage(context) || isEngineMessage(context, text);
    const bool warningLevel = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    // The origin is tested before the level: even a critical message from outside QML is only a
    // note.
    if (!fromQml) {
        printLine("note", text);
    } else if (warningLevel) {
        ++warnings;
        printLine("warning", withPlace(context, text));
    } else {
        printLine("debug", withPlace(context, text));
    }
    // Comes after the printing, so the fatal message is seen before the process ends.
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

void QmlMessageLog::install() {
    // The lambda captures nothing, as Qt takes a plain function pointer; being inside the member,
    // it may pass on the private counter.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            handleMessage(type, context, text, warnings_);
        });
}

void QmlMessageLog::watch(QQmlEngine* engine) {
    // Otherwise the engine would also write each warning to Qt's message output, and it would
    // appear twice.
    engine->setOutputWarningsToStandardError(false);
    QObject::connect(engine, &QQmlEngine::warnings,
                     [](const QList<QQmlError>& errors) { reportErrors(errors); });
}

void QmlMessageLog::reportErrors(const QList<QQmlError>& errors) {
    // Every error counts singly: a list of three adds three.
    for (const QQmlError& error : errors) {
        ++warnings_;
        printLine("warning", error.toString());
    }
}

int QmlMessageLog::warningCount() {
    return warnings_.load();
}

}  // namespace vekqmlcheck
