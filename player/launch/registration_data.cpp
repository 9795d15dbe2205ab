/*
 * Holds the install id in memory and moves it to and from a named store value. Creating an id also
 * yields a JSON description of the device, whereas removing deletes only the stored copy and
 * leaves the id in memory.
 */
#include "player/launch/registration_data.h"

#include "player/base/json_writer.h"
#include "player/base/memory_allocator.h"
#include "player/launch/device_info.h"
#include "player/launch/registry.h"

namespace ZEL {
namespace {

constexpr const char* kDeviceTypeKey = "DeviceType";
constexpr const char* kOperatingSystemKey = "OperatingSystem";
constexpr const char* kApplicationIdKey = "ApplicationID";

}  // namespace

RegistrationData::RegistrationData() : value_(FixedString2048::emptyText()) {}

RegistrationData::~RegistrationData() = default;

bool RegistrationData::load(const char* valueName) {
    // Appends, so the id equals the stored text only if it had no characters before.
    return Registry::readString(valueName, value_);
}

JsonObject* RegistrationData::create(const char* valueName) {
    FixedString2048 id = DeviceInfo::installId();
    if (id.hasText()) {
        value_ = id;
        // The id in memory is already set and stays so whatever this write returns; a null result
        // below concerns only the description.
        Registry::writeString(valueName, value_);
    }
    JsonObject* description = createObject<JsonObject>(currentAllocator(), kDescriptionCapacity);
    if (!description) return nullptr;
    description->addString(kDeviceTypeKey, DeviceInfo::deviceType().data());
    description->addString(kOperatingSystemKey, DeviceInfo::operatingSystem().data());
    description->addString(kApplicationIdKey, DeviceInfo::applicationId().data());
    return description;
}

bool RegistrationData::remove(const char* valueName) {
    return Registry::deleteValue(valueName);
}

const char* RegistrationData::value() const {
    return value_.isEmpty() ? nullptr : value_.data();
}

}  // namespace ZEL
