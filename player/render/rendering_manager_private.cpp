/*
 * Picks the video tracks that suit the head pose, keeps renderers for the tracks it can draw, and
 * draws the picked tracks as layers, one eye per call. beginFrame or setHeadMatrix comes first: it
 * selects tracks, lets the provider update its frame and stores the view matrix that renderView
 * then uses. framesReady tells in between whether the pictures are there. These calls share lock_,
 * so selection and drawing never overlap. The provider's track map fills a table here, and
 * refilling it replaces the renderers. Render target binding and the PVR overlay stand apart from
 * this path.
 */
#include "player/render/rendering_manager_private.h"

#include <cstring>

#include "player/base/file_stream.h"
#include "player/base/memory_allocator.h"
#include "player/base/root_file.h"
#include "player/media/video_metadata_container.h"
#include "player/media/video_provider.h"
#include "player/media/vr_records.h"
#include "player/render/camera_renderer.h"
#include "player/render/cube_map_renderer.h"
#include "player/render/equirectangular_renderer.h"
#include "player/render/identity_renderer.h"
#include "player/render/lambert_renderer.h"
#include "player/render/render_device.h"
#include "player/render/render_math.h"
#include "player/render/texture_format.h"
#include "player/render/watermark_renderer.h"

namespace ZEL {
namespace {

// Legacy PVR header: 52 bytes; height, width, mipmap count and data size at these offsets.
constexpr uint64_t kPvrHeaderBytes = 52;
// Byte offsets into the header; readU32 reads each field as little-endian.
constexpr int kPvrHeight = 4, kPvrWidth = 8, kPvrMipmaps = 12, kPvrDataSize = 20;
constexpr int kOverlayLoaded = 2;

// Assembled from single bytes, so neither the alignment of p nor the byte order of the machine
// matters.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Nothing is culled, so a layer's triangles show whichever way they wind. The scissor test stays
// on to keep each layer inside the rectangle renderEyeSurface has set.
RasterizerState layerRasterizer() {
    RasterizerState r;
    r.cullMode = CullMode::None;
    r.fillMode = FillMode::Solid;
    r.frontFace = FrontFace::CounterClockwise;
    r.scissorTest = 1;
    return r;
}

// The source is added unscaled and the destination is scaled by 1 - source alpha, so colours must
// arrive already multiplied by their alpha. With alpha 0.25 the result is source + 0.75 x
// destination.
BlendState layerBlend(bool enable) {
    BlendState b;
    b.enable = enable ? 1 : 0;
    b.srcColor = b.srcAlpha = BlendFactor::One;
    b.dstColor = b.dstAlpha = BlendFactor::OneMinusSrcAlpha;
    b.colorOp = b.alphaOp = BlendOp::Add;
    b.writeMask = 15;
    return b;
}

// Front faces pass where the reference is greater than what a later (nearer) layer wrote.
// A lone layer has nothing to be kept from: its eye surface draws it without the test, which
// spares a software rasteriser a stencil read and write for every pixel.
DepthStencilState layerStencil(uint8_t reference, bool write, bool lone) {
    DepthStencilState d;
    d.depthTest = 0;
    d.depthWrite = 0;
    d.depthFunc = CompareFunc::Less;
    d.stencilTest = lone ? 0 : 1;
    d.stencilRef = reference;
    d.stencilMask = 0xFF;
    d.front.func = CompareFunc::Greater;
    d.front.failOp = StencilOp::Keep;
    d.front.depthFailOp = StencilOp::Keep;
    // The opaque pass leaves its reference in the stencil to shut out layers drawn after it; the
    // translucent pass tests without leaving a mark.
    d.front.passOp = write ? StencilOp::Replace : StencilOp::Keep;
    d.back = StencilFaceState();  // always, keep
    return d;
}

}  // namespace

// Takes the allocator by the same rule as the constructor, so the object and its containers come
// from the same one as long as the default does not change in between.
RenderingManager* createRenderingManagerPrivate() {
    return createObject<RenderingManagerPrivate>(defaultAllocator() ? defaultAllocator()
                                                                    : currentAllocator());
}

RenderingManagerPrivate::RenderingManagerPrivate()
    : allocator_(defaultAllocator() ? defaultAllocator() : currentAllocator()),
      trackTable_(allocator_),
      renderers_(allocator_) {
    // Identity matrices mean that a view drawn before the first head pose is simply not turned.
    Math::setIdentity(overlayMatrix_);
    Math::setIdentity(headView_);
}

// Created on first use and then kept until the destructor. If creation fails the result is null
// and the next call tries again.
WaterMarkRenderer* RenderingManagerPrivate::watermark() {
    if (watermark_) return watermark_;
    watermark_ = createObject<WaterMarkRenderer>(allocator_);
    if (watermark_) {
        // This renderer belongs to no track, so it is initialised with an empty metadata
        // container.
        VideoMetadataContainer none;
        none.reset();
        watermark_->init(&none);
    }
    return watermark_;
}

RenderingManagerPrivate::~RenderingManagerPrivate() {
    destroyRenderers();
    if (watermark_) {
        // release() comes before destroyObject, the same order destroyRenderers keeps for the
        // track renderers.
        watermark_->release();
        destroyObject(allocator_, watermark_);
        watermark_ = nullptr;
    }
    RenderDevice::destroyTexture(overlayTexture_);
    viewSets_.count = 0;
}

// ---- Render targets ----

int RenderingManagerPrivate::bindRenderTarget(const uint32_t* handle) {
    // One target at a time: a second bind before releaseRenderTarget is refused, and so is a null
    // pointer.
    if (!handle || boundTarget_ != 0) return kWrongState;
    // Handle 0 succeeds without binding anything. boundTarget_ stays 0, so no release is due, and
    // releaseRenderTarget would answer kWrongState.
    if (*handle == 0) return 0;
    RenderDevice::endFrame();
    RenderDevice::bindHostFramebuffer();
    RenderDevice::bindFramebuffer(FramebufferHandle{*handle});
    boundTarget_ = *handle;
    return 0;
}

int RenderingManagerPrivate::releaseRenderTarget(const uint32_t* handle) {
    // The caller must name the target that is bound; any other handle leaves the binding as it is.
    if (!handle || boundTarget_ == 0 || *handle != boundTarget_) return kWrongState;
    // Counterpart of the endFrame in bindRenderTarget: the device gets its frame back once the
    // target is done with.
    RenderDevice::beginFrame();
    boundTarget_ = 0;
    return 0;
}

// ---- Provider and frames ----

bool RenderingManagerPrivate::attachProvider(VideoProvider* provider, const ViewSetTuning* tuning) {
    provider_ = provider;
    // Without tuning the tracker keeps the weights and transition time it already has.
    if (tuning) {
        tracker_.previousWeight = tuning->previousWeight;
        tracker_.newWeight = tuning->newWeight;
        tracker_.transitionTimeMs = tuning->transitionTimeMs;
    }
    return true;
}

void RenderingManagerPrivate::attachProviderDefault(VideoProvider* provider) {
    attachProvider(provider, &kDefaultViewSetTuning);
}

void RenderingManagerPrivate::beginFrame(const VEK::Quaternion* headOrientation) {
    // A missing orientation counts as looking straight ahead.
    const VEK::Quaternion identity{0, 0, 0, 1};
    float m[16];
    Math::matrixFromQuaternion(headOrientation ? *headOrientation : identity, m);
    setHeadMatrix(m);
}

void RenderingManagerPrivate::setHeadMatrix(const float headMatrix[16]) {
    ScopedLock lock(&lock_);
    // Without a provider the pose is dropped and headView_ keeps its last value.
    if (!provider_) return;
    updateVisibleTracks(headMatrix);
    // For a pure rotation the transpose is the inverse, so this turns the head's rotation into the
    // world-to-head view matrix. A matrix with scale or translation would give a wrong view.
    Math::transpose(headMatrix, headView_);
}

void RenderingManagerPrivate::reset() {
    ScopedLock lock(&lock_);
    // With the provider gone, setHeadMatrix and renderView return early and framesReady says
    // false. The watermark renderer and the overlay texture are not touched.
    provider_ = nullptr;
    trackTable_.clearEntries();
    destroyRenderers();
    viewSets_.count = 0;
}

void RenderingManagerPrivate::updateVisibleTracks(const float m[16]) {
    // Until the provider has tracks there is nothing to choose from: no request is made, and the
    // frame ends here without updateFrame.
    if (trackTable_.isEmpty()) {
        rebuildTrackTable();
        if (trackTable_.isEmpty()) return;
    }
    const float measure = tracker_.update(m);
    // The head looks along -Z, so forward becomes the negated third column of m; an identity pose
    // gives (0, 0, -1).
    const float ahead[3] = {0, 0, -1};
    float forward[3];
    Math::transformDirection(m, ahead, forward);
    const TrackSelection selection = ViewSelection::selectTracks(
        &trackTable_, pairs_, forward, tracker_.currentLeft, tracker_.currentRight);
    // The current view set stays if the choice is the same or the tracker's measure has not passed
    // the threshold, which stops small movements from switching tracks back and forth. The count
    // test comes first: it guards the index count - 1, and with no view set it forces a new
    // request on each frame until one is accepted.
    const bool keep =
        viewSets_.count > 0 &&
        (ViewSelection::sameSelection(selection, viewSets_.sets[viewSets_.count - 1].selection) ||
         measure <= ViewSelection::kSwitchMeasureRad);
    const TrackSelection request = ViewSelection::splitRequestedTracks(selection);
    if (!keep) {
        // The provider is told before the old sets are dropped and the new one is offered;
        // markAccepted then closes the switch for the tracker.
        provider_->setRequestedTracks(&request);
        viewSets_.count = 0;
        offerViewSet(selection, request);
        tracker_.markAccepted();
    }
    // A frame update can bring a changed track map. rebuildTrackTable returns at once if nothing
    // changed, so calling it here is cheap.
    if (provider_->updateFrame() == 0) rebuildTrackTable();
    // The frame just taken may be the first picture of the selection's tracks, which makes them
    // deliverable only now: offered again, the view set draws that picture in this very frame
    // instead of a black one (whoever reads the position this frame publishes sees its picture).
    if (viewSets_.count == 0) offerViewSet(selection, request);
}

void RenderingManagerPrivate::offerViewSet(const TrackSelection& selection,
                                           const TrackSelection& request) {
    // A null list from the provider is treated as no available tracks.
    const TrackIdList* available = provider_->availableTracks();
    const TrackIdList none;
    ViewSelection::addViewSet(selection, request, available ? *available : none, tracker_,
                              &viewSets_);
}

void RenderingManagerPrivate::rebuildTrackTable() {
    if (!provider_->hasSource()) return;
    // An unchanged map keeps its renderers; an empty table is filled even if no change is
    // reported.
    if (!provider_->tracksChanged() && !trackTable_.isEmpty()) return;
    TrackMap* source = provider_->tracks();
    if (!source || source->isEmpty()) {
        trackTable_.clearEntries();
        return;
    }
    trackTable_.clearEntries();
    for (auto it = source->begin(); it != source->end(); ++it) {
        trackTable_.insert(it.key(), it.value());
    }
    // The pairs describe the table just filled and are used by the next selectTracks, so they must
    // be rebuilt together with it.
    ViewSelection::buildOppositePairs(&trackTable_, &pairs_);
    // The old renderers were initialised from the previous metadata. They must go before the loop
    // inserts new ones, because destroyRenderers empties the whole map.
    destroyRenderers();
    for (auto it = trackTable_.begin(); it != trackTable_.end(); ++it) {
        if (!it.value()) continue;
        VideoRenderer* renderer = createRenderer(*it.value());
        // A track whose projection has no renderer stays in the table and can still be selected;
        // gatherLayers and framesReady pass over it.
        if (!renderer) continue;
        // Renderers are filed under the metadata's track id, while prepareRenderer finds the
        // metadata by the table's key, so the two must agree. If the insert fails nothing else
        // holds the renderer, and it is destroyed here.
        if (!renderers_.insert(it.value()->trackId(), renderer).isValid()) {
            renderer->release();
            destroyObject(allocator_, renderer);
        }
    }
}

// ---- Renderers ----

int RenderingManagerPrivate::rendererTypeFor(const VideoMetadataContainer& md) {
    // Of the projection records only the cube map can be drawn; the other projections are
    // recognised through lens records below.
    if (md.kind() == VideoMetadataContainer::kProjection) {
        return md.projectionRecord().code == kProjectionCodeCubeMap ? kRendererCubeMap
                                                                    : kRendererNone;
    }
    if (md.kind() != VideoMetadataContainer::kLens) return kRendererNone;
    switch (md.lensRecord().projection) {
        case kProjectionLensPolynomial:
        case kProjectionLensEquisolid:
            return kRendererCamera;
        case kProjectionEquirectangular:
            return kRendererEquirectangular;
        case kProjectionLambert:
        case kProjectionLambertAlt:
            return kRendererLambert;
        case kProjectionCubeMap:
        case kProjectionCubeMapAlt:
            return kRendererCubeMap;
        case kProjectionFlat:
            return kRendererIdentity;
        default:
            return kRendererNone;
    }
}

// Returns null both for a projection without a renderer and for a failed creation;
// rebuildTrackTable skips the track in either case. The caller owns the result.
VideoRenderer* RenderingManagerPrivate::createRenderer(const VideoMetadataContainer& md) {
    VideoRenderer* renderer = nullptr;
    switch (rendererTypeFor(md)) {
        case kRendererCubeMap:
            renderer = createObject<CubeMapRenderer>(allocator_);
            break;
        case kRendererCamera:
            renderer = createObject<CameraRenderer>(allocator_, Math::kPi, LensType::Equisolid);
            break;
        case kRendererEquirectangular:
            renderer = createObject<EquirectangularRenderer>(allocator_);
            break;
        case kRendererLambert:
            renderer = createObject<LambertRenderer>(allocator_);
            break;
        case kRendererIdentity:
            renderer = createObject<IdentityRenderer>(allocator_);
            break;
        default:
            return nullptr;
    }
    if (renderer) renderer->init(&md);
    return renderer;
}

void RenderingManagerPrivate::destroyRenderers() {
    for (auto it = renderers_.begin(); it != renderers_.end(); ++it) {
        VideoRenderer* renderer = it.value();
        if (!renderer) continue;
        renderer->release();
        destroyObject(allocator_, renderer);
    }
    // Cleared last, so that the map never keeps pointers to destroyed renderers once this returns.
    renderers_.clearEntries();
}

VideoRenderer* RenderingManagerPrivate::rendererFor(uint8_t trackId) {
    VideoRenderer** found = renderers_.findValue(trackId);
    return found ? *found : nullptr;
}

void RenderingManagerPrivate::textureRectFor(const VideoMetadataContainer& md, uint16_t frameWidth,
                                             uint16_t frameHeight, float out[4]) {
    if (md.kind() == VideoMetadataContainer::kLens) {
        const LensRecord& L = md.lensRecord();
        double x = L.regionLeft, y = L.regionTop, w = L.regionWidth, h = L.regionHeight;
        // A region wider than 1 is in pixels.
        if (w > 1.0 && frameWidth > 0 && frameHeight > 0) {
            // The width alone decides the unit for all four values. On a 3840 wide frame, left
            // 1920 and width 1920 become 0.5 and 0.5; a width of exactly 1 is already the full
            // frame. The principal offsets added below are not divided, so they have to be
            // fractions.
            x /= frameWidth;
            w /= frameWidth;
            y /= frameHeight;
            h /= frameHeight;
        }
        out[0] = static_cast<float>(x + md.principalOffsetX());
        // The region is measured from the top and the texture from the bottom, so the lower edge
        // becomes the origin: y 0 with height 0.25 and no offset gives 0.75.
        out[1] = static_cast<float>(1.0 - (static_cast<double>(md.principalOffsetY()) + y + h));
        out[2] = static_cast<float>(w);
        out[3] = static_cast<float>(h);
        return;
    }
    // The crop takes the same flip but no pixel conversion, so it must be given in fractions: y
    // 0.25 with height 0.5 gives 0.25.
    const Rect4f& crop = md.projectionRecord().crop;
    out[0] = crop.x;
    out[1] = 1.0f - (crop.y + crop.height);
    out[2] = crop.width;
    out[3] = crop.height;
}

// Loads a renderer with the track's current picture, orientation and texture rectangle. All checks
// come before the first setter, so on false the renderer is unchanged and must not be drawn this
// time.
bool RenderingManagerPrivate::prepareRenderer(VideoRenderer* renderer, uint8_t trackId) {
    TextureSet set;
    set.init();
    if (!provider_->textureSet(trackId, &set)) return false;
    if (set.format == kPixelFormatNone) return false;
    if (trackTable_.isEmpty()) return false;
    VideoMetadataContainer** md = trackTable_.findValue(trackId);
    if (!md || !*md) return false;
    renderer->setTextureSet(&set);
    // Each track has its own orientation, applied as the model matrix; the head's turn comes in
    // separately through the view-projection.
    float model[16];
    Math::matrixFromQuaternion((*md)->orientation(), model);
    renderer->setModelMatrix(model);
    renderer->setTextureMatrix(set.textureMatrix);
    float rect[4];
    textureRectFor(**md, set.width, set.height, rect);
    renderer->setTextureRect(rect);
    return true;
}

bool RenderingManagerPrivate::framesReady(uint32_t eye) {
    ScopedLock lock(&lock_);
    if (!provider_ || viewSets_.count == 0) return false;
    for (uint64_t s = 0; s < viewSets_.count; ++s) {
        const TrackIdList& ids =
            eye == 0 ? viewSets_.sets[s].selection.first : viewSets_.sets[s].selection.second;
        for (uint64_t i = 0; i < ids.count; ++i) {
            // A track without a renderer is never drawn, so waiting for its picture would hold the
            // eye back for nothing. If no selected track has a renderer the answer is therefore
            // true.
            if (!rendererFor(ids.ids[i])) continue;
            TextureSet set;
            set.init();
            if (!provider_->textureSet(ids.ids[i], &set) || set.format == kPixelFormatNone) {
                return false;
            }
        }
    }
    return true;
}

// ---- Drawing ----

void RenderingManagerPrivate::renderView(const EyeView& view) {
    // Held for the whole draw, so a new head pose or a reset cannot replace renderers or view sets
    // while they are in use.
    ScopedLock lock(&lock_);
    if (!provider_) return;
    float viewProjection[16];
    // headView_ acts first, then the eye's projection.
    Math::multiply(view.projection, headView_, viewProjection);
    for (auto it = renderers_.begin(); it != renderers_.end(); ++it) {
        if (it.value()) it.value()->setViewProjection(viewProjection);
    }
    renderEyeSurface(view);
}

uint64_t RenderingManagerPrivate::gatherLayers(const EyeView& view, uint64_t set,
                                               VideoRenderer** drawList) {
    const TrackIdList& ids =
        view.eye == 0 ? viewSets_.sets[set].selection.first : viewSets_.sets[set].selection.second;
    uint64_t n = 0;
    // The second bound keeps drawList, which has kMaxIds places, from overflowing.
    for (uint64_t i = 0; i < ids.count && i < TrackIdList::kMaxIds; ++i) {
        VideoRenderer* renderer = rendererFor(ids.ids[i]);
        if (!renderer) continue;
        // A track that has no picture yet (its decoder has not delivered one) is left out
        // like a track without a renderer: ending the eye here would black out the tracks
        // that do have pictures, the front lens or the other half of a stereo pair.
        if (!prepareRenderer(renderer, ids.ids[i])) continue;
        // Skipped tracks leave no gap, so the order of the selection is kept and entries 0 to n -
        // 1 are all drawable.
        drawList[n++] = renderer;
    }
    return n;
}

void RenderingManagerPrivate::renderEyeSurface(const EyeView& view) {
    RenderDevice::pushDebugGroup(kEyeSurfaceGroup);
    RenderDevice::bindFramebuffer(FramebufferHandle{view.renderTarget});
    RasterizerState surface;
    surface.cullMode = CullMode::Back;
    surface.fillMode = FillMode::Solid;
    surface.frontFace = FrontFace::CounterClockwise;
    // The scissor is switched on and set before the clear because OpenGL clears obey it: the rest
    // of the target, such as the other eye's half, keeps its content.
    surface.scissorTest = 1;
    RenderDevice::setRasterizerState(surface);
    RenderDevice::setViewport(view.x, view.y, view.width, view.height);
    RenderDevice::setScissor(view.x, view.y, view.width, view.height);
    // A lone view set's layers are gathered before the clear: one opaque layer is drawn without
    // the stencil test, so the stencil is left alone, which spares a software rasteriser a read
    // and write of the whole depth-stencil buffer per view.
    VideoRenderer* drawList[TrackIdList::kMaxIds];
    uint64_t n = 0;
    // With several view sets, or none, the stencil is cleared in any case.
    bool stencilUsed = true;
    if (viewSets_.count == 1) {
        n = gatherLayers(view, 0, drawList);
        // Must stay the exact opposite of the lone test below whenever something is drawn;
        // otherwise a layer would be tested against a stencil that was not cleared.
        stencilUsed = n > 1 || (n == 1 && drawList[0]->hasTranslucentPass());
    }
    // Opaque black, which is what the eye shows wherever no layer draws.
    RenderDevice::clear(ClearFlags::Color | (stencilUsed ? ClearFlags::Stencil : 0u), 0, 0, 0, 1,
                        1.0f, 0);

    for (uint64_t s = 0; s < viewSets_.count; ++s) {
        // A renderer may appear in several sets, so each set is gathered right before it is drawn.
        // A single set was already gathered above the clear.
        if (viewSets_.count > 1) n = gatherLayers(view, s, drawList);

        // One opaque layer in the only view set: no other layer shares the surface.
        const bool lone = viewSets_.count == 1 && n == 1 && !drawList[0]->hasTranslucentPass();
        RenderDevice::pushDebugGroup(kOpaqueGroup);
        // Runs from the last layer to the first, so covered pixels are rejected instead of drawn
        // over. With n = 2, drawList[1] writes 3 and drawList[0], with reference 2, then passes
        // only where no 3 was left. Counting k down to 1 keeps the unsigned counter from wrapping
        // and skips the loop when n is 0.
        for (uint64_t k = n; k >= 1; --k) {
            RenderDevice::setRasterizerState(layerRasterizer());
            RenderDevice::setBlendState(layerBlend(false));
            RenderDevice::setDepthStencilState(
                layerStencil(static_cast<uint8_t>(k + 1), true, lone));
            drawList[k - 1]->setOpacity(1.0f);
            drawList[k - 1]->render(&view);
        }
        RenderDevice::popDebugGroup();

        RenderDevice::pushDebugGroup(kTranslucentGroup);
        // The opposite direction to the opaque pass: blending depends on order, so later layers
        // must be mixed over earlier ones.
        for (uint64_t k = 1; k <= n; ++k) {
            VideoRenderer* renderer = drawList[k - 1];
            if (!renderer->hasTranslucentPass()) continue;
            RenderDevice::setRasterizerState(layerRasterizer());
            RenderDevice::setBlendState(layerBlend(true));
            RenderDevice::setDepthStencilState(layerStencil(static_cast<uint8_t>(k), false, false));
            renderer->setOpacity(1.0f);
            renderer->renderTranslucent();
        }
        RenderDevice::popDebugGroup();
    }
    RenderDevice::popDebugGroup();
}

// ---- Overlay ----

bool RenderingManagerPrivate::loadOverlayTexture(const char* path) {
    FileStream* file = FileStream::openUri(path, FILE_MODE_READ);
    if (!file) return false;
    uint8_t header[kPvrHeaderBytes];
    // After a short read the fields below are taken as 0 instead of from an unfilled buffer, and
    // the load is refused.
    bool ok = file->read(header, kPvrHeaderBytes) == kPvrHeaderBytes;
    const uint32_t height = ok ? readU32(header + kPvrHeight) : 0;
    const uint32_t width = ok ? readU32(header + kPvrWidth) : 0;
    const uint32_t mipmaps = ok ? readU32(header + kPvrMipmaps) : 0;
    const uint32_t dataSize = ok ? readU32(header + kPvrDataSize) : 0;
    // The header is outside input: sizes beyond what a texture can hold, or data that the file
    // does not have, are refused instead of trusted.
    ok = ok && width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF && mipmaps < 16 &&
         dataSize > 0 && dataSize <= file->size();
    // Allocated after the checks, so a false size in the header cannot ask for more memory than
    // the file is long.
    void* data = ok ? allocator_->allocate(dataSize, 16) : nullptr;
    // The size check counts the header too, so the read must prove the data is there: a 152 byte
    // file claiming 120 bytes passes the check but yields 100 and is refused.
    ok = ok && data && file->read(data, dataSize) == dataSize;
    // Released before the result is looked at, so both outcomes close the file.
    FileStream::release(file);
    if (!ok) {
        freeNonNull(allocator_, data);
        return false;
    }
    TextureDataDesc desc;
    desc.width = static_cast<uint16_t>(width);
    desc.height = static_cast<uint16_t>(height);
    desc.extraMipLevels = static_cast<uint8_t>(mipmaps);
    desc.generateMipmaps = 0;
    // The format is fixed here and not read from the header, so an overlay file has to hold RGBA8
    // data.
    desc.format = TextureFormats::RGBA8;
    desc.wrapS = desc.wrapT = WrapMode::ClampToEdge;
    desc.filter = TextureFilter::Bilinear;
    desc.data = data;
    desc.dataSize = dataSize;
    // The old overlay goes only now, after the new data was read in full; a load that fails
    // earlier leaves it in place.
    RenderDevice::destroyTexture(overlayTexture_);
    overlayTexture_ = RenderDevice::createTextureFromData(desc);
    allocator_->free(data);
    overlayState_ = kOverlayLoaded;
    Math::setIdentity(overlayMatrix_);
    return overlayTexture_.isSet();
}

}  // namespace ZEL
