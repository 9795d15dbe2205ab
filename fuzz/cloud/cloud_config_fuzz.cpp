// libFuzzer target: arbitrary bytes as .vekawsconfig.ini, read as the viewer reads it.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "common/aws/cpp/aws_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir home;
    // A new name each time: QSettings caches files by name and modification time.
    static int serial = 0;
    const QString path = home.filePath(QStringLiteral("config-%1.ini").arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    readAwsConfig(path, home.path());
    QFile::remove(path);
    return 0;
}
