#include "abstractinputhandler.h"

// Out of line so that the interface's type information lives in the library once and a type
// test from another module finds it.
AbstractInputHandler::~AbstractInputHandler() = default;
