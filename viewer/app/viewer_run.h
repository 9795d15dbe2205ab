// The whole start-up of the viewer, from the screen scale to the event loop. main() is only this
// with the viewer's root document; test programs run it with another root document.
#pragma once

class QString;

namespace vekapp {

// Runs the viewer with `rootDocument` (a resource URL such as kRootDocument) as its main window
// and ends the process with the event loop's result (never returns).
[[noreturn]] void runViewer(int argc, char** argv, const QString& rootDocument);

}  // namespace vekapp
