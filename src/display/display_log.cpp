/*
 * Defines the logging category that the display code writes its messages to.
 */
#include "display/display_log.h"

Q_LOGGING_CATEGORY(lcDisplay, "daylume.display")
