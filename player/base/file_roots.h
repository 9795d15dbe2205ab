#pragma once
// The two roots that URIs resolve against: "asset://" names under the asset root (read-only) and
// "file://" names under the storage root. Each is the empty text at load and is set by the
// runtime's initialisation before any stream exists; afterwards only read. A root is joined to a
// path with no separator added, so a non-empty root ends with its own separator.

#include "player/base/fixed_string.h"

namespace ZEL {

struct FileRoots {
    static const FixedString1024& assetRoot();
    static const FixedString1024& storageRoot();
    // Null leaves the root as it was. False, root unchanged, when the text does not fit.
    static bool setAssetRoot(const char* root);
    static bool setStorageRoot(const char* root);
};

}  // namespace ZEL
