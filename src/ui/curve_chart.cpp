#include "ui/curve_chart.h"
