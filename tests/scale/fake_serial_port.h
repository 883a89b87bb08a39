#pragma once
// The fake serial port lives with the shared test helpers.
#include "../util/fake_serial_port.h"
