// Shared by the viewer's tests: a QApplication made the way the viewer makes its own (shared
// contexts, OpenGL 3.2 core), a private settings folder, and an event-loop wait.
#pragma once

#include <QImage>
#include <QString>
#include <functional>

namespace vektest {

// Spins the event loop until `done` or the timeout; true when done.
bool waitFor(const std::function<bool()>& done, int timeoutMs);
// Spins the event loop for a while.
void spin(int ms);

// The folder of the clips the fixture script wrote, and one clip in it.
QString fixtureDir();
QString fixture(const char* name);
// The folder of the test QML documents.
QString qmlDir();
// The private settings folder (XDG_CONFIG_HOME) of this test process.
QString configDir();

// Mean colour of a square of (2 r + 1) pixels around (x, y) of an image, as r, g, b.
struct Rgb {
    double r, g, b;
};
Rgb meanColour(const QImage& image, int x, int y, int r);
// True when a colour is a picture of the gradient clip: green falls as red rises, blue 128.
bool looksLikeGradient(const Rgb& c);

}  // namespace vektest
