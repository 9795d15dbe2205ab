// The threads of this process, for an orderly exit. Qt ends the network thread of a destroyed
// QNetworkAccessManager (and a QThread it was told to quit) on its own schedule: the thread has
// finished its run when the manager is gone, but its thread-local state (OpenSSL's among it) is
// freed only as the thread itself exits. A program that returns from main before that happens
// leaves that state behind, which LeakSanitizer then reports as a leak.
//
// Thread: any.
#pragma once

#include <QStringList>

// The names of the process's threads, as the system keeps them (at most 15 bytes each); empty
// where the system does not tell.
QStringList processThreadNames();
// Waits until no thread's name begins with one of the prefixes, or timeoutMs have passed.
void awaitThreadsEnded(const QStringList& namePrefixes, int timeoutMs);
