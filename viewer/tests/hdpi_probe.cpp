// Runs the viewer's screen-scale step and prints QT_DEVICE_PIXEL_RATIO afterwards ("<unset>"
// when it is not set).
#include <QByteArray>
#include <cstdio>

#include "viewer/app/startup.h"

int main(int argc, char** argv) {
    vekapp::applyHdpiScale(argc, argv);
    const QByteArray value = qgetenv(vekapp::kPixelRatioVariable);
    std::printf("%s\n", qEnvironmentVariableIsSet(vekapp::kPixelRatioVariable) ? value.constData()
                                                                               : "<unset>");
    return 0;
}
