#pragma once

// The trim is public so that the launcher's modules trim texts the same way.
#include "nx/unicode_space.hpp"
