// PlayItem: the Qt Quick item that shows a 360-degree video through the player.
//
// It owns the player (made on the first scene-graph frame), draws the clip for its own view into
// a kTargetWidth x kTargetHeight framebuffer every frame (frames paced to the screen's refresh
// rate, FramePacer) and shows that as its texture, turns
// yaw/pitch/roll (degrees) into the head orientation for picture and sound, drives a headset
// device when asked, and turns the player's reports into QML properties and signals.
//
// Threads:
// - Property setters and invokables run on the GUI thread; transport calls (pause, resume, seek,
//   play, stop) reach the player from there.
// - updatePaintNode runs in the scene-graph synchronisation with the GUI thread blocked and the
//   window's OpenGL context current: it makes every OpenGL call, creates the player, loads,
//   renders, applies the volume and creates and destroys the headset device. Signals it raises
//   are posted to the GUI thread.
// - Player reports arrive on any thread (the reader thread, the audio thread, the OpenGL thread,
//   the GUI thread) and are handed to the GUI thread queued; all item state changes and signals
//   happen there, including the looping seek and resume.
// Locks: stateMutex_ guards what both the GUI thread and the scene-graph call touch (Qt's own
// hand-over between the two is not visible to race checkers, so the item does not lean on it);
// reportMutex_ guards the queue of player reports. Neither is held while calling the player.
#pragma once

#include <QQuickItem>
#include <QString>
#include <deque>
#include <memory>
#include <mutex>

#include "player/api/vek_player.h"

class QOpenGLFramebufferObject;
class QSGTexture;

namespace VEK {

class FramePacer;
class HmdDiscovery;
class IHMDDevice;
class PlaybackObserverRelay;

// The item's own view: the framebuffer it draws into and the record the player renders.
struct VideoRenderTarget {
    RenderView view;
    QOpenGLFramebufferObject* framebuffer = nullptr;
    QSGTexture* texture = nullptr;
};

// Everything that must be released with the window's OpenGL context current.
struct PlaybackResources {
    IVekPlayer* player = nullptr;
    IHMDDevice* hmd = nullptr;
    VideoRenderTarget target;
    PlaybackObserverRelay* relay = nullptr;

    // Stops the file, frees targets, the headset device and the player. Context current.
    void release();
};

class PlayItem : public QQuickItem, public VideoPlaybackObserver {
    Q_OBJECT
    Q_PROPERTY(double yaw READ yaw WRITE setYaw NOTIFY yawChanged FINAL)
    Q_PROPERTY(double pitch READ pitch WRITE setPitch NOTIFY pitchChanged FINAL)
    Q_PROPERTY(double roll READ roll WRITE setRoll NOTIFY rollChanged FINAL)
    Q_PROPERTY(bool deviceFound READ deviceFound NOTIFY deviceFoundChanged FINAL)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged FINAL)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged FINAL)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged FINAL)
    Q_PROPERTY(bool ended READ ended NOTIFY endedChanged FINAL)
    // A seek or step asked for while playing (or a resume asked for while one is under way) has
    // not landed yet: the player buffers for it, and plays on once its picture is there.
    Q_PROPERTY(bool resumesAfterSeek READ resumesAfterSeek NOTIFY resumesAfterSeekChanged FINAL)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged FINAL)
    // The clip's own pictures a second (kDefaultFps until a clip is loaded, and for a clip that
    // gives none).
    Q_PROPERTY(double fps READ fps NOTIFY fpsChanged FINAL)
    Q_PROPERTY(qulonglong elapsed READ elapsedTime NOTIFY elapsedChanged FINAL)
    Q_PROPERTY(qulonglong duration READ duration NOTIFY durationChanged FINAL)
    Q_PROPERTY(bool mute READ mute WRITE setMute NOTIFY muteChanged FINAL)
    Q_PROPERTY(bool loop READ loop WRITE setLoop NOTIFY loopChanged FINAL)
    // Why the last file failed, in words for the user that name the file and the cause
    // (fileFailureText). Set before the statusMessage it goes with; "" before any failure.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged FINAL)

public:
    // The offscreen picture is a fixed 2:1 target, stretched to the item.
    static constexpr int kTargetWidth = 2048;
    static constexpr int kTargetHeight = 1024;
    // 75 degrees of vertical view: a natural field for a desktop window.
    static constexpr float kViewFovDeg = 75.0f;
    // The item's view is the left eye of a head with the average eye distance.
    static constexpr float kEyeOffsetM = -0.032f;
    static constexpr int kDefaultFps = 30;

    explicit PlayItem(QQuickItem* parent = nullptr);
    ~PlayItem() override;

    double yaw() const { return yaw_; }
    double pitch() const { return pitch_; }
    double roll() const { return roll_; }
    void setYaw(double v);
    void setPitch(double v);
    void setRoll(double v);
    bool deviceFound() const;
    bool isPlaying() const { return lastState_ == PlaybackState::PLAYING; }
    bool isPaused() const { return lastState_ == PlaybackState::PAUSED; }
    bool isBuffering() const { return isBuffering_; }
    // The player reported the end of the clip, and no other state since. The position then
    // stands at the last frame's start, which may lie more than a frame before the duration
    // (sound that runs past the picture, frames of a fractional number of milliseconds).
    bool ended() const { return lastState_ == PlaybackState::END_OF_FILE; }
    bool resumesAfterSeek() const { return resumesAfterSeek_; }
    QString source() const;
    void setSource(const QString& s);
    bool loaded() const;
    double fps() const { return fps_; }
    void setFps(double fps);
    bool mute() const;
    void setMute(bool m);
    bool loop() const { return loop_; }
    void setLoop(bool l);
    QString errorText() const { return errorText_; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void seekTo(qulonglong millis);
    // Moves the picture by `frames` of the clip's own pictures (negative: back), from where
    // the last seek or step goes; the player finds the neighbouring picture, whose time the
    // item cannot know. The published position follows once the player has taken the step.
    Q_INVOKABLE void stepFrames(int frames);
    Q_INVOKABLE qulonglong elapsedTime() const;
    // The clip's length while one is loaded; 0 otherwise (durationChanged when that changes).
    Q_INVOKABLE qulonglong duration() const;
    Q_INVOKABLE void enableHmd();
    Q_INVOKABLE void disableHmd();
    Q_INVOKABLE void centerHmd();

    // The text a source becomes: "file://" and the absolute path of an existing file (the name
    // itself otherwise), with every "///" made "//" after a non-path scheme only.
    static QString normalizeSource(const QString& s);

    // Player reports, any thread: handed to the GUI thread.
    void onStateChanged(int state) override;
    void onErrorOccurred(int error) override;

    // For tests: the player (its transport and audio may be called from the GUI thread).
    IVekPlayer* playerForTesting() const;

signals:
    void statusMessage(QString message);
    void yawChanged();
    void pitchChanged();
    void rollChanged();
    void fpsChanged();
    void lidClosed();
    void lidOpened();
    void deviceFoundChanged();
    void isPlayingChanged();
    void isPausedChanged();
    void isBufferingChanged();
    void endedChanged();
    void resumesAfterSeekChanged();
    void sourceChanged();
    void loadedChanged();
    void elapsedChanged();
    void durationChanged();
    void muteChanged();
    void loopChanged();
    void errorTextChanged();

public slots:
    // Called by Qt Quick on the render thread, context current, before the scene graph goes.
    void invalidateSceneGraph();

private slots:
    // GUI thread: handles the queued player reports.
    void drainReports();
    // GUI thread: emits the signals the scene-graph call left pending.
    void flushPendingSignals();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
    void releaseResources() override;

private:
    void createPlayer();
    void createTarget();
    void renderFrame();
    void handleState(int state);
    // GUI thread: the player was asked to move the picture, or to resume, while `lastState_`
    // holds: whether it then plays on once the picture is there.
    void noteSeekAsked();
    void setResumesAfterSeek(bool resumes);
    // GUI thread, at a clip's first report: the clip's own frame rate, or kDefaultFps.
    void takeClipFrameRate();
    void handleError(int error);
    // GUI thread: the text for the reason, then statusMessage with `message`.
    void reportFailure(int reason, const QString& message);
    // The source for people: "file://" and the path the player was asked for, decoded.
    QString shownSource() const;
    IPlaybackControls* controls() const;
    // Hands the OpenGL resources to the window's render thread for release. Holds stateMutex_.
    void handOffResourcesLocked();
    // Asks the GUI thread to emit pending signals. Holds stateMutex_.
    void requestFlushLocked();

    // Signals the scene-graph call raises, emitted on the GUI thread.
    enum PendingSignal : unsigned {
        kPendingLoaded = 1u << 0,
        kPendingElapsed = 1u << 1,
        kPendingStatus = 1u << 2,
    };
    struct Report {
        bool isError;
        int value;
    };

    mutable std::mutex stateMutex_;
    mutable std::mutex reportMutex_;
    std::deque<Report> reports_;   // reportMutex_
    bool drainQueued_ = false;     // reportMutex_
    unsigned pendingSignals_ = 0;  // stateMutex_
    bool flushQueued_ = false;     // stateMutex_
    QString pendingStatus_;        // stateMutex_
    int pendingReason_ = 0;        // stateMutex_: ErrorReason of a load refused at once
    QString errorText_;            // GUI thread

    // Guarded by stateMutex_ from here to the end, except where said.
    PlaybackResources res_;
    IPlaybackControls* controls_ = nullptr;
    IRenderer* renderer_ = nullptr;
    IAudio* audio_ = nullptr;
    double yaw_ = 0.0;
    double pitch_ = 0.0;
    double roll_ = 0.0;
    double fps_ = kDefaultFps;       // GUI thread
    bool resumesAfterSeek_ = false;  // GUI thread
    // A pause asked and not yet reported as taken: a seek under way then settles paused, though
    // the player reports it buffering from playing (GUI thread).
    bool pauseAsked_ = false;
    QString source_;
    QByteArray fileName_;  // the source's path as the file system holds it
    bool fileNameAmbiguous_ = false;
    bool loaded_ = false;
    bool mute_ = false;
    bool loop_ = false;         // GUI thread
    bool isBuffering_ = false;  // GUI thread
    bool reloadPending_ = false;
    qulonglong elapsed_ = 0;
    HmdDiscovery* discovery_;              // GUI thread
    FramePacer* pacer_;                    // set once at construction
    int lastState_ = PlaybackState::IDLE;  // GUI thread
    bool hmdRequested_ = false;
    bool hmdReleasePending_ = false;
    bool recenterPending_ = false;
    float appliedVolume_ = -1.0f;  // the volume last handed to the player; -1 none yet
};

}  // namespace VEK
