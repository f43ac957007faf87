// The movie module's side of movie_module.h: what the module's files call of the program, through
// the table the program handed over when it connected, and the module's own log category.
#pragma once

#include <QLoggingCategory>

#include "platform/media/movie_module.h"

namespace movie_module {

// Keeps the program's table and hands back the module's calls; null for a program of another
// version.
const platform::MovieCalls* Connect(int version, const platform::MovieHost* host);
// The program's table; only valid once the program has connected.
const platform::MovieHost& Host();

// torv.movie: the toolkit keeps the logging rules, which the program and the module share, so a
// category of the same name here is switched on and off with the program's.
Q_DECLARE_LOGGING_CATEGORY(MovieLog)

}  // namespace movie_module
