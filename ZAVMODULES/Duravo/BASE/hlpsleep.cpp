#include "hlpsleep.h"
