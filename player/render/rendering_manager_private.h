// The rendering manager: turns the video provider's decoded frames into pictures for each eye.
//
// It keeps a copy of the provider's track table, one projection renderer per video track (chosen
// by the track's projection), the head view of the current frame and the view sets that say which
// tracks each eye shows (view_selection.h). Per host frame the player calls setHeadMatrix once
// (choose tracks, pull and upload the due frame, rebuild renderers when the track set changed)
// and renderView once per view. Stereo comes only from the per-eye track lists: both eyes see
// the same head view.
//
// Layering: an eye's list is drawn back to front by stencil, the last track first marking its
// pixels with the highest reference, so an earlier (further back) track fills only what no
// later track covered; translucent rims (camera lenses) are blended afterwards.
//
// Threads: every call on the host's OpenGL thread with its context current. setHeadMatrix,
// renderView and reset hold the manager's lock for their whole run; attachProvider and the
// render-target operations take none.
#pragma once

#include <cstdint>

#include "player/api/rendering_manager.h"
#include "player/base/critical_section.h"
#include "player/media/hash_map.h"
#include "player/media/metadata_maps.h"
#include "player/render/render_handles.h"
#include "player/render/view_selection.h"

namespace ZEL {

class MemoryAllocator;
class VideoMetadataContainer;
class VideoRenderer;
class WaterMarkRenderer;

class RenderingManagerPrivate : public RenderingManager {
public:
    static constexpr const char* kEyeSurfaceGroup = "QuendaRendererPrivate::renderEyeSurface";
    static constexpr const char* kOpaqueGroup = "Render opaque faces front to back";
    static constexpr const char* kTranslucentGroup = "Render translucent faces back to front";
    static constexpr int kWrongState = 200;

    RenderingManagerPrivate();
    ~RenderingManagerPrivate() override;

    void attachProviderDefault(VideoProvider* provider) override;
    void setHeadMatrix(const float headMatrix[16]) override;
    void renderView(const EyeView& view) override;
    void endFrame() override {}
    void reset() override;

    // The quaternion's rotation matrix, then setHeadMatrix.
    void beginFrame(const VEK::Quaternion* headOrientation);
    // Always true. No lock.
    bool attachProvider(VideoProvider* provider, const ViewSetTuning* tuning);
    // For a host that draws into its own target between frames: 200 when a target is bound
    // already, else ends the device frame and binds the handle.
    int bindRenderTarget(const uint32_t* handle);
    // 200 unless that very handle is bound; else begins the device frame again.
    int releaseRenderTarget(const uint32_t* handle);
    // Whether the next renderView of that eye (0 left, else right) finds a frame for every
    // track it would draw; false without a provider or a view set. Takes the lock.
    bool framesReady(uint32_t eye);
    // Loads a legacy PVR texture as the overlay; nothing draws it. False when it cannot be read.
    bool loadOverlayTexture(const char* path);

    // Which renderer a track's metadata asks for (RendererKind), -1 for none.
    static int rendererTypeFor(const VideoMetadataContainer& metadata);
    // The crop of a track inside the decoded frame: (x, y, width, height), origin at the bottom.
    static void textureRectFor(const VideoMetadataContainer& metadata, uint16_t frameWidth,
                               uint16_t frameHeight, float out[4]);

    // Read-only views for tests and tools.
    VideoRenderer* rendererFor(uint8_t trackId);
    uint64_t rendererCount() const { return renderers_.size(); }
    const ViewSetList& viewSets() const { return viewSets_; }
    const ViewTracker& tracker() const { return tracker_; }
    const float* headView() const { return headView_; }
    // The logo, made and initialised at the first ask (OpenGL thread): nothing in the player
    // draws it, and decoding its picture and filling its texture when the player was created
    // stood between the host's context and the file's opening.
    WaterMarkRenderer* watermark();
    TrackMap& trackTable() { return trackTable_; }

private:
    VideoRenderer* createRenderer(const VideoMetadataContainer& metadata);
    void destroyRenderers();
    void rebuildTrackTable();
    void updateVisibleTracks(const float headMatrix[16]);
    // Adds the selection as a view set if the provider has pictures for all it requests.
    void offerViewSet(const TrackSelection& selection, const TrackSelection& request);
    void renderEyeSurface(const EyeView& view);
    // The renderers of view set `set` for the eye that have a picture, in list order; the count.
    uint64_t gatherLayers(const EyeView& view, uint64_t set, VideoRenderer** drawList);
    bool prepareRenderer(VideoRenderer* renderer, uint8_t trackId);

    MemoryAllocator* allocator_;
    VideoProvider* provider_ = nullptr;
    OppositeTrackPairs pairs_;
    TrackMap trackTable_;
    HashMap<VideoRenderer*> renderers_;
    ViewSetList viewSets_;
    ViewTracker tracker_;
    int overlayState_ = 0;
    TextureHandle overlayTexture_;
    float overlayMatrix_[16];
    float headView_[16];
    CriticalSection lock_;
    uint32_t boundTarget_ = 0;
    WaterMarkRenderer* watermark_ = nullptr;
};

// The manager the runtime should make (RuntimeFactories::createRenderingManager): allocated from
// the default allocator, freed by Runtime::deleteRenderingManager. Null when memory is short.
RenderingManager* createRenderingManagerPrivate();

}  // namespace ZEL
