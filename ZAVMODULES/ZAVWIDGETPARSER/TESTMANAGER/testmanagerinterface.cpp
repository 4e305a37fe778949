/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "testmanagerinterface.h"

TestManagerInterface::~TestManagerInterface() = default;
