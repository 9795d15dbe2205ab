#pragma once
// Every player owns a launch log. At construction it works out the application id of the host
// program and starts and ends the empty thread "RegistrationThread"; at destruction it joins that
// thread. Nothing of the player depends on it, and nothing of it can make player creation fail:
// a thread the system refuses is simply not run.
//
// Around it sits the dormant launch counting (the player never calls it): the first launch and
// the number of launches are kept in the store (registry.h) under the application id, and usage
// events are built as JSON and dropped. Nothing is ever sent anywhere.
//
// Threads: constructed, used and destroyed on the thread that creates and destroys the player;
// its own thread touches no data.

#include <cstdint>

#include "player/base/fixed_string.h"
#include "player/base/thread.h"
#include "player/launch/registration_data.h"

namespace ZEL {

class JsonObject;

class LaunchLog {
public:
    static constexpr const char* kThreadName = "RegistrationThread";
    static constexpr const char* kFirstLaunchEvent = "First launch";
    static constexpr const char* kTenLaunchesEvent = "10 x launch";
    // Launches from which on every launch builds the "10 x launch" event.
    static constexpr uint64_t kTenLaunches = 10;
    // Initial capacity of an event's properties.
    static constexpr uint64_t kPropertiesCapacity = 150;

    // sdkVersion: the player's version text, not owned; it must outlive the launch log.
    explicit LaunchLog(const char* sdkVersion);
    virtual ~LaunchLog();

    const FixedString1024& applicationId() const { return applicationId_; }
    const char* sdkVersion() const { return sdkVersion_; }
    const Thread& registrationThread() const { return thread_; }
    RegistrationData& registrationData() { return registration_; }

    // The first launch stores "First" under "<id>.first". Any other launch builds a "First
    // launch" event while that value exists, counts "<id>.count" up by one (from 0 when it
    // cannot be read) and builds a "10 x launch" event from the tenth launch on. Returns whether
    // the store was written.
    bool countLaunch(bool firstLaunch);

    // Adds "event" and "properties" ({"distinct_id","token","SDKVersion","License","time"}) to
    // event, which is not closed. The token is the store's value "token", empty when absent.
    void buildEvent(bool firstLaunch, JsonObject& event);

    // Built events are dropped; a listener (tests) sees each one's closed text first.
    using EventListener = void (*)(void* context, const char* eventText);
    void setEventListener(EventListener listener, void* context);

    LaunchLog(const LaunchLog&) = delete;
    LaunchLog& operator=(const LaunchLog&) = delete;

private:
    class RegistrationThread : public Thread {
    public:
        explicit RegistrationThread(LaunchLog* owner) : Thread(kThreadName), owner_(owner) {}
        ~RegistrationThread() override { stop(); }

    protected:
        // Nothing to do: the thread is started and ended with the player.
        void run() override {}

    private:
        LaunchLog* owner_;
    };

    void buildAndDrop(bool firstLaunch);

    RegistrationThread thread_;
    RegistrationData registration_;
    FixedString1024 applicationId_;
    const char* sdkVersion_ = nullptr;
    EventListener listener_ = nullptr;
    void* listenerContext_ = nullptr;
};

}  // namespace ZEL
