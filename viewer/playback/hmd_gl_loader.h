// The OpenGL entry points of the viewer's headset devices, fetched at run time from the current
// context, one process-wide pointer per function.
//
// A pointer that is set is never fetched again, so running the loader a second time asks for
// nothing; a name the driver lacks stays null and is not reported (the two Windows swap-interval
// names always do on X11). The headset devices call only the framebuffer and renderbuffer
// functions and glBlitFramebuffer; the rest are fetched for completeness.
//
// Thread: the loader and every call through these pointers run on the OpenGL thread with the
// window's context current.
#pragma once

#include <qopengl.h>

namespace vekhmdgl {

typedef void (*PFNVEKHMDVOIDPROC)(void);

#define VEKHMD_GL_FUNCTIONS(X)                                       \
    X(PFNVEKHMDVOIDPROC, wglGetSwapIntervalEXT)                      \
    X(PFNVEKHMDVOIDPROC, wglSwapIntervalEXT)                         \
    X(PFNVEKHMDVOIDPROC, wglCreateContextAttribsARB)                 \
    X(PFNGLVERTEXATTRIB2FPROC, glVertexAttrib2f)                     \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                     \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                   \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                             \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                             \
    X(PFNGLBUFFERDATAPROC, glBufferData)                             \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                           \
    X(PFNGLMAPBUFFERPROC, glMapBuffer)                               \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                       \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                   \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)             \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)             \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                       \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)             \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                   \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)         \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                 \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)   \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)           \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                 \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)           \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)     \
    X(PFNGLINVALIDATEFRAMEBUFFERPROC, glInvalidateFramebuffer)       \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                           \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)               \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)       \
    X(PFNGLBLENDCOLORPROC, glBlendColor)                             \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)               \
    X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)           \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                       \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                         \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                       \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                         \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                           \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)             \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)               \
    X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib)                   \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                 \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                               \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                               \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv)                             \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv)                             \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv)                             \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                             \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                             \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                             \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                 \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                 \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                 \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)           \
    X(PFNGLCREATESHADERPROC, glCreateShader)                         \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                       \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                         \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                         \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram)                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)               \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                           \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                 \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                     \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                             \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)         \
    X(PFNGLDEBUGMESSAGECONTROLPROC, glDebugMessageControl)           \
    X(PFNGLDEBUGMESSAGECALLBACKPROC, glDebugMessageCallback)

#define VEKHMD_DECLARE_POINTER(type, name) extern type name;
VEKHMD_GL_FUNCTIONS(VEKHMD_DECLARE_POINTER)
#undef VEKHMD_DECLARE_POINTER

// Number of entry points in the table (71).
int functionCount();

// Looks a name up; null when unknown. The default asks the current QOpenGLContext.
using Resolver = void* (*)(const char* name);
void setResolver(Resolver resolver);

// Fetches every pointer that is still null. Returns how many names were asked for.
int loadEntryPoints();

// Sets every pointer back to null (for a host that changes drivers, and for tests).
void clearEntryPoints();

// True when the framebuffer functions the headset devices call are all present.
bool framebufferFunctionsPresent();

}  // namespace vekhmdgl
