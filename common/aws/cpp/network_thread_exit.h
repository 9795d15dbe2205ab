// An orderly exit for programs of the cloud client. Qt ends the network thread of a destroyed
// QNetworkAccessManager (and a QThread it was told to quit) on its own schedule: the thread has
// finished its run when the manager is gone, but its thread-local state (OpenSSL's among it) is
// freed only as the thread itself exits. A program that returns from main before that happens
// leaves that state behind, which LeakSanitizer then reports as a leak.
//
// Thread: any; call it once the downloaders and uploaders are gone.
#pragma once

#include <QStringList>

// Long enough for a thread that has finished its run to exit; short enough not to be noticed.
constexpr int kNetworkThreadExitWaitMs = 3000;

// Waits until Qt's network threads ("QNetworkAccessManager thread", the uploader's, and unnamed
// QThreads) have exited, or timeoutMs have passed. Returns at once where the system
// does not list a process's threads.
void awaitNetworkThreadsExit(int timeoutMs = kNetworkThreadExitWaitMs);

// The names of the process's threads, as the system keeps them (at most 15 bytes each); empty
// where the system does not tell.
QStringList processThreadNames();
