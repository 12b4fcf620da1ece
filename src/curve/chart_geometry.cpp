#include "curve/chart_geometry.h"
