#include "logtime.h"
