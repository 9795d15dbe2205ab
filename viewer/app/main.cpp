// The viewer program VekViewer.
#include <QString>

#include "viewer/app/startup.h"
#include "viewer/app/viewer_run.h"

// runViewer() ends the process itself, so no return follows.
int main(int argc, char* argv[]) {
    vekapp::runViewer(argc, argv, QLatin1String(vekapp::kRootDocument));
}
