// Half of a circle that the include check must find.
#pragma once

#include "right.h"
