#include "duravo.h"
