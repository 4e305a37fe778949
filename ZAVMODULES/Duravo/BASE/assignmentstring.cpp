#include "assignmentstring.h"
