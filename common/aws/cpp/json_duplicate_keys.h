// Whether a JSON text has an object with the same member name twice. Such a text is ambiguous
// (which value counts?), and Qt 5.15's parser leaks the values it drops for it, so the update
// manifest is refused instead.
//
// Thread: any; no state.
#pragma once

#include <QByteArray>

// True when some object of the text names a member twice (names compared after unescaping).
// Reads the bytes once; text that is not JSON gives false (the parser then refuses it).
bool hasDuplicateJsonKeys(const QByteArray& text);
