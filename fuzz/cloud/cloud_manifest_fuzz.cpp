// libFuzzer target: arbitrary bytes as the update manifest, judged against a fixed running
// version, and the same bytes as a version text.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/aws/cpp/aws_update_checker.h"
#include "common/aws/cpp/version_info.h"

namespace {
// The checker logs every refusal; at fuzzing speed that is noise.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QtMessageHandler quiet = qInstallMessageHandler(dropMessage);
    (void)quiet;
    static const VersionInfo running = parseVersion(QStringLiteral("1.3.0_BETA"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString versionString;
    AWSUpdateChecker::evaluateManifest(bytes, QStringLiteral("Vek_Viewer"), running,
                                       &versionString);
    const VersionInfo version = parseVersion(QString::fromUtf8(bytes));
    compareVersions(version, running);
    return 0;
}
