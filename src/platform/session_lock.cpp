/*
 * Takes an exclusive flock on the file in the constructor without waiting and gives it up in the
 * destructor; only a lock held elsewhere leaves FHeld false.
 */
#include "platform/session_lock.h"

#include "platform/instance_log.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

TSessionLock::TSessionLock(const QString& path) {
    FFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0) {
        qCWarning(lcInstance, "cannot open the lock file %s: %s", qUtf8Printable(path), std::strerror(errno));
        FHeld = true;
        return;
    }
    int result = 0;
    // A signal may interrupt flock before it has an answer, so EINTR means asking again.
    do {
        result = ::flock(FFd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        FHeld = true;
        return;
    }
    // EWOULDBLOCK alone proves another holder; any other failure is logged and counts as held.
    if (errno != EWOULDBLOCK) {
        qCWarning(lcInstance, "cannot lock %s: %s", qUtf8Printable(path), std::strerror(errno));
        FHeld = true;
    }
}

TSessionLock::~TSessionLock() {
    if (FFd >= 0) {
        // Closing drops the lock; the file stays, so that a start racing this exit locks the same one.
        ::close(FFd);
    }
}
