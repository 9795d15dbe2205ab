// The viewer program VekViewer.
#include "viewer/app/viewer_run.h"

int main(int argc, char* argv[]) {
    vekapp::runViewer(argc, argv);
}
