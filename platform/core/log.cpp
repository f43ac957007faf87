#include "log.h"

namespace platform {

// Enabled from QtCriticalMsg up: debug, info and warning messages stay silent unless a rule turns
// them on. The facilities log nothing at critical.
Q_LOGGING_CATEGORY(SoundLog, "torv.sound", QtCriticalMsg)
Q_LOGGING_CATEGORY(MovieLog, "torv.movie", QtCriticalMsg)
Q_LOGGING_CATEGORY(PictureLog, "torv.picture", QtCriticalMsg)
Q_LOGGING_CATEGORY(TreeLog, "torv.tree", QtCriticalMsg)
Q_LOGGING_CATEGORY(PackLog, "torv.pack", QtCriticalMsg)

}  // namespace platform
