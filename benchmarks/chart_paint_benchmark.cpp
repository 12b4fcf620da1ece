#include "ui/curve_chart.h"
int main() { return 0; }
