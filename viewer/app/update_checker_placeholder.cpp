/*
 * Answers an update check synchronously with fixed results, emitting both signals before
 * checkAvailableUpdates() returns.
 */
#include "viewer/app/update_checker_placeholder.h"

UpdateCheckerPlaceholder::UpdateCheckerPlaceholder(QObject* parent) : QObject(parent) {
    item_.insert(QStringLiteral("versionString"), QString());
}

void UpdateCheckerPlaceholder::checkAvailableUpdates() {
    emit updateStateChanged(kAvailableVersionSame);
    emit updateAvailableChanged();
}
