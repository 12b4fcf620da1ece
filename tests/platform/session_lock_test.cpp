#include "platform/session_lock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The first lock on the file is held and a second one is not, until the first goes; a lock file
// that cannot be opened counts as held (the session bus still keeps a second start out).
TEST(SessionLockTest, OneHolderAtATimeAndAnUnopenableFileCountsAsHeld) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("daylume.lock"));
    {
        const TSessionLock first(path);
        EXPECT_TRUE(first.Held());
        EXPECT_FALSE(TSessionLock(path).Held());
    }
    EXPECT_TRUE(TSessionLock(path).Held());
    EXPECT_TRUE(TSessionLock(folder.filePath(QStringLiteral("missing/daylume.lock"))).Held());
}

}  // namespace
