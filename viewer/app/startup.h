// The steps of the viewer's start-up that do not need the whole program, kept apart from main()
// so they can be tested.
//
// Thread: GUI thread, before and while the application object exists.
#pragma once

#include <QString>

class QQmlApplicationEngine;

namespace vekapp {

constexpr char kApplicationName[] = "Vek-Viewer";
// Names the settings store together with the application name (no organisation name is set,
// so Qt uses the domain as the organisation).
constexpr char kOrganisationDomain[] = "vekviewer.org";
constexpr char kApplicationVersion[] = "1.3.0_BETA";
constexpr char kRootDocument[] = "qrc:/qml/main_win.qml";
constexpr char kPixelRatioVariable[] = "QT_DEVICE_PIXEL_RATIO";
// Screens this wide are 4K panels; the interface is drawn at twice the size on them.
constexpr int kHdpiScreenWidth = 3840;
constexpr char kGuideTargetSection[] = "preview";
// Names a file that keeps the log, which start-up otherwise drops.
constexpr char kKeptLogVariable[] = "VEK_VIEWER_LOG";

// When QT_DEVICE_PIXEL_RATIO is empty, measures the primary screen with a temporary application
// object and sets the variable to "2" on a screen kHdpiScreenWidth pixels wide or wider.
// Returns true when it set the variable.
bool applyHdpiScale(int argc, char** argv);
// The same decision for a known screen width (0 for no screen).
bool needsHdpiScale(int primaryScreenWidth);

// Shared OpenGL contexts and an OpenGL 3.2 core default surface format.
void setUpOpenGl();

// Drops every later log message; with VEK_VIEWER_LOG naming a file, appends each to that file as
// one line instead.
void silenceLogging();

// The native QML types that exist before the engine, then the one registered after it.
void registerTypesBeforeEngine();
void registerTypesAfterEngine();

// A single non-empty argument that does not begin with '-': the document to open, unchanged;
// a name that is not UTF-8 becomes a "file://" URL whose escapes keep its bytes. Anything else:
// an empty text.
QString commandLineDocument(int argc, char** argv);

// Switches the simulated headset on when the environment or the settings ask for it
// (VEK_HMD_SIMULATE, or the setting "hmd/simulate" with the same values).
void setUpHeadsetSimulation();

}  // namespace vekapp
