#include "zavxml.h"
