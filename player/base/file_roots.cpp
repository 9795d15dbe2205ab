/*
 * Holds the two root texts in function-local statics, which are built on first use and so are
 * ready even for callers running during static initialisation.
 */
#include "player/base/file_roots.h"

namespace ZEL {
namespace {

FixedString1024& assetRootStorage() {
    static FixedString1024 root = FixedString1024::emptyText();
    return root;
}

FixedString1024& storageRootStorage() {
    static FixedString1024 root = FixedString1024::emptyText();
    return root;
}

}  // namespace

const FixedString1024& FileRoots::assetRoot() {
    return assetRootStorage();
}
const FixedString1024& FileRoots::storageRoot() {
    return storageRootStorage();
}

bool FileRoots::setAssetRoot(const char* root) {
    // A null root counts as success, so true doesn't prove that the root changed.
    return !root || assetRootStorage().assign(root);
}

bool FileRoots::setStorageRoot(const char* root) {
    return !root || storageRootStorage().assign(root);
}

}  // namespace ZEL
