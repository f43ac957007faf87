// The developers' log: one logging category per facility, each carrying the library's own reason
// when something the user sees only as a refusal failed (a stream the sound server refused, a
// movie the media framework could not load, a picture a decoder gave up on, a folder that could
// not be read). All are off by default, so a normal run prints nothing; QT_LOGGING_RULES turns
// them on ("torv.*=true", or "torv.sound=true" for one). Failures are logged with qCWarning.
#pragma once

#include <QLoggingCategory>

namespace platform {

Q_DECLARE_LOGGING_CATEGORY(SoundLog)    // torv.sound: the sound server (libpulse)
Q_DECLARE_LOGGING_CATEGORY(MovieLog)    // torv.movie: the media framework
Q_DECLARE_LOGGING_CATEGORY(PictureLog)  // torv.picture: the picture decoders (libpng, libtiff)
Q_DECLARE_LOGGING_CATEGORY(TreeLog)     // torv.tree: the folder tree's reading of folders
Q_DECLARE_LOGGING_CATEGORY(PackLog)     // torv.pack: the pack reader (libarchive) and its limits

}  // namespace platform
