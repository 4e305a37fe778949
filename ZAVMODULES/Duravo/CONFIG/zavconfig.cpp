#include "zavconfig.h"
