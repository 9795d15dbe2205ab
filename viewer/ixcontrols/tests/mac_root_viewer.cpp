// The viewer's start-up with the macOS root document in place of the Windows one: the same native
// types, user-guide helper, file-open signal and silenced log. A test program, never installed.
#include <QString>

#include "viewer/app/viewer_run.h"

int main(int argc, char* argv[]) {
    vekapp::runViewer(argc, argv, QStringLiteral("qrc:/qml/main_osx.qml"));
}
