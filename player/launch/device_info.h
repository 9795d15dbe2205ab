#pragma once
// The device-identity texts of the launch counting: which program, on which machine, under which
// operating system, and a random install id. Nothing here is sent anywhere.
//
// No state of its own (the machine values come from the registry's system root); any thread.

#include "player/base/fixed_string.h"

namespace ZEL {

struct DeviceInfo {
    static constexpr const char* kOperatingSystem = "Linux";

    // The running program's application id (application_id.h).
    static FixedString1024 applicationId();
    // "vendor / product / processor", or "PC / processor" when the vendor or the product name
    // is empty or missing; cut where a character begins when it does not fit.
    static FixedString2048 deviceType();
    static FixedString16 operatingSystem();
    // Base64 of "Linux" followed by four random numbers (each 0 .. 2^31 - 1, in decimal) from the
    // system's random source. No text at all when that source gives nothing.
    static FixedString2048 installId();
};

}  // namespace ZEL
