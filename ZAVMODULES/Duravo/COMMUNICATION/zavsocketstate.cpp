/*
 * Defines the strategies' common base, created without a QObject parent.
 */
#include "zavsocketstate.h"

ZAVSocketState::ZAVSocketState()
    : QObject(nullptr)
{
}

ZAVSocketState::~ZAVSocketState() = default;
