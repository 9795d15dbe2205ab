// The words the viewer shows when a file cannot be played: what is wrong, naming the file.
#pragma once

#include <QString>

namespace VEK {

// The dialog text for a failure with the player's ErrorReason `reason` about `source` (a
// "file://" address or a plain name). Failures of the file's format lead with the viewer's
// long-standing sentence "The file format you tried to open is not supported."; the others (a
// name that cannot be opened, a picture too large for the graphics, a damaged file) say only
// what is wrong. A reason the viewer does not know gets the format sentence and the name.
QString fileFailureText(int reason, const QString& source);

// The file as the user named it: the address without its scheme, a very long one shortened in
// the middle so that a dialog can show it.
QString displayedFileName(const QString& source);

}  // namespace VEK
