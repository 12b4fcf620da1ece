#include "curve/limit_controls.h"
