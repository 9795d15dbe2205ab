// The process set-up that vek-qmlcheck shares with the viewer, so that a document is created
// and tested exactly as the viewer would run it.
//
// Thread: GUI thread, before and while the application object exists.
#pragma once

class QQmlEngine;
class QuendaApplication;

namespace vekqmlcheck {

enum class SurfaceFormat {
    Viewer,     // shared contexts and the viewer's OpenGL 3.2 core default format
    QtDefault,  // Qt's own default format (no profile), for what depends on the profile
};

// Everything that must happen before the application object exists: the render loop and the
// OpenGL set-up.
void prepareProcess(SurfaceFormat format);

// The viewer's application object with its name, organisation domain and version.
QuendaApplication* makeApplication(int& argc, char** argv);

// The viewer's native QML types that exist before the engine.
void registerViewerTypesBeforeEngine();
// The type registered once the engine exists and the context property `guideHelper`, as the
// viewer's start-up does.
void registerViewerTypesAfterEngine(QQmlEngine* engine);

}  // namespace vekqmlcheck
