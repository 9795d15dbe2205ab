/*
 * Uses the head matrix call only as a per-frame tick: under the lock it asks the provider for its
 * tracks if they changed, then updates the frame. Without a provider or source it does nothing.
 */
#include "player/api/rendering_manager.h"

#include "player/media/video_provider.h"

namespace ZEL {

void BasicRenderingManager::attachProviderDefault(VideoProvider* provider) {
    ScopedLock lock(&lock_);
    provider_ = provider;
}

void BasicRenderingManager::setHeadMatrix(const float*) {
    ScopedLock lock(&lock_);
    if (!provider_ || !provider_->hasSource()) return;
    if (provider_->tracksChanged()) provider_->tracks();
    provider_->updateFrame();
}

void BasicRenderingManager::reset() {
    ScopedLock lock(&lock_);
    provider_ = nullptr;
}

}  // namespace ZEL
