#include "common/aws/cpp/network_thread_exit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {
// Qt names a thread after its object name, cut to 15 bytes; an unnamed one is "QThread".
const char* const kNetworkThreadPrefixes[] = {"QNetworkAccess", "QThread"};

bool networkThreadsLeft() {
    for (const QString& name : processThreadNames()) {
        for (const char* prefix : kNetworkThreadPrefixes) {
            if (name.startsWith(QLatin1String(prefix))) return true;
        }
    }
    return false;
}
}  // namespace

QStringList processThreadNames() {
    // One folder per thread on Linux; elsewhere the folder is missing and the list empty.
    const QString tasks = QStringLiteral("/proc/self/task/");
    QStringList names;
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + id + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

void awaitNetworkThreadsExit(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (networkThreadsLeft() && timer.elapsed() < timeoutMs) QThread::msleep(5);
}
