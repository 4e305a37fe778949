#pragma once
// What the about box tells about the program itself: the host's version text and one notice per
// library the program really uses, with the version found at run time where the library tells.

#include "zavwndmod_export.h"

#include <QString>

namespace WndModInternal {

// The host program's version, e.g. "1.6.10.24 (x86_64)".
ZAVWNDMOD_EXPORT QString hostVersionText();
// Rich text: one block per library, each starting with "<hr><br>".
ZAVWNDMOD_EXPORT QString thirdPartyNotices();

} // namespace WndModInternal
