// The process-wide table of OpenGL entry points that the playback library calls.
//
// Pointers live in namespace vekgl under the names of the functions they point to
// (vekgl::glBindBuffer), so they never clash with a system GL header or library symbol. Types and
// enums come from <GL/glcorearb.h>; nothing here declares GL prototypes.
//
// Lifetime: a pointer, once resolved, is kept until the process ends (a later load leaves a set
// pointer alone), so the video decoder can use the buffer entry points after the render context
// loaded them. clearEntryPoints() empties the table for a host that switches drivers, and for
// tests. Thread: filled and called on the host's OpenGL thread only.
#pragma once

#include <GL/glcorearb.h>

#include <cstddef>

namespace vekgl {

// The swap-interval pair of the Windows binding; resolved to local no-ops (gl_proc_resolver.h).
typedef int (*PFNVEKGETSWAPINTERVALPROC)(void);
typedef int (*PFNVEKSWAPINTERVALPROC)(int interval);
// Extension entry points whose types <GL/glcorearb.h> does not carry.
typedef void (*PFNVEKVOIDPROC)(void);
typedef void(APIENTRYP PFNVEKRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC)(GLenum, GLsizei, GLenum,
                                                                    GLsizei, GLsizei);
typedef void(APIENTRYP PFNVEKLABELOBJECTEXTPROC)(GLenum, GLuint, GLsizei, const GLchar*);
typedef void(APIENTRYP PFNVEKGETOBJECTLABELEXTPROC)(GLenum, GLuint, GLsizei, GLsizei*, GLchar*);
typedef void(APIENTRYP PFNVEKINSERTEVENTMARKEREXTPROC)(GLsizei, const GLchar*);
typedef void(APIENTRYP PFNVEKPUSHGROUPMARKEREXTPROC)(GLsizei, const GLchar*);
typedef void(APIENTRYP PFNVEKPOPGROUPMARKEREXTPROC)(void);

// The entry points every working context needs, in the order they are resolved and reported.
#define VEKGL_REQUIRED_FUNCTIONS(X)                                  \
    X(PFNVEKGETSWAPINTERVALPROC, wglGetSwapIntervalEXT)              \
    X(PFNVEKSWAPINTERVALPROC, wglSwapIntervalEXT)                    \
    X(PFNGLVERTEXATTRIB2FPROC, glVertexAttrib2f)                     \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                     \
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
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                             \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                             \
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
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)

// The OpenGL 1.x functions. A Windows driver links these statically; here they come through the
// resolver like the rest, so one resolver serves a GLX or an EGL host alike.
#define VEKGL_BASE_FUNCTIONS(X)                  \
    X(PFNGLENABLEPROC, glEnable)                 \
    X(PFNGLDISABLEPROC, glDisable)               \
    X(PFNGLCLEARPROC, glClear)                   \
    X(PFNGLCLEARCOLORPROC, glClearColor)         \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)         \
    X(PFNGLCLEARSTENCILPROC, glClearStencil)     \
    X(PFNGLVIEWPORTPROC, glViewport)             \
    X(PFNGLSCISSORPROC, glScissor)               \
    X(PFNGLCOLORMASKPROC, glColorMask)           \
    X(PFNGLDEPTHMASKPROC, glDepthMask)           \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)           \
    X(PFNGLCULLFACEPROC, glCullFace)             \
    X(PFNGLFRONTFACEPROC, glFrontFace)           \
    X(PFNGLPOLYGONMODEPROC, glPolygonMode)       \
    X(PFNGLREADBUFFERPROC, glReadBuffer)         \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)         \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)     \
    X(PFNGLGENTEXTURESPROC, glGenTextures)       \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures) \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)       \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)   \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)         \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)   \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)       \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)       \
    X(PFNGLGETSTRINGPROC, glGetString)           \
    X(PFNGLGETERRORPROC, glGetError)

// Optional extensions: their entry points are looked up only when the driver lists the extension.
#define VEKGL_EXT_FRAMEBUFFER_MULTISAMPLE_FUNCTIONS(X) \
    X(PFNVEKRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC, glRenderbufferStorageMultisampleEXT)

#define VEKGL_WGL_AMD_GPU_ASSOCIATION_FUNCTIONS(X)          \
    X(PFNVEKVOIDPROC, wglGetGPUIDsAMD)                      \
    X(PFNVEKVOIDPROC, wglGetGPUInfoAMD)                     \
    X(PFNVEKVOIDPROC, wglGetContextGPUIDAMD)                \
    X(PFNVEKVOIDPROC, wglCreateAssociatedContextAMD)        \
    X(PFNVEKVOIDPROC, wglCreateAssociatedContextAttribsAMD) \
    X(PFNVEKVOIDPROC, wglDeleteAssociatedContextAMD)        \
    X(PFNVEKVOIDPROC, wglMakeAssociatedContextCurrentAMD)   \
    X(PFNVEKVOIDPROC, wglGetCurrentAssociatedContextAMD)    \
    X(PFNVEKVOIDPROC, wglBlitContextFramebufferAMD)

#define VEKGL_EXT_DEBUG_LABEL_FUNCTIONS(X)        \
    X(PFNVEKLABELOBJECTEXTPROC, glLabelObjectEXT) \
    X(PFNVEKGETOBJECTLABELEXTPROC, glGetObjectLabelEXT)

#define VEKGL_EXT_DEBUG_MARKER_FUNCTIONS(X) \
    X(PFNVEKINSERTEVENTMARKEREXTPROC, glInsertEventMarkerEXT)

// Filled with empty functions by the required loader, so callers may always call them.
#define VEKGL_GROUP_MARKER_FUNCTIONS(X)                   \
    X(PFNVEKPUSHGROUPMARKEREXTPROC, glPushGroupMarkerEXT) \
    X(PFNVEKPOPGROUPMARKEREXTPROC, glPopGroupMarkerEXT)

#define VEKGL_KHR_DEBUG_FUNCTIONS(X)                            \
    X(PFNGLDEBUGMESSAGECONTROLPROC, glDebugMessageControlKHR)   \
    X(PFNGLDEBUGMESSAGEINSERTPROC, glDebugMessageInsertKHR)     \
    X(PFNGLDEBUGMESSAGECALLBACKPROC, glDebugMessageCallbackKHR) \
    X(PFNGLGETDEBUGMESSAGELOGPROC, glGetDebugMessageLogKHR)     \
    X(PFNGLPUSHDEBUGGROUPPROC, glPushDebugGroupKHR)             \
    X(PFNGLPOPDEBUGGROUPPROC, glPopDebugGroupKHR)               \
    X(PFNGLOBJECTLABELPROC, glObjectLabelKHR)                   \
    X(PFNGLGETOBJECTLABELPROC, glGetObjectLabelKHR)             \
    X(PFNGLOBJECTPTRLABELPROC, glObjectPtrLabelKHR)             \
    X(PFNGLGETOBJECTPTRLABELPROC, glGetObjectPtrLabelKHR)       \
    X(PFNGLGETPOINTERVPROC, glGetPointervKHR)

#define VEKGL_DECLARE_POINTER(type, name) extern type name;
VEKGL_REQUIRED_FUNCTIONS(VEKGL_DECLARE_POINTER)
VEKGL_BASE_FUNCTIONS(VEKGL_DECLARE_POINTER)
VEKGL_EXT_FRAMEBUFFER_MULTISAMPLE_FUNCTIONS(VEKGL_DECLARE_POINTER)
VEKGL_WGL_AMD_GPU_ASSOCIATION_FUNCTIONS(VEKGL_DECLARE_POINTER)
VEKGL_EXT_DEBUG_LABEL_FUNCTIONS(VEKGL_DECLARE_POINTER)
VEKGL_EXT_DEBUG_MARKER_FUNCTIONS(VEKGL_DECLARE_POINTER)
VEKGL_GROUP_MARKER_FUNCTIONS(VEKGL_DECLARE_POINTER)
VEKGL_KHR_DEBUG_FUNCTIONS(VEKGL_DECLARE_POINTER)
#undef VEKGL_DECLARE_POINTER

// One slot of the table: the entry point's name and where its pointer is stored.
struct EntryPoint {
    const char* name;
    void** slot;
};

// Groups of slots, each in the order its names are resolved and reported.
enum class EntryPointGroup {
    Required,                   // 69 names
    Base,                       // OpenGL 1.x
    FramebufferMultisampleExt,  // "GL_EXT_framebuffer_multisample"
    GpuInfoNvx,                 // "GL_NVX_gpu_memory_info": no entry points
    AmdGpuAssociation,          // "WGL_AMD_gpu_association"
    DebugLabelExt,              // "GL_EXT_debug_label"
    DebugMarkerExt,             // "GL_EXT_debug_marker"
    KhrDebug,                   // "GL_KHR_debug"
    GroupMarker,                // the group-marker pair
};

// Returns the slots of a group; *count receives their number (0 for a group without any).
const EntryPoint* entryPoints(EntryPointGroup group, size_t* count);

// Resolves every still-null slot of the group through resolveProc. Returns the number of slots
// that are null afterwards.
size_t resolveEntryPoints(EntryPointGroup group);

// Sets every slot of every group back to null.
void clearEntryPoints();

}  // namespace vekgl
