/*
 * Counts launches in the store and composes the JSON event that belongs to a count. The
 * constructor fixes the application id, from which countLaunch derives its two value names. Events
 * pass through buildAndDrop, which has buildEvent fill a local object and shows the closed text to
 * the listener, if one is set.
 */
#include "player/launch/launch_log.h"

#include "player/base/clock.h"
#include "player/base/json_writer.h"
#include "player/launch/device_info.h"
#include "player/launch/registry.h"

namespace ZEL {
namespace {

constexpr const char* kFirstSuffix = ".first";
constexpr const char* kCountSuffix = ".count";
constexpr const char* kFirstValue = "First";
constexpr const char* kLicense = "commercial";
constexpr uint64_t kEventCapacity = 256;

constexpr const char* kEventKey = "event";
constexpr const char* kPropertiesKey = "properties";
constexpr const char* kDistinctIdKey = "distinct_id";
constexpr const char* kTokenKey = "token";
constexpr const char* kSdkVersionKey = "SDKVersion";
constexpr const char* kLicenseKey = "License";
constexpr const char* kTimeKey = "time";

// The application id followed by suffix; no text at all when it does not fit.
FixedString2048 valueName(const FixedString1024& applicationId, const char* suffix) {
    FixedString2048 name(applicationId);
    if (!name.append(suffix)) name.clear();
    return name;
}

}  // namespace

LaunchLog::LaunchLog(const char* sdkVersion)
    : thread_(this), applicationId_(FixedString1024::emptyText()) {
    // The thread's run() is empty and reads no member, so the fields set between start() and
    // resume() need no lock.
    thread_.start();
    applicationId_ = DeviceInfo::applicationId();
    sdkVersion_ = sdkVersion;
    thread_.resume();
}

LaunchLog::~LaunchLog() {
    thread_.stop();
    applicationId_.clear();
}

void LaunchLog::setEventListener(EventListener listener, void* context) {
    listener_ = listener;
    listenerContext_ = context;
}

bool LaunchLog::countLaunch(bool firstLaunch) {
    const FixedString2048 firstName = valueName(applicationId_, kFirstSuffix);
    // Returns before the counter is touched, so the count reaches 10 on the tenth call with false,
    // not counting this one.
    if (firstLaunch) return Registry::writeString(firstName.data(), kFirstValue);
    if (Registry::hasValue(firstName.data())) buildAndDrop(true);

    const FixedString2048 countName = valueName(applicationId_, kCountSuffix);
    uint64_t count = 0;
    if (!Registry::readQword(countName.data(), &count)) count = 0;
    // Stays at 2^64 - 1 instead of wrapping to 0, which would make the launches look few again.
    if (count < ~uint64_t{0}) ++count;
    // Tests the raised count: a stored 8 becomes 9 and builds nothing, a stored 9 becomes 10 and
    // does. The event comes before the write, so it does not depend on the write succeeding.
    if (count >= kTenLaunches) buildAndDrop(false);
    return Registry::writeQword(countName.data(), count);
}

void LaunchLog::buildEvent(bool firstLaunch, JsonObject& event) {
    FixedString2048 token = FixedString2048::emptyText();
    Registry::readString(Registry::kTokenValueName, token);
    JsonObject properties(kPropertiesCapacity);
    properties.addString(kDistinctIdKey, registration_.value());
    properties.addString(kTokenKey, token.data());
    properties.addString(kSdkVersionKey, sdkVersion_);
    properties.addString(kLicenseKey, kLicense);
    properties.addUInt64(kTimeKey, Clock::secondsSinceEpoch());
    // Must be closed before its text is embedded unchanged as a nested object; event itself stays
    // open for the caller to close.
    properties.close(false);
    event.addString(kEventKey, firstLaunch ? kFirstLaunchEvent : kTenLaunchesEvent);
    event.addRaw(kPropertiesKey, properties.text());
}

void LaunchLog::buildAndDrop(bool firstLaunch) {
    JsonObject event(kEventCapacity);
    buildEvent(firstLaunch, event);
    // The event is local to this call, so a listener that wants to keep the text has to copy it.
    if (listener_) listener_(listenerContext_, event.close(false));
}

}  // namespace ZEL
