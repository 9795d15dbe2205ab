// Whether a path names a regular file (symbolic links followed). QFileInfo::isFile() is true for
// FIFOs and devices too, and opening or reading one of those can block for ever.
//
// Thread: any; no state.
#pragma once

#include <QString>

bool isRegularFile(const QString& path);
