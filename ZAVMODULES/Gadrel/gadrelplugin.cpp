#include "gadrelplugin.h"
