#include "tstwrongidplugin.h"
