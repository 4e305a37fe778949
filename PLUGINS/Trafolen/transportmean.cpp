/*
 * Defines the destructor out of line; the header only declares it.
 */
#include "transportmean.h"

TransportMean::~TransportMean() = default;
