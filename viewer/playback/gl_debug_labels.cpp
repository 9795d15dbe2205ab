/*
 * Gives OpenGL buffers and textures readable names through glObjectLabel, looking up the 4.4 core
 * functions of the current context anew on each call and returning quietly when they cannot be
 * had.
 */
#include "viewer/playback/gl_debug_labels.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_4_Core>

namespace VEK {

QOpenGLFunctions_4_4_Core* glFunctions44(QOpenGLContext* context) {
    if (!context) return nullptr;
    return context->versionFunctions<QOpenGLFunctions_4_4_Core>();
}

namespace {
void label(GLenum identifier, GLuint name, const char* text) {
    QOpenGLFunctions_4_4_Core* f = glFunctions44(QOpenGLContext::currentContext());
    if (!f || !f->initializeOpenGLFunctions()) return;
    // A length of -1 tells OpenGL that the text ends at its null character.
    f->glObjectLabel(identifier, name, -1, text);
}
}  // namespace

void labelGlBuffer(GLuint name, const char* text) {
    label(GL_BUFFER, name, text);
}
void labelGlTexture(GLuint name, const char* text) {
    label(GL_TEXTURE, name, text);
}

}  // namespace VEK
