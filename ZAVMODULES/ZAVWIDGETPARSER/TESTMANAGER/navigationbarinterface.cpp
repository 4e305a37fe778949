/*
 * Holds just the interface's virtual destructor, defined out of line and empty.
 */
#include "navigationbarinterface.h"

NavigationBarInterface::~NavigationBarInterface() = default;
