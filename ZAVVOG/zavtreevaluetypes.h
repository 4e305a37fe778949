#pragma once
// The value types that attribute items of the screen-description tree keep in QVariants. They
// are registered once when the library is loaded, each with its equality, so that two equal
// values made apart compare equal inside QVariants and no spurious edit arises.

#include "assignmentstring.h"
#include "conditionstring.h"
#include "dataformaterfieldtypes.h"
#include "filenamestring.h"
#include "fontsizestring.h"
#include "fontstring.h"
#include "listattribute.h"
#include "predefineditemlist.h"
#include "zavvog_export.h"

Q_DECLARE_METATYPE(AssignmentString)

// Registers the types and their comparators; safe to call more than once.
ZAVVOG_EXPORT void registerTreeValueTypes();
