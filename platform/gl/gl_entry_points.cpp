/*
 * Expands the header's name lists twice: once to define each entry-point pointer as null, and once
 * to build per-group tables pairing a name with the address of its pointer. Resolving and clearing
 * both reach the pointers through these tables, so a change made there is seen directly by code
 * calling vekgl::gl functions. Null is the only mark of an unresolved slot, so a switch to another
 * driver has to clear the slots before resolving again.
 */
#include "platform/gl/gl_entry_points.h"

#include "platform/gl/gl_proc_resolver.h"

namespace vekgl {

#define VEKGL_DEFINE_POINTER(type, name) type name = nullptr;
VEKGL_REQUIRED_FUNCTIONS(VEKGL_DEFINE_POINTER)
VEKGL_BASE_FUNCTIONS(VEKGL_DEFINE_POINTER)
VEKGL_EXT_FRAMEBUFFER_MULTISAMPLE_FUNCTIONS(VEKGL_DEFINE_POINTER)
VEKGL_WGL_AMD_GPU_ASSOCIATION_FUNCTIONS(VEKGL_DEFINE_POINTER)
VEKGL_EXT_DEBUG_LABEL_FUNCTIONS(VEKGL_DEFINE_POINTER)
VEKGL_EXT_DEBUG_MARKER_FUNCTIONS(VEKGL_DEFINE_POINTER)
VEKGL_GROUP_MARKER_FUNCTIONS(VEKGL_DEFINE_POINTER)
VEKGL_KHR_DEBUG_FUNCTIONS(VEKGL_DEFINE_POINTER)
#undef VEKGL_DEFINE_POINTER

namespace {

// Casting each pointer's address to void** lets one loop fill slots of many different function
// types.
#define VEKGL_SLOT(type, name) {#name, reinterpret_cast<void**>(&name)},
const EntryPoint kRequired[] = {VEKGL_REQUIRED_FUNCTIONS(VEKGL_SLOT)};
const EntryPoint kBase[] = {VEKGL_BASE_FUNCTIONS(VEKGL_SLOT)};
const EntryPoint kFramebufferMultisample[] = {
    VEKGL_EXT_FRAMEBUFFER_MULTISAMPLE_FUNCTIONS(VEKGL_SLOT)};
const EntryPoint kAmdGpuAssociation[] = {VEKGL_WGL_AMD_GPU_ASSOCIATION_FUNCTIONS(VEKGL_SLOT)};
const EntryPoint kDebugLabel[] = {VEKGL_EXT_DEBUG_LABEL_FUNCTIONS(VEKGL_SLOT)};
const EntryPoint kDebugMarker[] = {VEKGL_EXT_DEBUG_MARKER_FUNCTIONS(VEKGL_SLOT)};
const EntryPoint kKhrDebug[] = {VEKGL_KHR_DEBUG_FUNCTIONS(VEKGL_SLOT)};
const EntryPoint kGroupMarker[] = {VEKGL_GROUP_MARKER_FUNCTIONS(VEKGL_SLOT)};
#undef VEKGL_SLOT

// Adding or dropping a required name stops the build until this count is changed too.
static_assert(sizeof(kRequired) / sizeof(kRequired[0]) == 69, "the required table has 69 names");

template <size_t N>
const EntryPoint* withCount(const EntryPoint (&table)[N], size_t* count) {
    *count = N;
    return table;
}

// Kept by hand: clearEntryPoints walks this list, so a group left out would keep its old pointers.
const EntryPointGroup kAllGroups[] = {
    EntryPointGroup::Required,
    EntryPointGroup::Base,
    EntryPointGroup::FramebufferMultisampleExt,
    EntryPointGroup::GpuInfoNvx,
    EntryPointGroup::AmdGpuAssociation,
    EntryPointGroup::DebugLabelExt,
    EntryPointGroup::DebugMarkerExt,
    EntryPointGroup::KhrDebug,
    EntryPointGroup::GroupMarker,
};

}  // namespace

const EntryPoint* entryPoints(EntryPointGroup group, size_t* count) {
    size_t ignored = 0;
    if (!count) count = &ignored;
    switch (group) {
        case EntryPointGroup::Required:
            return withCount(kRequired, count);
        case EntryPointGroup::Base:
            return withCount(kBase, count);
        case EntryPointGroup::FramebufferMultisampleExt:
            return withCount(kFramebufferMultisample, count);
        // Leaves the switch for the shared exit, which reports zero slots and a null table.
        case EntryPointGroup::GpuInfoNvx:
            break;
        case EntryPointGroup::AmdGpuAssociation:
            return withCount(kAmdGpuAssociation, count);
        case EntryPointGroup::DebugLabelExt:
            return withCount(kDebugLabel, count);
        case EntryPointGroup::DebugMarkerExt:
            return withCount(kDebugMarker, count);
        case EntryPointGroup::KhrDebug:
            return withCount(kKhrDebug, count);
        case EntryPointGroup::GroupMarker:
            return withCount(kGroupMarker, count);
    }
    *count = 0;
    return nullptr;
}

// A group without slots returns 0, the same as one fully resolved.
size_t resolveEntryPoints(EntryPointGroup group) {
    size_t count = 0;
    const EntryPoint* table = entryPoints(group, &count);
    size_t missing = 0;
    for (size_t i = 0; i < count; ++i) {
        // Set slots are skipped, so if 2 of 69 names were missing, a second call looks up just
        // those 2.
        if (!*table[i].slot) *table[i].slot = resolveProc(table[i].name);
        if (!*table[i].slot) ++missing;
    }
    return missing;
}

void clearEntryPoints() {
    for (EntryPointGroup group : kAllGroups) {
        size_t count = 0;
        const EntryPoint* table = entryPoints(group, &count);
        for (size_t i = 0; i < count; ++i) *table[i].slot = nullptr;
    }
}

}  // namespace vekgl
