// `vek-qmlcheck list`: every file of the viewer's resources, sorted, one a line as ":/path";
// a PNG image adds a tab and its size as "WxH". The files Qt's own libraries carry are left out.
// Needs no display.
#pragma once

#include <QStringList>

namespace vekqmlcheck {

// The lines that `list` prints.
QStringList resourceListing();

}  // namespace vekqmlcheck
