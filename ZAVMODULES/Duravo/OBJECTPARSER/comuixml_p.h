#pragma once
// Pieces of the screen conversation that its tests reach directly. Not part of the library's
// interface.

#include "duravo_export.h"

#include <QByteArray>

class QDomDocument;

namespace ScreenProtocolInternal {

// The bytes of a request document as they go to the host: UTF-8, two blanks per level, exactly
// as QDomDocument::save with the encoding taken from the document writes them. The document is
// the same afterwards.
DURAVO_EXPORT QByteArray requestBytes(QDomDocument &doc);

} // namespace ScreenProtocolInternal
