// The whole start-up of the viewer, from the screen scale to the event loop. main() is only this;
// tests build it with a root document of their own.
#pragma once

namespace vekapp {

// Runs the viewer and ends the process with the event loop's result (never returns).
[[noreturn]] void runViewer(int argc, char** argv);

}  // namespace vekapp
