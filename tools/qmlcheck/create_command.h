// `vek-qmlcheck create`: creates one QML document as the viewer would, runs it for a while and
// reports what the QML engine said.
//
//   vek-qmlcheck create [--import DIR]... [--viewer-types] [--default-format] [--wait MS]
//                       [--grab FILE.png] DOCUMENT
//
// DOCUMENT is a file path or a URL ("qrc:/QuendaText.qml"). A root Item is shown in a window of
// its size, a root Window as it declares itself. Exit status: 0 created without a warning,
// 1 created with warnings, 2 not created (or a usage error, or the grab could not be saved).
//
// Thread: GUI thread.
#pragma once

#include <QString>
#include <QStringList>

namespace vekqmlcheck {

struct CreateOptions {
    QStringList importPaths;
    bool viewerTypes = false;
    bool defaultFormat = false;
    int waitMs = 1000;
    QString grabFile;
    QString document;
};

enum CreateStatus { kCreatedClean = 0, kCreatedWithWarnings = 1, kNotCreated = 2 };

// Reads the arguments after "create"; false with `error` set when they are not usable.
bool parseCreateOptions(const QStringList& arguments, CreateOptions* options, QString* error);

// Runs the command; argc and argv go to the application object.
int runCreate(const CreateOptions& options, int& argc, char** argv);

}  // namespace vekqmlcheck
