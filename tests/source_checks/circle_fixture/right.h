// The other half.
#pragma once

#include "left.h"
