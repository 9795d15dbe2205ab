#include "viewer/playback/play_item.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuaternion>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <atomic>
#include <cmath>
#include <cstring>

#include "viewer/playback/failure_text.h"
#include "viewer/playback/file_name.h"
#include "viewer/playback/frame_pacer.h"
#include "viewer/playback/hmd_device_rift.h"
#include "viewer/playback/hmd_discovery.h"
#include "viewer/playback/playback_observer_relay.h"
#include "viewer/playback/view_math.h"

namespace VEK {

namespace {

const char kFileScheme[] = "file://";

bool differs(double a, double b) {
    return std::isnan(a) || std::isnan(b) || a != b;
}

// "C:/..." or "C:\...": a Windows drive path, which carries no root slash of its own.
bool isDrivePath(const QString& s) {
    return s.size() >= 2 && s.at(0).isLetter() && s.at(1) == QLatin1Char(':');
}

// Releases resources handed over by a departing item on the window's render thread, at the
// next synchronisation or when the scene graph goes, whichever comes first.
class ResourceJanitor : public QObject {
public:
    ResourceJanitor(QQuickWindow* window, const PlaybackResources& res) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            res_ = res;
        }
        connect(window, &QQuickWindow::beforeSynchronizing, this, &ResourceJanitor::run,
                Qt::DirectConnection);
        connect(window, &QQuickWindow::sceneGraphInvalidated, this, &ResourceJanitor::run,
                Qt::DirectConnection);
        connect(window, &QObject::destroyed, this, &QObject::deleteLater);
        window->update();
    }

private:
    void run() {
        if (done_.exchange(true)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        res_.release();
        deleteLater();
    }

    std::mutex mutex_;
    PlaybackResources res_;
    std::atomic<bool> done_{false};
};

}  // namespace

void PlaybackResources::release() {
    if (player) {
        if (IPlaybackControls* c = player->playbackControls()) {
            c->stop();
            c->setObserver(nullptr);
        }
        if (target.view.renderTarget) player->destroyRenderTarget(target.view.renderTarget);
    }
    delete hmd;
    hmd = nullptr;
    if (player) IVekPlayer::destroy(player);
    player = nullptr;
    delete target.texture;
    delete target.framebuffer;
    target = VideoRenderTarget();
    delete relay;
    relay = nullptr;
}

PlayItem::PlayItem(QQuickItem* parent) : QQuickItem(parent) {
    std::memset(&res_.target.view, 0, sizeof(res_.target.view));
    setFlag(ItemHasContents, true);
    discovery_ = new HmdDiscovery(this);
    pacer_ = new FramePacer(this);
    connect(discovery_, &HmdDiscovery::hmdConnectedChanged, this, &PlayItem::deviceFoundChanged);
}

PlayItem::~PlayItem() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (res_.relay) res_.relay->detach();
    handOffResourcesLocked();
}

void PlayItem::handOffResourcesLocked() {
    if (res_.relay) res_.relay->detach();
    if (res_.player || res_.hmd || res_.target.framebuffer || res_.relay) {
        if (QQuickWindow* w = window()) {
            new ResourceJanitor(w, res_);
        } else {
            // Without a window there is no context to free OpenGL objects in: the scene graph
            // that owned them is already gone, and with it the objects themselves.
            qWarning() << "PlayItem: releasing playback without a window";
        }
    }
    res_ = PlaybackResources();
    controls_ = nullptr;
    renderer_ = nullptr;
    audio_ = nullptr;
    appliedVolume_ = -1.0f;
}

void PlayItem::releaseResources() {
    bool wasLoaded = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        handOffResourcesLocked();
        wasLoaded = loaded_;
        loaded_ = false;
        if (!source_.isEmpty()) reloadPending_ = true;
    }
    if (wasLoaded) {
        emit loadedChanged();
        emit durationChanged();
    }
}

void PlayItem::invalidateSceneGraph() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (res_.relay) res_.relay->detach();
    res_.release();
    controls_ = nullptr;
    renderer_ = nullptr;
    audio_ = nullptr;
    appliedVolume_ = -1.0f;
    if (loaded_) {
        loaded_ = false;
        pendingSignals_ |= kPendingLoaded;
        requestFlushLocked();
    }
    if (!source_.isEmpty()) reloadPending_ = true;
}

void PlayItem::requestFlushLocked() {
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(this, "flushPendingSignals", Qt::QueuedConnection);
}

void PlayItem::flushPendingSignals() {
    unsigned pending = 0;
    QString status;
    int reason = ErrorReason::NONE;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        pending = pendingSignals_;
        pendingSignals_ = 0;
        flushQueued_ = false;
        status = pendingStatus_;
        pendingStatus_.clear();
        reason = pendingReason_;
        pendingReason_ = ErrorReason::NONE;
    }
    if (pending & kPendingLoaded) {
        emit loadedChanged();
        emit durationChanged();
    }
    if (pending & kPendingElapsed) emit elapsedChanged();
    if (pending & kPendingStatus) reportFailure(reason, status);
}

IPlaybackControls* PlayItem::controls() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return controls_;
}

IVekPlayer* PlayItem::playerForTesting() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return res_.player;
}

// ---- properties (GUI thread) ----

void PlayItem::setYaw(double v) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!differs(v, yaw_)) return;
        yaw_ = v;
    }
    emit yawChanged();
    update();
}

void PlayItem::setPitch(double v) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!differs(v, pitch_)) return;
        pitch_ = v;
    }
    emit pitchChanged();
    update();
}

void PlayItem::setRoll(double v) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!differs(v, roll_)) return;
        roll_ = v;
    }
    emit rollChanged();
    update();
}

bool PlayItem::deviceFound() const {
    return discovery_->hmdConnected();
}

void PlayItem::setFps(double fps) {
    if (fps == fps_) return;
    fps_ = fps;
    emit fpsChanged();
}

bool PlayItem::mute() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return mute_;
}

void PlayItem::setMute(bool m) {
    {
        // Stored even before the player exists: the first frame applies it.
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (m == mute_) return;
        mute_ = m;
    }
    emit muteChanged();
    update();
}

void PlayItem::setLoop(bool l) {
    if (l == loop_) return;
    loop_ = l;
    emit loopChanged();
}

bool PlayItem::loaded() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return loaded_;
}

qulonglong PlayItem::elapsedTime() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return elapsed_;
}

QString PlayItem::source() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return source_;
}

QString PlayItem::normalizeSource(const QString& s) {
    if (s.isEmpty()) return s;
    QString rest;
    if (s.startsWith(QLatin1String(kFileScheme))) {
        rest = s.mid(int(sizeof(kFileScheme)) - 1);
    } else {
        const QFileInfo info(s);
        rest = info.exists() ? info.absoluteFilePath() : s;
    }
    // "file:///C:/a.mp4" names the drive path "C:/a.mp4"; an absolute POSIX path keeps its
    // root slash, so "file://" + "/home/a.mp4" stays "file:///home/a.mp4".
    if (rest.startsWith(QLatin1Char('/')) && isDrivePath(rest.mid(1))) rest.remove(0, 1);
    rest.replace(QLatin1String("///"), QLatin1String("//"));
    return QLatin1String(kFileScheme) + rest;
}

void PlayItem::setSource(const QString& s) {
    // The same file named again, as a path or as the URL it became, is not reloaded.
    const QString normalized = normalizeSource(s);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (s == source_ || normalized == source_) return;
    }
    const FileSystemName name = fileSystemName(normalized.mid(int(sizeof(kFileScheme)) - 1));
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        source_ = normalized;
        fileName_ = name.path;
        fileNameAmbiguous_ = name.ambiguous;
        reloadPending_ = true;
    }
    emit sourceChanged();
    update();
}

// ---- transport (GUI thread) ----
// The controls pointer changes only in the scene-graph call, which cannot run while the GUI
// thread is in one of these; it is read under the lock and used without it, as the player may
// report (and wait) from inside a call.

void PlayItem::play() {
    IPlaybackControls* c = controls();
    if (!c) return;
    c->play();
    pauseAsked_ = false;
}

void PlayItem::pause() {
    IPlaybackControls* c = controls();
    if (!c) return;
    c->pause();
    // A seek under way then settles paused on its picture.
    pauseAsked_ = true;
    setResumesAfterSeek(false);
}

void PlayItem::resume() {
    IPlaybackControls* c = controls();
    if (!c) return;
    // At the end of the clip the position may stop short of the duration (the last frame's
    // start); the end-of-file report says the clip is over all the same.
    if (elapsedTime() >= c->duration() || lastState_ == PlaybackState::END_OF_FILE) c->seek(0);
    // During a seek the player takes the resume once the seek's picture is there.
    if (c->resume() != ErrorCode::OK) return;
    pauseAsked_ = false;
    if (lastState_ != PlaybackState::PLAYING) setResumesAfterSeek(true);
}

void PlayItem::stop() {
    if (IPlaybackControls* c = controls()) c->stop();
}

void PlayItem::seekTo(qulonglong millis) {
    IPlaybackControls* c = controls();
    if (!c) return;
    const qulonglong target = std::min<qulonglong>(millis, c->duration());
    // Where the picture goes: a seek or step under way counts, not the picture still shown.
    if (target == c->targetTime()) return;
    c->seek(target);
    noteSeekAsked();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        elapsed_ = target;
    }
    emit elapsedChanged();
}

void PlayItem::stepFrames(int frames) {
    IPlaybackControls* c = controls();
    if (c && c->stepFrames(frames) == ErrorCode::OK) noteSeekAsked();
}

void PlayItem::noteSeekAsked() {
    // The player buffers for the picture, then plays on if it played when the seek came.
    if (lastState_ == PlaybackState::PLAYING) setResumesAfterSeek(true);
}

void PlayItem::setResumesAfterSeek(bool resumes) {
    if (resumes == resumesAfterSeek_) return;
    resumesAfterSeek_ = resumes;
    emit resumesAfterSeekChanged();
}

void PlayItem::takeClipFrameRate() {
    IPlaybackControls* c = controls();
    const double rate = c ? c->frameRate() : 0.0;
    setFps(std::isfinite(rate) && rate > 0.0 ? rate : double(kDefaultFps));
}

qulonglong PlayItem::duration() const {
    // A file that failed to open, or stopped, leaves no length behind on the start screen.
    if (!loaded()) return 0;
    IPlaybackControls* c = controls();
    return c ? c->duration() : 0;
}

void PlayItem::enableHmd() {
    if (!discovery_->hmdConnected()) return;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        hmdRequested_ = true;
    }
    update();
}

void PlayItem::disableHmd() {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        hmdRequested_ = false;
        // The device owns OpenGL objects: it goes at the next synchronisation, context current.
        hmdReleasePending_ = true;
    }
    update();
}

void PlayItem::centerHmd() {
    {
        // The device is driven only in the synchronisation; the recentring waits for it.
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!res_.hmd) return;
        recenterPending_ = true;
    }
    update();
}

// ---- scene graph (render thread, GUI thread blocked, stateMutex_ held) ----

void PlayItem::createTarget() {
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    res_.target.framebuffer = new QOpenGLFramebufferObject(kTargetWidth, kTargetHeight, format);
    NativeFramebuffer native{res_.target.framebuffer->handle()};
    RenderView& v = res_.target.view;
    std::memset(&v, 0, sizeof(v));
    v.renderTarget = res_.player->createRenderTarget(&native, kTargetWidth, kTargetHeight);
    v.width = kTargetWidth;
    v.height = kTargetHeight;
    v.eye = 0;
    vekview::eyeTranslation(kEyeOffsetM, v.eyeTransform);
    vekview::perspective(kViewFovDeg, float(kTargetWidth) / float(kTargetHeight), v.projection);
}

void PlayItem::createPlayer() {
    PlatformParameters parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    res_.player = IVekPlayer::create(GraphicsAPI::OPENGL, &parameters);
    if (!res_.player) {
        qWarning() << "PlayItem: the player could not be created";
        return;
    }
    renderer_ = res_.player->renderer();
    createTarget();
    controls_ = res_.player->playbackControls();
    res_.relay = new PlaybackObserverRelay(this);
    controls_->setObserver(res_.relay);
    audio_ = res_.player->audio();
    audio_->initDefaultOutput();
}

QSGNode* PlayItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!res_.player) createPlayer();

    auto* node = static_cast<QSGSimpleTextureNode*>(oldNode);
    if (!node) node = new QSGSimpleTextureNode;
    if (window() && res_.target.framebuffer && !res_.target.texture) {
        const GLuint name = res_.target.framebuffer->texture();
        res_.target.texture = window()->createTextureFromNativeObject(
            QQuickWindow::NativeObjectTexture, &name, 0, QSize(kTargetWidth, kTargetHeight));
        qDebug() << "Texture id: " << name;
    }
    if (res_.target.texture && node->texture() != res_.target.texture) {
        node->setTexture(res_.target.texture);
        node->setTextureCoordinatesTransform(QSGSimpleTextureNode::MirrorVertically);
    }

    // The volume follows `mute`, including a mute set before the player existed.
    const float volume = mute_ ? 0.0f : 1.0f;
    if (audio_ && volume != appliedVolume_) {
        audio_->setVolume(volume);
        appliedVolume_ = volume;
    }

    if (hmdReleasePending_) {
        delete res_.hmd;
        res_.hmd = nullptr;
        hmdReleasePending_ = false;
    }
    if (recenterPending_) {
        if (res_.hmd) res_.hmd->recenter();
        recenterPending_ = false;
    }

    if (controls_ && reloadPending_) {
        if (loaded_) {
            controls_->stop();
            loaded_ = false;
            pendingSignals_ |= kPendingLoaded;
            requestFlushLocked();
        }
        if (!source_.isEmpty()) {
            // The file system's bytes, not the text: a name need not be UTF-8.
            const QByteArray uri = QByteArray(kFileScheme) + fileName_;
            const int result = controls_->load(uri.constData());
            if (result != ErrorCode::OK) {
                pendingStatus_ = QStringLiteral("Error in loading: %1").arg(source_);
                pendingReason_ = controls_->errorReason();
                // Not found under the name as given, and more than one file it may stand for.
                if (pendingReason_ == ErrorReason::FILE_NOT_FOUND && fileNameAmbiguous_)
                    pendingReason_ = ErrorReason::NAME_NOT_UTF8;
                pendingSignals_ |= kPendingStatus;
                requestFlushLocked();
            }
        }
        reloadPending_ = false;
    }

    if (loaded_) renderFrame();

    node->markDirty(QSGNode::DirtyMaterial);
    node->setRect(boundingRect());

    if (controls_ && loaded_) {
        // Published: where the picture goes, which is the picture shown once no seek or step
        // is under way. Compared with what was published rather than with the last poll, so
        // that a seek that landed on the picture already shown (its time in whole
        // milliseconds not the picture's) cannot leave its own target published.
        const qulonglong position = controls_->targetTime();
        if (position != elapsed_) {
            const qulonglong length = controls_->duration();
            if (position != 0 && position >= length) {
                qDebug() << "*** This shouldn't happen? ***";
                qDebug() << "elapsed " << position << ", duration " << length;
            }
            elapsed_ = position;
            pendingSignals_ |= kPendingElapsed;
            requestFlushLocked();
        }
    }

    // Drawn again on the next frame whether or not a file is loaded, at the screen's pace.
    pacer_->requestNextFrame();
    return node;
}

void PlayItem::renderFrame() {
    if (hmdRequested_ && !res_.hmd && res_.player) {
        res_.hmd = new HMDDeviceRift(res_.player);
        res_.hmd->state();
        res_.hmd->initialize(GraphicsAPI::OPENGL);
    }
    if (res_.hmd) res_.hmd->update();

    Quaternion q;
    if (res_.hmd) {
        q = res_.hmd->headOrientation();
    } else {
        const QQuaternion e =
            QQuaternion::fromEulerAngles(float(pitch_), float(yaw_), float(roll_));
        q = {e.x(), e.y(), e.z(), e.scalar()};
    }
    if (audio_) audio_->setListenerOrientation(&q);
    if (renderer_) {
        renderer_->beginFrame(&q);
        renderer_->render(&res_.target.view);
        if (res_.hmd) {
            // A device whose start failed hands out empty views: there is nothing to draw into.
            for (int i = 0; i < res_.hmd->eyeCount(); ++i) {
                const RenderView* eye = res_.hmd->eyeTarget(i, 0);
                if (eye && eye->renderTarget) renderer_->render(eye);
            }
        }
        renderer_->endFrame();
        if (res_.hmd) res_.hmd->submitFrame();
    }
    if (window()) window()->resetOpenGLState();
}

// ---- player reports (any thread in, GUI thread out) ----

void PlayItem::onStateChanged(int state) {
    std::lock_guard<std::mutex> lock(reportMutex_);
    reports_.push_back({false, state});
    if (drainQueued_) return;
    drainQueued_ = true;
    QMetaObject::invokeMethod(this, "drainReports", Qt::QueuedConnection);
}

void PlayItem::onErrorOccurred(int error) {
    std::lock_guard<std::mutex> lock(reportMutex_);
    reports_.push_back({true, error});
    if (drainQueued_) return;
    drainQueued_ = true;
    QMetaObject::invokeMethod(this, "drainReports", Qt::QueuedConnection);
}

void PlayItem::drainReports() {
    for (;;) {
        Report r;
        {
            std::lock_guard<std::mutex> lock(reportMutex_);
            if (reports_.empty()) {
                drainQueued_ = false;
                return;
            }
            r = reports_.front();
            reports_.pop_front();
        }
        // Handlers call the player, which may report again from inside the call.
        if (r.isError) {
            handleError(r.value);
        } else {
            handleState(r.value);
        }
    }
}

void PlayItem::handleState(int state) {
    if (state == lastState_) return;
    const bool wasEnded = ended();
    const bool wasPlaying = isPlaying();
    lastState_ = state;
    if (ended() != wasEnded) emit endedChanged();
    qDebug() << "------------------";
    qDebug() << "Stage changed to: " << state;
    IPlaybackControls* c = controls();
    bool buffering = false;
    switch (state) {
        case PlaybackState::PLAYING:
            emit isPlayingChanged();
            emit isPausedChanged();
            break;
        case PlaybackState::BUFFERING: {
            qDebug() << "BUFFERING";
            buffering = true;
            // The player buffers from playing only for a seek it started while playing, and
            // plays on once that seek's picture is there. A seek asked while the screen still
            // counted an earlier one under way (the player had landed it, its report was on the
            // way) left nothing set: the landing's report ended the seek for the item, and Space
            // then resumed instead of pausing. A pause asked during a seek is reported as
            // buffering from playing too, and that seek settles paused.
            if (wasPlaying && !pauseAsked_) setResumesAfterSeek(true);
            bool becameLoaded = false;
            {
                std::lock_guard<std::mutex> lock(stateMutex_);
                if (!loaded_) {
                    loaded_ = true;
                    becameLoaded = true;
                }
            }
            if (becameLoaded) {
                takeClipFrameRate();
                emit loadedChanged();
                update();
            }
            emit durationChanged();
            emit isPausedChanged();
            break;
        }
        case PlaybackState::PAUSED:
            qDebug() << "PAUSED";
            if (c) {
                qDebug() << "elapsed: " << c->elapsedTime();
                qDebug() << "duration: " << c->duration();
                if (loop_ && c->elapsedTime() >= c->duration()) {
                    c->seek(0);
                    c->resume();
                }
            }
            emit isPlayingChanged();
            emit isPausedChanged();
            break;
        case PlaybackState::END_OF_FILE:
            qDebug() << "END_OF_FILE";
            if (c) {
                qDebug() << "elapsed: " << c->elapsedTime();
                qDebug() << "duration: " << c->duration();
                if (loop_) {
                    c->seek(0);
                    c->resume();
                }
            }
            break;
        case PlaybackState::STOPPED: {
            qDebug() << "STOPPED";
            {
                std::lock_guard<std::mutex> lock(stateMutex_);
                loaded_ = false;
            }
            emit loadedChanged();
            emit durationChanged();
            break;
        }
        default:
            break;
    }
    // Buffering goes on until the seek's picture is there; any other state ends the seek. A
    // pause asked is taken once the player settles anywhere but playing (a report of playing
    // may still be on its way when it is asked).
    if (!buffering) setResumesAfterSeek(false);
    if (!buffering && state != PlaybackState::PLAYING) pauseAsked_ = false;
    if (buffering != isBuffering_) {
        isBuffering_ = buffering;
        emit isBufferingChanged();
    }
    emit isPlayingChanged();
    emit isPausedChanged();
}

void PlayItem::handleError(int error) {
    qDebug() << "PlayItem::onErrorOccurred: " << error;
    // The player says why, where the code alone does not: a name it cannot open, a file that
    // is not a movie it reads, a picture too large for the graphics, data it cannot read.
    IPlaybackControls* c = controls();
    const int reason = c ? c->errorReason() : int(ErrorReason::NONE);
    if (error == ErrorCode::NOT_SUPPORTED) {
        reportFailure(reason, QStringLiteral("Error in loading file"));
    } else if (reason != ErrorReason::NONE) {
        reportFailure(reason, fileFailureText(reason, shownSource()));
    } else {
        qDebug() << "Warning: Error not handled";
    }
}

void PlayItem::reportFailure(int reason, const QString& message) {
    const QString text = fileFailureText(reason, shownSource());
    if (text != errorText_) {
        errorText_ = text;
        emit errorTextChanged();
    }
    emit statusMessage(message);
}

QString PlayItem::shownSource() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (source_.isEmpty()) return source_;
    return QLatin1String(kFileScheme) + shownPath(fileName_);
}

}  // namespace VEK
