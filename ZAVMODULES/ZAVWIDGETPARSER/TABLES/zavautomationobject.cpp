/*
 * Defines the virtual destructor that deletes derived objects through the interface.
 */
#include "zavautomationobject.h"

ZAVAutomationObject::~ZAVAutomationObject() = default;
