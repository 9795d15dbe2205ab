/*
 * Polls the thread names Linux keeps under /proc until none begins with a given prefix or the time
 * is up.
 */
#include "tools/fetch/process_threads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

QStringList processThreadNames() {
    // One folder per thread on Linux; elsewhere the folder is missing and the list empty.
    const QString tasks = QStringLiteral("/proc/self/task/");
    QStringList names;
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + id + QStringLiteral("/comm"));
        // A thread can end between the listing and this open; its file is then gone and the name
        // is left out.
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

void awaitThreadsEnded(const QStringList& namePrefixes, int timeoutMs) {
    auto anyLeft = [&namePrefixes] {
        for (const QString& name : processThreadNames()) {
            for (const QString& prefix : namePrefixes) {
                if (name.startsWith(prefix)) return true;
            }
        }
        return false;
    };
    // Where no names can be read, the first scan finds nothing and the wait ends at once.
    QElapsedTimer timer;
    timer.start();
    while (anyLeft() && timer.elapsed() < timeoutMs) QThread::msleep(5);
}
