/*
 * Both functions have empty bodies, so calling them changes nothing.
 */
#include "keyboard.h"

void Keyboard::showSIP(bool)
{
}

void Keyboard::unregisterCEFunctionKeys()
{
}
