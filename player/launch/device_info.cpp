/*
 * Produces the texts that identify a launch, each worked out afresh from the system on every call.
 * Hardware names are read from the registry's machine values into separate buffers and then
 * joined, while the install id goes from random bytes through masking and decimal formatting to
 * base64. Nothing is cached here, so a caller that wants a lasting install id has to keep the one
 * it got.
 */
#include "player/launch/device_info.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "player/base/base64.h"
#include "player/base/dynamic_string.h"
#include "player/launch/application_id.h"
#include "player/launch/registry.h"

namespace ZEL {
namespace {

constexpr const char* kPartSeparator = " / ";
constexpr const char* kGenericDevice = "PC";
constexpr const char* kInstallIdFormat = "%s%d%d%d%d";
constexpr int kInstallIdNumbers = 4;
// Non-negative ints, as the C library's random generator gives them.
constexpr uint32_t kInstallIdNumberMask = 0x7FFFFFFFu;
constexpr const char* kRandomDevice = "/dev/urandom";

// Fills the buffer from the kernel's random source; false when it has nothing to give.
bool randomBytes(void* buffer, size_t bytes) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (bytes > 0) {
        // May deliver fewer bytes than asked or be interrupted by a signal. The pointer and the
        // remaining count move together, so the device fallback below fills only what is still
        // missing.
        const ssize_t n = getrandom(at, bytes, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        bytes -= static_cast<size_t>(n);
    }
    if (bytes == 0) return true;
    // Kernels without the system call still have the device.
    std::FILE* device = std::fopen(kRandomDevice, "rb");
    if (!device) return false;
    const bool ok = std::fread(at, 1, bytes, device) == bytes;
    std::fclose(device);
    return ok;
}

}  // namespace

FixedString1024 DeviceInfo::applicationId() {
    return ownApplicationId();
}

FixedString2048 DeviceInfo::deviceType() {
    FixedString2048 vendor = FixedString2048::emptyText();
    FixedString2048 product = FixedString2048::emptyText();
    FixedString2048 processor = FixedString2048::emptyText();
    // The results are not checked: a failed read leaves the buffer as the empty text, which the
    // test below treats like an empty name.
    Registry::readMachineString(MachineValue::SystemManufacturer, vendor);
    Registry::readMachineString(MachineValue::SystemProductName, product);
    Registry::readMachineString(MachineValue::ProcessorNameString, processor);

    FixedString2048 type = FixedString2048::emptyText();
    if (vendor.isEmpty() || product.isEmpty()) {
        type.appendCut(kGenericDevice);
    } else {
        type.appendCut(vendor.data());
        type.appendCut(kPartSeparator);
        type.appendCut(product.data());
    }
    // Added even when the processor name is empty, so a machine with no readable values gives "PC
    // / ".
    type.appendCut(kPartSeparator);
    type.appendCut(processor.data());
    return type;
}

FixedString16 DeviceInfo::operatingSystem() {
    return FixedString16(kOperatingSystem);
}

FixedString2048 DeviceInfo::installId() {
    FixedString2048 id;
    uint32_t numbers[kInstallIdNumbers];
    if (!randomBytes(numbers, sizeof numbers)) return id;
    // Without the top bit the cast to int cannot turn negative: 0xFFFFFFFF becomes 2147483647, and
    // "%d" prints no minus sign.
    for (uint32_t& n : numbers) n &= kInstallIdNumberMask;
    String plain;
    String encoded;
    // The numbers follow each other without a separator. At most this is 5 + 4 * 10 = 45
    // characters, 60 in base64, well within the result.
    if (!plain.appendFormat(kInstallIdFormat, kOperatingSystem, static_cast<int>(numbers[0]),
                            static_cast<int>(numbers[1]), static_cast<int>(numbers[2]),
                            static_cast<int>(numbers[3])) ||
        !base64Encode(plain, encoded)) {
        return id;
    }
    id.assign(encoded.data());
    return id;
}

}  // namespace ZEL
