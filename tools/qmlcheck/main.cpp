// vek-qmlcheck: checks the viewer's QML documents with the viewer's own resources and set-up.
//
//   vek-qmlcheck list                       every resource file (PNG images with their size)
//   vek-qmlcheck create [options] DOCUMENT  creates a document and reports the engine's messages
//   vek-qmlcheck test [--default-format] [qmltestrunner options]
//                                           runs Qt Quick tests with the viewer's set-up
//
// See create_command.h for the options and exit status of `create`. `test` takes the options of
// qmltestrunner (-input, -import, -functions, ...) and adds no import path of its own;
// --default-format, as for `create`, keeps Qt's default surface format instead of the viewer's.
// The cases find the engine's warnings so far as `qmlWarnings` (qml_warning_list.h).
#include <QtQuickTest/quicktest.h>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/common/help_option.h"
#include "tools/qmlcheck/create_command.h"
#include "tools/qmlcheck/qml_warning_list.h"
#include "tools/qmlcheck/resource_list.h"
#include "tools/qmlcheck/viewer_host.h"

namespace {

constexpr char kUsage[] =
    "usage: vek-qmlcheck list\n"
    "       vek-qmlcheck create [--import DIR]... [--viewer-types] [--default-format]\n"
    "                           [--wait MS] [--grab FILE.png] DOCUMENT\n"
    "       vek-qmlcheck test [--default-format] [qmltestrunner options]\n";

int usage(int status) {
    std::fputs(kUsage, status == 0 ? stdout : stderr);
    return status;
}

int runList(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const QString& line : vekqmlcheck::resourceListing())
        std::printf("%s\n", line.toUtf8().constData());
    return 0;
}

int runTests(int argc, char** argv) {
    // The runner and the application object see only their own options: not the command word
    // nor the format switch.
    std::vector<char*> args{argv[0]};
    auto format = vekqmlcheck::SurfaceFormat::Viewer;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--default-format") == 0) {
            format = vekqmlcheck::SurfaceFormat::QtDefault;
        } else {
            args.push_back(argv[i]);
        }
    }
    args.push_back(nullptr);
    static int count;
    count = static_cast<int>(args.size()) - 1;
    vekqmlcheck::prepareProcess(format);
    // The runner uses this application object instead of making a QGuiApplication of its own,
    // so widget dialogs work as in the viewer.
    vekqmlcheck::makeApplication(count, args.data());
    vekqmlcheck::QmlWarningList warnings;
    return quick_test_main_with_setup(count, args.data(), "vek-qmlcheck", nullptr, &warnings);
}

[[noreturn]] void runCreateAndExit(int argc, char** argv) {
    QStringList arguments;
    for (int i = 2; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    vekqmlcheck::CreateOptions options;
    QString error;
    int status = vekqmlcheck::kNotCreated;
    if (!vekqmlcheck::parseCreateOptions(arguments, &options, &error)) {
        std::fprintf(stderr, "vek-qmlcheck: %s\n", error.toLocal8Bit().constData());
        usage(status);
    } else {
        static int appArgc = 1;
        status = vekqmlcheck::runCreate(options, appArgc, argv);
    }
    // As the viewer does, the process ends without tearing the QML tree down: what is checked is
    // the document running, not its destruction.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(2);
    const char* command = argv[1];
    if (std::strcmp(command, "list") == 0 && argc == 2) return runList(argc, argv);
    if (std::strcmp(command, "create") == 0) runCreateAndExit(argc, argv);
    if (std::strcmp(command, "test") == 0) return runTests(argc, argv);
    if (vektools::asksForHelp(argc, argv)) return usage(0);
    return usage(2);
}
