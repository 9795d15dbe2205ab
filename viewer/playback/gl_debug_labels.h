// Labels OpenGL objects for graphics debuggers (apitrace, RenderDoc). Not called in normal runs.
// Thread: the OpenGL thread with the context current; does nothing when the context offers no
// OpenGL 4.4 core function set.
#pragma once

#include <qopengl.h>

class QOpenGLContext;
class QOpenGLFunctions_4_4_Core;

namespace VEK {

QOpenGLFunctions_4_4_Core* glFunctions44(QOpenGLContext* context);
void labelGlBuffer(GLuint name, const char* label);
void labelGlTexture(GLuint name, const char* label);

}  // namespace VEK
