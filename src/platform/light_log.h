#pragma once

#include <QLoggingCategory>

// What the ambient light sensor's service told: the sensor found or gone, a claim refused, readings
// dropped, signals ignored. Switch it on with QT_LOGGING_RULES="daylume.light.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcLight)
