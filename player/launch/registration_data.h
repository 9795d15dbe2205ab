#pragma once
// The install id of the launch counting, kept under a value name of the store.
//
// Dormant: the player never calls it. One thread at a time.

#include "player/base/fixed_string.h"

namespace ZEL {

class JsonObject;

class RegistrationData {
public:
    // Initial capacity of the device description.
    static constexpr uint64_t kDescriptionCapacity = 100;

    RegistrationData();
    virtual ~RegistrationData();

    // When the store holds the value, appends its text to the install id and returns true.
    virtual bool load(const char* valueName);
    // The install id becomes a new one (device_info.h), which is written to the value (the id
    // stays unchanged and nothing is written when no random id can be had). Returns a new
    // device description {"DeviceType","OperatingSystem","ApplicationID"}, not closed, from
    // currentAllocator() and owned by the caller (destroyObject); null when that allocation
    // fails.
    virtual JsonObject* create(const char* valueName);
    // Deletes the value; false when it was not there.
    virtual bool remove(const char* valueName);
    // The install id; null while it has no characters.
    virtual const char* value() const;

    RegistrationData(const RegistrationData&) = delete;
    RegistrationData& operator=(const RegistrationData&) = delete;

private:
    FixedString2048 value_;
};

}  // namespace ZEL
