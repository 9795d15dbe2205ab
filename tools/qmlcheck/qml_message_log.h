// What the QML engine says while a document is created and run, printed on stderr one line per
// message ("warning: ...", "debug: ...") and counted. Only the engine's own messages count as
// warnings: its errors and warnings (compile, binding and script errors, missing modules,
// images that cannot be opened) and the documents' console output. Notices of the Qt platform
// layers (an unset XDG_RUNTIME_DIR, the X connection) are printed as "note: ..." and do not
// count.
//
// Thread: GUI thread; messages of other threads are printed but the count is only read there.
#pragma once

#include <QList>
#include <QQmlError>
#include <atomic>

class QQmlEngine;

namespace vekqmlcheck {

class QmlMessageLog {
public:
    // Takes over Qt's message output for the rest of the process.
    static void install();
    // Routes the engine's warnings here instead of Qt's message output.
    static void watch(QQmlEngine* engine);
    // Prints errors that a component reports itself (it was not created) and counts them.
    static void reportErrors(const QList<QQmlError>& errors);
    static int warningCount();

private:
    static std::atomic<int> warnings_;
};

}  // namespace vekqmlcheck
