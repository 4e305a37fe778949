#pragma once
// What a widget does when the keyboard buffer has finished delivering a scanned input to it.
// The buffer finds the interface on the focus widget by a type test; QObject classes list it as
// a further base, so that their meta-cast by the name "AbstractInputHandler" finds it as well.

#include "duravo_export.h"

class DURAVO_EXPORT AbstractInputHandler
{
public:
    virtual void inputStarted() = 0;
    virtual void inputStopped() = 0;

protected:
    // Handlers are widgets owned by their parents; nobody deletes one through this interface.
    virtual ~AbstractInputHandler();
};
