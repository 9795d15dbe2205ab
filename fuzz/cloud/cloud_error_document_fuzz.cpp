// libFuzzer target: arbitrary bytes as the storage service's error document. A skew that is
// read is formatted for the log as well.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "common/aws/cpp/aws_error_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (const auto skew = readTimeSkewMs(body)) formatTimeSkew(*skew);
    return 0;
}
