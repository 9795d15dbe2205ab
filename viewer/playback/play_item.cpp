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
    ResourceJanitor(QQuickWindow* window, const PlaybackResources& res) : res_(res) {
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
        res_.release();
        deleteLater();
    }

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
    connect(discovery_, &HmdDiscovery::hmdConnectedChanged, this, &PlayItem::deviceFoundChanged);
}

PlayItem::~PlayItem() {
    if (res_.relay) res_.relay->detach();
    handOffResources();
}

void PlayItem::handOffResources() {
    if (!res_.player && !res_.hmd && !res_.target.framebuffer && !res_.relay) return;
    if (QQuickWindow* w = window()) {
        if (res_.relay) res_.relay->detach();
        new ResourceJanitor(w, res_);
    } else {
        // Without a window there is no context to free OpenGL objects in: the scene graph
        // that owned them is already gone, and with it the objects themselves.
        qWarning() << "PlayItem: releasing playback without a window";
        if (res_.relay) res_.relay->detach();
    }
    res_ = PlaybackResources();
    controls_ = nullptr;
    renderer_ = nullptr;
    audio_ = nullptr;
    appliedVolume_ = -1.0f;
}

void PlayItem::releaseResources() {
    handOffResources();
    if (loaded_) {
        loaded_ = false;
        emit loadedChanged();
    }
    if (!source_.isEmpty()) reloadPending_ = true;
}

void PlayItem::invalidateSceneGraph() {
    if (res_.relay) res_.relay->detach();
    res_.release();
    controls_ = nullptr;
    renderer_ = nullptr;
    audio_ = nullptr;
    appliedVolume_ = -1.0f;
    const bool wasLoaded = loaded_;
    loaded_ = false;
    if (!source_.isEmpty()) reloadPending_ = true;
    if (wasLoaded) postToGui([this] { emit loadedChanged(); });
}

template <class F>
void PlayItem::postToGui(F f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

// ---- properties ----

void PlayItem::setYaw(double v) {
    if (!differs(v, yaw_)) return;
    yaw_ = v;
    emit yawChanged();
    update();
}

void PlayItem::setPitch(double v) {
    if (!differs(v, pitch_)) return;
    pitch_ = v;
    emit pitchChanged();
    update();
}

void PlayItem::setRoll(double v) {
    if (!differs(v, roll_)) return;
    roll_ = v;
    emit rollChanged();
    update();
}

bool PlayItem::deviceFound() const {
    return discovery_->hmdConnected();
}

void PlayItem::setFps(int fps) {
    if (fps == fps_) return;
    fps_ = fps;
    emit fpsChanged();
}

void PlayItem::setMute(bool m) {
    // Stored even before the player exists: the first frame applies it.
    if (m == mute_) return;
    mute_ = m;
    emit muteChanged();
    update();
}

void PlayItem::setLoop(bool l) {
    if (l == loop_) return;
    loop_ = l;
    emit loopChanged();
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
    if (s == source_ || normalized == source_) return;
    source_ = normalized;
    emit sourceChanged();
    reloadPending_ = true;
    update();
}

// ---- transport (GUI thread) ----

void PlayItem::play() {
    if (controls_) controls_->play();
}

void PlayItem::pause() {
    if (controls_) controls_->pause();
}

void PlayItem::resume() {
    if (!controls_) return;
    // At the end of the clip the position may stop short of the duration (the last frame's
    // start); the end-of-file report says the clip is over all the same.
    if (elapsed_ >= controls_->duration() || lastState_ == PlaybackState::END_OF_FILE) {
        controls_->seek(0);
    }
    controls_->resume();
}

void PlayItem::stop() {
    if (controls_) controls_->stop();
}

void PlayItem::seekTo(qulonglong millis) {
    if (!controls_) return;
    const qulonglong target = std::min<qulonglong>(millis, controls_->duration());
    if (target == controls_->elapsedTime()) return;
    controls_->seek(target);
    elapsed_ = target;
    emit elapsedChanged();
}

qulonglong PlayItem::duration() const {
    return controls_ ? controls_->duration() : 0;
}

void PlayItem::enableHmd() {
    if (!discovery_->hmdConnected()) return;
    hmdRequested_ = true;
    update();
}

void PlayItem::disableHmd() {
    hmdRequested_ = false;
    // The device owns OpenGL objects: it goes at the next synchronisation, context current.
    hmdReleasePending_ = true;
    update();
}

void PlayItem::centerHmd() {
    // The device is driven only in the synchronisation; the recentring waits for it.
    if (!res_.hmd) return;
    recenterPending_ = true;
    update();
}

// ---- scene graph (render thread, GUI thread blocked) ----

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
    if (!res_.player) createPlayer();

    auto* node = static_cast<QSGSimpleTextureNode*>(oldNode);
    if (!node) node = new QSGSimpleTextureNode;
    if (window() && res_.target.framebuffer && !res_.target.texture) {
        const GLuint name = res_.target.framebuffer->texture();
        res_.target.texture = window()->createTextureFromNativeObject(
            QQuickWindow::NativeObjectTexture, &name, 0, QSize(kTargetWidth, kTargetHeight));
        qDebug() << "Texture id: " << res_.target.framebuffer->texture();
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
            postToGui([this] { emit loadedChanged(); });
        }
        if (!source_.isEmpty()) {
            const int result = controls_->load(source_.toUtf8().constData());
            if (result != ErrorCode::OK) {
                const QString message = QStringLiteral("Error in loading: %1").arg(source_);
                postToGui([this, message] { emit statusMessage(message); });
            }
        }
        reloadPending_ = false;
    }

    if (loaded_) renderFrame();

    node->markDirty(QSGNode::DirtyMaterial);
    node->setRect(boundingRect());

    if (controls_ && loaded_) {
        const qulonglong position = controls_->elapsedTime();
        if (position != lastPolled_) {
            const qulonglong length = controls_->duration();
            if (position != 0 && position >= length) {
                qDebug() << "*** This shouldn't happen? ***";
                qDebug() << "elapsed " << position << ", duration " << length;
            }
            lastPolled_ = position;
            elapsed_ = position;
            postToGui([this] { emit elapsedChanged(); });
        }
    }

    update();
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
            for (int i = 0; i < res_.hmd->eyeCount(); ++i)
                renderer_->render(res_.hmd->eyeTarget(i, 0));
        }
        renderer_->endFrame();
        if (res_.hmd) res_.hmd->submitFrame();
    }
    if (window()) window()->resetOpenGLState();
}

// ---- player reports ----

void PlayItem::onStateChanged(int state) {
    postToGui([this, state] { handleState(state); });
}

void PlayItem::onErrorOccurred(int error) {
    postToGui([this, error] { handleError(error); });
}

void PlayItem::handleState(int state) {
    if (state == lastState_) return;
    lastState_ = state;
    qDebug() << "------------------";
    qDebug() << "Stage changed to: " << state;
    bool buffering = false;
    switch (state) {
        case PlaybackState::PLAYING:
            emit isPlayingChanged();
            emit isPausedChanged();
            break;
        case PlaybackState::BUFFERING:
            qDebug() << "BUFFERING";
            buffering = true;
            if (!loaded_) {
                setFps(kDefaultFps);
                loaded_ = true;
                emit loadedChanged();
                update();
            }
            emit durationChanged();
            emit isPausedChanged();
            break;
        case PlaybackState::PAUSED:
            qDebug() << "PAUSED";
            if (controls_) {
                qDebug() << "elapsed: " << controls_->elapsedTime();
                qDebug() << "duration: " << controls_->duration();
                if (loop_ && controls_->elapsedTime() >= controls_->duration()) {
                    controls_->seek(0);
                    controls_->resume();
                }
            }
            emit isPlayingChanged();
            emit isPausedChanged();
            break;
        case PlaybackState::END_OF_FILE:
            qDebug() << "END_OF_FILE";
            if (controls_) {
                qDebug() << "elapsed: " << controls_->elapsedTime();
                qDebug() << "duration: " << controls_->duration();
                if (loop_) {
                    controls_->seek(0);
                    controls_->resume();
                }
            }
            break;
        case PlaybackState::STOPPED:
            qDebug() << "STOPPED";
            loaded_ = false;
            emit loadedChanged();
            break;
        default:
            break;
    }
    if (buffering != isBuffering_) {
        isBuffering_ = buffering;
        emit isBufferingChanged();
    }
    emit isPlayingChanged();
    emit isPausedChanged();
}

void PlayItem::handleError(int error) {
    qDebug() << "PlayItem::onErrorOccurred: " << error;
    if (error == ErrorCode::NOT_SUPPORTED) {
        emit statusMessage(QStringLiteral("Error in loading file"));
    } else {
        qDebug() << "Warning: Error not handled";
    }
}

}  // namespace VEK
