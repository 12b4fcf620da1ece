#include "taskbar/win7_taskbar.h"
