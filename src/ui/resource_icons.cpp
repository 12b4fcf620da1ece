#include "ui/resource_icons.h"
