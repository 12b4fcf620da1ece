#include "display/screen_saver_chain.h"

#include "fakes/display_log_capture.h"
#include "fakes/fake_display_backends.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A chain over probes the test keeps: the desktop's service first, the compositor's idle
// notification after it, as the factory lays them out.
class ScreenSaverChainTest : public ::testing::Test {
protected:
    ScreenSaverChainTest() {
        service.name = QStringLiteral("the service tells it");
        idle.name = QStringLiteral("the idle notification stands in for it");
        idle.running = true;
    }

    std::unique_ptr<TScreenSaverChain> MakeChain() {
        std::vector<std::unique_ptr<ScreenSaverProbe>> probes;
        probes.push_back(std::make_unique<BorrowedScreenSaverProbe>(service));
        probes.push_back(std::make_unique<BorrowedScreenSaverProbe>(idle));
        return std::make_unique<TScreenSaverChain>(std::move(probes));
    }

    FakeScreenSaverProbe service;
    FakeScreenSaverProbe idle;
};

// At start the bus has not yet said whether the desktop's service is there: the fallback answers
// for that moment, but the log names the probe in use only once it is known, and names it again
// when another takes over.
TEST_F(ScreenSaverChainTest, TheLogNamesTheProbeInUseOnceItIsKnown) {
    DisplayLogCapture log;
    service.available = false;
    service.settled = false;
    const std::unique_ptr<TScreenSaverChain> chain = MakeChain();
    EXPECT_TRUE(chain->Running()) << "the fallback answers meanwhile";
    EXPECT_EQ(log.Count(QStringLiteral("Screen saver:")), 0) << qPrintable(log.All());

    service.available = true;
    service.settled = true;
    service.Tell();
    EXPECT_FALSE(chain->Running());
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("Screen saver: the service tells it")});
    idle.Tell();  // no change of probe: nothing more to say
    EXPECT_EQ(log.Lines().size(), 1);

    service.available = false;
    service.Tell();
    EXPECT_TRUE(chain->Running());
    EXPECT_EQ(log.Lines().last(), QStringLiteral("Screen saver: the idle notification stands in for it"));
    EXPECT_EQ(log.Lines().size(), 2);
}

TEST_F(ScreenSaverChainTest, ASettledAbsenceNamesTheFallbackAtOnceAndNoProbeAtAllIsSaidToo) {
    DisplayLogCapture log;
    service.available = false;
    const std::unique_ptr<TScreenSaverChain> chain = MakeChain();
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("Screen saver: the idle notification stands in for it")});

    idle.available = false;
    idle.Tell();
    EXPECT_FALSE(chain->Running());
    EXPECT_FALSE(chain->Available());
    EXPECT_EQ(log.Lines().last(), QStringLiteral("Screen saver: nothing tells it"));
}

}  // namespace
