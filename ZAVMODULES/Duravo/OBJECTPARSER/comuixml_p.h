#pragma once
// What the screen conversation's tests reach directly. Not in the library's interface.

#include "duravo_export.h"

#include <QByteArray>

class QDomDocument;

namespace ScreenProtocolInternal {

// The bytes of a request document as they go to the host: UTF-8, two blanks per level, exactly
// as QDomDocument::save with the encoding taken from the document writes them. The document is
// the same afterwards.
DURAVO_EXPORT QByteArray requestBytes(QDomDocument &doc);

} // namespace ScreenProtocolInternal
